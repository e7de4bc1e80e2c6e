/*
 * Checks ArchiveWriter by reading its output back block by block with the header parsers instead
 * of the archive reader. walk() writes the bytes to a temporary file, steps past the 7-byte
 * marker, parses each block's fixed 7-byte header and then the rest of it by headSize, records
 * whether the stored header CRC matches, and skips the block's data by the entry's fullPackSize.
 * The tests build archives into a VectorSink or FileSink, walk them, and compare fields, flags,
 * times and data with what was given. Other tests check the order of calls and the raw bytes from
 * serializeEntryHeader.
 */
#include "pack/archive_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "support/byte_vectors.h"
#include "support/file_stamps.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

using test::makeStamp;
using test::toBytes;

// One block as read back with the block parsers, and whether its stored CRC matched.
struct ReadBlock {
  // common holds the fixed header fields that every block has; only one of main, entry and end is
  // filled, chosen by headType, and the others keep their defaults.
  BlockHeader common;
  ArchiveMainBlock main;
  // Each ReadBlock owns its own FileEntryBlock, which is filled for File and Service blocks.
  std::unique_ptr<FileEntryBlock> entry = std::make_unique<FileEntryBlock>();
  EndBlock end;
  bool crcOk = false;
  // The block's data bytes, copied from the archive after the header; empty for blocks without
  // data and when the data runs past the buffer.
  std::vector<uint8_t> data;
};

