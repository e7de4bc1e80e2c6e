/*
 * Exercises the extraction layer from the byte pipe up to whole runs. DataPipe reads packed bytes
 * from an opened ArchiveReader within its packedLeft budget, writes unpacked bytes to a file or to
 * memory, and keeps CRCs as it goes. CreateOutputFile decides what happens to an existing target,
 * driven by replies queued in RecordingHooks. ExtractFixture runs build stored archives and check
 * which files land under "out". Each fixture first calls errorReporter().resetErrors(), because
 * the reporter is shared and a stop code left over from one test would stop the next; the hooks
 * record every prompt, announcement and error as a text line for comparison.
 */
#include "extract/extract_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/output_file.h"
#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "support/byte_vectors.h"
#include "support/extract_fixture.h"
#include "support/recording_hooks.h"
#include "support/stored_archive.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

using test::append;
using test::StoredEntry;
using test::toText;

// ---------------------------------------------------------------------------------------
// DataPipe

class DataPipeTest : public ::testing::Test {
 protected:
  // Fills packed.bin with 300 bytes of i*7 truncated to a byte (0, 7, ..., 252, then 3 at i=37)
  // and keeps a copy in source for byte-for-byte checks. archiveSize 300 is the total that the
  // progress line reports.
  void SetUp() override {
    errorReporter().resetErrors();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    source = bytes;
    dir.writeFile("packed.bin", bytes);
    std::string p = dir.enginePath("packed.bin");
    ASSERT_TRUE(reader.Open(p.c_str(), nullptr));
    // The pipe reads from the reader and has no output here; tests that need output attach a file
    // or set a memory buffer.
    pipe.AttachFiles(&reader, nullptr);
    pipe.archiveSize = 300;
  }

  test::TempDir dir;
  RecordingHooks hooks;
  ArchiveReader reader;
  DataPipe pipe;
  std::vector<uint8_t> source;
};

// Counts calls to the raw read hook. Returning false lets the real read proceed, so the count is
// the hook's only effect.
int gRawReads = 0;
bool countRawReads(OsHandle, void*, uint32_t, int32_t*) {
  ++gRawReads;
  return false;  // the real read goes on
}

// The decoder asks for more at every symbol near its input's end: with nothing left, the
// answer must not cost a system call each time.
TEST_F(DataPipeTest, NothingLeftReadsZeroAfterProgressWithoutTouchingTheFile) {
  // No packed budget is set here, so the read returns 0 and reports "progress 0/300" without
  // reaching the hook. The hook is cleared before the asserts so that a failing assert cannot
  // leave it installed for later tests.
  gRawReads = 0;
  rawfile::faultHooks.read = countRawReads;
  uint8_t buffer[16];
  EXPECT_EQ(pipe.ReadPacked(buffer, 16), 0);
  rawfile::faultHooks.read = nullptr;
  EXPECT_EQ(gRawReads, 0);
  EXPECT_EQ(hooks.lines, std::vector<std::string>{"progress 0/300"});
}

// A budget of 40 against a 64-byte request returns 40 and moves the whole budget from packedLeft
// into packedRead. The next call returns 0, since nothing is left.
TEST_F(DataPipeTest, ReadsAreLimitedToThePackedBudget) {
  pipe.packedLeft = 40;
  uint8_t buffer[64];
  EXPECT_EQ(pipe.ReadPacked(buffer, 64), 40);
  EXPECT_EQ(pipe.packedLeft, 0);
  EXPECT_EQ(pipe.packedRead, 40);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 40),
            std::vector<uint8_t>(source.begin(), source.begin() + 40));
  EXPECT_EQ(pipe.ReadPacked(buffer, 64), 0);
  EXPECT_EQ(pipe.packedCrc, 0xFFFFFFFFu);  // no split part, no packed CRC
}

