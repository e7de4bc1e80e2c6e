// zuk a -T with a file that cannot be packed among many: every thread count gives the same
// message, exit code and archive. A socket is left out by name, however it is read.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

bool makeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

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
