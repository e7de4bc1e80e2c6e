// Encrypted archives through the zuk command: file data only or headers too, stored or
// compressed, solid or not, read with the right password, a wrong one, or none. Plus the
// engine's SHA-1 key derivation and AES-128-CBC checked against OpenSSL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/aes_encryptor.h"
#include "crypt/key_derivation.h"
#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/byte_vectors.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

const char kPassword[] = "correct horse";
const char kSecretText[] = "plaintext-marker-XYZZY";

// Builds the source tree used by every encryption test: a text file full of the marker, a
// 70000-byte binary, a 17-byte file, an empty file and an empty folder, so extraction is checked
// for data, zero-length entries and directories.
void makeTree(const fs::path& root) {
  std::string binary;
  // Byte i is the low byte of (i * 7919) >> 3; for i = 1 that is 989, whose low byte is 221. This
  // gives data that is fixed from run to run and is not text.
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) >> 3));
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += std::string(kSecretText) + " line " + std::to_string(i) + "\n";
  writeText(root / "notes.txt", text);
  writeText(root / "sub" / "data.bin", binary);
  // The contents are 17 bytes long, one byte past a 16-byte AES block.
  writeText(root / "sub" / "odd.txt", "seventeen bytes!!");
  writeText(root / "empty.txt", "");
  fs::create_directories(root / "emptydir");
}

// One combination of pack options. The level string is passed to the command unchanged.
struct Layout {
  const char* level;  // -0 stores, -3 compresses
  bool solid;
  bool headers;
};

std::string describe(const Layout& l) {
  return std::string(l.level) + (l.solid ? " solid" : "") + (l.headers ? " headers" : " data");
}

// Produces "a -q LEVEL -pPASSWORD [--solid] [--encrypt-headers] arc.zuk src". The archive name and
// source folder are fixed, so each caller runs it in a fresh TempDir holding src.
std::vector<std::string> packArgs(const Layout& l, const std::string& password) {
  std::vector<std::string> args = {"a", "-q", l.level, "-p" + password};
  if (l.solid) args.push_back("--solid");
  if (l.headers) args.push_back("--encrypt-headers");
  args.push_back("arc.zuk");
  args.push_back("src");
  return args;
}