// Walks an archive the way the reader does, without the reader: marker, then every block
// by its header size and packed size.
std::vector<ReadBlock> walk(const std::vector<uint8_t>& archive) {
  std::vector<ReadBlock> blocks;
  test::TempDir dir;
  dir.writeFile("a.zuk", archive);
  DiskFile file;
  EXPECT_TRUE(file.Open(dir.enginePath("a.zuk").c_str(), nullptr));
  // Every archive starts with the 7 bytes of kMarker, and the first block begins right after them.
  EXPECT_TRUE(archive.size() >= 7 && std::equal(kMarker, kMarker + 7, archive.begin()));
  int64_t pos = 7;
  while (pos < static_cast<int64_t>(archive.size())) {
    file.Seek(pos, SeekFrom::Begin);
    ReadBlock b;
    HeaderCursor cursor(file);
    cursor.Read(7);
    parseCommonHeader(cursor, b.common);
    EXPECT_GE(b.common.headSize, 7);
    // A headSize below 7 would leave pos where it is or move it backwards, so the walk stops
    // instead of looping.
    if (b.common.headSize < 7) break;
    cursor.Read(b.common.headSize - 7);
    uint64_t dataSize = 0;
    if (b.common.headType == Main) {
      // The parsed common part is copied into the block's base class before the type's own fields
      // are parsed into it.
      static_cast<BlockHeader&>(b.main) = b.common;
      parseMainBlock(cursor, b.main);
    } else if (b.common.headType == File || b.common.headType == Service) {
      static_cast<BlockHeader&>(*b.entry) = b.common;
      parseEntryBlock(cursor, *b.entry, b.common.headType == Service);
      // Only File and Service blocks carry data, and its length is fullPackSize; Main and End
      // blocks are followed directly by the next header.
      dataSize = b.entry->fullPackSize;
    } else if (b.common.headType == End) {
      static_cast<BlockHeader&>(b.end) = b.common;
      parseEndBlock(cursor, b.end);
    }
    // The check uses 16 bits: the low half of the inverted running CRC over everything the cursor
    // read must equal headCrc.
    b.crcOk = static_cast<uint16_t>(~cursor.HeaderCrc(false)) == b.common.headCrc;
    pos += b.common.headSize;
    // When the declared data runs past the buffer, as with a header written without its data, the
    // block is still kept and the walk ends.
    if (dataSize > archive.size() - static_cast<uint64_t>(pos)) {  // data not in this buffer
      blocks.push_back(std::move(b));
      break;
    }
    b.data.assign(archive.begin() + pos, archive.begin() + pos + static_cast<int64_t>(dataSize));
    pos += static_cast<int64_t>(dataSize);
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// A small archive with one of everything.
std::vector<uint8_t> sampleArchive() {
  VectorSink sink;
  ArchiveWriter w(sink);
  ArchiveOptions options;
  // With solid set, every file after the first must carry FileSolid.
  options.solid = true;
  EXPECT_TRUE(w.Start(options));
  // false marks the comment as plain bytes; MainBlockFlagsAndUtf16Comment passes true for a UTF-16
  // comment.
  EXPECT_TRUE(w.AddComment(toBytes(";setup script"), false));
  EntryInfo folder;
  folder.name = u"dir";
  folder.folder = true;
  // A sub-second part of 1234567 checks that a folder's time keeps its fraction too.
  folder.mtime = makeStamp(2020, 5, 6, 7, 8, 9, 1234567);
  EXPECT_TRUE(w.AddFolder(folder));
  EntryInfo file;
  file.name = u"dir\\caf\u00e9.txt";
  file.attributes = 0x21;
  file.mtime = makeStamp(2021, 1, 2, 3, 4, 5, 100);
  EXPECT_TRUE(w.AddFile(file, "hello", 5));
  ServiceInfo acl;
  acl.name = "ACL";
  acl.data = {1, 2, 3};
  EXPECT_TRUE(w.AddService(acl));
  EntryInfo second;
  second.name = u"\u65e5\u672c.txt";
  // An empty file: a file block with no data, whose CRC reads back as 0.
  EXPECT_TRUE(w.AddFile(second, "", 0));
  EXPECT_TRUE(w.Finish());
  return sink.bytes;
}

TEST(PackArchiveWriter, EveryBlockReadsBackWithAValidCrc) {
  std::vector<ReadBlock> blocks = walk(sampleArchive());
  // Seven blocks in order: main, the CMT comment, the folder, the file, the ACL service, the empty
  // file and end.
  ASSERT_EQ(blocks.size(), 7u);
  for (const ReadBlock& b : blocks) EXPECT_TRUE(b.crcOk) << int(b.common.headType);

  EXPECT_EQ(blocks[0].common.headType, Main);
  // Only MainSolid is set, and without an encryption version the main header is 13 bytes.
  EXPECT_EQ(blocks[0].main.flags, MainSolid);
  EXPECT_EQ(blocks[0].common.headSize, 13);

  const FileEntryBlock& comment = *blocks[1].entry;
  EXPECT_EQ(comment.headType, Service);
  // The comment is written as a service block named CMT, with no attributes and no sub-data.
  EXPECT_STREQ(comment.fileName, "CMT");
  EXPECT_EQ(comment.fileAttr, 0u);
  EXPECT_EQ(comment.subData.count, 0);
  EXPECT_EQ(blocks[1].data, toBytes(";setup script"));
  EXPECT_EQ(comment.fileCrc, crc32Of(";setup script", 13));

  const FileEntryBlock& folder = *blocks[2].entry;
  EXPECT_TRUE(folder.IsDirectory());
  EXPECT_EQ(folder.fileAttr, 0x30u);
  EXPECT_EQ(folder.hostOs, 2);
  EXPECT_EQ(folder.fullPackSize, 0u);
  EXPECT_TRUE(stampsEqual(folder.mtime, makeStamp(2020, 5, 6, 7, 8, 9, 1234567)));

  const FileEntryBlock& file = *blocks[3].entry;
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_EQ(file.flags & FileSolid, 0);  // the first file of a solid archive starts fresh
  EXPECT_NE(file.flags & FileUnicodeName, 0);
  EXPECT_EQ(std::u16string(file.fileNameW), u"dir\\caf\u00e9.txt");
  EXPECT_EQ(file.fileAttr, 0x21u);
  EXPECT_EQ(file.method, 0x30);
  EXPECT_EQ(file.unpVersion, 29);
  EXPECT_EQ(file.fullUnpSize, 5u);
  EXPECT_EQ(file.fileCrc, crc32Of("hello", 5));
  EXPECT_EQ(blocks[3].data, toBytes("hello"));
  EXPECT_TRUE(stampsEqual(file.mtime, makeStamp(2021, 1, 2, 3, 4, 5, 100)));

  EXPECT_STREQ(blocks[4].entry->fileName, "ACL");
  EXPECT_EQ(blocks[4].data, (std::vector<uint8_t>{1, 2, 3}));

  const FileEntryBlock& second = *blocks[5].entry;
  // The second file of the solid archive carries FileSolid; being empty, its CRC and packed size
  // are both 0.
  EXPECT_NE(second.flags & FileSolid, 0);
  EXPECT_EQ(std::u16string(second.fileNameW), u"\u65e5\u672c.txt");
  EXPECT_EQ(second.fileCrc, 0u);
  EXPECT_EQ(second.fullPackSize, 0u);

  EXPECT_EQ(blocks[6].common.headType, End);
}

// Two separate builds of the same archive must give identical bytes.
TEST(PackArchiveWriter, OutputIsDeterministic) { EXPECT_EQ(sampleArchive(), sampleArchive()); }

TEST(PackArchiveWriter, FileSinkPatchesHeadersLikeMemory) {
  test::TempDir dir;
  FileSink fileSink;
  ASSERT_TRUE(fileSink.Create(dir.nativePath("out.zuk").string()));
  VectorSink memory;
  // The same three-chunk file goes once through a file on disk and once through memory; its size
  // of 3000 is given to BeginFile before any data is written.
  for (ByteSink* sink : {static_cast<ByteSink*>(&fileSink), static_cast<ByteSink*>(&memory)}) {
    ArchiveWriter w(*sink);
    ASSERT_TRUE(w.Start(ArchiveOptions()));
    EntryInfo info;
    info.name = u"big.bin";
    ASSERT_TRUE(w.BeginFile(info, 3000));
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(w.WriteData(std::string(1000, char('a' + i)).data(), 1000));
    ASSERT_TRUE(w.EndFile());
    ASSERT_TRUE(w.Finish());
  }
  ASSERT_TRUE(fileSink.Close());
  // The disk file must match memory byte for byte, and its single file block must read back with a
  // valid CRC and an unpacked size of 3000.
  EXPECT_EQ(dir.readFile("out.zuk"), memory.bytes);
  std::vector<ReadBlock> blocks = walk(memory.bytes);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_TRUE(blocks[1].crcOk);
  EXPECT_EQ(blocks[1].entry->fullUnpSize, 3000u);
}

TEST(PackArchiveWriter, ExtendedTimesKeepEveryHundredNanoseconds) {
  // Sub-second parts in 100 ns units, from 0 up to 9999999, the largest below one second,
  // including values that need one, two and three bytes.
  const uint32_t remainders[] = {0, 1, 0x100, 0x10000, 0x123456, 9999999};
  // Seconds 10 and 11 give an even and an odd second for each sub-second part; ctime uses 8 and 9.
  for (uint32_t second : {10u, 11u}) {
    for (uint32_t sub : remainders) {
      VectorSink sink;
      ArchiveWriter w(sink);
      ASSERT_TRUE(w.Start(ArchiveOptions()));
      EntryInfo info;
      info.name = u"t";
      info.mtime = makeStamp(2019, 12, 31, 23, 59, second, sub);
      info.ctime = makeStamp(2001, 2, 3, 4, 5, second - 2, sub);
      // atime has no fraction, and arcTime is never given, so it must read back unset.
      info.atime = makeStamp(2002, 3, 4, 5, 6, second, 0);
      ASSERT_TRUE(w.AddFile(info, "", 0));
      ASSERT_TRUE(w.Finish());
      std::vector<ReadBlock> blocks = walk(sink.bytes);
      const FileEntryBlock& e = *blocks[1].entry;
      EXPECT_TRUE(blocks[1].crcOk);
      EXPECT_TRUE(stampsEqual(e.mtime, info.mtime)) << second << " " << sub;
      EXPECT_TRUE(stampsEqual(e.ctime, info.ctime)) << second << " " << sub;
      EXPECT_TRUE(stampsEqual(e.atime, info.atime)) << second << " " << sub;
      EXPECT_FALSE(stampIsSet(e.arcTime));
    }
  }
}

TEST(PackArchiveWriter, LargeSizesSaltAndVersionFlags) {
  VectorSink sink;
  ArchiveWriter w(sink);
  ASSERT_TRUE(w.Start(ArchiveOptions()));
  EntryInfo info;
  info.name = u"huge";
  info.hasSalt = true;
  for (int i = 0; i < 8; ++i) info.salt[i] = static_cast<uint8_t>(0xA0 + i);
  info.versioned = true;
  info.mtime = makeStamp(2010, 1, 1, 0, 0, 0, 5);
  RawEntryHeader header;
  // Both sizes exceed 32 bits (0x123456789 is about 4.9e9), which must set FileLargeSizes; the
  // salt, versioned and the 5 sub-second units must set the other three flags.
  ASSERT_TRUE(w.PrepareEntry(info, 0x123456789ull, 0x987654321ull, 0xCAFEBABE, header));
  ASSERT_TRUE(w.WriteEntryRaw(header, {}));
  // Only the header is written: the walk stops at the missing data.
  std::vector<ReadBlock> blocks = walk(sink.bytes);
  ASSERT_GE(blocks.size(), 2u);
  const FileEntryBlock& e = *blocks[1].entry;
  EXPECT_TRUE(blocks[1].crcOk);
  EXPECT_EQ(e.flags & (FileLargeSizes | FileHasSalt | FileVersioned | FileExtendedTime),
            FileLargeSizes | FileHasSalt | FileVersioned | FileExtendedTime);
  EXPECT_EQ(e.fullPackSize, 0x123456789ull);
  EXPECT_EQ(e.fullUnpSize, 0x987654321ull);
  EXPECT_EQ(e.fileCrc, 0xCAFEBABEu);
  // salt[7] is 0xA0 + 7 from the loop above.
  EXPECT_EQ(e.salt[7], 0xA7);
  EXPECT_EQ(e.mtime.subSecond, 5u);
}

TEST(PackArchiveWriter, MainBlockFlagsAndUtf16Comment) {
  VectorSink sink;
  ArchiveWriter w(sink);
  ArchiveOptions options;
  options.newNumbering = true;
  options.firstVolume = true;
  options.hasEncryptVersion = true;
  // With MainHasEncryptVersion set, the main header reads back at 14 bytes, one more than the 13
  // without it, and holds 36.
  options.encryptVersion = 36;
  ASSERT_TRUE(w.Start(options));
  // 'h', 0, 'i', 0 is "hi" in UTF-16 little-endian; true marks the comment as UTF-16, which shows
  // as the lowest bit of the comment's fileAttr.
  ASSERT_TRUE(w.AddComment({'h', 0, 'i', 0}, true));
  ASSERT_TRUE(w.Finish());
  std::vector<ReadBlock> blocks = walk(sink.bytes);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].main.flags, MainNewNumbering | MainFirstVolume | MainHasEncryptVersion);
  EXPECT_EQ(blocks[0].main.headSize, 14);
  EXPECT_EQ(blocks[0].main.encryptVersion, 36);
  EXPECT_TRUE(blocks[0].crcOk);
  EXPECT_EQ(blocks[1].entry->fileAttr & 1, 1u);
  EXPECT_EQ(blocks[1].data, (std::vector<uint8_t>{'h', 0, 'i', 0}));
}