// There are 120 bytes of budget but a declared size of 100. Exactly 100 bytes are written,
// out[100] keeps its 0xEE fill, and packedLeft still ends at 0. unpackedCrc is kept inverted, so
// its complement equals the CRC-32 of the first 100 source bytes.
TEST_F(DataPipeTest, StoredCopyWritesOnlyTheDeclaredSize) {
  pipe.packedLeft = 120;
  std::vector<uint8_t> out(200, 0xEE);
  pipe.SetMemoryOutput(out.data(), 200);
  pipe.CopyStored(100);
  EXPECT_EQ(pipe.packedLeft, 0);
  EXPECT_EQ(pipe.unpackedWritten, 100);
  EXPECT_EQ(~pipe.unpackedCrc, crc32Of(source.data(), 100));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 100),
            std::vector<uint8_t>(source.begin(), source.begin() + 100));
  EXPECT_EQ(out[100], 0xEE);
}

// The buffer holds 10 bytes. The first 6-byte write fits and leaves 4, the second 6-byte write is
// dropped whole, and the 4-byte write fills the rest exactly. unpackedWritten counts all 16 bytes
// offered, so it can exceed what the buffer holds.
TEST_F(DataPipeTest, MemoryOutputDropsChunksThatDoNotFit) {
  std::vector<uint8_t> out(10, 0);
  pipe.SetMemoryOutput(out.data(), 10);
  const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
  pipe.WriteUnpacked(a, 6);
  pipe.WriteUnpacked(a, 6);  // 4 bytes of room left: dropped whole
  pipe.WriteUnpacked(a, 4);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4}));
  EXPECT_EQ(pipe.unpackedWritten, 16);
  EXPECT_EQ(pipe.memLeft, 0u);
}

// In test mode all 300 bytes pass through the CRC, but the attached output file stays at length 0.
TEST_F(DataPipeTest, TestModeKeepsTheCrcAndWritesNothing) {
  DiskFile out;
  std::string p = dir.enginePath("out.bin");
  ASSERT_TRUE(out.Create(p.c_str(), nullptr));
  pipe.AttachFiles(nullptr, &out);
  pipe.testMode = true;
  pipe.packedLeft = 300;
  pipe.CopyStored(300);
  EXPECT_EQ(~pipe.unpackedCrc, crc32Of(source.data(), source.size()));
  EXPECT_EQ(out.Length(), 0);
  out.Close();
}

// FileSplitAfter on the file block plus continuesInNextVolume make the pipe look for the next
// volume. With none present, the read returns -1, sets volumeSwitchFailed and reports the absent
// volume, while packedCrc already covers the 50 bytes read from this part.
TEST_F(DataPipeTest, SplitPartKeepsPackedCrcAndFailsWithoutNextVolume) {
  reader.fileBlock.flags = FileSplitAfter;
  pipe.packedLeft = 50;
  pipe.continuesInNextVolume = true;
  uint8_t buffer[64];
  EXPECT_EQ(pipe.ReadPacked(buffer, 64), -1);
  EXPECT_TRUE(pipe.volumeSwitchFailed);
  EXPECT_EQ(~pipe.packedCrc, crc32Of(source.data(), 50));
  EXPECT_TRUE(hooks.hasLine("error The required volume is absent"));
}

// A closed reader makes ReadPacked return -1 rather than 0, which separates failure from running
// out of data.
TEST_F(DataPipeTest, ClosedArchiveFails) {
  reader.Close();
  pipe.packedLeft = 10;
  uint8_t buffer[16];
  EXPECT_EQ(pipe.ReadPacked(buffer, 16), -1);
}

// ResetPipe must drop the source, turn progress back on, leave test mode, zero the budget and
// restart the CRC at 0xFFFFFFFF.
TEST_F(DataPipeTest, ResetForgetsEverything) {
  pipe.packedLeft = 5;
  pipe.testMode = true;
  pipe.unpackedCrc = 1;
  pipe.ResetPipe();
  EXPECT_EQ(pipe.srcArchive, nullptr);
  EXPECT_TRUE(pipe.progressOn);
  EXPECT_FALSE(pipe.testMode);
  EXPECT_EQ(pipe.unpackedCrc, 0xFFFFFFFFu);
  EXPECT_EQ(pipe.packedLeft, 0);
}

