// What zuk x, t and l say about files they cannot use: a file that is no archive ends
// with exit 2 and creates nothing, and a run that reported damage never ends with 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

TEST(CliVerdict, FilesThatAreNoArchive) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case files[] = {
      {"empty.zuk", ""},
      {"text.txt", "just some text, no archive at all\n"},
      {"noise.bin", noise(100000, 11)},
  };
  for (const Case& f : files) {
    writeText(dir.nativePath(f.name), f.bytes);
    const std::vector<std::vector<std::string>> runs = {{"x", f.name, "out"},
                                                        {"x", "-q", f.name, "out"},
                                                        {"t", f.name},
                                                        {"l", f.name},
                                                        {"l", "--json", f.name}};
    for (const auto& args : runs) {
      CliResult r = runZuk(args, work);
      EXPECT_EQ(r.exitCode, 2) << f.name << " " << args[0] << ": " << r.err;
      EXPECT_TRUE(
          contains(r.err, std::string(f.name) + ": The archive is either in unknown format"))
          << f.name << " " << args[0] << ": " << r.err;
      EXPECT_FALSE(fs::exists(dir.nativePath("out"))) << f.name;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

TEST(CliVerdict, ReportedDamageIsNeverASuccess) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("f.txt"), "data that stays readable");
  ASSERT_EQ(runZuk({"a", "-q", "good.zuk", "f.txt"}, work).exitCode, 0);
  // A changed byte in the main block: its header CRC fails, the entries are still sound.
  std::string bytes = readText(dir.nativePath("good.zuk"));
  bytes[15] = static_cast<char>(bytes[15] ^ 0x5A);
  writeText(dir.nativePath("bad.zuk"), bytes);
  const std::vector<std::vector<std::string>> runs = {
      {"x", "bad.zuk", "out"}, {"t", "bad.zuk"}, {"l", "bad.zuk"}};
  for (const auto& args : runs) {
    CliResult r = runZuk(args, work);
    EXPECT_TRUE(contains(r.err, "The archive header is corrupt")) << args[0] << ": " << r.err;
    EXPECT_NE(r.exitCode, 0) << args[0] << ": " << r.err;
  }
}

// x and t end with one line that counts what they did.
TEST(CliVerdict, RunsEndWithACount) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("src/a.txt"), "12345");
  writeText(dir.nativePath("src/b.txt"), "1234567890");
  ASSERT_EQ(runZuk({"a", "-q", "c.zuk", "src"}, work).exitCode, 0);
  const struct {
    std::vector<std::string> args;
    const char* verdict;
  } runs[] = {
      {{"x", "c.zuk", "out"}, "Extracted 3 entries, 15 bytes; 0 errors"},
      {{"t", "c.zuk"}, "Tested 2 entries, 15 bytes; 0 errors"},
  };
  for (const auto& run : runs) {
    CliResult r = runZuk(run.args, work);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, run.verdict)) << r.err;
    EXPECT_FALSE(contains(runZuk({run.args[0], "-q", "c.zuk", "quiet"}, work).err, "entries"));
  }
}

}  // namespace
}  // namespace zuk::test
