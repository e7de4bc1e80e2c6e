/*
 * Checks the volume splitter: how the first and following volume names are formed under the .partN
 * and the old numbering, how size text is parsed, and what writeVolumes makes of a finished
 * archive. Archives are built in memory with ArchiveWriter and written to a temporary folder. They
 * are then split, and each volume is read back block by block by readVolume, which gathers flags
 * and CRCs into a Seen record. The failure tests check that a run that cannot finish leaves no
 * volume on disk.
 */
#include "pack/volume_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "pack/archive_writer.h"
#include "platform/crc32.h"
#include "support/recording_hooks.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

// New names put .part1 before the leaf's last extension, so the dot in the folder dir.d is not
// taken. A name already carrying .part3 is kept, and a name with no extension, or only a leading
// dot, gets .part1 appended. Old names leave the given name as it is.
TEST(VolumeWriterNames, FirstVolumeName) {
  struct Case {
    const char* archive;
    bool oldNames;
    const char* first;
  };
  const Case cases[] = {
      {"name.zuk", false, "name.part1.zuk"},
      {"dir.d\\name.zuk", false, "dir.d\\name.part1.zuk"},
      {"setup.exe", false, "setup.part1.exe"},
      {"setup", false, "setup.part1"},
      {"name.part3.zuk", false, "name.part3.zuk"},
      {".zuk", false, ".zuk.part1"},
      {"name.zuk", true, "name.zuk"},
      {"setup.exe", true, "setup.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(firstVolumeName(c.archive, c.oldNames), c.first) << c.archive;
}

// The count needs room in the name: at the length limit there is no next name, rather
// than the same name again (a volume written under it would replace the one before).
TEST(VolumeWriterNames, NextVolumeFileName) {
  struct Case {
    std::string name;
    bool oldNames;
    bool ok;
    std::string next;
  };
  const std::string stem(1019, 'a');  // with ".zuk", 1023 characters: the longest name
  // Counts grow in width, part9 to part10 and z09 to z10, and old names turn .exe into .z00. Each
  // 1023-character name fails, even .zuk to .z00 where the next name would be no longer, and a
  // 1024-character name is already past the limit.
  const Case cases[] = {
      {"dir\\name.part1.zuk", false, true, "dir\\name.part2.zuk"},
      {"name.part9.zuk", false, true, "name.part10.zuk"},
      {"setup.exe", true, true, "setup.z00"},
      {"name.z09", true, true, "name.z10"},
      {stem + ".zuk", true, false, ""},
      {stem + ".z00", true, false, ""},
      {std::string(1024, 'a'), false, false, ""},
  };
  for (const Case& c : cases) {
    std::string next;
    EXPECT_EQ(nextVolumeFileName(c.name, c.oldNames, next), c.ok) << c.name.size();
    if (c.ok) {
      EXPECT_EQ(next, c.next);
    }
  }
}

TEST(VolumeWriterNames, ParseVolumeSize) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t size;
  };
  // The suffix k or K multiplies by 1024, m by 1048576 and g by 1073741824, so 10m is 10485760.
  // Zero, a bare, unknown or two-letter suffix, a sign and any overflow are refused; the last case
  // overflows only in the product, since 17179869184 is 2^34 and times 2^30 gives 2^64.
  const Case cases[] = {
      {"1000", true, 1000},
      {"64k", true, 65536},
      {"64K", true, 65536},
      {"10m", true, 10485760},
      {"2g", true, 2147483648ull},
      {"", false, 0},
      {"0", false, 0},
      {"k", false, 0},
      {"12q", false, 0},
      {"5kb", false, 0},
      {"-5", false, 0},
      {"99999999999999999999", false, 0},
      {"17179869184g", false, 0},
  };
  for (const Case& c : cases) {
    uint64_t size = 0;
    EXPECT_EQ(parseVolumeSize(c.text, size), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(size, c.size) << c.text;
    }
  }
}

// Flags and checksums of one volume, one entry per file block in the order read; partFlags keeps
// only the two split bits.
struct Seen {
  uint16_t mainFlags = 0;
  std::vector<uint16_t> partFlags;
  std::vector<uint32_t> partCrcs;
  std::vector<uint32_t> packedCrcs;  // of each part's stored bytes
  uint16_t endFlags = 0;
};

