// zuk a -T with a file that cannot be packed among many: every thread count gives the same
// message, exit code and archive. A socket is left out by name, however it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/posix_files.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

TEST(CliThreadsPosix, UnopenableFileReportedAlikeForEveryThreadCount) {
  TempDir dir;
  // More files than the workers take at once, before and after the one that fails.
  for (uint32_t i = 0; i < 40; ++i)
    writeText(dir.nativePath("tree/f" + std::to_string(100 + i) + ".bin"),
              noise(3000 + i * 50, i) + std::string(4000, 'a'));
  const std::string socketPath = dir.nativePath("tree/f120.sock").string();
  if (!makeSocket(socketPath)) GTEST_SKIP() << "cannot make a socket at " << socketPath;

  std::vector<std::string> archives;
  for (const char* threads : {"-T1", "-T2", "--threads=4"}) {
    SCOPED_TRACE(threads);
    archives.push_back(std::string("a") + threads + ".zuk");
    CliResult r = runZuk({"a", "-q", threads, archives.back(), "tree"}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: skipped tree/f120.sock: a socket is not a regular file"))
        << r.err;
    EXPECT_EQ(runZuk({"t", "-q", archives.back()}, dir.nativePath().string()).exitCode, 0);
  }
  EXPECT_TRUE(dir.readFile(archives[0]) == dir.readFile(archives[1]));
  EXPECT_TRUE(dir.readFile(archives[0]) == dir.readFile(archives[2]));
  const CliResult listed = runZuk({"l", archives[1]}, dir.nativePath().string());
  EXPECT_TRUE(contains(listed.out, "f139.bin")) << listed.out;
  EXPECT_FALSE(contains(listed.out, "f120.sock")) << listed.out;
}

}  // namespace
}  // namespace zuk::test
