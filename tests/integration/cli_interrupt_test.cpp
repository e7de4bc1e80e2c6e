// Ctrl+C while zuk x writes a large entry cancels the run: exit code 255, and the file
// being written is removed.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

TEST(CliInterrupt, CtrlCInTheMiddleOfALargeEntry) {
  TempDir dir;
  fs::create_directories(dir.nativePath("src"));
  {
    std::ofstream big(dir.nativePath("src/big.bin"), std::ios::binary);
    const std::string block(1 << 20, 'z');
    for (int i = 0; i < 64; ++i) big << block;
  }
  ASSERT_EQ(runZuk({"a", "-q", "-1", "big.zuk", "src/big.bin"}, dir.nativePath().string()).exitCode,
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
