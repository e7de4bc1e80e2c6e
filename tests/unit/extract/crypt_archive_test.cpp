// Encrypted archives through the engine: the password asked once per run, entries with and
// without salt, versions below 29, encrypted headers and comments, a cancelled prompt and
// the end-block exception of encrypted headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/aes_encryptor.h"
#include "crypt/key_derivation.h"
#include "extract/extract_run.h"
#include "extract/service_data_reader.h"
#include "pack/archive_writer.h"
#include "platform/crc32.h"
#include "platform/error_reporter.h"
#include "platform/runtime.h"
#include "support/byte_vectors.h"
#include "support/extract_fixture.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

const char kPassword[] = "open sesame";

using test::toBytes;

EntryInfo entry(const std::u16string& name) {
  EntryInfo info;
  info.name = name;
  info.extendedTime = false;
  return info;
}

// An archive of three files, encrypted with kPassword; reproducible salts.
std::vector<uint8_t> encryptedArchive(bool headers, const std::string& comment = "") {
  VectorSink sink;
  ArchiveWriter writer(sink);
  ArchiveOptions options;
  options.encryption.password = kPassword;
  options.encryption.headers = headers;
  options.encryption.saltSeed = 7;
  EXPECT_TRUE(writer.Start(options));
  if (!comment.empty()) {
    EXPECT_TRUE(writer.AddComment(toBytes(comment), false));
  }
  const std::string big(5000, 'z');
  EXPECT_TRUE(writer.AddFile(entry(u"a.txt"), "alpha", 5));
  EXPECT_TRUE(writer.AddFile(entry(u"b.txt"), big.data(), big.size()));
  EXPECT_TRUE(writer.AddFile(entry(u"c.txt"), "seventeen bytes!!", 17));
  EXPECT_TRUE(writer.Finish());
  return sink.bytes;
}

// CBC-encrypts data padded with zeros to whole blocks, keyed like the reader keys it.
std::vector<uint8_t> encryptData(std::vector<uint8_t> data, const uint8_t* salt, bool keepInput) {
  uint8_t key[16], iv[16];
  derivedKeyAndIv(kPassword, salt, keepInput, key, iv);
  AesEncryptor aes;
  aes.aesInit(key, iv);
  data.resize((data.size() + 15) / 16 * 16, 0);
  aes.cbcEncrypt(data.data(), data.size(), data.data());
  return data;
}

// An archive with encrypted headers holding a.txt ("alpha"), then raw as it stands: blocks
// the writer would not make.
std::vector<uint8_t> alphaThenRaw(uint64_t saltSeed, const std::vector<uint8_t>& raw) {
  VectorSink sink;
  ArchiveWriter writer(sink);
  ArchiveOptions options;
  options.encryption.password = kPassword;
  options.encryption.headers = true;
  options.encryption.saltSeed = saltSeed;
  EXPECT_TRUE(writer.Start(options));
  EXPECT_TRUE(writer.AddFile(entry(u"a.txt"), "alpha", 5));
  EXPECT_TRUE(writer.WriteRaw(raw));
  return sink.bytes;
}

class AesArchive : public test::ExtractFixture {
 protected:
  int run(const std::vector<uint8_t>& archive, const char* password = "") {
    return ExtractFixture::run(
        archive, [&](ExtractOptions& options) { strCopy(options.password, password); });
  }
};

TEST_F(AesArchive, EntryPasswordIsAskedOncePerRun) {
  hooks.rememberPassword = false;
  hooks.passwords.push_back(kPassword);
  EXPECT_EQ(run(encryptedArchive(false)), Ok);
  EXPECT_EQ(hooks.linesStartingWith("password "), std::vector<std::string>{"password a.txt"});
  EXPECT_EQ(out("a.txt"), "alpha");
  EXPECT_EQ(out("b.txt"), std::string(5000, 'z'));
  EXPECT_EQ(out("c.txt"), "seventeen bytes!!");
}

TEST_F(AesArchive, HeaderPasswordServesTheEntriesToo) {
  hooks.rememberPassword = false;
  hooks.passwords.push_back(kPassword);
  EXPECT_EQ(run(encryptedArchive(true)), Ok);
  EXPECT_EQ(hooks.linesStartingWith("password ").size(), 1u);
  EXPECT_EQ(out("c.txt"), "seventeen bytes!!");
}

TEST_F(AesArchive, WrongPasswordFailsEveryEntryAndLeavesNoFile) {
  EXPECT_EQ(run(encryptedArchive(false), "open sesame!"), DataCorrupt);
  EXPECT_TRUE(hooks.hasLine("error CRC failed in the encrypted file a.txt (wrong password ?)"));
  EXPECT_TRUE(hooks.hasLine("error CRC failed in the encrypted file c.txt (wrong password ?)"));
  EXPECT_FALSE(dir.exists("out/a.txt"));
  EXPECT_FALSE(dir.exists("out/c.txt"));
}

TEST_F(AesArchive, NoPasswordForAnEntryEndsTheRun) {
  EXPECT_EQ(run(encryptedArchive(false)), Warning);
  EXPECT_TRUE(hooks.hasLine("error Wrong password for a.txt"));
  EXPECT_FALSE(dir.exists("out/a.txt"));
  EXPECT_FALSE(dir.exists("out/b.txt"));
}

