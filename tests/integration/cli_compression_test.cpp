// Compressed archives through the zuk command: every level, solid and not, come back
// byte for byte through x and t; entries that do not shrink stay stored; comments are
// compressed when that is smaller.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

std::string prose(size_t n, uint32_t seed) {
  static const char* words[] = {"setup", "copies", "the",     "files", "into",  "a", "folder",
                                "and",   "runs",   "program", "when",  "done.", "\n"};
  std::string s;
  while (s.size() < n) {
    s += words[nextRandom(seed) % (sizeof words / sizeof *words)];
    s += ' ';
  }
  s.resize(n);
  return s;
}

void makeTree(const fs::path& root) {
  writeText(root / "readme.txt", prose(300000, 1));
  writeText(root / "again.txt", prose(300000, 1) + "tail");  // the same text once more
  writeText(root / "noise.bin", noise(200000, 2));
  writeText(root / "zeros.bin", std::string(600000, '\0'));
  writeText(root / "empty.txt", "");
  writeText(root / "tiny.txt", "x");
  writeText(root / "sub" / "period.txt", std::string(50000, 'a') + std::string(50000, 'b'));
}

TEST(CliCompression, EveryLevelRoundTrips) {
  TempDir dir;
  makeTree(dir.nativePath("tree"));
  const auto want = filesBelow(dir.nativePath("tree"));
  for (int level = 0; level <= 5; ++level) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (solid ? " solid" : ""));
      std::string archive = "l" + std::to_string(level) + (solid ? "s" : "") + ".zuk";
      // LZ at every level (levels 4 and 5 would otherwise choose per entry).
      std::vector<std::string> args{"a",     "-q",  "--method=lz", "-" + std::to_string(level),
                                    archive, "tree"};
      if (solid) args.insert(args.begin() + 1, "--solid");
      CliResult packed = runZuk(args, dir.nativePath().string());
      ASSERT_EQ(packed.exitCode, 0) << packed.err;

      CliResult tested = runZuk({"t", archive}, dir.nativePath().string());
      EXPECT_EQ(tested.exitCode, 0) << tested.err;
      std::string dest = "out" + archive;
      CliResult extracted = runZuk({"x", archive, dest}, dir.nativePath().string());
      ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
      EXPECT_EQ(filesBelow(dir.nativePath(dest + "/tree")), want);

      CliResult listed = runZuk({"l", "--json", archive}, dir.nativePath().string());
      ASSERT_EQ(listed.exitCode, 0) << listed.err;
      const std::string method = "\"method\":" + std::to_string(0x30 + level);
      EXPECT_TRUE(contains(entryLine(listed.out, "tree/readme.txt"), method)) << listed.out;
      // Noise stays stored, except where it continues a solid run.
      EXPECT_TRUE(contains(entryLine(listed.out, "tree/noise.bin"),
                           solid ? method : std::string("\"method\":48")))
          << listed.out;
    }
  }
}

// Many small scripts in one solid archive at the top level: each file ends within a longest
// match, and the files after it search those positions again with more data behind them.
TEST(CliCompression, SolidRunOfSmallScriptsRoundTrips) {
  TempDir dir;
  uint32_t seed = 1000;
  for (uint32_t e = 0; e < 60; ++e) {
    const std::vector<uint8_t> v = wordLines(1 + nextRandom(seed) % 3000, 100 + e);
    char name[32];
    std::snprintf(name, sizeof name, "s/f%02u.vim", e);
    writeText(dir.nativePath(name), std::string(v.begin(), v.end()));
  }
  const auto want = filesBelow(dir.nativePath("s"));
  const std::vector<std::vector<std::string>> options = {
      {"-5"}, {"-5", "--method=lz", "-T1"}, {"-5", "-T2"}, {"-4"}};
  for (size_t i = 0; i < options.size(); ++i) {
    std::vector<std::string> args{"a", "-q", "--solid"};
    args.insert(args.end(), options[i].begin(), options[i].end());
    const std::string archive = "s" + std::to_string(i) + ".zuk";
    SCOPED_TRACE(archive);
    args.insert(args.end(), {archive, "s"});
    CliResult packed = runZuk(args, dir.nativePath().string());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    CliResult tested = runZuk({"t", archive}, dir.nativePath().string());
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    const std::string dest = "out" + std::to_string(i);
    CliResult extracted = runZuk({"x", archive, dest}, dir.nativePath().string());
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(filesBelow(dir.nativePath(dest + "/s")), want);
  }
}

TEST(CliCompression, LevelsTradeSizeAndSolidFindsRepeats) {
  TempDir dir;
  makeTree(dir.nativePath("tree"));
  auto size = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args{"a", "-q", "--method=lz"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"s.zuk", "tree"});
    EXPECT_EQ(runZuk(args, dir.nativePath().string()).exitCode, 0);
    return dir.readFile("s.zuk").size();
  };
  size_t stored = size({"-0"}), fast = size({"-1"}), best = size({"-5"});
  size_t solid = size({"-5", "--solid"});
  EXPECT_LT(fast, stored / 2);
  EXPECT_LE(best, fast);
  // again.txt repeats readme.txt: only a solid archive can point back into another entry.
  EXPECT_LT(solid + 20000, best);
}

TEST(CliCompression, CommentsAreCompressedWhenSmaller) {
  const std::string longScript = ";The comment below is long and repetitive\n" + [] {
    std::string s;
    for (int i = 0; i < 400; ++i)
      s += "Shortcut=D, program.exe, , \"Program " + std::to_string(i % 10) + "\"\n";
    return s;
  }();
  for (const std::string& script : {std::string("Silent=1\n"), longScript}) {
    for (bool utf16 : {false, true}) {
      TempDir dir;
      ASSERT_EQ(packWithComment(dir, script, utf16).exitCode, 0);
      if (script.size() > 1000) {
        EXPECT_LT(dir.readFile("c.zuk").size(), script.size() / 4);
      }
      CliResult listed = runZuk({"l", "c.zuk"}, dir.nativePath().string());
      EXPECT_EQ(listed.exitCode, 0) << listed.err;
      EXPECT_TRUE(contains(listed.out, script.substr(0, script.find('\n')))) << listed.out;
      EXPECT_EQ(runZuk({"t", "c.zuk"}, dir.nativePath().string()).exitCode, 0);
    }
  }
}

// Whether an entry is stored is decided by what compression made of all of it: noise at
// the start does not condemn text after it, past the point where an entry that packs
// well is packed at once. Noise alone of that size stays stored.
TEST(CliCompression, StoredOnlyWhenTheWholeEntryDoesNotShrink) {
  TempDir dir;
  const std::string start = noise(9u << 20, 5);
  writeText(dir.nativePath("tree/noise-then-text.bin"), start + prose(6u << 20, 6));
  writeText(dir.nativePath("tree/noise.bin"), start);
  CliResult r = runZuk({"a", "-q", "-1", "mixed.zuk", "tree/."}, dir.nativePath().string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = runZuk({"l", "--json", "mixed.zuk"}, dir.nativePath().string());
  const std::string mixed = entryLine(r.out, "noise-then-text.bin");
  EXPECT_FALSE(contains(mixed, "\"method\":48")) << mixed;  // 48: stored
  EXPECT_TRUE(contains(entryLine(r.out, "noise.bin"), "\"method\":48")) << r.out;
  r = runZuk({"x", "-q", "mixed.zuk", "out"}, dir.nativePath().string());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(filesBelow(dir.nativePath("out")), filesBelow(dir.nativePath("tree")));
}

}  // namespace
}  // namespace zuk::test
