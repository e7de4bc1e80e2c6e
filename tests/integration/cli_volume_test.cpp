// Multi-volume archives through the zuk command: zuk a --volume in both naming styles,
// stored, compressed, solid and encrypted, cut at every place of a small archive; zuk x and
// t across the volumes; a missing, moved, damaged or foreign volume; an installer as the
// first volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// Every third byte is one of six letters from 'a' to 'f' and the others come from bits 16 to 23 of
// a linear congruential step, so the data is only partly compressible. The same size and seed
// always give the same bytes, which lets DamagedPartIsNamed rebuild big.bin and find a slice of it
// inside a volume.
std::string pattern(size_t size, unsigned seed) {
  std::string s;
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>(i % 3 == 0 ? 'a' + (x >> 24) % 6 : (x >> 16)));
  }
  return s;
}

// Four files of 150000 + 30000 + 4 + 0 = 180004 bytes, which is the total that
// ListingAndTestingFollowTheSet expects. With src itself there are three folders. The empty file
// and the empty folder check that entries without data survive being split across volumes.
void makeTree(const fs::path& root) {
  writeText(root / "big.bin", pattern(150000, 1));
  writeText(root / "sub" / "mid.txt", pattern(30000, 2));
  writeText(root / "sub" / "tiny.txt", "tiny");
  writeText(root / "empty.txt", "");
  fs::create_directories(root / "emptydir");
}

// The volumes in dir whose names start with stem, in name order.
std::vector<fs::path> volumesOf(const fs::path& dir, const std::string& stem) {
  // Matches names by prefix, so the stem "v." takes in both v.part1.zuk and the old-style v.zuk
  // and v.z00.
  std::vector<fs::path> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().compare(0, stem.size(), stem) == 0) found.push_back(e.path());
  // Paths sort as text, so part10 would come before part2. The callers only count the volumes and
  // check their sizes, so this order does not affect them.
  std::sort(found.begin(), found.end());
  return found;
}

// size is the text passed to --volume, and bytes is the same limit as a number, so "64k" is 65536.
// minVolumes is the least number of volume files that limit must produce.
struct Layout {
  std::vector<std::string> options;
  std::string size;
  uint64_t bytes;
  std::string first;  // the first volume's name
  size_t minVolumes;
};

TEST(CliVolume, RoundTripsInEveryLayout) {
  // For a stored archive the count follows from the 180004 bytes of data: 100k (102400) needs at
  // least 2 volumes, 64k needs 3 (180004 / 65536 is about 2.75), and 8k needs 22 (180004 / 8192 is
  // about 21.97).
  const Layout layouts[] = {
      {{"-0"}, "100k", 100 * 1024, "v.part1.zuk", 2},
      {{"-0"}, "64k", 64 * 1024, "v.part1.zuk", 3},
      {{"-0"}, "8k", 8 * 1024, "v.part1.zuk", 22},
      {{"-0", "--old-volume-names"}, "8k", 8 * 1024, "v.zuk", 22},
      {{"-3"}, "40000", 40000, "v.part1.zuk", 2},
      {{"-3", "--solid"}, "20000", 20000, "v.part1.zuk", 2},
      {{"-0", "--solid", "-psecret"}, "50k", 50 * 1024, "v.part1.zuk", 4},
      {{"-3", "-psecret", "--encrypt-headers"}, "30000", 30000, "v.part1.zuk", 2},
      {{"-3", "--solid", "-psecret", "--encrypt-headers"}, "9000", 9000, "v.part1.zuk", 3},
  };
  for (const Layout& layout : layouts) {
    std::string name;
    for (const std::string& o : layout.options) name += o + " ";
    SCOPED_TRACE(name + layout.size);
    TempDir dir;
    makeTree(dir.nativePath("src"));
    fs::create_directories(dir.nativePath("vol"));
    std::vector<std::string> args = {"a", "-q", "--volume=" + layout.size};
    args.insert(args.end(), layout.options.begin(), layout.options.end());
    args.push_back("vol/v.zuk");
    args.push_back("src");
    CliResult a = runZuk(args, dir.nativePath().string());
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const std::vector<fs::path> volumes = volumesOf(dir.nativePath("vol"), "v.");
    EXPECT_GE(volumes.size(), layout.minVolumes);
    // Every volume, including the last one, has to stay within the limit that was asked for.
    for (const fs::path& v : volumes) EXPECT_LE(fs::file_size(v), layout.bytes) << v;
    EXPECT_TRUE(fs::exists(dir.nativePath("vol/" + layout.first)));
    // The temporary file has to be gone once zuk a succeeds. The name also starts with "v.", so
    // had it been left it would have been counted among the volumes as well.
    EXPECT_FALSE(fs::exists(dir.nativePath("vol/v.zuk.tmp")));

    // -psecret goes to every layout, including unencrypted ones, so that one command line serves
    // them all.
    CliResult x =
        runZuk({"x", "-psecret", "vol/" + layout.first, "out"}, dir.nativePath().string());
    EXPECT_EQ(x.exitCode, 0) << x.err;
    EXPECT_EQ(filesBelow(dir.nativePath("out/src")), filesBelow(dir.nativePath("src")));
    EXPECT_TRUE(fs::is_directory(dir.nativePath("out/src/emptydir")));
    // Without -q, x names on stderr the volumes it moves on to.
    EXPECT_TRUE(contains(x.err, "Extracting from ")) << x.err;
    CliResult t = runZuk({"t", "-psecret", "vol/" + layout.first}, dir.nativePath().string());
    EXPECT_EQ(t.exitCode, 0) << t.err;
  }
}

