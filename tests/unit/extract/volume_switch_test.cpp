// Extraction runs that move from volume to volume of hand-made multi-volume archives.
#include "archive/volume_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/extract_run.h"
#include "extract/volume_switch.h"
#include "pack/archive_writer.h"
#include "platform/crc32.h"
#include "platform/error_reporter.h"
#include "platform/runtime.h"
#include "support/extract_fixture.h"
#include "support/recording_hooks.h"
#include "support/stored_archive.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

using test::append;
using test::StoredEntry;

// Main-block flags for the first volume of a new-numbering set; kLaterMain drops MainFirstVolume
// for every volume after it.
constexpr uint16_t kFirstMain = MainVolume | MainFirstVolume | MainNewNumbering;
constexpr uint16_t kLaterMain = MainVolume | MainNewNumbering;

// One volume: marker, main block, the parts, an end block.
std::vector<uint8_t> volume(uint16_t mainFlags, const std::vector<StoredEntry>& parts,
                            uint16_t endFlags) {
  // The marker comes first and the end block last; callers pass EndNextVolume for each volume that
  // has a successor and 0 for the last.
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock(mainFlags));
  for (const StoredEntry& e : parts) append(bytes, test::fileBlock(e));
  append(bytes, test::endBlock(endFlags));
  return bytes;
}

// Part of a stored entry split across volumes: its own slice, the whole size and, except
// for the last part, the CRC of its own bytes.
StoredEntry part(const std::string& name, const std::string& whole, size_t from, size_t size,
                 bool before, bool after) {
  // Each part stores only its slice, but claimedUnpSize is the whole file's size, so every part of
  // big.bin claims 200000.
  StoredEntry e(name, whole.substr(from, size));
  e.claimedUnpSize = static_cast<int64_t>(whole.size());
  // FileSplitBefore marks a part that continues an earlier one and FileSplitAfter one that goes on
  // in the next volume: the first part has only the second flag, a middle part has both, and the
  // last has only the first.
  e.flags = static_cast<uint16_t>((before ? FileSplitBefore : 0) | (after ? FileSplitAfter : 0));
  // Only the last part carries the CRC of the whole file, so the joined data is checked once,
  // after the final slice.
  if (!after) e.claimedCrc = crc32Of(reinterpret_cast<const uint8_t*>(whole.data()), whole.size());
  return e;
}

std::string pattern(size_t size) {
  std::string s;
  // Bytes step through the 26 lowercase letters by 7, and i / 13 shifts the cycle every 13 bytes;
  // i = 0, 1 and 13 give 'a', 'h' and 'o'.
  for (size_t i = 0; i < size; ++i) s.push_back(static_cast<char>('a' + (i * 7 + i / 13) % 26));
  return s;
}

class VolumeSwitchTest : public test::ExtractFixture {
 protected:
  // big.bin over three volumes (the middle one holds nothing else), then small.txt.
  void writeThreeVolumes(const std::string& base, bool oldNames = false) {
    // oldNames clears MainNewNumbering from both flag sets, so the main blocks agree with the
    // .zuk, .z00 and .z01 names chosen below.
    const uint16_t newNumbering = oldNames ? 0 : MainNewNumbering;
    const uint16_t first = static_cast<uint16_t>((kFirstMain & ~MainNewNumbering) | newNumbering);
    const uint16_t later = static_cast<uint16_t>((kLaterMain & ~MainNewNumbering) | newNumbering);
    // New-style names run from base.part1.zuk to base.part3.zuk; old-style names are base.zuk,
    // base.z00 and base.z01.
    const std::string names[3] = {oldNames ? base + ".zuk" : base + ".part1.zuk",
                                  oldNames ? base + ".z00" : base + ".part2.zuk",
                                  oldNames ? base + ".z01" : base + ".part3.zuk"};
    // The slices are 0..70000 in the first volume, 70000..170000 in the second and 170000..200000
    // in the third, so the middle volume holds only big.bin's 100000-byte middle part.
    dir.writeFile(names[0], volume(first,
                                   {StoredEntry("one.txt", "first"),
                                    part("big.bin", big, 0, 70000, false, true)},
                                   EndNextVolume));
    dir.writeFile(names[1],
                  volume(later, {part("big.bin", big, 70000, 100000, true, true)}, EndNextVolume));
    dir.writeFile(names[2], volume(later,
                                   {part("big.bin", big, 170000, big.size() - 170000, true, false),
                                    StoredEntry("small.txt", "tail")},
                                   0));
  }

