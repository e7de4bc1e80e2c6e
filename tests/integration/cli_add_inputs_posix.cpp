// zuk a with what a POSIX file system holds besides plain files and folders: names with a
// backslash or bytes that are not UTF-8, named pipes, devices and sockets, and files that
// change while they are read. Each is packed and comes back, or is named with its reason
// and exit code 1; never does the run wait for ever. The main thread (-T1) and the workers
// (-T2) behave alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

const char* const kThreadCounts[] = {"-T1", "-T2"};

TEST(CliAddInputsPosix, NamesTheArchiveCannotCarryAsTheyAre) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  const fs::path d = dir.nativePath("d");
  // A folder and a file whose names hold a backslash; a file and a folder whose names are
  // Latin-1 bytes, not UTF-8.
  writeText(d / "a\\b" / "f", "lost with its folder before");
  writeText(d / "x\\y", "a file");
  writeText(d / "caf\xe9", "raw name");
  writeText(d / "n\xe9" / "inner.txt", "below a raw name");
  writeText(d / "ok.txt", "plain");
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const std::string archive = std::string("n") + threads + ".zuk";
    CliResult r = runZuk({"a", "-q", threads, archive, "d"}, work);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: skipped d/a\\b: the name holds a backslash, which "
                                "archives use between folders (nothing in this folder"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: skipped d/x\\y: the name holds a backslash")) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: d/caf\xe9: the name is not UTF-8; stored as d/caf\xc3\xa9"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: d/n\xe9: the name is not UTF-8; stored as d/n\xc3\xa9"))
        << r.err;
    const CliResult listed = runZuk({"l", archive}, work);
    EXPECT_FALSE(contains(listed.out, "d/b")) << listed.out;
    EXPECT_FALSE(contains(listed.out, "d/y")) << listed.out;
    const std::string out = std::string("out") + threads;
    ASSERT_EQ(runZuk({"x", "-q", archive, out}, work).exitCode, 0);
    EXPECT_EQ(readText(dir.nativePath(out + "/d/caf\xc3\xa9")), "raw name");
    EXPECT_EQ(readText(dir.nativePath(out + "/d/n\xc3\xa9/inner.txt")), "below a raw name");
    EXPECT_EQ(readText(dir.nativePath(out + "/d/ok.txt")), "plain");
  }
  EXPECT_TRUE(dir.readFile("n-T1.zuk") == dir.readFile("n-T2.zuk"));
}

TEST(CliAddInputsPosix, SpecialFilesAreSkippedByName) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("s/file.txt"), "kept");
  ASSERT_EQ(mkfifo(dir.nativePath("s/pipe").c_str(), 0644), 0);
  ASSERT_TRUE(makeSocket(dir.nativePath("s/sock").string()));
  // The null device's numbers; making a device needs root.
  const bool device = mknod(dir.nativePath("s/null").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const std::string archive = std::string("s") + threads + ".zuk";
    CliResult r = runZuk({"a", "-q", threads, archive, "s", "/dev/null"}, work);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: skipped s/pipe: a named pipe (FIFO) is not a regular file"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: skipped s/sock: a socket is not a regular file")) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: skipped /dev/null: a character device is not a regular file"))
        << r.err;
    if (device) {
      EXPECT_TRUE(contains(r.err, "zuk: skipped s/null: a character device")) << r.err;
    }
    const CliResult listed = runZuk({"l", archive}, work);
    EXPECT_TRUE(contains(listed.out, "s/file.txt")) << listed.out;
    for (const char* left : {"pipe", "sock", "null"})
      EXPECT_FALSE(contains(listed.out, left)) << listed.out;
  }

  // A file put aside for a pipe once listed is not waited on either.
  writeText(dir.nativePath("t/a.bin"), noise(20 << 20, 3));
  writeText(dir.nativePath("t/b.txt"), "becomes a pipe");
  RunOptions options;
  options.workDir = work;
  options.interruptWhenExists = dir.nativePath(".zuk-tmp-a-t.zuk").string();
  const std::string swapped = dir.nativePath("t/b.txt").string();
  options.whenExists = [&swapped](int) {
    unlink(swapped.c_str());
    mkfifo(swapped.c_str(), 0644);
  };
  CliResult r = runProgram(ZUK_BIN, {"a", "-q", "-T1", "t.zuk", "t"}, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "Cannot open t/b.txt: not a regular file")) << r.err;
  EXPECT_EQ(runZuk({"t", "-q", "t.zuk"}, work).exitCode, 0);
}

TEST(CliAddInputsPosix, FileChangedWhileReadIsNamed) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  // Files the system lists with another size than they read: empty but with text (grown),
  // a page long but a few bytes (shrunk).
  const std::vector<std::string> changing = {"/proc/self/status", "/sys/devices/system/cpu/online"};
  for (const std::string& name : changing)
    if (!fs::exists(name)) GTEST_SKIP() << name << " is not there";
  for (const char* threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    const std::string archive = std::string("p") + threads + ".zuk";
    CliResult r = runZuk({"a", "-q", threads, archive, changing[0], changing[1]}, work);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const std::string& name : changing)
      EXPECT_TRUE(contains(r.err, "zuk: " + name + " changed while it was read")) << r.err;
    EXPECT_EQ(runZuk({"t", "-q", archive}, work).exitCode, 0);
  }

  // A large file (the main thread's) cut short or grown once listed: the entry holds what
  // was read, which its size and CRC agree with.
  for (const bool grows : {false, true}) {
    SCOPED_TRACE(grows ? "grows" : "shrinks");
    const std::string big = dir.nativePath("big.bin").string();
    writeText(big, noise(20 << 20, 4));
    RunOptions options;
    options.workDir = work;
    options.interruptWhenExists = dir.nativePath(".zuk-tmp-a-big.zuk").string();
    options.whenExists = [&big, grows](int) {
      if (grows)
        std::ofstream(big, std::ios::binary | std::ios::app) << "more";
      else
        fs::resize_file(big, 1000);
    };
    CliResult r = runProgram(ZUK_BIN, {"a", "-q", "big.zuk", "big.bin"}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk: big.bin changed while it was read")) << r.err;
    EXPECT_EQ(runZuk({"t", "-q", "big.zuk"}, work).exitCode, 0);
    fs::remove(dir.nativePath("big.zuk"));
  }
}

}  // namespace
}  // namespace zuk::test