// Every cut of a small stored archive, a byte apart: volumes that end inside an entry's
// data right after its header, exactly at the end of an entry's data, with a header that
// no longer fits, and an entry spread over three volumes.
TEST(CliVolume, EveryCutOfASmallArchive) {
  TempDir dir;
  writeText(dir.nativePath("src/a.txt"), pattern(60, 3));
  writeText(dir.nativePath("src/b.txt"), pattern(150, 4));
  writeText(dir.nativePath("src/c.txt"), "");
  // The three files hold 210 bytes of data. Stepping the limit one byte at a time from 100 to 175
  // moves each volume boundary across headers, data and entry ends.
  for (int size = 100; size <= 175; ++size) {
    SCOPED_TRACE(size);
    const std::string folder = "v" + std::to_string(size);
    fs::create_directories(dir.nativePath(folder));
    CliResult a =
        runZuk({"a", "-q", "-0", "--volume=" + std::to_string(size), folder + "/s.zuk", "src"},
               dir.nativePath().string());
    ASSERT_EQ(a.exitCode, 0) << a.err;
    CliResult x =
        runZuk({"x", folder + "/s.part1.zuk", folder + "/out"}, dir.nativePath().string());
    ASSERT_EQ(x.exitCode, 0) << x.err;
    EXPECT_EQ(filesBelow(dir.nativePath(folder + "/out/src")), filesBelow(dir.nativePath("src")));
  }
}

TEST(CliVolume, TooSmallAVolumeIsRefused) {
  TempDir dir;
  writeText(dir.nativePath("src/a.txt"), "abc");
  CliResult a = runZuk({"a", "-q", "--volume=40", "s.zuk", "src"}, dir.nativePath().string());
  // A size that parses but cannot hold a volume is refused with exit 2 before any volume file is
  // written. The malformed sizes in the loop below are refused with the same code.
  EXPECT_EQ(a.exitCode, 2);
  EXPECT_TRUE(contains(a.err, "volume size is too small")) << a.err;
  EXPECT_TRUE(volumesOf(dir.nativePath(), "s.").empty());
  for (const char* bad : {"--volume=", "--volume=0", "--volume=12q", "--volume=k"}) {
    CliResult r = runZuk({"a", bad, "s.zuk", "src"}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 2) << bad;
  }
}

// Three stored volumes of 64 KiB: big.bin (150000 bytes) runs through all of them.
struct ThreeVolumes {
  TempDir dir;
  // The constructor checks its work with EXPECT, because gtest does not allow ASSERT in
  // constructors.
  ThreeVolumes() {
    makeTree(dir.nativePath("src"));
    CliResult a = runZuk({"a", "-q", "-0", "--volume=64k", "m.zuk", "src"}, root());
    EXPECT_EQ(a.exitCode, 0) << a.err;
    // A third volume shows that big.bin really crosses two volume boundaries.
    EXPECT_TRUE(fs::exists(dir.nativePath("m.part3.zuk")));
  }
  std::string root() const { return dir.nativePath().string(); }
  fs::path path(const std::string& relative) const { return dir.nativePath(relative); }
};

