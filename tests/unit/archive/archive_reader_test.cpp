/*
 * Exercises ArchiveReader and ServiceDataReader on archives built byte by byte with the support
 * helpers: marker, main block, file, service and end blocks. Each test writes its bytes to a file
 * in a TempDir, opens it by its engine path, and must call IsArchive before walking blocks with
 * ReadHeader, SeekToNext, SearchBlock or SearchService. The reported lines gathered in hooks and
 * the global errorReporter exit code are the two outputs checked alongside the reader's fields.
 * The exit code is reset before each test because it is shared.
 */
#include "archive/archive_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/service_data_reader.h"
#include "platform/error_reporter.h"
#include "support/block_bytes.h"
#include "support/byte_vectors.h"
#include "support/recording_hooks.h"
#include "support/stored_archive.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

using test::append;
using test::Bytes;
using test::StoredEntry;

class ArchiveReaderTest : public ::testing::Test {
 protected:
  // errorReporter() is global, so a previous test's exit code would leak into this one without the
  // reset.
  void SetUp() override { errorReporter().resetErrors(); }

  // Writes the bytes and opens a reader on them.
  ServiceDataReader& open(const std::vector<uint8_t>& bytes) {
    // path is kept in the fixture so a test can open a second reader on the same file, as the
    // lenient check does.
    dir.writeFile("arc.exe", bytes);
    path = dir.enginePath("arc.exe");
    EXPECT_TRUE(reader.Open(path.c_str(), nullptr));
    return reader;
  }

  test::TempDir dir;
  RecordingHooks hooks;
  std::string path;
  ServiceDataReader reader;
};

// Puts prefix zero bytes before a one-entry stored archive, so the marker has to be searched for.
std::vector<uint8_t> archiveAfter(size_t prefix) {
  std::vector<uint8_t> bytes(prefix, 0);
  append(bytes, test::storedArchive({StoredEntry("a.txt", "hello")}));
  return bytes;
}

TEST_F(ArchiveReaderTest, MarkerAtFileStart) {
  ASSERT_TRUE(open(archiveAfter(0)).IsArchive(false));
  EXPECT_EQ(reader.markerPos, 0u);
  // The first file block starts 20 bytes in, just past the marker and main block, as the block
  // walk below also shows.
  EXPECT_EQ(reader.nextBlockPos, 20);
  EXPECT_TRUE(hooks.lines.empty());
}

// The cases place the search limit between 524272 (2^19 - 16) and 524273 bytes of prefix. A 3-byte
// prefix is not found although a 7-byte one is.
TEST_F(ArchiveReaderTest, MarkerSearchLimits) {
  struct Case {
    size_t prefix;
    bool found;
  };
  for (const Case& c :
       {Case{7, true}, Case{1000, true}, Case{524272, true}, Case{524273, false}, Case{3, false}}) {
    ArchiveReader r;
    dir.writeFile("sfx.exe", archiveAfter(c.prefix));
    std::string p = dir.enginePath("sfx.exe");
    ASSERT_TRUE(r.Open(p.c_str(), nullptr));
    EXPECT_EQ(r.IsArchive(false), c.found) << c.prefix;
    if (c.found) {
      EXPECT_EQ(r.markerPos, c.prefix);
      // After IsArchive, the reader stands at the first block after the main block, 20 bytes past
      // the marker.
      EXPECT_EQ(r.Tell(), static_cast<int64_t>(c.prefix) + 20);
    }
  }
}

// Two archives one after the other. The marker search stops at the first one at 100, and
// SearchBlock then finds that archive's a.txt, not b.txt.
TEST_F(ArchiveReaderTest, FirstOfTwoMarkersWins) {
  std::vector<uint8_t> bytes = archiveAfter(100);
  bytes.resize(400, 0);
  append(bytes, test::storedArchive({StoredEntry("b.txt", "other")}));
  ASSERT_TRUE(open(bytes).IsArchive(false));
  EXPECT_EQ(reader.markerPos, 100u);
  ASSERT_GT(reader.SearchBlock(File), 0);
  EXPECT_STREQ(reader.fileBlock.fileName, "a.txt");
}