// ---------------------------------------------------------------------------------------
// Output files

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override { errorReporter().resetErrors(); }

  // Creates the named file under the temp dir with a declared size of 5. When that succeeds it
  // writes "fresh" and closes, so the content shows which target was written. name keeps any
  // rename that CreateOutputFile applied.
  bool create(const std::string& relative, bool* declined = nullptr,
              uint32_t mode = kOverwriteAsk) {
    strCopy(name, dir.enginePath(relative).c_str());
    bool ok = CreateOutputFile(&file, name, nullptr, 0, 5, declined, mode);
    if (ok) {
      file.Write("fresh", 5);
      file.Close();
    }
    return ok;
  }

  test::TempDir dir;
  RecordingHooks hooks;
  DiskFile file;
  char name[kNameCapacity];
};

// Backslashes in the name become the folders a and b, and no prompt or error line is recorded.
TEST_F(OutputFileTest, MissingParentFoldersAreCreated) {
  ASSERT_TRUE(create("a\\b\\c.txt"));
  EXPECT_EQ(toText(dir.readFile("a/b/c.txt")), "fresh");
  EXPECT_TRUE(hooks.lines.empty());
}

// Each case uses its own TempDir so an earlier answer leaves nothing behind. Only Replace and
// Rename return an open file, and Skip sets declined. Each case records exactly one prompt, and
// old.txt keeps "old" unless it was the target. A bare rename like new.txt lands beside the old
// file, in docs.
TEST_F(OutputFileTest, ReplaceAnswers) {
  struct Case {
    ReplaceAnswer answer;
    std::string newName;
    bool ok;
    bool declined;
    std::string written;  // relative name of the new file, "" for none
  };
  const Case cases[] = {
      {ReplaceAnswer::Replace, "", true, false, "docs/old.txt"},
      {ReplaceAnswer::Skip, "", false, true, ""},
      {ReplaceAnswer::Rename, "new.txt", true, false, "docs/new.txt"},
  };
  for (const Case& c : cases) {
    test::TempDir d;
    d.writeFile("docs/old.txt", std::string("old"));
    hooks.lines.clear();
    hooks.replaceReplies.push_back({c.answer, c.newName});
    strCopy(name, d.enginePath("docs\\old.txt").c_str());
    bool declined = false;
    DiskFile out;
    // The question shows the new size whole, past 4 GiB too.
    const uint64_t size = 0x140000005ull;
    const bool ok = CreateOutputFile(&out, name, nullptr, 0, size, &declined, kOverwriteAsk);
    EXPECT_EQ(ok, c.ok) << static_cast<int>(c.answer);
    EXPECT_EQ(hooks.lastReplaceSize, size) << static_cast<int>(c.answer);
    EXPECT_EQ(declined, c.declined) << static_cast<int>(c.answer);
    EXPECT_EQ(hooks.lines, std::vector<std::string>{"replace " + d.enginePath("docs\\old.txt")});
    if (ok) {
      out.Write("fresh", 5);
      out.Close();
      EXPECT_EQ(toText(d.readFile(c.written)), "fresh") << static_cast<int>(c.answer);
    }
    if (c.written != "docs/old.txt") {
      EXPECT_EQ(toText(d.readFile("docs/old.txt")), "old");
    }
  }
}

// A rename reply holding a full path becomes the whole new name and is copied back into name, so
// the file lands in other/, a folder that did not exist before.
TEST_F(OutputFileTest, RenameWithFolderReplacesTheWholeName) {
  dir.writeFile("docs/old.txt", std::string("old"));
  const std::string other = dir.enginePath("other\\new.txt");
  hooks.replaceReplies.push_back({ReplaceAnswer::Rename, other});
  ASSERT_TRUE(create("docs\\old.txt"));
  EXPECT_STREQ(name, other.c_str());
  EXPECT_EQ(toText(dir.readFile("other/new.txt")), "fresh");
}