TEST(CliEncryption, EveryLayoutWithRightWrongAndNoPassword) {
  // All eight combinations of stored or compressed, solid or not, and data-only or header
  // encryption.
  const Layout layouts[] = {
      {"-0", false, false}, {"-0", true, false}, {"-0", false, true}, {"-0", true, true},
      {"-3", false, false}, {"-3", true, false}, {"-3", false, true}, {"-3", true, true},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(describe(l));
    // Each layout gets its own folder, so archives and extracted trees from earlier layouts cannot
    // satisfy later checks.
    TempDir dir;
    makeTree(dir.nativePath("src"));
    CliResult packed = runZuk(packArgs(l, kPassword), dir.nativePath().string());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    const std::string archive = readText(dir.nativePath("arc.zuk"));
    // The raw archive bytes must never contain the plaintext marker. A file name shows through in
    // the bytes exactly when the headers are not encrypted.
    EXPECT_FALSE(contains(archive, kSecretText));
    EXPECT_EQ(contains(archive, "odd.txt"), !l.headers);

    // The right password gives the tree back; test mode agrees.
    CliResult right = runZuk({"x", "-q", std::string("-p") + kPassword, "arc.zuk", "right"},
                             dir.nativePath().string());
    EXPECT_EQ(right.exitCode, 0) << right.err;
    // Extraction recreates the tree under right/src, so each expected name gets the src/ prefix.
    std::map<std::string, std::string> want;
    for (auto& f : filesBelow(dir.nativePath("src"))) want["src/" + f.first] = f.second;
    EXPECT_EQ(filesBelow(dir.nativePath("right")), want);
    EXPECT_TRUE(fs::is_directory(dir.nativePath("right/src/emptydir")));
    CliResult tested = runZuk({"t", "-q", std::string("--password=") + kPassword, "arc.zuk"},
                              dir.nativePath().string());
    EXPECT_EQ(tested.exitCode, 0) << tested.err;

    // A wrong password is found by the CRC: exit code 3 and no file left behind (but the
    // empty file, which has nothing to decrypt and no CRC to fail).
    CliResult wrong =
        runZuk({"x", "-q", "-pincorrect", "arc.zuk", "wrong"}, dir.nativePath().string());
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_TRUE(contains(wrong.err, "(wrong password ?)")) << wrong.err;
    // With encrypted headers the CRC failure is reported against the archive itself; otherwise it
    // is reported against the entry src/notes.txt.
    EXPECT_TRUE(contains(wrong.err, l.headers ? "CRC failed in the encrypted file arc.zuk"
                                              : "CRC failed in the encrypted file src/notes.txt"))
        << wrong.err;
    std::map<std::string, std::string> left = filesBelow(dir.nativePath("wrong"));
    left.erase("src/empty.txt");
    EXPECT_TRUE(left.empty());
    // The wrong password must not be echoed back in any message.
    EXPECT_FALSE(contains(wrong.err + wrong.out, "incorrect"));

    // No password and no terminal to ask on: the run says what is missing.
    CliResult none = runZuk({"x", "-q", "arc.zuk", "none"}, dir.nativePath().string());
    // Exit code 2 here, against 3 for a wrong password, separates a missing password from a bad
    // one. Nothing may be extracted in either case.
    EXPECT_TRUE(filesBelow(dir.nativePath("none")).empty());
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(contains(none.err, "a password is needed (-p)")) << none.err;
    EXPECT_FALSE(contains(none.err, "Wrong password")) << none.err;

    // Listing: names need the password only when the headers are encrypted.
    CliResult list = runZuk({"l", "arc.zuk"}, dir.nativePath().string());
    if (l.headers) {
      EXPECT_EQ(list.exitCode, 2);
      EXPECT_TRUE(contains(list.err, "a password is needed (-p)")) << list.err;
      EXPECT_FALSE(contains(list.out, "odd.txt"));
      // The listing is repeated with the password, so the checks below cover both header modes.
      list = runZuk({"l", std::string("-p") + kPassword, "arc.zuk"}, dir.nativePath().string());
    }
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(contains(list.out, "src/sub/odd.txt"));
    EXPECT_FALSE(contains(list.out + list.err, kPassword));
  }
}

// Without -p the password is asked on the terminal, once for the whole run, without echo.
TEST(CliEncryption, PasswordIsAskedOnTheTerminalOnce) {
  // Skipped where the runner cannot provide a terminal.
  if (!kHasTerminal) GTEST_SKIP() << kNoTerminal;
  for (bool headers : {false, true}) {
    SCOPED_TRACE(headers ? "headers" : "data");
    TempDir dir;
    makeTree(dir.nativePath("src"));
    ASSERT_EQ(
        runZuk(packArgs({"-3", true, headers}, kPassword), dir.nativePath().string()).exitCode, 0);
    // The password line is fed as if typed on a terminal. Several encrypted files, plus the
    // headers when encrypted, must still produce only one prompt.
    CliResult r = runZuk({"x", "-q", "arc.zuk", "out"}, dir.nativePath().string(), Input::Terminal,
                         std::string(kPassword) + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(dir.nativePath("out/src/sub/odd.txt")), "seventeen bytes!!");
    EXPECT_FALSE(contains(r.out + r.err, kPassword));
    // Each match advances the search one character past it, so every occurrence of the prompt text
    // is counted once.
    size_t prompts = 0;
    for (size_t at = 0; (at = r.err.find("Enter password", at)) != std::string::npos; ++at)
      ++prompts;
    EXPECT_EQ(prompts, 1u) << r.err;
  }
}