  // 200000 bytes of pattern(); part() cuts big.bin's slices from it, and the tests compare the
  // joined output against it.
  const std::string big = pattern(200000);
};

TEST_F(VolumeSwitchTest, EntrySpanningThreeVolumes) {
  // Both naming styles run in one test, each with its own base name and output folder so that the
  // second pass meets nothing from the first; hooks and errors are reset at the start of each
  // pass.
  for (bool oldNames : {false, true}) {
    SCOPED_TRACE(oldNames ? "old names" : "new names");
    hooks.lines.clear();
    errorReporter().resetErrors();
    writeThreeVolumes(oldNames ? "o" : "n", oldNames);
    const std::string to = oldNames ? "old" : "new";
    EXPECT_EQ(extract(oldNames ? "o.zuk" : "n.part1.zuk", to), Ok);
    EXPECT_EQ(out("one.txt", to), "first");
    EXPECT_EQ(out("big.bin", to), big);
    EXPECT_EQ(out("small.txt", to), "tail");
    EXPECT_TRUE(hooks.linesStartingWith("error ").empty());
    // No "volume " line means every volume was found by name without a prompt; the log lines show
    // that the second and third volumes were opened.
    EXPECT_TRUE(hooks.linesStartingWith("volume ").empty());
    EXPECT_TRUE(
        hooks.hasLine(oldNames ? "log Extracting from o.z00" : "log Extracting from n.part2.zuk"));
    EXPECT_TRUE(
        hooks.hasLine(oldNames ? "log Extracting from o.z01" : "log Extracting from n.part3.zuk"));
  }
}

TEST_F(VolumeSwitchTest, EntryEndingAtTheVolumeEnd) {
  // No entry is split here, so the run reaches the second volume only through the first volume's
  // EndNextVolume.
  dir.writeFile("e.part1.zuk", volume(kFirstMain, {StoredEntry("a.txt", "alpha")}, EndNextVolume));
  dir.writeFile("e.part2.zuk", volume(kLaterMain, {StoredEntry("b.txt", "beta")}, 0));
  EXPECT_EQ(extract("e.part1.zuk"), Ok);
  EXPECT_EQ(out("a.txt"), "alpha");
  EXPECT_EQ(out("b.txt"), "beta");
}

TEST_F(VolumeSwitchTest, VolumeWithoutEndBlockAfterAnUnselectedSplitEntry) {
  // Only the second entry is wanted: the split one is passed over, the volume runs out of
  // blocks, and the driver moves on by itself.
  std::vector<uint8_t> first = test::markerBytes();
  append(first, test::mainBlock(kFirstMain));
  append(first, test::fileBlock(part("big.bin", big, 0, 1000, false, true)));
  dir.writeFile("s.part1.zuk", first);
  dir.writeFile("s.part2.zuk", volume(kLaterMain,
                                      {part("big.bin", big, 1000, big.size() - 1000, true, false),
                                       StoredEntry("want.txt", "yes")},
                                      0));
  // The mask list is replaced by want.txt alone, so big.bin is passed over in both volumes and
  // must not appear in the output.
  const int code = extract("s.part1.zuk", "out", [](ExtractOptions& options) {
    options.fileMasks.clearList();
    options.fileMasks.addString("want.txt");
  });
  EXPECT_EQ(code, Ok);
  EXPECT_EQ(out("want.txt"), "yes");
  EXPECT_FALSE(dir.exists("out/big.bin"));
}

