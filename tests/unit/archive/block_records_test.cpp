/*
 * Tests the archive block parsers by writing each header to a temporary file and reading it back
 * through a HeaderCursor. The cursor first gets seven bytes, parseCommonHeader takes headSize from
 * them, and the cursor then gets headSize - 7 more before the block-specific parser runs. File
 * entry bodies are built field by field with entryFields and test::makeHeader. The checks cover
 * sizes, names, times, attributes, service data and a header CRC that stops where parsing stopped.
 * decodeWideName is also driven directly with hand-built encodings.
 */
#include "archive/block_records.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "platform/encodings.h"
#include "support/block_bytes.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

using test::Bytes;

// Writes one header to a file and reads it back the way the archive reader does: seven
// bytes, the common header, then the rest.
class HeaderFile {
 public:
  explicit HeaderFile(const std::vector<uint8_t>& bytes) {
    dir.writeFile("h.bin", bytes);
    path = dir.enginePath("h.bin");
    EXPECT_TRUE(file.Open(path.c_str(), nullptr));
  }
  // Declared before file, so by the language's reverse destruction order the DiskFile is destroyed
  // before the TempDir.
  test::TempDir dir;
  std::string path;
  DiskFile file;
};

struct ParsedEntry {
  FileEntryBlock block;
  uint32_t crcOk = 0;
};

// The second Read asks for exactly headSize - 7 bytes, so the entry parser sees the whole header
// and nothing after it. When partialPos is given, it receives the cursor's ReadPos after parsing,
// which the service test compares with the header length.
void readEntry(const std::vector<uint8_t>& bytes, FileEntryBlock& block, bool service,
               int* partialPos = nullptr) {
  HeaderFile f(bytes);
  HeaderCursor cursor(f.file);
  cursor.Read(7);
  parseCommonHeader(cursor, block);
  cursor.Read(block.headSize - 7);
  parseEntryBlock(cursor, block, service);
  if (partialPos) *partialPos = cursor.ReadPos();
}

// The fixed fields of a file entry, up to the attributes.
Bytes entryFields(uint32_t packSize, uint32_t unpSize, uint8_t hostOs, uint16_t nameSize,
                  uint32_t attr, uint8_t unpVersion = 29, uint32_t dosTime = 0x2A4320A3) {
  // Field order is packed size, unpacked size, host OS, CRC, DOS time, unpacking version, method,
  // name length and attributes, which adds up to 4+4+1+4+4+1+1+2+4 = 25 bytes; the name and any
  // optional fields follow.
  Bytes b;
  b.u32(packSize)
      .u32(unpSize)
      .u8(hostOs)
      .u32(0xDEADBEEF)
      .u32(dosTime)
      .u8(unpVersion)
      .u8(0x33)
      .u16(nameSize)
      .u32(attr);
  return b;
}

TEST(BlockRecords, PlainFileEntry) {
  // Host 2, a nine-byte name and attribute 0x20, with no flags, so no high size words, salt or
  // extended times follow the name.
  Bytes body = entryFields(100, 200, 2, 9, 0x20);
  body.raw("dir/a.txt");
  FileEntryBlock e;
  readEntry(test::makeHeader(File, 0, body), e, false);
  EXPECT_EQ(e.headType, File);
  EXPECT_EQ(e.packSize, 100u);
  // Without FileLargeSizes the full sizes are just the 32-bit fields.
  EXPECT_EQ(e.fullPackSize, 100u);
  EXPECT_EQ(e.fullUnpSize, 200u);
  EXPECT_EQ(e.fileCrc, 0xDEADBEEFu);
  EXPECT_EQ(e.method, 0x33);
  EXPECT_STREQ(e.fileName, "dir\\a.txt");  // normalised separators
  // FileUnicodeName is not set, so the wide name stays empty.
  EXPECT_EQ(e.fileNameW[0], 0);
  EXPECT_FALSE(e.IsDirectory());
  // 0x2A4320A3: 2001-02-03 04:05:06
  EXPECT_EQ(e.mtime.year, 2001u);
  EXPECT_EQ(e.mtime.month, 2u);
  EXPECT_EQ(e.mtime.day, 3u);
  EXPECT_EQ(e.mtime.hour, 4u);
  EXPECT_EQ(e.mtime.minute, 5u);
  EXPECT_EQ(e.mtime.second, 6u);
  // Without FileExtendedTime only the modification time is filled, and the creation stamp stays
  // unset.
  EXPECT_FALSE(stampIsSet(e.ctime));
}