TEST_F(ArchiveReaderTest, MainBlockCrcMismatch) {
  std::vector<uint8_t> bytes = archiveAfter(0);
  bytes[7] ^= 0xFF;  // stored CRC of the main block
  EXPECT_FALSE(open(bytes).IsArchive(false));
  EXPECT_TRUE(hooks.hasLine("error The archive header is corrupt"));

  // Passing true to IsArchive accepts the same file despite the bad main-block CRC.
  ArchiveReader lenient;
  ASSERT_TRUE(lenient.Open(path.c_str(), nullptr));
  EXPECT_TRUE(lenient.IsArchive(true));
}

TEST_F(ArchiveReaderTest, FlagsFromMainBlock) {
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock(MainSolid | MainNewNumbering));
  append(bytes, test::endBlock());
  ASSERT_TRUE(open(bytes).IsArchive(false));
  EXPECT_TRUE(reader.solid);
  EXPECT_FALSE(reader.hasComment);
  EXPECT_FALSE(reader.encryptedHeaders);
}

// Version 37 is refused with only a Warning exit code and no reported line. Version 36 is
// accepted.
TEST_F(ArchiveReaderTest, EncryptVersionAbove36IsRefusedWithWarning) {
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock(MainHasEncryptVersion, 37));
  append(bytes, test::endBlock());
  EXPECT_FALSE(open(bytes).IsArchive(false));
  EXPECT_EQ(errorReporter().exitCode, Warning);
  EXPECT_TRUE(hooks.lines.empty());

  errorReporter().resetErrors();
  std::vector<uint8_t> ok = test::markerBytes();
  append(ok, test::mainBlock(MainHasEncryptVersion, 36));
  append(ok, test::endBlock());
  ArchiveReader r;
  dir.writeFile("ok.exe", ok);
  std::string p = dir.enginePath("ok.exe");
  ASSERT_TRUE(r.Open(p.c_str(), nullptr));
  EXPECT_TRUE(r.IsArchive(false));
}

TEST_F(ArchiveReaderTest, WalksBlocksInOrder) {
  ASSERT_TRUE(
      open(test::storedArchive({StoredEntry("a.txt", "hello"), StoredEntry("dir/b.txt", "world!")}))
          .IsArchive(false));
  // Entries are walked by alternating ReadHeader and SeekToNext. Names come back in the engine's
  // form, so "dir/b.txt" reads as "dir\\b.txt".
  ASSERT_GT(reader.ReadHeader(), 0);
  EXPECT_EQ(reader.lastType, File);
  EXPECT_STREQ(reader.fileBlock.fileName, "a.txt");
  EXPECT_EQ(reader.curBlockPos, 20);
  EXPECT_EQ(reader.nextBlockPos, 20 + 32 + 5 + 5);
  reader.SeekToNext();
  ASSERT_GT(reader.ReadHeader(), 0);
  EXPECT_STREQ(reader.fileBlock.fileName, "dir\\b.txt");
  reader.SeekToNext();
  ASSERT_GT(reader.ReadHeader(), 0);
  EXPECT_EQ(reader.lastType, End);
  reader.SeekToNext();
  EXPECT_EQ(reader.ReadHeader(), 0);  // end of file exactly: nothing to report
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_EQ(errorReporter().exitCode, Ok);
  EXPECT_FALSE(reader.brokenHeader);
}

TEST_F(ArchiveReaderTest, HeaderSizeBelowSevenIsCorrupt) {
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock());
  Bytes bad;
  bad.u16(0).u8(File).u16(0).u16(5).fill(30, 0);
  append(bytes, bad.v);
  ASSERT_TRUE(open(bytes).IsArchive(false));
  EXPECT_EQ(reader.ReadHeader(), 0);
  EXPECT_TRUE(hooks.hasLine("error The file \"???\" header is corrupt"));
  EXPECT_EQ(errorReporter().exitCode, DataCorrupt);
  EXPECT_TRUE(reader.brokenHeader);
}