// kOverwriteNone declines without asking and leaves "old" in place. kOverwriteAll replaces without
// asking. Neither records a prompt line.
TEST_F(OutputFileTest, OverwriteModesDoNotAsk) {
  dir.writeFile("f.txt", std::string("old"));
  bool declined = false;
  EXPECT_FALSE(create("f.txt", &declined, kOverwriteNone));
  EXPECT_TRUE(declined);
  EXPECT_EQ(toText(dir.readFile("f.txt")), "old");
  EXPECT_TRUE(create("f.txt", &declined, kOverwriteAll));
  EXPECT_EQ(toText(dir.readFile("f.txt")), "fresh");
  EXPECT_TRUE(hooks.lines.empty());
}

// The engine clears the attribute itself, whoever said to replace: the user or the mode
// (where the system would let the file be written anyway, it would stay read-only).
TEST_F(OutputFileTest, ReadOnlyTargetIsReplacedAfterYes) {
  // Runs once with the prompt answered Replace and once in kOverwriteAll, where the queued reply
  // goes unused and no prompt line appears. Both must write the file and leave it no longer
  // read-only.
  for (const uint32_t mode : {kOverwriteAsk, kOverwriteAll}) {
    SCOPED_TRACE(mode);
    dir.writeFile("ro.txt", std::string("old"));
    const std::string p = dir.enginePath("ro.txt");
    ASSERT_TRUE(setAttributes(p.c_str(), nullptr, kAttrReadOnly));
    hooks.replaceReplies.push_back({ReplaceAnswer::Replace, ""});
    ASSERT_TRUE(create("ro.txt", nullptr, mode));
    EXPECT_EQ(toText(dir.readFile("ro.txt")), "fresh");
    EXPECT_FALSE(getAttributes(p.c_str(), nullptr) & kAttrReadOnly);
    EXPECT_EQ(hooks.lines.size(), mode == kOverwriteAsk ? 1u : 0u);
    hooks.lines.clear();
    hooks.replaceReplies.clear();
  }
}

// With a null output file, a Replace answer only deletes the existing file, and the call still
// returns true.
TEST_F(OutputFileTest, WithoutOutputAYesDeletesTheFile) {
  dir.writeFile("x", std::string("old"));
  strCopy(name, dir.enginePath("x").c_str());
  hooks.replaceReplies.push_back({ReplaceAnswer::Replace, ""});
  EXPECT_TRUE(CreateOutputFile(nullptr, name, nullptr, 0, 0, nullptr, kOverwriteAsk));
  EXPECT_FALSE(dir.exists("x"));
}

// Neither an ordinary file whose name merely looks like a short alias nor a missing file gives
// anything to free, so both calls return false.
TEST_F(OutputFileTest, NoShortNamesNothingToFree) {
  dir.writeFile("PROGRA~1.TXT", std::string("x"));
  const std::string p = dir.enginePath("PROGRA~1.TXT");
  EXPECT_FALSE(FreeShortNameAlias(p.c_str(), nullptr));
  const std::string missing = dir.enginePath("none.txt");
  EXPECT_FALSE(FreeShortNameAlias(missing.c_str(), nullptr));
}

// Cancel sets the shared stop code to UserCancelled, returns false with the output unopened, and
// leaves the existing file untouched. The final reset keeps that stop code from reaching later
// tests.
TEST_F(OutputFileTest, CancelStopsTheRunAndKeepsTheFile) {
  dir.writeFile("f.txt", std::string("old"));
  strCopy(name, dir.enginePath("f.txt").c_str());
  hooks.replaceReplies.push_back({ReplaceAnswer::Cancel, ""});
  DiskFile out;
  EXPECT_FALSE(CreateOutputFile(&out, name, nullptr, 0, 0, nullptr, kOverwriteAsk));
  EXPECT_FALSE(out.IsOpen());
  EXPECT_EQ(UserCancelled, errorReporter().stopCode);
  const std::vector<uint8_t> kept = dir.readFile("f.txt");
  EXPECT_EQ("old", std::string(kept.begin(), kept.end()));
  errorReporter().resetErrors();
}