TEST(CliVolume, MissingMiddleVolumeWithoutATerminal) {
  ThreeVolumes v;
  fs::rename(v.path("m.part2.zuk"), v.path("moved.zuk"));
  CliResult x = runZuk({"x", "m.part1.zuk", "out"}, v.root());
  // With no terminal to ask, the missing volume ends the run with exit 3. big.bin continues into
  // the missing part, so its CRC fails and nothing of it is kept.
  EXPECT_EQ(x.exitCode, 3) << x.err;
  EXPECT_TRUE(contains(x.err, "Next volume: m.part2.zuk")) << x.err;
  EXPECT_TRUE(contains(x.err, "The required volume is absent")) << x.err;
  EXPECT_TRUE(contains(x.err, "CRC failed in src/big.bin")) << x.err;
  EXPECT_FALSE(fs::exists(v.path("out/src/big.bin")));  // no half-written output
  // tiny.txt comes after big.bin in the set, so its absence shows the run stopped rather than
  // carrying on past the gap.
  EXPECT_FALSE(fs::exists(v.path("out/src/sub/tiny.txt")));
}

TEST(CliVolume, TerminalAnswers) {
  // These cases need a pseudo-terminal for the volume prompt; where there is none, they are
  // skipped with the reason.
  if (!kHasTerminal) GTEST_SKIP() << kNoTerminal;
  {
    SCOPED_TRACE("q gives up");
    ThreeVolumes v;
    fs::rename(v.path("m.part2.zuk"), v.path("moved.zuk"));
    CliResult x = runZuk({"x", "m.part1.zuk", "out"}, v.root(), Input::Terminal, "q\n");
    EXPECT_EQ(x.exitCode, 3) << x.out << x.err;
    const std::string said = x.out + x.err;
    EXPECT_TRUE(contains(said, "Next volume: m.part2.zuk")) << said;
    EXPECT_TRUE(contains(said, "The required volume is absent")) << said;
    EXPECT_FALSE(fs::exists(v.path("out/src/big.bin")));
  }
  {
    SCOPED_TRACE("a path that is not there, then the moved volume");
    ThreeVolumes v;
    fs::rename(v.path("m.part2.zuk"), v.path("moved.zuk"));
    // After the moved volume the next one is looked for beside it, so it is asked for too.
    fs::rename(v.path("m.part3.zuk"), v.path("moved-3.zuk"));
    // Each line answers one prompt. The first path does not exist, so the prompt is shown again,
    // and the next two lines supply the second and third volumes in turn.
    CliResult x = runZuk({"x", "m.part1.zuk", "out"}, v.root(), Input::Terminal,
                         "nothing-here.zuk\nmoved.zuk\nmoved-3.zuk\n");
    const std::string said = x.out + x.err;
    EXPECT_EQ(x.exitCode, 0) << said;
    EXPECT_TRUE(contains(said, "Next volume: nothing-here.zuk")) << said;
    EXPECT_TRUE(contains(said, "Extracting from moved.zuk")) << said;
    EXPECT_EQ(filesBelow(v.path("out/src")), filesBelow(v.path("src")));
  }
}

TEST(CliVolume, DamagedPartIsNamed) {
  ThreeVolumes v;
  // A byte of big.bin inside the second volume (the part between two others).
  std::string second = readText(v.path("m.part2.zuk"));
  const std::string big = pattern(150000, 1);
  // The archive is stored (-0), so big.bin's bytes appear in the volume as they are. Offset 70000
  // is past the first volume's 65536 bytes, so the slice sits in part 2.
  const size_t at = second.find(big.substr(70000, 64));
  ASSERT_NE(at, std::string::npos);
  // Flipping one bit ten bytes into the slice changes big.bin's data but leaves the volume's
  // headers alone.
  second[at + 10] = static_cast<char>(second[at + 10] ^ 0x40);
  writeText(v.path("m.part2.zuk"), second);
  CliResult x = runZuk({"x", "m.part1.zuk", "out"}, v.root());
  EXPECT_EQ(x.exitCode, 3) << x.err;
  // Both checks are expected to be reported: the CRC of the packed data and the CRC of the file it
  // unpacks to.
  EXPECT_TRUE(contains(x.err, "Packed data CRC failed in src/big.bin")) << x.err;
  EXPECT_TRUE(contains(x.err, "CRC failed in src/big.bin")) << x.err;
  EXPECT_FALSE(fs::exists(v.path("out/src/big.bin")));
  // Later entries are still extracted.
  EXPECT_EQ(readText(v.path("out/src/sub/tiny.txt")), "tiny");
}

