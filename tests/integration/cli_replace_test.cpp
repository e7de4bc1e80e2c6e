// zuk a over an existing archive: the new archive takes the old one's place only once it
// is complete. Ctrl+C or a refused target leaves what was there untouched, and no
// temporary file stays behind.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// Names in the folder that are left over from a run: the temporary outputs.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (contains(e.path().filename().string(), "tmp"))
      names.push_back(e.path().filename().string());
  return names;
}

TEST(CliReplace, CtrlCKeepsTheOldArchive) {
  if (!kHasTerminal) GTEST_SKIP() << kNoTerminal;
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("small.txt"), "the archive that must survive\n");
  ASSERT_EQ(runZuk({"a", "-q", "keep.zuk", "small.txt"}, work).exitCode, 0);
  const std::string before = readText(dir.nativePath("keep.zuk"));
  {
    // Text-like data at the slowest level: the run lasts well past the interrupt.
    std::string words;
    uint32_t seed = 7;
    while (words.size() < (48u << 20)) words += "w" + std::to_string(nextRandom(seed) % 5000) + " ";
    writeText(dir.nativePath("big.txt"), words);
  }
  // Ctrl+C, then a plain kill (SIGTERM), which cancels the same way.
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "SIGTERM" : "Ctrl+C");
    RunOptions options;
    options.workDir = work;
    options.interruptWhenExists = dir.nativePath(".zuk-tmp-a-keep.zuk").string();
    options.terminate = terminate;
    CliResult r = runProgram(zukBinary(), {"a", "-q", "-5", "keep.zuk", "big.txt"}, options);
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_TRUE(contains(r.err, "interrupted")) << r.err;
    EXPECT_EQ(readText(dir.nativePath("keep.zuk")), before);
    EXPECT_TRUE(leftovers(dir.nativePath()).empty());
  }
}

TEST(CliReplace, CompleteRunsReplaceAndLeaveNoTemporaryFile) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("a.txt"), "first");
  writeText(dir.nativePath("b.bin"), noise(50000, 3));
  const std::vector<std::vector<std::string>> runs = {
      {"a", "-q", "out.zuk", "a.txt"},
      {"a", "-q", "out.zuk", "a.txt", "b.bin"},
      {"a", "-q", "--volume=20k", "vol.zuk", "b.bin"},
      {"a", "-q", "--volume=20k", "vol.zuk", "b.bin", "a.txt"},
      {"a", "-q", "--volume=20k", "--old-volume-names", "old.zuk", "b.bin"},
  };
  for (const auto& args : runs) {
    CliResult r = runZuk(args, work);
    EXPECT_EQ(r.exitCode, 0) << args[args.size() - 2] << ": " << r.err;
    EXPECT_TRUE(leftovers(dir.nativePath()).empty()) << args[args.size() - 2];
  }
  EXPECT_TRUE(contains(runZuk({"l", "out.zuk"}, work).out, "b.bin"));
  EXPECT_TRUE(fs::exists(dir.nativePath("vol.part3.zuk")));
  EXPECT_EQ(runZuk({"t", "-q", "vol.part1.zuk"}, work).exitCode, 0);
  EXPECT_TRUE(fs::exists(dir.nativePath("old.z01")));
  EXPECT_EQ(runZuk({"t", "-q", "old.zuk"}, work).exitCode, 0);
}

// Only a regular file is ever replaced: whatever else the archive name leads to stays.
TEST(CliReplace, TargetsThatAreNotRegularFilesAreRefused) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("in.txt"), "data");
  writeText(dir.nativePath("real.zuk"), "not to be touched");
  fs::create_directory(dir.nativePath("folder.zuk"));
  struct Case {
    const char* archive;
    fs::file_type kind;
  };
  // Links, pipes and devices are what POSIX systems put in the way; a folder, everywhere.
#ifndef _WIN32
  fs::create_symlink("real.zuk", dir.nativePath("link.zuk"));
  fs::create_symlink("missing.zuk", dir.nativePath("dangling.zuk"));
  ASSERT_EQ(mkfifo(dir.nativePath("pipe.zuk").c_str(), 0600), 0);
#endif
  const Case cases[] = {
      {"folder.zuk", fs::file_type::directory},
#ifndef _WIN32
      {"link.zuk", fs::file_type::symlink},     {"dangling.zuk", fs::file_type::symlink},
      {"pipe.zuk", fs::file_type::fifo},        {"/dev/null", fs::file_type::character},
#endif
  };
  for (const Case& c : cases) {
    CliResult r = runZuk({"a", "-q", c.archive, "in.txt"}, work);
    EXPECT_EQ(r.exitCode, 9) << c.archive << ": " << r.err;
    EXPECT_TRUE(contains(r.err, "not a regular file")) << c.archive << ": " << r.err;
    const fs::path path = c.archive[0] == '/' ? fs::path(c.archive) : dir.nativePath(c.archive);
    EXPECT_EQ(fs::symlink_status(path).type(), c.kind) << c.archive;
  }
  EXPECT_EQ(readText(dir.nativePath("real.zuk")), "not to be touched");
  EXPECT_FALSE(fs::exists(dir.nativePath("missing.zuk")));
  EXPECT_TRUE(leftovers(dir.nativePath()).empty());
}

}  // namespace
}  // namespace zuk::test