TEST_F(VolumeSwitchTest, OldStyleNameFoundWithoutAsking) {
  // The set is built with new names, then the later volumes are renamed in the old style after the
  // first volume's name: r.part2.zuk becomes r.part1.z00 and r.part3.zuk becomes r.part1.z01.
  writeThreeVolumes("r");
  // The second volume exists only under the other style's name.
  std::vector<uint8_t> second = dir.readFile("r.part2.zuk");
  dir.writeFile("r.part1.z00", second);
  std::filesystem::remove(dir.nativePath("r.part2.zuk"));
  // The count then goes on from the name that was found.
  std::vector<uint8_t> third = dir.readFile("r.part3.zuk");
  std::filesystem::remove(dir.nativePath("r.part3.zuk"));
  dir.writeFile("r.part1.z01", third);
  EXPECT_EQ(extract("r.part1.zuk"), Ok);
  EXPECT_EQ(out("big.bin"), big);
  // Both renamed volumes must be found without a single prompt.
  EXPECT_TRUE(hooks.linesStartingWith("volume ").empty());
}

TEST_F(VolumeSwitchTest, AnswerMayNameAnotherFile) {
  writeThreeVolumes("m");
  std::vector<uint8_t> second = dir.readFile("m.part2.zuk");
  std::filesystem::remove(dir.nativePath("m.part2.zuk"));
  dir.writeFile("moved/elsewhere.zuk", second);
  // Three answers are queued for the volume prompt; the first names a file that does not exist, so
  // the run has to ask again and take the second.
  hooks.volumeReplies.push_back({1, dir.enginePath("moved/nothing-here.zuk")});
  hooks.volumeReplies.push_back({1, dir.enginePath("moved/elsewhere.zuk")});
  hooks.volumeReplies.push_back({1, dir.enginePath("m.part3.zuk")});
  EXPECT_EQ(extract("m.part1.zuk"), Ok);
  EXPECT_EQ(out("big.bin"), big);
  const std::vector<std::string> asked = hooks.linesStartingWith("volume ");
  // The first prompt shows the expected m.part2.zuk, and the second shows the missing name from
  // the first answer.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], "volume " + dir.enginePath("m.part2.zuk"));
  EXPECT_EQ(asked[1], "volume " + dir.enginePath("moved/nothing-here.zuk"));
  // The third volume is looked for after the name the user gave, so it is asked for too.
  EXPECT_TRUE(hooks.hasLine("log Extracting from elsewhere.zuk"));
  EXPECT_TRUE(hooks.hasLine("log Extracting from m.part3.zuk"));
}

TEST_F(VolumeSwitchTest, CancelledMiddleVolume) {
  writeThreeVolumes("c");
  // The middle volume is removed and no answer is queued, so the prompt for c.part2.zuk is the
  // only one and the run cannot go on.
  std::filesystem::remove(dir.nativePath("c.part2.zuk"));
  EXPECT_EQ(extract("c.part1.zuk"), DataCorrupt);
  // one.txt was finished before the switch and stays; big.bin is cut short and reported as a CRC
  // failure after the missing volume; small.txt, in the third volume, is never reached.
  EXPECT_EQ(out("one.txt"), "first");
  EXPECT_FALSE(dir.exists("out/big.bin"));  // no half-written output
  EXPECT_FALSE(dir.exists("out/small.txt"));
  EXPECT_EQ(hooks.linesStartingWith("error "),
            (std::vector<std::string>{"error The required volume is absent",
                                      "error CRC failed in big.bin"}));
  EXPECT_EQ(hooks.linesStartingWith("volume "),
            std::vector<std::string>{"volume " + dir.enginePath("c.part2.zuk")});
}