TEST(PackArchiveWriter, RefusesOutOfOrderCalls) {
  VectorSink sink;
  ArchiveWriter w(sink);
  EntryInfo info;
  info.name = u"a";
  // After each refusal the next legal call still succeeds, and Error() holds a message at the end.
  EXPECT_FALSE(w.AddFile(info, "x", 1));  // not started
  ASSERT_TRUE(w.Start(ArchiveOptions()));
  ASSERT_TRUE(w.AddFile(info, "x", 1));
  // A comment that comes after an entry is refused.
  EXPECT_FALSE(w.AddComment(toBytes("late"), false));
  ASSERT_TRUE(w.BeginFile(info, 1));
  EXPECT_FALSE(w.Finish());  // entry still open
  EXPECT_FALSE(w.Error().empty());
}

TEST(PackArchiveWriter, RawHeadersWriteWhatTheyAreGiven) {
  RawEntryHeader h;
  h.name = toBytes("..\\x");
  // The overrides replace what serializeEntryHeader would compute, so a header can claim a size,
  // CRC and name length that do not match its contents.
  h.headSizeOverride = 5;
  h.headCrcOverride = 0x1234;
  h.nameSizeOverride = 5000;
  std::vector<uint8_t> bytes = serializeEntryHeader(h);
  // Fields are little-endian: headCrc is at bytes 0-1, headSize at 5-6 and the name size at 26-27.
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  EXPECT_EQ(bytes[5], 5);
  EXPECT_EQ(bytes[6], 0);
  EXPECT_EQ(bytes[26] | (bytes[27] << 8), 5000);
  // 32 fixed header bytes plus the 4 bytes of "..\\x": the name is written as given, whatever
  // nameSizeOverride says.
  EXPECT_EQ(bytes.size(), 32u + 4);
}

}  // namespace
}  // namespace zuk
