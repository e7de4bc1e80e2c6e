// Ctrl+C while zuk x writes a large entry cancels the run: exit code 255, and the file
// being written is removed. A kill (SIGTERM) or a closed terminal (SIGHUP) cancels zuk a
// and zuk x the same way.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

TEST(CliInterrupt, CtrlCInTheMiddleOfALargeEntry) {
  TempDir dir;
  fs::create_directories(dir.nativePath("src"));
  writeText(dir.nativePath("src/big.bin"), wordText(1 << 20, 7));
  ASSERT_EQ(
      runZuk({"a", "-q", "-5", "--method=ppm", "big.zuk", "src/big.bin"}, dir.nativePath().string())
          .exitCode,
      0);
  RunOptions options;
  options.workDir = dir.nativePath().string();
  options.interruptWhenExists = dir.nativePath("out/big.bin").string();
  CliResult r = runProgram(ZUK_BIN, {"x", "-q", "big.zuk", "out"}, options);
  EXPECT_EQ(r.exitCode, 255) << r.err;
  EXPECT_TRUE(contains(r.err, "interrupted")) << r.err;
  EXPECT_FALSE(fs::exists(dir.nativePath("out/big.bin")));
}

TEST(CliInterrupt, KillAndHangUpCancelAsCtrlCDoes) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("small.txt"), "the archive that must survive\n");
  ASSERT_EQ(runZuk({"a", "-q", "keep.zuk", "small.txt"}, work).exitCode, 0);
  const std::string before = readText(dir.nativePath("keep.zuk"));
  // Read on the main thread (larger than what workers take) and far from done when stopped.
  writeText(dir.nativePath("big.bin"), noise(20 << 20, 5));
  writeText(dir.nativePath("src/big.txt"), wordText(1 << 20, 7));
  ASSERT_EQ(runZuk({"a", "-q", "-5", "--method=ppm", "x.zuk", "src/big.txt"}, work).exitCode, 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    RunOptions options;
    options.workDir = work;
    options.whenExists = [signal](int pid) { kill(pid, signal); };
    options.interruptWhenExists = dir.nativePath(".zuk-tmp-a-keep.zuk").string();
    CliResult packed = runProgram(ZUK_BIN, {"a", "-q", "keep.zuk", "big.bin"}, options);
    EXPECT_EQ(packed.exitCode, 255) << packed.err;
    EXPECT_TRUE(contains(packed.err, "interrupted")) << packed.err;
    EXPECT_EQ(readText(dir.nativePath("keep.zuk")), before);
    for (const auto& e : fs::directory_iterator(dir.nativePath()))
      EXPECT_FALSE(contains(e.path().filename().string(), ".zuk-tmp-")) << e.path();

    options.interruptWhenExists = dir.nativePath("out/big.txt").string();
    CliResult extracted = runProgram(ZUK_BIN, {"x", "-q", "x.zuk", "out"}, options);
    EXPECT_EQ(extracted.exitCode, 255) << extracted.err;
    EXPECT_FALSE(fs::exists(dir.nativePath("out/big.txt")));
  }
}

}  // namespace
}  // namespace zuk::test