TEST(CliVolume, VolumeThatIsNoArchiveIsFatal) {
  ThreeVolumes v;
  writeText(v.path("m.part2.zuk"), "this is just text, not a volume\n");
  CliResult x = runZuk({"x", "m.part1.zuk", "out"}, v.root());
  // A middle volume that is no archive is fatal (exit 2), unlike the damaged data above, which
  // gives exit 3 and lets extraction go on.
  EXPECT_EQ(x.exitCode, 2) << x.err;
  EXPECT_TRUE(contains(x.err, "The archive is either in unknown format or damaged")) << x.err;
  EXPECT_FALSE(fs::exists(v.path("out/src/big.bin")));
}

// Listing and testing take in the whole set, each entry once, from whichever volume is
// named; a later volume whose first volume is not there is refused.
TEST(CliVolume, ListingAndTestingFollowTheSet) {
  const struct {
    bool oldNames;
    const char* first;
    const char* later;
  } styles[] = {{false, "m.part1.zuk", "m.part2.zuk"}, {true, "m.zuk", "m.z00"}};
  for (const auto& style : styles) {
    SCOPED_TRACE(style.first);
    TempDir dir;
    makeTree(dir.nativePath("src"));
    std::vector<std::string> args = {"a", "-q", "-0", "--volume=64k", "m.zuk", "src"};
    // Inserted right after "a" so that it comes before the archive name, among the options.
    if (style.oldNames) args.insert(args.begin() + 1, "--old-volume-names");
    ASSERT_EQ(runZuk(args, dir.nativePath().string()).exitCode, 0);
    ASSERT_TRUE(fs::exists(dir.nativePath(style.later)));
    for (const char* named : {style.first, style.later}) {
      SCOPED_TRACE(named);
      CliResult l = runZuk({"l", "--json", named}, dir.nativePath().string());
      EXPECT_EQ(l.exitCode, 0) << l.err;
      // big.bin runs through three volumes: one entry, whole, its packed size all of it.
      EXPECT_TRUE(contains(l.out, "\"name\":\"src/big.bin\",\"folder\":false,\"size\":150000,"
                                  "\"packed\":150000"))
          << l.out;
      // A split entry has to be listed once, whole, rather than as one piece per volume.
      EXPECT_FALSE(contains(l.out, "\"splitAfter\":true")) << l.out;
      for (const char* name : {"src/big.bin", "src/sub/mid.txt", "src/sub/tiny.txt",
                               "src/empty.txt", "src/emptydir"}) {
        const std::string field = std::string("\"name\":\"") + name + "\"";
        const size_t at = l.out.find(field);
        EXPECT_NE(at, std::string::npos) << name;
        // The second search starts just past the first match, so it finds a repeat of the entry
        // but not the first match again.
        EXPECT_EQ(l.out.find(field, at + 1), std::string::npos) << name << " listed twice";
      }
      CliResult text = runZuk({"l", named}, dir.nativePath().string());
      // 180004 bytes is the sum of makeTree's four files, and the three folders are src, src/sub
      // and src/emptydir.
      EXPECT_TRUE(contains(text.out, "4 files, 3 folders, 180004 bytes")) << text.out;
      CliResult t = runZuk({"t", named}, dir.nativePath().string());
      EXPECT_EQ(t.exitCode, 0) << t.err;
      EXPECT_TRUE(contains(t.err, "Tested 4 entries, 180004 bytes; 0 errors")) << t.err;
    }
    // Once the first volume is removed, the later one alone has to be refused, with a message that
    // names the first volume.
    fs::remove(dir.nativePath(style.first));
    for (const char* command : {"l", "t"}) {
      CliResult r = runZuk({command, style.later}, dir.nativePath().string());
      EXPECT_EQ(r.exitCode, 2) << command << ": " << r.err;
      EXPECT_TRUE(contains(r.err, "open the set from its first volume")) << r.err;
      EXPECT_TRUE(contains(r.err, style.first)) << r.err;
    }
  }
}