// Reads one volume's blocks as stored (the data of each part stays packed).
Seen readVolume(const std::string& name, const char* password) {
  // Zeroed, so a null password leaves the reader an empty one.
  char passwordBuffer[kPasswordCapacity] = {};
  if (password) strCopy(passwordBuffer, password);
  ArchiveReader reader(passwordBuffer);
  Seen seen;
  EXPECT_TRUE(reader.Open(name.c_str(), nullptr)) << name;
  EXPECT_TRUE(reader.IsArchive(false)) << name;
  seen.mainFlags = reader.mainBlock.flags;
  while (reader.ReadHeader() > 0) {
    if (reader.lastType == End) {
      seen.endFlags = reader.endBlock.flags;
      break;
    }
    if (reader.lastType == File) {
      const FileEntryBlock& f = reader.fileBlock;
      seen.partFlags.push_back(f.flags & (FileSplitBefore | FileSplitAfter));
      seen.partCrcs.push_back(f.fileCrc);
      std::vector<uint8_t> data(static_cast<size_t>(f.fullPackSize));
      // The packed data ends where the next block starts, so stepping back fullPackSize from
      // nextBlockPos reaches its first byte and the read gets the bytes exactly as stored.
      reader.Seek(reader.nextBlockPos - static_cast<int64_t>(f.fullPackSize), SeekFrom::Begin);
      reader.Read(data.data(), static_cast<uint32_t>(data.size()));
      seen.packedCrcs.push_back(crc32Of(data.data(), data.size()));
    }
    reader.SeekToNext();
  }
  return seen;
}

class VolumeWriterTest : public ::testing::TestWithParam<bool> {};

// One entry over three volumes: split flags, the CRC of each part's packed bytes and the
// whole CRC in the last part, end blocks and main flags. With and without encrypted headers.
TEST_P(VolumeWriterTest, PartsAndFlags) {
  const bool encrypted = GetParam();
  RecordingHooks hooks;
  test::TempDir dir;
  std::vector<uint8_t> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 7));
  VectorSink sink;
  ArchiveWriter writer(sink);
  ArchiveOptions options;
  if (encrypted) {
    options.encryption.password = "pw";
    options.encryption.headers = true;
    options.encryption.saltSeed = 7;
  }
  ASSERT_TRUE(writer.Start(options));
  EntryInfo info;
  info.name = u"data.bin";
  ASSERT_TRUE(writer.AddFile(info, data.data(), data.size()));
  info.name = u"after.txt";
  ASSERT_TRUE(writer.AddFile(info, "after", 5));
  ASSERT_TRUE(writer.Finish());
  dir.writeFile("whole.zuk", sink.bytes);

  VolumeSettings settings;
  settings.volumeSize = 2200;
  settings.password = encrypted ? "pw" : "";
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(writeVolumes(dir.enginePath("whole.zuk"), dir.enginePath("w.part1.zuk"), settings,
                           names, error))
      << error;
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], dir.enginePath("w.part3.zuk"));

  const char* password = encrypted ? "pw" : nullptr;
  std::vector<Seen> seen;
  for (const std::string& name : names) {
    seen.push_back(readVolume(name, password));
    // Strips the folder and its separator from the engine path to get the name TempDir reads by;
    // every volume must fit within 2200 bytes.
    EXPECT_LE(dir.readFile(name.substr(dir.enginePath().size() + 1)).size(), 2200u);
  }
  // Every volume carries the volume and new-numbering flags, plus both encryption flags when
  // headers are encrypted; only the first adds MainFirstVolume.
  const uint16_t base = MainVolume | MainNewNumbering |
                        (encrypted ? MainEncryptedHeaders | MainHasEncryptVersion : 0);
  EXPECT_EQ(seen[0].mainFlags, base | MainFirstVolume);
  EXPECT_EQ(seen[1].mainFlags, base);
  EXPECT_EQ(seen[2].mainFlags, base);
  // Each end block records its volume number, and all but the last say another volume follows.
  EXPECT_EQ(seen[0].endFlags, EndNextVolume | EndHasVolNumber);
  EXPECT_EQ(seen[1].endFlags, EndNextVolume | EndHasVolNumber);
  EXPECT_EQ(seen[2].endFlags, EndHasVolNumber);
  // The first part of data.bin is split after, the middle part both ways and the last part before;
  // after.txt follows whole in the third volume with no split flags.
  ASSERT_EQ(seen[0].partFlags, std::vector<uint16_t>{FileSplitAfter});
  ASSERT_EQ(seen[1].partFlags, std::vector<uint16_t>{FileSplitBefore | FileSplitAfter});
  ASSERT_EQ(seen[2].partFlags, (std::vector<uint16_t>{FileSplitBefore, 0}));
  // A part that is not the last stores the CRC of its own packed bytes, while the last part stores
  // the CRC of the whole unpacked data.
  EXPECT_EQ(seen[0].partCrcs[0], seen[0].packedCrcs[0]);
  EXPECT_EQ(seen[1].partCrcs[0], seen[1].packedCrcs[0]);
  EXPECT_EQ(seen[2].partCrcs[0], crc32Of(data.data(), data.size()));
  EXPECT_TRUE(hooks.linesStartingWith("error ").empty());
}