// ---------------------------------------------------------------------------------------
// Extraction runs

class ExtractTest : public test::ExtractFixture {};

// A folder entry carries the directory flag and DOS attribute 0x10, the directory bit.
StoredEntry folder(const std::string& name) {
  StoredEntry e;
  e.name = name;
  e.flags = FileDirectoryMask;
  e.attr = 0x10;
  return e;
}

// fileCount is 5 because the folder counts too. Announcements follow archive order with backslash
// separators, and the empty entry still creates a file.
TEST_F(ExtractTest, StoredEntriesWithFolders) {
  const int code = run(test::storedArchive(
      {folder("dir"), StoredEntry("dir/a.txt", "alpha"), StoredEntry("b.txt", "bravo"),
       StoredEntry("deep\\sub\\c.txt", "charlie"), StoredEntry("empty.txt", "")}));
  EXPECT_EQ(code, Ok);
  EXPECT_EQ(out("dir/a.txt"), "alpha");
  EXPECT_EQ(out("b.txt"), "bravo");
  EXPECT_EQ(out("deep/sub/c.txt"), "charlie");
  EXPECT_TRUE(has("empty.txt"));
  EXPECT_EQ(fileCount, 5u);
  EXPECT_EQ(
      hooks.linesStartingWith("announce "),
      (std::vector<std::string>{"announce Extracting dir", "announce Extracting dir\\a.txt",
                                "announce Extracting b.txt", "announce Extracting deep\\sub\\c.txt",
                                "announce Extracting empty.txt"}));
  EXPECT_TRUE(hooks.linesStartingWith("error ").empty());
}

// Attribute 0x21 is read-only plus archive. The extracted file must carry the stored DOS time and
// still have the read-only bit set.
TEST_F(ExtractTest, ModificationTimeAndReadOnlyAttribute) {
  StoredEntry ro("ro.txt", "locked");
  ro.attr = 0x21;
  run(test::storedArchive({ro}));
  FoundEntry found;
  const std::string p = dir.enginePath("out\\ro.txt");
  ASSERT_TRUE(lookupSingleFile(p.c_str(), nullptr, found));
  EXPECT_EQ(found.dosTime, ro.dosTime);
  EXPECT_TRUE(found.attributes & kAttrReadOnly);
}

// With FileUnicodeName set, the name field is read as UTF-8, and the output file gets that name
// under a created dir folder.
TEST_F(ExtractTest, WideNamesAreUsedForOutput) {
  StoredEntry wide("dir/\xC3\xBC\xE2\x82\xAC.txt", "wide");  // UTF-8 name field
  wide.flags = FileUnicodeName;
  EXPECT_EQ(run(test::storedArchive({wide})), Ok);
  EXPECT_EQ(toText(dir.readFile("out/dir/\xC3\xBC\xE2\x82\xAC.txt")), "wide");
}

// The bad entry leaves no file after its CRC check fails, the run goes on to good.txt, and the
// run's code is DataCorrupt.
TEST_F(ExtractTest, CrcFailureLeavesNoFile) {
  StoredEntry bad("bad.txt", "corrupted");
  bad.badDataCrc = true;
  const int code = run(test::storedArchive({bad, StoredEntry("good.txt", "fine")}));
  EXPECT_EQ(code, DataCorrupt);
  EXPECT_TRUE(hooks.hasLine("error CRC failed in bad.txt"));
  EXPECT_FALSE(has("bad.txt"));
  EXPECT_EQ(out("good.txt"), "fine");
}