TEST_F(VolumeSwitchTest, CancelAtAnEndBlockIsAWarning) {
  // Only the first volume exists and no entry is cut at its end, so the missing volume gives
  // Warning instead of DataCorrupt.
  dir.writeFile("w.part1.zuk", volume(kFirstMain, {StoredEntry("a.txt", "alpha")}, EndNextVolume));
  EXPECT_EQ(extract("w.part1.zuk"), Warning);
  EXPECT_EQ(out("a.txt"), "alpha");
  EXPECT_TRUE(hooks.hasLine("error The required volume is absent"));
}

// The next volume's encrypted headers do not decrypt with the run's password: the reader
// reports it and closes the volume; the run ends there with the damage reported, instead of
// a fatal seek error in the closed file.
TEST_F(VolumeSwitchTest, NextVolumeWhoseHeadersFailTheirCheck) {
  dir.writeFile("k.part1.zuk", volume(kFirstMain, {StoredEntry("a.txt", "alpha")}, EndNextVolume));
  // The second volume is a separate archive made by ArchiveWriter with encrypted headers under the
  // password "right", while the run below uses "wrong".
  VectorSink sink;
  ArchiveWriter writer(sink);
  ArchiveOptions archive;
  archive.encryption.password = "right";
  archive.encryption.headers = true;
  archive.encryption.saltSeed = 11;  // the same noise in every run
  ASSERT_TRUE(writer.Start(archive));
  EntryInfo info;
  info.name = u"b.txt";
  ASSERT_TRUE(writer.AddFile(info, "beta", 4));
  ASSERT_TRUE(writer.Finish());
  dir.writeFile("k.part2.zuk", sink.bytes);
  EXPECT_EQ(extract("k.part1.zuk", "out", [](ExtractOptions& o) { strCopy(o.password, "wrong"); }),
            DataCorrupt);
  EXPECT_EQ(out("a.txt"), "alpha");
  EXPECT_FALSE(has("b.txt"));
  const std::vector<std::string> errors = hooks.linesStartingWith("error ");
  ASSERT_FALSE(errors.empty());
  // The first error names the second volume's path instead of an entry, because it is that
  // volume's headers that fail.
  EXPECT_EQ(errors[0], "error CRC failed in the encrypted file " + dir.enginePath("k.part2.zuk") +
                           " (wrong password ?)");
}

TEST_F(VolumeSwitchTest, DamagedPartIsReportedAndTheSwitchGoesOn) {
  writeThreeVolumes("p");
  // The first part's own CRC no longer matches its bytes; the data itself is intact.
  StoredEntry wrong = part("big.bin", big, 0, 70000, false, true);
  // Only the stored CRC of the first part is wrong; its bytes and the whole-file CRC on the last
  // part are right.
  wrong.claimedCrc = 0x12345678;
  dir.writeFile("p.part1.zuk",
                volume(kFirstMain, {StoredEntry("one.txt", "first"), wrong}, EndNextVolume));
  // The exit code stays Ok and big.bin comes out whole; the packed-data CRC line is the only error
  // reported.
  EXPECT_EQ(extract("p.part1.zuk"), Ok);
  EXPECT_EQ(out("big.bin"), big);
  EXPECT_EQ(hooks.linesStartingWith("error "),
            std::vector<std::string>{"error Packed data CRC failed in big.bin"});
}

TEST_F(VolumeSwitchTest, FailedSwitchReopensThePreviousVolumeWhereItWas) {
  // f.part2.zuk is removed, so the switch from big.bin's first part has no volume to open.
  writeThreeVolumes("f");
  std::filesystem::remove(dir.nativePath("f.part2.zuk"));
  ArchiveReader reader;
  const std::string first = dir.enginePath("f.part1.zuk");
  ASSERT_TRUE(reader.Open(first.c_str(), nullptr));
  ASSERT_TRUE(reader.IsArchive(false));
  // The first File block is one.txt; SeekToNext and a second search land on big.bin, whose
  // position is recorded.
  ASSERT_GT(reader.SearchBlock(File), 0);
  reader.SeekToNext();
  ASSERT_GT(reader.SearchBlock(File), 0);  // big.bin
  const int64_t position = reader.Tell();
  DataPipe pipe;
  // The failed switch must leave the reader open on the first volume, with the same name and the
  // same offset.
  EXPECT_FALSE(SwitchToNextVolume(reader, &pipe));
  EXPECT_TRUE(reader.IsOpen());
  EXPECT_STREQ(reader.name, first.c_str());
  EXPECT_EQ(reader.Tell(), position);
}