TEST_F(ArchiveReaderTest, NextBlockNotAfterThisOneIsCorrupt) {
  // Packed size 2^64 - headSize: the next block would start where this one does.
  const std::string name = "x";
  // With the one-letter name, headSize is 41, so the packed size is 2^64 - 41. Added to 41 it
  // wraps to 0 in 64 bits, giving a next block at this block's own start.
  const uint32_t headSize = 40 + static_cast<uint32_t>(name.size());
  Bytes body;
  body.u32(0u - headSize)
      .u32(0)
      .u8(2)
      .u32(0)
      .u32(0)
      .u8(29)
      .u8(0x30)
      .u16(static_cast<unsigned>(name.size()))
      .u32(0x20)
      .u32(0xFFFFFFFFu)
      .u32(0)
      .raw(name);
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock());
  append(bytes, makeHeader(File, FileLargeSizes, body));
  ASSERT_TRUE(open(bytes).IsArchive(false));
  EXPECT_EQ(reader.ReadHeader(), 0);
  EXPECT_TRUE(hooks.hasLine("error The file \"???\" header is corrupt"));
  EXPECT_EQ(errorReporter().exitCode, DataCorrupt);
}

TEST_F(ArchiveReaderTest, TruncatedDataIsUnexpectedEnd) {
  StoredEntry e("a.txt", "0123456789");
  // The header claims 100 packed bytes, but only 10 follow. The first header reads fine; the next
  // position lies past the end of the file.
  e.claimedPackSize = 100;
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock());
  append(bytes, test::fileBlock(e));
  ASSERT_TRUE(open(bytes).IsArchive(false));
  ASSERT_GT(reader.ReadHeader(), 0);
  reader.SeekToNext();
  EXPECT_EQ(reader.ReadHeader(), 0);
  EXPECT_TRUE(hooks.hasLine("error Unexpected end of archive"));
  EXPECT_EQ(errorReporter().exitCode, Warning);
}

// The file ends inside a header: reported once as the end it is, never parsed (its
// missing bytes would read as zeros, a header "below 7" with no name); the end of the
// file where a block would start is no error, but the reader says it met it.
TEST_F(ArchiveReaderTest, HeaderCutShortIsUnexpectedEnd) {
  StoredEntry e("a.txt", "0123456789");
  std::vector<uint8_t> whole = test::markerBytes();
  append(whole, test::mainBlock());
  const size_t entryStart = whole.size();
  append(whole, test::fileBlock(e));
  // The cuts fall before and after the seventh byte of the header. Each must be reported once as
  // an unexpected end; the second ReadHeader adds no line.
  for (size_t cut : {entryStart + 1, entryStart + 6, entryStart + 7, entryStart + 20}) {
    SCOPED_TRACE(cut);
    hooks.lines.clear();
    errorReporter().resetErrors();
    ArchiveReader fresh;
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
    dir.writeFile("cut.zuk", bytes);
    ASSERT_TRUE(fresh.Open(dir.enginePath("cut.zuk").c_str(), nullptr));
    ASSERT_TRUE(fresh.IsArchive(false));
    EXPECT_EQ(fresh.ReadHeader(), 0);
    EXPECT_TRUE(fresh.cutShort);
    EXPECT_FALSE(fresh.atEndOfFile);
    EXPECT_EQ(fresh.ReadHeader(), 0);
    EXPECT_EQ(hooks.lines, std::vector<std::string>{"error Unexpected end of archive"});
    EXPECT_EQ(errorReporter().exitCode, Warning);
  }
  hooks.lines.clear();
  errorReporter().resetErrors();
  ArchiveReader atEnd;
  // A file ending exactly where a block would start gives 0 with no line, sets atEndOfFile and
  // leaves the exit code Ok.
  const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + entryStart);
  dir.writeFile("end.zuk", bytes);
  ASSERT_TRUE(atEnd.Open(dir.enginePath("end.zuk").c_str(), nullptr));
  ASSERT_TRUE(atEnd.IsArchive(false));
  EXPECT_EQ(atEnd.ReadHeader(), 0);
  EXPECT_TRUE(hooks.lines.empty());
  EXPECT_TRUE(atEnd.atEndOfFile);
  EXPECT_FALSE(atEnd.cutShort);
  EXPECT_EQ(errorReporter().exitCode, Ok);
}

