// Faults of the machine rather than the archive: a full disk, a destination that cannot be
// written, a read-only file in the way, an archive cut short. Each run must end with the
// right exit code and a message, keep what was extracted before, and leave no half file.
// Mounting a small file system needs root (as in CI); the tests that need it are skipped
// with a message elsewhere.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "pack/archive_writer.h"
#include "platform/crc32.h"
#include "support/byte_vectors.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// A tmpfs of the given options mounted at a folder for the life of the object (Linux only:
// Windows has no small file system a test can make).
#ifdef _WIN32
constexpr unsigned long MS_RDONLY = 1;
#endif
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, const char* options, unsigned long flags = 0) : where(at) {
    fs::create_directories(at);
#ifndef _WIN32
    mounted = ::mount("tmpfs", at.c_str(), "tmpfs", flags, options) == 0;
#endif
  }
  ~SmallDisk() {
#ifndef _WIN32
    if (mounted) ::umount2(where.c_str(), MNT_DETACH);
#endif
  }
  bool mounted = false;

 private:
  fs::path where;
};

#define REQUIRE_MOUNT(disk)                                                                  \
  if (!(disk).mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root, and Linux): " \
                                       "skipped"

std::vector<uint8_t> storedArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  VectorSink sink;
  ArchiveWriter w(sink);
  EXPECT_TRUE(w.Start(ArchiveOptions()));
  for (const auto& [name, data] : files) {
    EntryInfo info;
    info.name = std::u16string(name.begin(), name.end());
    EXPECT_TRUE(w.AddFile(info, data.data(), data.size()));
  }
  EXPECT_TRUE(w.Finish());
  return sink.bytes;
}

const std::string kBig = noise(512 * 1024, 7);

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CliFaults, DiskFullRemovesThePartialFile) {
  TempDir dir;
  dir.writeFile("a.zuk",
                storedArchive({{"first.txt", "ok"}, {"big.bin", kBig}, {"after.txt", "ok"}}));
  SmallDisk disk(dir.nativePath("dest"), "size=128k");
  REQUIRE_MOUNT(disk);
  CliResult r = runZuk({"x", "a.zuk", "dest"}, dir.nativePath().string());
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_TRUE(contains(r.err, "Write error in the file big.bin")) << r.err;
  EXPECT_EQ(occurrences(r.err, "Write error"), 1u) << r.err;  // said once
  const std::map<std::string, std::string> want{{"first.txt", "ok"}};
  EXPECT_EQ(filesBelow(dir.nativePath("dest")), want);
}

TEST(CliFaults, DestinationThatCannotBeWritten) {
  TempDir dir;
  dir.writeFile("a.zuk", storedArchive({{"f.txt", "data"}}));
  writeText(dir.nativePath("plain"), "a file, not a folder");
  SmallDisk readOnly(dir.nativePath("ro"), "size=64k", MS_RDONLY);
  struct Case {
    const char* label;
    const char* dest;
    bool needsMount;
  };
  const Case cases[] = {
      {"a file in the way", "plain", false},
      {"below a file", "plain/sub", false},
      {"a read-only file system", "ro", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needsMount && !readOnly.mounted) {
      std::printf("cannot mount a read-only tmpfs here (needs root, and Linux): '%s' skipped\n",
                  c.label);
      continue;
    }
    CliResult r = runZuk({"x", "a.zuk", c.dest}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 9) << r.err;
    EXPECT_TRUE(contains(r.err, "Cannot create")) << r.err;
  }
  EXPECT_EQ(readText(dir.nativePath("plain")), "a file, not a folder");
}

TEST(CliFaults, OverwriteAllReplacesAReadOnlyFile) {
  TempDir dir;
  dir.writeFile("a.zuk", storedArchive({{"f.txt", "new"}}));
  writeText(dir.nativePath("dest/f.txt"), "old");
  fs::permissions(dir.nativePath("dest/f.txt"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  CliResult r = runZuk({"x", "--overwrite=all", "a.zuk", "dest"}, dir.nativePath().string());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir.nativePath("dest/f.txt")), "new");
}

// Installers made with zuk a --sfx=linux; skipped where the module is too large to carry
// an archive (sanitizer builds).
class SfxFaults : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    const std::string why = consoleModuleUnusable();
    if (!why.empty()) GTEST_SKIP() << why;
    writeText(dir.nativePath("app/first.txt"), "ok");
    writeText(dir.nativePath("app/big.bin"), kBig);
    writeText(dir.nativePath("script.txt"), "Silent=1\r\nPath=.\\dest\r\n");
    fs::create_directories(dir.nativePath("run"));
    CliResult r = runZuk({"a", "-q", "--sfx=linux", "-0", "--comment=script.txt", "setup", "app/."},
                         dir.nativePath().string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  CliResult install() {
    RunOptions options;
    options.workDir = dir.nativePath("run").string();
    options.environment = {{"HOME", dir.nativePath("run").string()}};
    return runProgram(dir.nativePath("setup").string(), {}, options);
  }
  // Whatever landed is whole: first.txt intact, big.bin either complete or absent.
  void expectNoHalfFile() {
    std::map<std::string, std::string> files = filesBelow(dir.nativePath("run/dest"));
    EXPECT_EQ(files.count("big.bin"), 0u);
    if (files.count("first.txt")) {
      EXPECT_EQ(files["first.txt"], "ok");
    }
  }
};

TEST_F(SfxFaults, DiskFull) {
  SmallDisk disk(dir.nativePath("run/dest"), "size=128k");
  REQUIRE_MOUNT(disk);
  CliResult r = install();
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_TRUE(contains(r.err, "Write error")) << r.err;
  EXPECT_EQ(occurrences(r.err, "Write error"), 1u) << r.err;
  expectNoHalfFile();
}

TEST_F(SfxFaults, TruncatedInTheMiddleOfAnEntry) {
  std::string bytes = readText(dir.nativePath("setup"));
  const size_t at = bytes.find(kBig.substr(0, 64));
  ASSERT_NE(at, std::string::npos);
  bytes.resize(at + kBig.size() / 2);
  std::ofstream(dir.nativePath("setup"), std::ios::binary) << bytes;
  CliResult r = install();
  EXPECT_EQ(r.exitCode, 3) << r.err;
  expectNoHalfFile();
}

}  // namespace
}  // namespace zuk::test
