// PPM through the zuk command: --ppm across orders and model sizes (down to one small
// enough that the model restarts), solid and not, encrypted, and --method=auto picking
// PPM for text and LZ for binary data. Every archive must come back through x and t.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

constexpr int kLzLevel4 = 0x34;
constexpr int kPpm = 0x35;

// Text with numbers in it, so that a small model fills and has to restart.
std::string prose(size_t n, uint32_t seed) {
  static const char* words[] = {"the",      "installer", "copies", "files",   "into",
                                "folder",   "and",       "then",   "runs",    "setup",
                                "program",  "when",      "done,",  "version", "shortcut",
                                "registry", "key",       "value.", "\n"};
  std::string s;
  while (s.size() < n) {
    s += words[nextRandom(seed) % (sizeof words / sizeof *words)];
    s += nextRandom(seed) % 7 == 0 ? " " + std::to_string(nextRandom(seed) % 100000) + " " : " ";
  }
  s.resize(n);
  return s;
}

// Binary data LZ codes far better than a context model: random blocks repeated at a
// distance, as in tables and resources.
std::string repeatedBlocks(size_t n, uint32_t seed) {
  const std::string block = noise(4096, seed);
  std::string s;
  while (s.size() < n) s += block + noise(64, seed + static_cast<uint32_t>(s.size()));
  s.resize(n);
  return s;
}

void makeTree(const fs::path& root) {
  writeText(root / "readme.txt", prose(400000, 1));
  writeText(root / "again.txt", prose(400000, 1) + "tail");
  writeText(root / "noise.bin", noise(50000, 2));
  writeText(root / "empty.txt", "");
  writeText(root / "tiny.txt", "x");
  // Long runs of one byte go through the escape's run and match codes.
  writeText(root / "sub" / "runs.txt",
            std::string(70000, 'a') + prose(2000, 3) + std::string(70000, '\2'));
}

std::string methodOf(const std::string& listing, const std::string& name) {
  const std::string line = entryLine(listing, name);
  const size_t at = line.find("\"method\":");
  return at == std::string::npos ? std::string() : line.substr(at + 9, line.find(',', at) - at - 9);
}

// Packs tree with the options, then checks t, x and the method of every file entry.
void roundTrip(const TempDir& dir, const std::vector<std::string>& options,
               const std::string& archive, const std::string& password = "") {
  std::vector<std::string> args{"a", "-q"};
  args.insert(args.end(), options.begin(), options.end());
  if (!password.empty()) args.push_back("-p" + password);
  args.insert(args.end(), {archive, "tree"});
  CliResult packed = runZuk(args, dir.nativePath().string());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;

  std::vector<std::string> pw;
  if (!password.empty()) pw.push_back("-p" + password);
  std::vector<std::string> test{"t", "-q"};
  test.insert(test.end(), pw.begin(), pw.end());
  test.push_back(archive);
  CliResult tested = runZuk(test, dir.nativePath().string());
  EXPECT_EQ(tested.exitCode, 0) << tested.err;

  const std::string dest = "out-" + archive;
  std::vector<std::string> extract{"x", "-q"};
  extract.insert(extract.end(), pw.begin(), pw.end());
  extract.insert(extract.end(), {archive, dest});
  CliResult extracted = runZuk(extract, dir.nativePath().string());
  ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
  EXPECT_EQ(filesBelow(dir.nativePath(dest + "/tree")), filesBelow(dir.nativePath("tree")));

  CliResult listed = runZuk({"l", "--json", archive}, dir.nativePath().string());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(methodOf(listed.out, "tree/readme.txt"), std::to_string(kPpm)) << listed.out;
  EXPECT_EQ(methodOf(listed.out, "tree/sub/runs.txt"), std::to_string(kPpm)) << listed.out;
}