TEST(BlockRecords, SizesWithAndWithoutHighWords) {
  FileEntryBlock unknownSize;
  // An unpacked size of 0xFFFFFFFF without the large-size flag counts as unknown: the full size
  // becomes 0x7FFFFFFF00000000 and the 32-bit field is cleared to 0.
  readEntry(test::makeHeader(File, 0, entryFields(1, 0xFFFFFFFF, 2, 1, 0).raw("x")), unknownSize,
            false);
  EXPECT_EQ(unknownSize.fullUnpSize, 0x7FFFFFFF00000000ull);
  EXPECT_EQ(unknownSize.unpSize, 0u);

  FileEntryBlock large;
  Bytes body = entryFields(5, 6, 2, 1, 0);
  // With FileLargeSizes two words follow the attributes before the name, the high packed word and
  // then the high unpacked word, so 1 and 2 become the upper halves of 5 and 6.
  body.u32(1).u32(2).raw("x");
  readEntry(test::makeHeader(File, FileLargeSizes, body), large, false);
  EXPECT_EQ(large.fullPackSize, 0x100000005ull);
  EXPECT_EQ(large.fullUnpSize, 0x200000006ull);
  EXPECT_STREQ(large.fileName, "x");
}

TEST(BlockRecords, OverlongNameFieldIsCutAndParsingGoesOn) {
  // The name field declares 5000 bytes: 4095 'n', then eight salt bytes, then 'z' filler up to the
  // declared length.
  Bytes body = entryFields(0, 0, 2, 5000, 0);
  body.fill(4095, 'n').raw("SALTSALT").fill(5000 - 4095 - 8, 'z');
  FileEntryBlock e;
  readEntry(test::makeHeader(File, FileHasSalt, body), e, false);
  // Only 1023 characters of the name are kept. The salt comes from the eight bytes right after the
  // first 4095, so reading went on from there and not from the end of the declared 5000.
  EXPECT_EQ(std::string(e.fileName), std::string(1023, 'n'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(e.salt), 8), "SALTSALT");
}

TEST(BlockRecords, Utf8NameWithoutZeroByte) {
  // The e-acute takes two UTF-8 bytes, so nameSize is 9 and the field holds no zero byte to
  // separate a narrow part from a wide part.
  std::string utf8 = "caf\xC3\xA9.txt";
  FileEntryBlock e;
  readEntry(test::makeHeader(File, FileUnicodeName,
                             entryFields(0, 0, 2, static_cast<uint16_t>(utf8.size()), 0).raw(utf8)),
            e, false);
  EXPECT_TRUE(e.flags & FileUnicodeName);
  EXPECT_EQ(std::u16string(e.fileNameW), u"caf\u00E9.txt");
  // The narrow name is the OEM rendering: e-acute is 0x82 in code page 437.
  EXPECT_EQ(std::string(e.fileName), "caf\x82.txt");
}

TEST(BlockRecords, CompactWideNameAndEmptyDecodingClearsTheFlag) {
  // Narrow "ab", zero, then: high byte 0x04, flags 01 00 00 00 (code 1, code 0...), 0x10.
  Bytes wide;
  // The narrow name is the bytes before the zero. The wide part yields one unit, 0x10 | 0x04 << 8
  // = 0x0410.
  wide.raw("ab").u8(0).u8(0x04).u8(0x40).u8(0x10);
  FileEntryBlock e;
  readEntry(
      test::makeHeader(File, FileUnicodeName,
                       entryFields(0, 0, 2, static_cast<uint16_t>(wide.size()), 0).raw(wide.v)),
      e, false);
  EXPECT_TRUE(e.flags & FileUnicodeName);
  EXPECT_EQ(std::u16string(e.fileNameW), u"\u0410");
  EXPECT_STREQ(e.fileName, "ab");

  Bytes empty;
  empty.raw("abc").u8(0).u8(0x00);  // only the high byte: nothing decodes
  FileEntryBlock f;
  readEntry(
      test::makeHeader(File, FileUnicodeName,
                       entryFields(0, 0, 2, static_cast<uint16_t>(empty.size()), 0).raw(empty.v)),
      f, false);
  // A wide part that yields no characters clears FileUnicodeName and leaves only the narrow name.
  EXPECT_FALSE(f.flags & FileUnicodeName);
  EXPECT_STREQ(f.fileName, "abc");
}