// Runs PartsAndFlags once with plain headers and once with encrypted ones.
INSTANTIATE_TEST_SUITE_P(VolumeHeaders, VolumeWriterTest, ::testing::Bool());

TEST(VolumeWriterFailures, NothingIsLeftBehind) {
  RecordingHooks hooks;
  test::TempDir dir;
  VectorSink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.Start(ArchiveOptions()));
  EntryInfo info;
  info.name = u"data.bin";
  std::vector<uint8_t> data(3000, 'x');
  ASSERT_TRUE(writer.AddFile(info, data.data(), data.size()));
  ASSERT_TRUE(writer.Finish());
  dir.writeFile("whole.zuk", sink.bytes);
  VolumeSettings settings;
  settings.volumeSize = 60;  // no room for the entry's header
  std::vector<std::string> names;
  std::string error;
  EXPECT_FALSE(writeVolumes(dir.enginePath("whole.zuk"), dir.enginePath("w.part1.zuk"), settings,
                            names, error));
  EXPECT_NE(error.find("too small"), std::string::npos) << error;
  EXPECT_FALSE(dir.exists("w.part1.zuk"));

  // Input that is not an archive must fail without a first volume appearing.
  dir.writeFile("plain.txt", std::string("not an archive"));
  settings.volumeSize = 1000;
  EXPECT_FALSE(writeVolumes(dir.enginePath("plain.txt"), dir.enginePath("p.part1.zuk"), settings,
                            names, error));
  EXPECT_FALSE(dir.exists("p.part1.zuk"));
}

// A first volume whose name is as long as names get: the second cannot be named, so the
// run fails and removes the first instead of writing the second over it.
TEST(VolumeWriterFailures, NoRoomForTheNextName) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows cannot create the first volume: its name is past 260 characters";
#endif
  RecordingHooks hooks;
  test::TempDir dir;
  VectorSink sink;
  ArchiveWriter writer(sink);
  ASSERT_TRUE(writer.Start(ArchiveOptions()));
  EntryInfo info;
  info.name = u"data.bin";
  std::vector<uint8_t> data(3000, 'x');
  ASSERT_TRUE(writer.AddFile(info, data.data(), data.size()));
  ASSERT_TRUE(writer.Finish());
  dir.writeFile("whole.zuk", sink.bytes);

  // Folders of 200 characters, then a file name that brings the whole to 1023.
  std::string relative;
  // Each pass adds 201 characters. With a 40-character folder path the length goes 40, 241, 442,
  // 643, 844 and stops, since 844 + 201 is not below 1000.
  while (dir.enginePath(relative).size() + 201 < 1000) {
    relative += std::string(200, 'd') + "/";
    std::filesystem::create_directory(dir.nativePath(relative));
  }
  const size_t used = dir.enginePath(relative).size();
  // Leaves room for at least one v plus .zuk.
  ASSERT_LT(used + 5, 1023u);
  // Continuing the example, 1023 - 844 - 4 = 175 v characters, then .zuk, make exactly 1023.
  relative += std::string(1023 - used - 4, 'v') + ".zuk";
  const std::string first = dir.enginePath(relative);
  ASSERT_EQ(first.size(), 1023u);

  VolumeSettings settings;
  settings.volumeSize = 1000;
  // Old names would give the next volume .z00, no longer than .zuk, yet a name at full length
  // still has no successor.
  settings.oldNames = true;
  std::vector<std::string> names;
  std::string error;
  EXPECT_FALSE(writeVolumes(dir.enginePath("whole.zuk"), first, settings, names, error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
  EXPECT_FALSE(dir.exists(relative));
}

}  // namespace
}  // namespace zuk