TEST_F(ArchiveReaderTest, DamagedFileHeaderIsReportedAndUsed) {
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock());
  std::vector<uint8_t> block = test::fileBlock(StoredEntry("a.txt", "hi"));
  // Changes the first byte of the file block so its header check fails. The header is still parsed
  // and its name used in the message, with only a Warning exit code.
  block[0] ^= 0x55;
  append(bytes, block);
  append(bytes, test::endBlock());
  ASSERT_TRUE(open(bytes).IsArchive(false));
  EXPECT_GT(reader.ReadHeader(), 0);
  EXPECT_STREQ(reader.fileBlock.fileName, "a.txt");
  EXPECT_TRUE(hooks.hasLine("error The file \"a.txt\" header is corrupt"));
  EXPECT_EQ(errorReporter().exitCode, Warning);
  EXPECT_TRUE(reader.brokenHeader);
}

// marker + main + the given blocks + end.
std::vector<uint8_t> withBlocks(const std::vector<std::vector<uint8_t>>& blocks,
                                uint16_t mainFlags = 0) {
  std::vector<uint8_t> bytes = test::markerBytes();
  // mainFlags lets a test set main-block flags such as MainSolid.
  append(bytes, test::mainBlock(mainFlags));
  for (const auto& b : blocks) append(bytes, b);
  append(bytes, test::endBlock());
  return bytes;
}

TEST_F(ArchiveReaderTest, StoredAnsiComment) {
  const std::string text = "Path=App\nSilent=1\n";
  ASSERT_TRUE(open(withBlocks({test::serviceBlock("CMT", test::toBytes(text)),
                               test::fileBlock(StoredEntry("a.txt", "x"))}))
                  .IsArchive(false));
  EXPECT_TRUE(reader.hasComment);
  // GetComment must leave the reader where it was. The text is NUL-terminated one byte past count.
  const int64_t before = reader.Tell();
  GrowBuffer<uint8_t> comment;
  ASSERT_TRUE(reader.GetComment(comment));
  EXPECT_EQ(std::string(comment.items, comment.items + comment.count), text);
  EXPECT_EQ(comment.items[comment.count], 0);
  EXPECT_EQ(reader.Tell(), before);
}

TEST_F(ArchiveReaderTest, Utf16CommentOfSevenBytesGivesThreeCharacters) {
  const std::vector<uint8_t> data = {'a', 0, 'b', 0, 'c', 0, 'd'};
  // The third argument marks the comment as UTF-16. Seven bytes hold three whole characters, and
  // the odd seventh byte is dropped.
  ASSERT_TRUE(open(withBlocks({test::serviceBlock("CMT", data, 1)})).IsArchive(false));
  GrowBuffer<uint8_t> comment;
  ASSERT_TRUE(reader.GetComment(comment));
  EXPECT_EQ(std::string(comment.items, comment.items + comment.count), "abc");
}

TEST_F(ArchiveReaderTest, DamagedCommentBlockIsNotFound) {
  std::vector<uint8_t> cmt = test::serviceBlock("CMT", test::toBytes("Silent=1"));
  cmt[1] ^= 0x01;
  ASSERT_TRUE(open(withBlocks({cmt})).IsArchive(false));
  EXPECT_FALSE(reader.hasComment);
  EXPECT_TRUE(hooks.hasLine("error The file \"CMT- ???\" header is corrupt"));
  EXPECT_EQ(reader.SearchService("CMT"), 0);
  GrowBuffer<uint8_t> comment;
  EXPECT_FALSE(reader.GetComment(comment));
}