TEST(BlockRecords, WideNameCodes) {
  // narrow is the name field before the zero byte, which code 3 copies from. encoded starts with
  // the high byte, then flag bytes, each holding four two-bit codes read from the top bits down.
  struct Case {
    const char* what;
    std::vector<uint8_t> narrow;
    std::vector<uint8_t> encoded;
    std::u16string expected;
  };
  // Code 3 reads a length byte. If its top bit is set, a correction byte follows and each unit is
  // (narrow byte + correction) & 0xFF under the high byte, so 'a' + 0x20 = 0x81 gives 0x0181 and
  // (0x80 & 0x7F) + 2 = 2 units are made. If the top bit is clear, 0x01 + 2 = 3 narrow bytes are
  // copied unchanged. A flag of 0x00 is four code 0s (a, b, c, d), and a second flag byte then
  // serves 'e'.
  const Case cases[] = {
      {"code 0 takes a low byte", {}, {0x04, 0x00, 'A'}, u"A"},
      {"code 1 adds the high byte", {}, {0x04, 0x40, 0x10}, u"\u0410"},
      {"code 2 takes two bytes", {}, {0x04, 0x80, 0xAC, 0x20}, u"\u20AC"},
      {"code 3 with correction", {'a', 'b'}, {0x01, 0xC0, 0x80, 0x20}, u"\u0181\u0182"},
      {"code 3 copies narrow bytes", {'x', 'y', 'z'}, {0x01, 0xC0, 0x01}, u"xyz"},
      {"four codes per flag byte", {}, {0x00, 0x00, 'a', 'b', 'c', 'd', 0x00, 'e'}, u"abcde"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> field = c.narrow;
    WideChar out[kNameCapacity];
    decodeWideName(field.data(), static_cast<int>(field.size()), c.encoded.data(),
                   static_cast<int>(c.encoded.size()), out, kNameCapacity);
    EXPECT_EQ(std::u16string(out), c.expected) << c.what;
  }
}

TEST(BlockRecords, WideNameDecodingStaysInsideItsBuffers) {
  // A run that indexes far past the name field and a code 2 at the very end.
  std::vector<uint8_t> field = {'a'};
  // Flag 0xFE starts with code 3 and length byte 0x7F, which asks for 0x7F + 2 = 129 units from a
  // one-byte field, while out has room for only eight.
  std::vector<uint8_t> encoded = {0x00, 0xFE, 0x7F, 0x02};
  WideChar out[8];
  decodeWideName(field.data(), 1, encoded.data(), static_cast<int>(encoded.size()), out, 8);
  // The single narrow byte becomes the first unit.
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[7], 0);  // capacity reached: the last unit is the terminator
}

TEST(BlockRecords, ExtendedTimes) {
  // Modification: group 0xF (+1 s, three remainder bytes); creation: group 0xC (DOS time,
  // +1 s, no remainder); access absent; archive: group 0x9 (DOS time, one byte).
  Bytes body = entryFields(0, 0, 2, 1, 0);
  // 0xFC09 is one word whose nibbles from the top are modification, creation, access and archive.
  // In each nibble, 0x8 marks the time as present, 0x4 adds one second and the low two bits count
  // the remainder bytes.
  body.raw("x").u16(0xFC09);
  body.u8(0x01).u8(0x02).u8(0x03);  // modification remainder 0x030201
  body.u32(0x2A4320A3);             // creation base 2001-02-03 04:05:06
  body.u32(0x2A4320A3).u8(0x7F);    // archive time, remainder 0x7F0000
  FileEntryBlock e;
  readEntry(test::makeHeader(File, FileExtendedTime, body), e, false);
  // Modification reads no DOS time of its own: it keeps the entry's stamp, second 6, and the
  // extra-second bit makes it 7.
  EXPECT_EQ(e.mtime.second, 7u);
  // Remainder bytes fill the highest positions of a three-byte value, first byte lowest: 01 02 03
  // give 0x030201, and a lone 0x7F lands on top as 0x7F0000.
  EXPECT_EQ(e.mtime.subSecond, 0x030201u);
  EXPECT_EQ(e.ctime.year, 2001u);
  EXPECT_EQ(e.ctime.second, 7u);
  EXPECT_EQ(e.ctime.subSecond, 0u);
  EXPECT_FALSE(stampIsSet(e.atime));
  // Group 0x9 has no extra-second bit, so the archive time stays at 6 seconds.
  EXPECT_EQ(e.arcTime.second, 6u);
  EXPECT_EQ(e.arcTime.subSecond, 0x7F0000u);
}