// Method 0x33 at the fixture's default version is not rejected up front. Its bytes reach the CRC
// check and fail there as corrupt data.
TEST_F(ExtractTest, CompressedEntryWithoutDecoderFailsItsCrc) {
  StoredEntry packed("packed.bin", "not really compressed");
  packed.method = 0x33;
  EXPECT_EQ(run(test::storedArchive({packed})), DataCorrupt);
  EXPECT_TRUE(hooks.hasLine("error CRC failed in packed.bin"));
  EXPECT_FALSE(has("packed.bin"));
}

// The same method with unpVersion 26 is reported as unknown and skipped, which gives Warning
// instead of DataCorrupt. A stored entry of version 20 still extracts.
TEST_F(ExtractTest, UnknownMethodIsReportedAndSkipped) {
  StoredEntry old("old.bin", "data");
  old.method = 0x33;
  old.unpVersion = 26;
  StoredEntry stored20("stored20.txt", "kept");
  stored20.unpVersion = 20;
  EXPECT_EQ(run(test::storedArchive({old, stored20})), Warning);
  EXPECT_TRUE(hooks.hasLine("error Unknown method in old.bin"));
  EXPECT_FALSE(has("old.bin"));
  EXPECT_EQ(out("stored20.txt"), "kept");
}

// Parent steps, a leading slash, a drive letter and a UNC server and share are all stripped, so
// each file lands under out and none reaches the temp dir root.
TEST_F(ExtractTest, UnsafeNamesLandInsideTheDestination) {
  struct Case {
    std::string stored;
    std::string landed;
  };
  const Case cases[] = {
      {"..\\..\\x.txt", "x.txt"},
      {"dir\\..\\..\\y.txt", "y.txt"},
      {"/abs.txt", "abs.txt"},
      {"C:\\drive\\d.txt", "drive/d.txt"},
      {"\\\\server\\share\\unc\\u.txt", "unc/u.txt"},
  };
  std::vector<StoredEntry> entries;
  for (const Case& c : cases) entries.emplace_back(c.stored, "payload " + c.landed);
  EXPECT_EQ(run(test::storedArchive(entries)), Ok);
  for (const Case& c : cases) EXPECT_EQ(out(c.landed), "payload " + c.landed) << c.stored;
  EXPECT_FALSE(dir.exists("x.txt"));
  EXPECT_FALSE(dir.exists("y.txt"));
}

// Each round recreates f.txt as "old" and removes g.txt. h.txt exists from the previous round and
// is answered by defaultReplace, so only f.txt takes the queued reply. A Rename reply of "g.txt"
// puts the new content there and leaves f.txt alone.
TEST_F(ExtractTest, ExistingFileAndEachReplaceAnswer) {
  struct Case {
    ReplaceAnswer answer;
    std::string file;     // what f.txt holds afterwards
    std::string renamed;  // what g.txt holds afterwards, "" for absent
  };
  hooks.defaultReplace = ReplaceAnswer::Replace;  // h.txt from the previous round
  for (const Case& c :
       {Case{ReplaceAnswer::Replace, "new", ""}, Case{ReplaceAnswer::Skip, "old", ""},
        Case{ReplaceAnswer::Rename, "old", "new"}}) {
    dir.writeFile("out/f.txt", std::string("old"));
    std::filesystem::remove(dir.nativePath("out/g.txt"));
    hooks.replaceReplies.push_back({c.answer, "g.txt"});
    errorReporter().resetErrors();
    EXPECT_EQ(run(test::storedArchive({StoredEntry("f.txt", "new"), StoredEntry("h.txt", "h")})),
              Ok)
        << static_cast<int>(c.answer);
    EXPECT_EQ(out("f.txt"), c.file) << static_cast<int>(c.answer);
    EXPECT_EQ(has("g.txt") ? out("g.txt") : "", c.renamed) << static_cast<int>(c.answer);
    EXPECT_TRUE(hooks.linesStartingWith("error ").empty()) << static_cast<int>(c.answer);
  }
}