TEST_F(ArchiveReaderTest, OldStyleCommentYieldsNoText) {
  // The comment block lives inside the main block; only its first 13 bytes are checked.
  const std::string text = "old comment";
  Bytes comment;
  comment.u16(0)
      .u8(OldComment)
      .u16(0)
      .u16(13 + static_cast<unsigned>(text.size()))
      .u16(static_cast<unsigned>(text.size()))
      .u8(0)
      .u8(0)
      .u16(0)
      .raw(text);
  Bytes main;
  main.u16(0)
      .u8(Main)
      .u16(MainOldComment)
      .u16(13 + static_cast<unsigned>(comment.size()))
      .u16(0)
      .u32(0);
  // The CRC covers the 11 main-block bytes after the CRC field, not the embedded comment. Only its
  // low 16 bits are stored.
  const uint32_t crc = crc32Of(main.v.data() + 2, 11);
  main.v[0] = static_cast<uint8_t>(crc);
  main.v[1] = static_cast<uint8_t>(crc >> 8);
  main.raw(comment.v);
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, main.v);
  append(bytes, test::endBlock());

  ASSERT_TRUE(open(bytes).IsArchive(false));
  EXPECT_TRUE(reader.hasComment);
  GrowBuffer<uint8_t> text2;
  // hasComment is set, but GetComment gives no text for this form. The next ReadHeader still lands
  // on the End block, past the embedded comment.
  EXPECT_FALSE(reader.GetComment(text2));
  ASSERT_GT(reader.ReadHeader(), 0);
  EXPECT_EQ(reader.lastType, End);
}

TEST_F(ArchiveReaderTest, ServiceDataWithBadCrcFails) {
  std::vector<uint8_t> acl = test::serviceBlock("ACL", test::toBytes("descriptor"));
  acl.back() ^= 0x20;  // damage the data, not the header
  ASSERT_TRUE(open(withBlocks({acl})).IsArchive(false));
  ASSERT_GT(reader.SearchService("ACL"), 0);
  GrowBuffer<uint8_t> data;
  // Only the data is damaged. The read fails with no output and a DataCorrupt exit code, but
  // prints no line.
  EXPECT_FALSE(reader.ReadServiceData(&data, nullptr));
  EXPECT_EQ(data.count, 0);
  EXPECT_EQ(errorReporter().exitCode, DataCorrupt);
  EXPECT_TRUE(hooks.lines.empty());
}

TEST_F(ArchiveReaderTest, ServiceDataAndSubData) {
  const std::vector<uint8_t> sub = {':', 0, 's', 0};
  ASSERT_TRUE(open(withBlocks({test::fileBlock(StoredEntry("a.txt", "x")),
                               test::serviceBlock("STM", test::toBytes("stream"), 0, sub)}))
                  .IsArchive(false));
  // SearchService skips the file block. The STM block's sub-data comes back byte for byte.
  ASSERT_GT(reader.SearchService("STM"), 0);
  EXPECT_EQ(
      std::vector<uint8_t>(reader.serviceBlock.subData.items,
                           reader.serviceBlock.subData.items + reader.serviceBlock.subData.count),
      sub);
  GrowBuffer<uint8_t> data;
  ASSERT_TRUE(reader.ReadServiceData(&data, nullptr));
  EXPECT_EQ(std::string(data.items, data.items + data.count), "stream");
}

TEST_F(ArchiveReaderTest, SearchBlockStopsAtEnd) {
  ASSERT_TRUE(open(withBlocks({test::serviceBlock("CMT", test::toBytes("c"))})).IsArchive(false));
  // SavedFilePosition remembers the position after IsArchive so the second search can start again
  // from there.
  SavedFilePosition start(reader);
  // No file block exists, so the search stops at End with lastType End rather than running past
  // it.
  EXPECT_EQ(reader.SearchBlock(File), 0);
  EXPECT_EQ(reader.lastType, End);
  start.Restore();
  EXPECT_GT(reader.SearchBlock(End), 0);
}

TEST_F(ArchiveReaderTest, OpenCheckedReportsNonArchive) {
  dir.writeFile("plain.txt", std::string("just some text, no archive here"));
  std::string p = dir.enginePath("plain.txt");
  ArchiveReader r;
  // OpenChecked closes the file again when it holds no archive and reports it. A missing file is
  // reported with its full engine path.
  EXPECT_FALSE(r.OpenChecked(p.c_str(), nullptr));
  EXPECT_FALSE(r.IsOpen());
  EXPECT_TRUE(hooks.hasLine("error The archive is either in unknown format or damaged"));

  std::string missing = dir.enginePath("missing.exe");
  EXPECT_FALSE(r.OpenChecked(missing.c_str(), nullptr));
  EXPECT_TRUE(hooks.hasLine("error Cannot open " + missing));
}

}  // namespace
}  // namespace zuk