// A bare -p reads the password: from the terminal without echo, or a line of a pipe.
TEST(CliEncryption, BarePasswordOptionReadsIt) {
  TempDir dir;
  makeTree(dir.nativePath("src"));
  // A bare -p must not swallow the following --encrypt-headers as its value. Packing uses a
  // terminal when one exists and a pipe otherwise.
  CliResult packed =
      runZuk({"a", "-q", "-p", "--encrypt-headers", "arc.zuk", "src"}, dir.nativePath().string(),
             kHasTerminal ? Input::Terminal : Input::Pipe, std::string(kPassword) + "\n");
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  EXPECT_FALSE(contains(packed.out + packed.err, kPassword));
  CliResult r = runZuk({"x", "-q", "-p", "arc.zuk", "out"}, dir.nativePath().string(), Input::Pipe,
                       std::string(kPassword) + "\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir.nativePath("out/src/sub/odd.txt")), "seventeen bytes!!");
}

// Long passwords: beyond 28 characters the entries use unpack version 36; 127 bytes is the
// limit, 128 is refused.
TEST(CliEncryption, LongPasswords) {
  // The first password is 30 characters, past the 28 that trigger unpack version 36. The second,
  // at 127 bytes, is the longest one accepted.
  const std::string at127(127, 'k');
  for (const std::string& password : {std::string(29, 'q') + "!", at127}) {
    SCOPED_TRACE(password.size());
    TempDir dir;
    makeTree(dir.nativePath("src"));
    ASSERT_EQ(runZuk(packArgs({"-3", false, true}, password), dir.nativePath().string()).exitCode,
              0);
    CliResult list = runZuk({"l", "--json", "-p" + password, "arc.zuk"}, dir.nativePath().string());
    EXPECT_TRUE(contains(list.out, "\"unpVersion\":36")) << list.out;
    EXPECT_EQ(
        runZuk({"x", "-q", "-p" + password, "arc.zuk", "out"}, dir.nativePath().string()).exitCode,
        0);
    EXPECT_EQ(readText(dir.nativePath("out/src/notes.txt")),
              readText(dir.nativePath("src/notes.txt")));
    // One character short of it is a wrong password.
    EXPECT_EQ(runZuk({"t", "-q", "-p" + password.substr(1), "arc.zuk"}, dir.nativePath().string())
                  .exitCode,
              3);
  }
  TempDir dir;
  makeTree(dir.nativePath("src"));
  // A 128-byte password is refused with exit code 2. Checking that the 127-byte prefix is absent
  // also rules out the full password being echoed.
  CliResult tooLong =
      runZuk(packArgs({"-0", false, false}, at127 + "k"), dir.nativePath().string());
  EXPECT_EQ(tooLong.exitCode, 2);
  EXPECT_FALSE(contains(tooLong.out + tooLong.err, at127));
  // Asking for header encryption without giving any password is a usage error, exit code 2.
  CliResult noPassword =
      runZuk({"a", "--encrypt-headers", "arc.zuk", "src"}, dir.nativePath().string());
  EXPECT_EQ(noPassword.exitCode, 2);
}

// ------------------------------------------------------------------ against OpenSSL

// The openssl program on PATH, or empty.
std::string opensslPath() { return programInPath("openssl"); }

bool haveOpenssl() { return !opensslPath().empty(); }

// Runs openssl inside the temporary folder, so the relative file names in args resolve there.
CliResult openssl(const std::vector<std::string>& args, const TempDir& dir) {
  RunOptions options;
  options.workDir = dir.nativePath().string();
  return runProgram(opensslPath(), args, options);
}

TEST(AesAgainstOpenssl, CbcBothWaysOnRandomData) {
  if (!haveOpenssl()) GTEST_SKIP() << "openssl not installed";
  TempDir dir;
  // The plaintext is 1007 whole 16-byte blocks, which lets openssl run with -nopad.
  std::vector<uint8_t> key(16), iv(16), plain(16 * 1000 + 16 * 7);
  uint32_t seed = 99;
  for (auto* v : {&key, &iv, &plain})
    for (auto& b : *v) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  dir.writeFile("plain", plain);
  CliResult enc = openssl({"enc", "-aes-128-cbc", "-nopad", "-K", toHex(key.data(), 16), "-iv",
                           toHex(iv.data(), 16), "-in", "plain", "-out", "cipher"},
                          dir);
  ASSERT_EQ(enc.exitCode, 0) << enc.err;
  const std::vector<uint8_t> theirs = dir.readFile("cipher");

  AesEncryptor e;
  e.aesInit(key.data(), iv.data());
  std::vector<uint8_t> ours(plain.size());
  // Our CBC encryption of the whole buffer must match openssl byte for byte. Decryption is then
  // checked on openssl's ciphertext rather than our own.
  e.cbcEncrypt(plain.data(), plain.size(), ours.data());
  EXPECT_EQ(ours, theirs);

  AesDecryptor d;
  d.aesInit(key.data(), iv.data());
  std::vector<uint8_t> back = theirs;
  d.decryptInPlace(back.data(), back.size());
  EXPECT_EQ(back, plain);
}

// With the version flag set, the derivation hashes the password (UTF-16LE), the salt and
// the 3-byte round number 0x40000 times: OpenSSL hashes the same bytes written out.
TEST(Sha1AgainstOpenssl, KeyAndIvOfTheDerivation) {
  if (!haveOpenssl()) GTEST_SKIP() << "openssl not installed";
  TempDir dir;
  const std::string password = "Zk9";
  const uint8_t salt[8] = {0xF0, 0x0D, 0, 1, 0xFF, 0x80, 7, 42};
  std::string unit;
  // The password becomes UTF-16LE by following each ASCII character with a zero byte. "Zk9" gives
  // 6 bytes; the 8 salt bytes are then appended, making a 14-byte unit.
  for (char c : password) unit += std::string(1, c) + std::string(1, '\0');
  unit.append(reinterpret_cast<const char*>(salt), 8);
  std::string stream;
  std::vector<size_t> ivPrefix;
  // Each round appends the unit plus i as three little-endian bytes; round 0x10203 appends 03 02
  // 01. That is 17 bytes per round, 4456448 bytes over 0x40000 rounds.
  for (uint32_t i = 0; i < static_cast<uint32_t>(kKeyDerivationRounds); ++i) {
    stream += unit;
    stream.push_back(static_cast<char>(i & 0xFF));
    stream.push_back(static_cast<char>((i >> 8) & 0xFF));
    stream.push_back(static_cast<char>((i >> 16) & 0xFF));
    // Records the stream length after rounds 0, 0x4000, up to 0x3C000. These are sixteen prefixes,
    // one for each IV byte.
    if (i % 0x4000 == 0) ivPrefix.push_back(stream.size());
  }
  uint8_t key[16], iv[16];
  // The true argument is the version flag described above.
  computeKeyAndIv(password.c_str(), salt, true, key, iv);

  dir.writeFile("all", toBytes(stream));
  CliResult all = openssl({"dgst", "-sha1", "-r", "all"}, dir);
  ASSERT_EQ(all.exitCode, 0) << all.err;
  std::string keyFromDigest;
  // With -r, openssl prints the hex digest first. The key is the first 16 digest bytes with each
  // 4-byte word reversed, so a digest starting a1b2c3d4 gives a key starting d4c3b2a1.
  for (int group = 0; group < 4; ++group)
    for (int k = 3; k >= 0; --k) keyFromDigest += all.out.substr(8 * group + 2 * k, 2);
  EXPECT_EQ(toHex(key, 16), keyFromDigest);

  for (size_t k = 0; k < ivPrefix.size(); ++k) {
    dir.writeFile("prefix", toBytes(stream.substr(0, ivPrefix[k])));
    CliResult part = openssl({"dgst", "-sha1", "-r", "prefix"}, dir);
    ASSERT_EQ(part.exitCode, 0);
    // IV byte k must equal the last byte of the SHA-1 of prefix k, which is hex characters 38 and
    // 39 of the printed digest.
    EXPECT_EQ(toHex(iv + k, 1), part.out.substr(38, 2)) << "IV byte " << k;
  }
}

}  // namespace
}  // namespace zuk::test