// In kOverwriteAll mode a read-only target is replaced without any replace prompt.
TEST_F(ExtractTest, ReadOnlyTargetReplacedInOverwriteAllMode) {
  dir.writeFile("out/ro.txt", std::string("old"));
  const std::string p = dir.enginePath("out\\ro.txt");
  ASSERT_TRUE(setAttributes(p.c_str(), nullptr, kAttrReadOnly));
  EXPECT_EQ(run(test::storedArchive({StoredEntry("ro.txt", "new")}),
                [](ExtractOptions& o) { o.overwriteMode = kOverwriteAll; }),
            Ok);
  EXPECT_EQ(out("ro.txt"), "new");
  EXPECT_TRUE(hooks.linesStartingWith("replace ").empty());
}

// A plain file named d stands where a folder is needed. Answering Replace lets the folder be made
// and d/in.txt extracted.
TEST_F(ExtractTest, FolderInPlaceOfAFile) {
  dir.writeFile("out/d", std::string("a file"));
  hooks.replaceReplies.push_back({ReplaceAnswer::Replace, ""});
  EXPECT_EQ(run(test::storedArchive({folder("d"), StoredEntry("d/in.txt", "inside")})), Ok);
  EXPECT_EQ(out("d/in.txt"), "inside");
}

// *.txt also matches sub\c.txt in a folder. __zuk_tmp.txt matches the mask yet is not extracted,
// so only two announcements appear.
TEST_F(ExtractTest, MasksSelectEntries) {
  const std::vector<StoredEntry> entries = {StoredEntry("a.txt", "a"), StoredEntry("b.log", "b"),
                                            StoredEntry("sub\\c.txt", "c"),
                                            StoredEntry("__zuk_tmp.txt", "t")};
  run(test::storedArchive(entries), [](ExtractOptions& o) {
    o.fileMasks.clearList();
    o.fileMasks.addString("*.txt");
  });
  EXPECT_TRUE(has("a.txt"));
  EXPECT_FALSE(has("b.log"));
  EXPECT_TRUE(has("sub/c.txt"));
  EXPECT_FALSE(has("__zuk_tmp.txt"));
  EXPECT_EQ(hooks.linesStartingWith("announce ").size(), 2u);
}

// In a solid archive an unselected entry is still announced, as Skipping, before the selected one
// is extracted.
TEST_F(ExtractTest, SolidArchiveAnnouncesSkippedEntries) {
  run(test::storedArchive({StoredEntry("a.txt", "a"), StoredEntry("b.log", "b")}, MainSolid),
      [](ExtractOptions& o) {
        o.fileMasks.clearList();
        o.fileMasks.addString("*.log");
      });
  EXPECT_EQ(hooks.linesStartingWith("announce "),
            (std::vector<std::string>{"announce Skipping a.txt", "announce Extracting b.log"}));
  EXPECT_FALSE(has("a.txt"));
  EXPECT_EQ(out("b.log"), "b");
}

// The file out/c blocks the folder that c\x.txt needs. The run reports exactly one Cannot create
// error, ends with CreateFailed, and still extracts d.txt after it.
TEST_F(ExtractTest, SolidArchiveDecodesAnEntryThatCannotBeCreated) {
  // A file where the third entry needs a folder.
  dir.writeFile("out/c", std::string("in the way"));
  const int code =
      run(test::storedArchive({StoredEntry("a.txt", "a"), StoredEntry("b.txt", "b"),
                               StoredEntry("c\\x.txt", "c"), StoredEntry("d.txt", "d")},
                              MainSolid));
  EXPECT_EQ(code, CreateFailed);
  EXPECT_TRUE(hooks.hasLine("error Cannot create " + dir.enginePath("out\\c\\x.txt")));
  EXPECT_EQ(hooks.linesStartingWith("error ").size(), 1u);
  EXPECT_EQ(out("d.txt"), "d");
}