TEST_F(VolumeSwitchTest, PipeIsReArmedForTheContinuation) {
  writeThreeVolumes("q");
  ArchiveReader reader;
  const std::string first = dir.enginePath("q.part1.zuk");
  ASSERT_TRUE(reader.Open(first.c_str(), nullptr));
  ASSERT_TRUE(reader.IsArchive(false));
  reader.SearchBlock(File);
  reader.SeekToNext();
  ASSERT_GT(reader.SearchBlock(File), 0);
  // big.bin's first part ends where the next block starts, so its 70000 data bytes begin at
  // nextBlockPos - 70000.
  reader.Seek(reader.nextBlockPos - 70000, SeekFrom::Begin);
  DataPipe pipe;
  pipe.AttachFiles(&reader, nullptr);
  // The pipe is set up as an extraction would leave it at big.bin's first part: 70000 bytes left,
  // with more in the next volume.
  pipe.packedLeft = 70000;
  pipe.continuesInNextVolume = true;
  std::vector<uint8_t> buffer(90000);
  // One read crosses into the second volume and fills the request from it.
  ASSERT_EQ(pipe.ReadPacked(buffer.data(), 90000), 90000);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), big.substr(0, 90000));
  // After the switch the counters describe the second part: 100000 bytes in it, 20000 read and
  // 80000 left, still split after; archiveSize is the second volume's length, and the packed CRC
  // covers only bytes 70000 to 89999 of big.
  EXPECT_EQ(pipe.packedLeft, 100000 - 20000);
  EXPECT_EQ(pipe.packedRead, 20000);
  EXPECT_TRUE(pipe.continuesInNextVolume);
  EXPECT_EQ(pipe.archiveSize, reader.Length());
  EXPECT_EQ(~pipe.packedCrc, crc32Of(reinterpret_cast<const uint8_t*>(big.data()) + 70000, 20000));
  EXPECT_TRUE(hooks.linesStartingWith("error ").empty());
}

// The run stops there: the half-made output goes, what was finished stays.
TEST_F(VolumeSwitchTest, NextVolumeThatIsNoArchiveStopsTheRun) {
  writeThreeVolumes("x");
  // A second volume that has the right name but no archive in it.
  dir.writeFile("x.part2.zuk", std::string("just some text, no archive here"));
  errorReporter().resetErrors();
  ExtractOptions options;
  // ExtractRun is driven directly with all files and the out folder, instead of through the
  // fixture's extract.
  options.archiveNames.addString(dir.enginePath("x.part1.zuk").c_str());
  options.fileMasks.addString("*");
  strCopy(options.extractPath, dir.enginePath("out").c_str());
  {
    // The braces end extraction's lifetime before the output folder is checked.
    ExtractRun extraction;
    EXPECT_EQ(FatalError, extraction.RunExtraction(options));
  }
  EXPECT_EQ(FatalError, errorReporter().stopCode);
  EXPECT_FALSE(hooks.linesStartingWith("error ").empty());
  EXPECT_TRUE(dir.exists("out/one.txt"));
  EXPECT_FALSE(dir.exists("out/big.bin"));
  // errorReporter() still holds the FatalError stop code from the run, so it is cleared here and
  // later tests start with no errors.
  errorReporter().resetErrors();
}

}  // namespace
}  // namespace zuk
