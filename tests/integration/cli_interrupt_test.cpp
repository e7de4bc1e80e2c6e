// Ctrl+C while zuk x writes a large entry cancels the run: exit code 255, and the file
// being written is removed.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zuk::test