TEST(CliVolume, InstallerHeadsTheVolumes) {
  // consoleModuleUnusable gives the reason the installer module cannot be used, or an empty string
  // when it can.
  const std::string why = consoleModuleUnusable();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string zuk = zukBinary();
  // The installer module zuksfx lies beside the zuk binary, in the directory up to the last '/'.
  // Its size sets the volume limit below.
  const auto moduleSize = fs::file_size(zuk.substr(0, zuk.rfind('/') + 1) + "zuksfx");
  TempDir dir;
  makeTree(dir.nativePath("app"));
  // Later volumes are as large as the first, module included: enough data for three.
  writeText(dir.nativePath("app/large.bin"), pattern(2 * moduleSize, 5));
  writeText(dir.nativePath("script.txt"), "Silent=1\r\nPath=.\\dest\r\n");
  // Each volume holds at most the module size plus 60000 bytes. The first volume holds the module
  // plus about 60000 bytes of data, the second about moduleSize + 60000, and the rest of the 2 *
  // moduleSize + 180004 bytes of data spills into a third.
  const uint64_t size = moduleSize + 60000;
  CliResult a = runZuk({"a", "-q", "-0", "--sfx=linux", "--comment=script.txt",
                        "--volume=" + std::to_string(size), "setup.exe", "app/."},
                       dir.nativePath().string());
  ASSERT_EQ(a.exitCode, 0) << a.err;
  ASSERT_TRUE(fs::exists(dir.nativePath("setup.part1.exe")));
  EXPECT_TRUE(fs::exists(dir.nativePath("setup.part2.zuk")));
  EXPECT_TRUE(fs::exists(dir.nativePath("setup.part3.zuk")));
  EXPECT_LE(fs::file_size(dir.nativePath("setup.part1.exe")), size);
  RunOptions options;
  options.workDir = dir.nativePath().string();
  // HOME and TMPDIR point into the temporary directory, so the installer's run touches nothing
  // outside it.
  options.environment = {{"HOME", dir.nativePath().string()},
                         {"TMPDIR", dir.nativePath().string()}};
  CliResult run = runProgram(dir.nativePath("setup.part1.exe").string(), {}, options);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // The installer runs with no arguments and is expected to fill dest with exactly the tree that
  // was packed.
  EXPECT_EQ(filesBelow(dir.nativePath("dest")), filesBelow(dir.nativePath("app")));

  // A missing volume is asked for as zuk x asks: q gives up, before any path is tried.
  if (kHasTerminal) {
    fs::rename(dir.nativePath("setup.part2.zuk"), dir.nativePath("moved.zuk"));
    fs::remove_all(dir.nativePath("dest"));
    options.input = Input::Terminal;
    // moved.zuk would only be read if the prompt came a second time after q. The checks below
    // require exactly one prompt and no extracted large.bin.
    options.inputText = "q\nmoved.zuk\n";
    CliResult q = runProgram(dir.nativePath("setup.part1.exe").string(), {}, options);
    const std::string said = q.out + q.err;
    EXPECT_NE(q.exitCode, 0) << said;
    // The message has to give the full path of the volume it is looking for, ending in
    // /setup.part2.zuk.
    EXPECT_TRUE(contains(said, "/setup.part2.zuk\n")) << said;
    const size_t asked = said.find("Path of the volume");
    EXPECT_NE(asked, std::string::npos) << said;
    EXPECT_EQ(said.find("Path of the volume", asked + 1), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir.nativePath("dest/large.bin")));
    // The volume goes back under its own name, so that the later volumes are still found where
    // they were written.
    fs::rename(dir.nativePath("moved.zuk"), dir.nativePath("setup.part2.zuk"));
  }

  // Old-style names follow the installer's name as well.
  CliResult b = runZuk({"a", "-q", "-0", "--sfx=linux", "--old-volume-names",
                        "--volume=" + std::to_string(size), "old.exe", "app/."},
                       dir.nativePath().string());
  ASSERT_EQ(b.exitCode, 0) << b.err;
  EXPECT_TRUE(fs::exists(dir.nativePath("old.exe")));
  // With old-style names the installer keeps its own name and the later volumes take the .z00 and
  // .z01 suffixes.
  EXPECT_TRUE(fs::exists(dir.nativePath("old.z00")));
  EXPECT_TRUE(fs::exists(dir.nativePath("old.z01")));
}

}  // namespace
}  // namespace zuk::test