// Entries flagged FileVersioned are not extracted even under the fixture's mask. With nothing
// extracted, the run ends with Warning.
TEST_F(ExtractTest, VersionedEntriesAreNeverSelected) {
  StoredEntry a("a.txt", "a");
  a.flags = FileVersioned;
  StoredEntry b("b.txt", "b");
  b.flags = FileVersioned;
  EXPECT_EQ(run(test::storedArchive({a, b})), Warning);
  EXPECT_EQ(fileCount, 0u);
  EXPECT_FALSE(has("a.txt"));
}

TEST_F(ExtractTest, AuthenticityBlockEndsTheRunAtTheNextFile) {
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock());
  append(bytes, test::fileBlock(StoredEntry("before.txt", "1")));
  append(bytes, test::serviceBlock("AV", test::toBytes("sig")));
  append(bytes, test::fileBlock(StoredEntry("after.txt", "2")));
  append(bytes, test::endBlock());
  EXPECT_EQ(run(bytes), Ok);
  EXPECT_EQ(out("before.txt"), "1");
  EXPECT_FALSE(has("after.txt"));
}

// Attribute 0x08 marks a volume label. It is passed over without creating a file and without
// changing the result.
TEST_F(ExtractTest, VolumeLabelsArePassedOver) {
  StoredEntry label("LABEL", "");
  label.attr = 0x08;
  EXPECT_EQ(run(test::storedArchive({label, StoredEntry("a.txt", "a")})), Ok);
  EXPECT_FALSE(has("LABEL"));
  EXPECT_EQ(out("a.txt"), "a");
}

// In test mode the folder and files are all checked but out is never created, and the bad CRC
// still gives DataCorrupt.
TEST_F(ExtractTest, TestModeWritesNothingAndStillChecks) {
  StoredEntry bad("bad.txt", "x");
  bad.badDataCrc = true;
  const int code = run(test::storedArchive({folder("dir"), StoredEntry("dir/a.txt", "a"), bad}),
                       [](ExtractOptions& o) { o.testMode = true; });
  EXPECT_EQ(code, DataCorrupt);
  EXPECT_TRUE(hooks.hasLine("error CRC failed in bad.txt"));
  EXPECT_FALSE(dir.exists("out"));
}

// No password is queued, so the prompt for secret.txt gets none. Two errors are counted, the run
// ends with Warning, and later.txt is never reached.
TEST_F(ExtractTest, EncryptedEntryWithoutPasswordStopsTheRun) {
  StoredEntry secret("secret.txt", "0123456789abcdef");
  secret.flags = FileEncrypted;
  EXPECT_EQ(run(test::storedArchive({secret, StoredEntry("later.txt", "x")})), Warning);
  EXPECT_TRUE(hooks.hasLine("password secret.txt"));
  EXPECT_TRUE(hooks.hasLine("error Wrong password for secret.txt"));
  EXPECT_EQ(hooks.errorCount, 2);
  EXPECT_FALSE(has("later.txt"));
}

// Runs without the fixture's helper: a missing archive sets exitCode to OpenFailed in the shared
// reporter and reports the path.
TEST_F(ExtractTest, ArchiveThatCannotBeOpened) {
  ExtractOptions options;
  const std::string missing = dir.enginePath("missing.exe");
  options.archiveNames.addString(missing.c_str());
  options.fileMasks.addString("*");
  ExtractRun extraction;
  extraction.RunExtraction(options);
  EXPECT_EQ(errorReporter().exitCode, OpenFailed);
  EXPECT_TRUE(hooks.hasLine("error Cannot open " + missing));
}

// Bytes with no archive in them end with Warning and leave no recorded line at all.
TEST_F(ExtractTest, FileWithoutArchiveEndsWithWarning) {
  EXPECT_EQ(run(test::toBytes("MZ nothing to see here")), Warning);
  EXPECT_TRUE(hooks.lines.empty());
}

}  // namespace
}  // namespace zuk