TEST_F(AesArchive, EncryptedCommentIsReadAfterTheHeaderPrompt) {
  dir.writeFile("arc.zuk", encryptedArchive(true, "Title=Secret setup"));
  hooks.passwords.push_back(kPassword);
  ServiceDataReader reader;
  ASSERT_TRUE(reader.Open(dir.enginePath("arc.zuk").c_str(), nullptr));
  ASSERT_TRUE(reader.IsArchive(false));
  EXPECT_TRUE(reader.encryptedHeaders);
  GrowBuffer<uint8_t> comment;
  ASSERT_TRUE(reader.GetComment(comment));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(comment.items), static_cast<size_t>(comment.count)),
            "Title=Secret setup");
  EXPECT_EQ(hooks.linesStartingWith("password ").size(), 1u);
}

TEST(AesArchiveStop, CancelledHeaderPromptStopsAsCancelled) {
  test::TempDir d;
  d.writeFile("arc.zuk", encryptedArchive(true));
  RecordingHooks hooks;
  hooks.passwords.push_back("");
  errorReporter().resetErrors();
  ArchiveReader reader;
  ASSERT_TRUE(reader.Open(d.enginePath("arc.zuk").c_str(), nullptr));
  reader.IsArchive(false);  // the main block is read; the first encrypted header asks
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(UserCancelled, errorReporter().stopCode);
  EXPECT_EQ(0, reader.ReadHeader());  // a stopped run reads nothing more
  errorReporter().resetErrors();
}

// Entries written by hand: no salt, and an old version that derives no key.
TEST_F(AesArchive, EntriesWithoutSaltAndOldVersions) {
  struct Case {
    const char* name;
    uint8_t version;
    bool ok;
  };
  const Case cases[] = {
      {"nosalt29.txt", 29, true}, {"nosalt36.txt", 36, true}, {"old20.txt", 20, false}};
  VectorSink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.Start(ArchiveOptions()));
  const std::string content = "no salt in front of this one";
  for (const Case& c : cases) {
    RawEntryHeader h;
    const std::vector<uint8_t> data = encryptData(toBytes(content), nullptr, c.version >= 36);
    ASSERT_TRUE(writer.PrepareEntry(entry(std::u16string(c.name, c.name + strLength(c.name))),
                                    data.size(), content.size(),
                                    crc32Of(content.data(), content.size()), h));
    h.flags |= FileEncrypted;
    h.unpVersion = c.version;
    ASSERT_TRUE(writer.WriteEntryRaw(h, data));
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(run(sink.bytes, kPassword), DataCorrupt);
  for (const Case& c : cases) {
    EXPECT_EQ(dir.exists(std::string("out/") + c.name), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(out(c.name), content);
    }
  }
  EXPECT_TRUE(hooks.hasLine("error CRC failed in the encrypted file old20.txt (wrong password ?)"));
}

// An encrypted end block with reserved space whose CRC fails is accepted when its stored
// form ends in seven zero bytes; otherwise it is a wrong password.
TEST_F(AesArchive, EncryptedEndBlockException) {
  for (bool zeroTail : {true, false}) {
    SCOPED_TRACE(zeroTail ? "zero tail" : "other tail");
    errorReporter().resetErrors();
    // Two cipher blocks: the first holds the common header (size 20, flag 0x0004) with a
    // wrong CRC, the second is stored as chosen.
    const uint8_t salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    uint8_t key[16], iv[16];
    derivedKeyAndIv(kPassword, salt, true, key, iv);
    AesEncryptor aes;
    aes.aesInit(key, iv);
    uint8_t first[16] = {0x12, 0x34, End, EndReservedSpace, 0, 20, 0};
    aes.cbcEncrypt(first, 16, first);
    std::vector<uint8_t> block(8 + 32);
    memCopy(block.data(), salt, 8);
    memCopy(block.data() + 8, first, 16);
    for (int i = 0; i < 16; ++i)
      block[24 + i] = i < 9 || !zeroTail ? static_cast<uint8_t>(0xA0 + i) : 0;
    EXPECT_EQ(run(alphaThenRaw(3, block), kPassword), zeroTail ? Ok : DataCorrupt);
    EXPECT_EQ(out("a.txt"), "alpha");
    EXPECT_EQ(hooks.hasLine("error CRC failed in the encrypted file " +
                            dir.enginePath("setup.exe") + " (wrong password ?)"),
              !zeroTail);
  }
}

// An encrypted header that fails its check is reported once, as the encrypted check: a
// wrong password decrypts to noise that may well look like a file header (its name made
// of that noise), and it was also reported as a corrupt file header under that name.
TEST_F(AesArchive, EncryptedFileHeaderFailingItsCheckIsReportedOnce) {
  // The file header of a plain archive with its CRC spoiled, encrypted as the reader will
  // decrypt it, after an entry that reads well.
  VectorSink plain;
  ArchiveWriter plainWriter(plain);
  ASSERT_TRUE(plainWriter.Start(ArchiveOptions()));
  ASSERT_TRUE(plainWriter.AddFile(entry(u"b.txt"), "beta", 4));
  ASSERT_TRUE(plainWriter.Finish());
  const size_t at = 20;  // after the marker and the main header
  const size_t size = plain.bytes[at + 5] | plain.bytes[at + 6] << 8;
  std::vector<uint8_t> header(plain.bytes.begin() + at, plain.bytes.begin() + at + size);
  ASSERT_EQ(header[2], File);
  header[0] ^= 0xFF;

  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> block(salt, salt + 8);
  const std::vector<uint8_t> sealed = encryptData(header, salt, true);
  block.insert(block.end(), sealed.begin(), sealed.end());

  EXPECT_EQ(run(alphaThenRaw(5, block), kPassword), DataCorrupt);
  EXPECT_EQ(out("a.txt"), "alpha");
  EXPECT_EQ(hooks.linesStartingWith("error "),
            std::vector<std::string>{"error CRC failed in the encrypted file " +
                                     dir.enginePath("setup.exe") + " (wrong password ?)"});
}

}  // namespace
}  // namespace zuk