TEST(CliPpm, OrdersAndModelSizesRoundTrip) {
  TempDir dir;
  makeTree(dir.nativePath("tree"));
  // 1 MiB cannot hold the contexts of 800 kB of numbered text at order 16 or 64: those
  // models restart (the output grows by about 7% against a model that fits).
  const char* settings[] = {"--ppm",      "--ppm=2",    "--ppm=6:8",
                            "--ppm=16:1", "--ppm=20:2", "--ppm=64:1"};
  int n = 0;
  for (const char* setting : settings) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE(std::string(setting) + (solid ? " solid" : ""));
      std::vector<std::string> options{setting};
      if (solid) options.push_back("--solid");
      roundTrip(dir, options, "p" + std::to_string(n++) + ".zuk");
    }
  }
}

TEST(CliPpm, EncryptedRoundTrip) {
  TempDir dir;
  makeTree(dir.nativePath("tree"));
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    const std::string archive = solid ? "s.zuk" : "n.zuk";
    std::vector<std::string> options{"--ppm=8:4"};
    if (solid) options.push_back("--solid");
    roundTrip(dir, options, archive, "ppm secret");
    CliResult wrong = runZuk({"t", "-q", "-pwrong", archive}, dir.nativePath().string());
    EXPECT_NE(wrong.exitCode, 0);
  }
}

TEST(CliPpm, SmallerThanLzOnText) {
  TempDir dir;
  makeTree(dir.nativePath("tree"));
  ASSERT_EQ(runZuk({"a", "-q", "-5", "--method=lz", "lz.zuk", "tree/readme.txt"},
                   dir.nativePath().string())
                .exitCode,
            0);
  ASSERT_EQ(runZuk({"a", "-q", "--ppm", "ppm.zuk", "tree/readme.txt"}, dir.nativePath().string())
                .exitCode,
            0);
  EXPECT_LT(dir.readFile("ppm.zuk").size() * 100, dir.readFile("lz.zuk").size() * 94);
}

TEST(CliPpm, AutoPicksPpmForTextAndLzForBinary) {
  TempDir dir;
  writeText(dir.nativePath("mix/text.txt"), prose(200000, 5));
  writeText(dir.nativePath("mix/tables.bin"), repeatedBlocks(200000, 6));
  struct Case {
    std::vector<std::string> options;
    int text, binary;
  } cases[] = {
      {{"-4"}, kPpm, kLzLevel4},  // auto is the default at level 4
      {{"-4", "--method=auto"}, kPpm, kLzLevel4},
      {{"-4", "--solid"}, kPpm, kLzLevel4},  // a solid run switches methods per entry
      {{"-4", "--method=lz"}, kLzLevel4, kLzLevel4},
      {{"-3"}, 0x33, 0x33},  // and LZ below
      {{"-1", "--method=ppm"}, kPpm, kPpm},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string archive = "m" + std::to_string(n++) + ".zuk";
    SCOPED_TRACE(archive);
    std::vector<std::string> args{"a", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {archive, "mix"});
    CliResult packed = runZuk(args, dir.nativePath().string());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    CliResult listed = runZuk({"l", "--json", archive}, dir.nativePath().string());
    EXPECT_EQ(methodOf(listed.out, "mix/text.txt"), std::to_string(c.text)) << listed.out;
    EXPECT_EQ(methodOf(listed.out, "mix/tables.bin"), std::to_string(c.binary)) << listed.out;
    CliResult tested = runZuk({"t", "-q", archive}, dir.nativePath().string());
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
  }
}

TEST(CliPpm, BadSettingsAreUsageErrors) {
  TempDir dir;
  writeText(dir.nativePath("f.txt"), "text");
  for (const char* bad : {"--ppm=1", "--ppm=65", "--ppm=6:0", "--ppm=6:257", "--ppm=x",
                          "--ppm=6:", "--method=zip", "--method="}) {
    SCOPED_TRACE(bad);
    CliResult r = runZuk({"a", "-q", bad, "f.zuk", "f.txt"}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(dir.exists("f.zuk"));
  }
}

}  // namespace
}  // namespace zuk::test
