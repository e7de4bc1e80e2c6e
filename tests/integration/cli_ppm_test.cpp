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

// Symbols that each follow one of four successors of the previous one, without longer
// structure: context modelling codes them in a quarter of their size, LZ finds only short
// matches. PPM saves enough here to pay for its slower decoding.
std::string successors(size_t n, uint32_t seed) {
  uint8_t next[256][4];
  for (auto& row : next)
    for (uint8_t& b : row) b = static_cast<uint8_t>(nextRandom(seed));
  std::string s(n, '\0');
  uint8_t prev = 0;
  for (char& c : s) c = static_cast<char>(prev = next[prev][nextRandom(seed) % 4]);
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

// Auto weighs extraction time: ordinary text saves too little under PPM to pay for its
// decoding and goes LZ like binary data; symbols that PPM codes far smaller go PPM.
TEST(CliPpm, AutoPicksPpmWhereItPaysAndLzElsewhere) {
  TempDir dir;
  writeText(dir.nativePath("mix/text.txt"), prose(200000, 5));
  writeText(dir.nativePath("mix/symbols.bin"), successors(300000, 7));
  writeText(dir.nativePath("mix/tables.bin"), repeatedBlocks(200000, 6));
  struct Case {
    std::vector<std::string> options;
    int text, symbols, binary;
  } cases[] = {
      {{"-4"}, kLzLevel4, kPpm, kLzLevel4},  // auto is the default at level 4
      {{"-4", "--method=auto"}, kLzLevel4, kPpm, kLzLevel4},
      {{"-4", "--solid"}, kLzLevel4, kPpm, kLzLevel4},  // a solid run switches per entry
      {{"-4", "--method=lz"}, kLzLevel4, kLzLevel4, kLzLevel4},
      {{"-3"}, 0x33, 0x33, 0x33},  // and LZ below
      {{"-1", "--method=ppm"}, kPpm, kPpm, kPpm},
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
    EXPECT_EQ(methodOf(listed.out, "mix/symbols.bin"), std::to_string(c.symbols)) << listed.out;
    EXPECT_EQ(methodOf(listed.out, "mix/tables.bin"), std::to_string(c.binary)) << listed.out;
    CliResult tested = runZuk({"t", "-q", archive}, dir.nativePath().string());
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
  }
}

// One file whose parts go LZ, PPM and LZ again: noise, symbols, a copy of the noise. It
// comes back through t, x and the console installer, plain and solid after another file,
// and is smaller than LZ alone makes it.
TEST(CliPpm, FileSwitchesMethodsInsideItself) {
  TempDir dir;
  const std::string first = noise(1 << 20, 11);
  // Parts of 1 MiB: the first two are whole, the third is the copy.
  const std::string mixed = first + successors(1 << 20, 12) + first.substr(0, 900000);
  writeText(dir.nativePath("app/lead.txt"), prose(50000, 13));
  writeText(dir.nativePath("app/mixed.bin"), mixed);
  writeText(dir.nativePath("script.txt"), "Silent=1\r\nPath=.\\dest\r\n");
  ASSERT_EQ(runZuk({"a", "-q", "-4", "--method=lz", "lz.zuk", "app/."}, dir.nativePath().string())
                .exitCode,
            0);
  const bool canInstall = consoleModuleUnusable().empty();
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    const std::string name = solid ? "solid" : "plain";
    std::vector<std::string> args{"a", "-q", "-4"};
    if (solid) args.push_back("--solid");
    args.insert(args.end(), {name + ".zuk", "app/."});
    ASSERT_EQ(runZuk(args, dir.nativePath().string()).exitCode, 0);
    CliResult listed = runZuk({"l", "--json", name + ".zuk"}, dir.nativePath().string());
    EXPECT_EQ(methodOf(listed.out, "mixed.bin"), std::to_string(kPpm)) << listed.out;
    if (!solid) {
      EXPECT_LT(dir.readFile(name + ".zuk").size(), dir.readFile("lz.zuk").size());
    }
    EXPECT_EQ(runZuk({"t", "-q", name + ".zuk"}, dir.nativePath().string()).exitCode, 0);
    ASSERT_EQ(runZuk({"x", "-q", name + ".zuk", "out-" + name}, dir.nativePath().string()).exitCode,
              0);
    EXPECT_TRUE(readText(dir.nativePath("out-" + name + "/mixed.bin")) == mixed);
    if (!canInstall) continue;
    args = {"a", "-q", "-4", "--sfx=linux", "--comment=script.txt"};
    if (solid) args.push_back("--solid");
    args.insert(args.end(), {"setup-" + name, "app/."});
    ASSERT_EQ(runZuk(args, dir.nativePath().string()).exitCode, 0);
    fs::create_directories(dir.nativePath("run-" + name));
    RunOptions options;
    options.workDir = dir.nativePath("run-" + name).string();
    options.environment = {{"HOME", options.workDir}};
    EXPECT_EQ(runProgram(dir.nativePath("setup-" + name).string(), {}, options).exitCode, 0);
    EXPECT_TRUE(readText(dir.nativePath("run-" + name + "/dest/mixed.bin")) == mixed);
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