TEST(BlockRecords, Normalisation) {
  FileEntryBlock oldDir;
  // Host 0 with unpacking version 15 and attribute 0x10 is reported as a directory.
  readEntry(test::makeHeader(File, 0, entryFields(0, 0, 0, 1, 0x10, 15).raw("d")), oldDir, false);
  EXPECT_TRUE(oldDir.IsDirectory());

  FileEntryBlock unixDir;
  // For host 6 the FileDirectoryMask flag replaces the attribute value with plain 0x10.
  readEntry(test::makeHeader(File, FileDirectoryMask, entryFields(0, 0, 6, 1, 0x41ED).raw("d")),
            unixDir, false);
  EXPECT_EQ(unixDir.fileAttr, 0x10u);

  FileEntryBlock unixFile;
  readEntry(test::makeHeader(File, 0, entryFields(0, 0, 3, 1, 0x81A4).raw("f")), unixFile, false);
  EXPECT_EQ(unixFile.fileAttr, 0x81A4u);  // host 3 keeps its bits until extraction
  convertAttributesForExtraction(unixFile);
  // Conversion for extraction turns the host-3 bits into 0x20.
  EXPECT_EQ(unixFile.fileAttr, 0x20u);

  FileEntryBlock label;
  readEntry(test::makeHeader(File, 0, entryFields(0, 0, 2, 1, 0x08).raw("L")), label, false);
  // Attribute 0x08 on host 2 marks a volume label.
  EXPECT_TRUE(label.IsVolumeLabel());
}

TEST(BlockRecords, ServiceBlockDataAndPartialCrcCoverage) {
  Bytes body = entryFields(0, 0, 2, 3, 0);
  // Three name bytes, then seven more that still lie inside the header; for a service block these
  // become subData.
  body.raw("STM").raw(":stream");
  FileEntryBlock s;
  int parsedTo = 0;
  std::vector<uint8_t> bytes = test::makeHeader(Service, 0, body);
  readEntry(bytes, s, true, &parsedTo);
  EXPECT_STREQ(s.fileName, "STM");
  ASSERT_EQ(s.subData.count, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.subData.items), 7), ":stream");
  // The service parser read the header up to its last byte.
  EXPECT_EQ(parsedTo, static_cast<int>(bytes.size()));

  // A file entry with trailing bytes: the partial CRC stops where parsing stopped.
  Bytes trailing = entryFields(0, 0, 2, 1, 0);
  trailing.raw("x").raw("JUNK");
  std::vector<uint8_t> header = test::makeHeader(File, FileOldComment, trailing);
  HeaderFile f(header);
  HeaderCursor c(f.file);
  c.Read(7);
  FileEntryBlock e;
  parseCommonHeader(c, e);
  c.Read(e.headSize - 7);
  parseEntryBlock(c, e, false);
  // The entry parser stops four bytes short of the end, before JUNK.
  EXPECT_EQ(c.ReadPos(), static_cast<int>(header.size()) - 4);
  // Both CRCs skip the first two bytes. HeaderCrc(true) ends at the read position, size - 6 bytes
  // in all, while HeaderCrc(false) runs to the end of the delivered data.
  EXPECT_EQ(c.HeaderCrc(true), crc32Update(0xFFFFFFFFu, header.data() + 2, header.size() - 6));
  EXPECT_EQ(c.HeaderCrc(false), crc32Update(0xFFFFFFFFu, header.data() + 2, header.size() - 2));
}

TEST(BlockRecords, MainAndEndBlocks) {
  {
    // The main body is a 16-bit value, a 32-bit value and the version byte that
    // MainHasEncryptVersion adds, so headSize is 7 + 2 + 4 + 1 = 14.
    HeaderFile f(
        test::makeHeader(Main, MainSolid | MainHasEncryptVersion, Bytes().u16(7).u32(9).u8(36)));
    HeaderCursor c(f.file);
    c.Read(7);
    ArchiveMainBlock m;
    parseCommonHeader(c, m);
    EXPECT_EQ(m.headSize, 14);
    c.Read(m.headSize - 7);
    parseMainBlock(c, m);
    EXPECT_EQ(m.highPosAv, 7);
    EXPECT_EQ(m.posAv, 9u);
    EXPECT_EQ(m.encryptVersion, 36);
    // The stored header CRC is the low 16 bits of the complemented full CRC.
    EXPECT_EQ(m.headCrc, static_cast<uint16_t>(~c.HeaderCrc(false)));
  }
  {
    HeaderFile f(
        test::makeHeader(End, EndHasDataCrc | EndHasVolNumber, Bytes().u32(0x11223344).u16(3)));
    HeaderCursor c(f.file);
    c.Read(7);
    EndBlock e;
    parseCommonHeader(c, e);
    c.Read(e.headSize - 7);
    parseEndBlock(c, e);
    EXPECT_EQ(e.arcDataCrc, 0x11223344u);
    EXPECT_EQ(e.volNumber, 3);
  }
  // A default main block is 13 bytes, one byte less than the header above with its version byte.
  ArchiveMainBlock fresh;
  EXPECT_EQ(fresh.headType, Main);
  EXPECT_EQ(fresh.headSize, 13);
}

}  // namespace
}  // namespace zuk
