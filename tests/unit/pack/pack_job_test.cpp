#include "pack/pack_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/error_reporter.h"
#include "platform/runtime.h"
#include "support/extract_fixture.h"
#include "support/file_test_support.h"

namespace zuk {
namespace {

namespace fs = std::filesystem;

// The run's lines as the front end gets them; the written archive is read back by the
// tests themselves, so the test of it passes here.
class LineObserver : public PackObserver {
 public:
  std::vector<std::string> lines;
  std::function<void()> atFilesStarting;  // runs once the inputs are walked
  int tests = 0;

  void inputSkipped(const std::string& name, const char* why) override {
    lines.push_back("skipped " + name + ": " + why);
  }
  void filesStarting(uint64_t totalBytes) override {
    lines.push_back("files " + std::to_string(totalBytes));
    if (atFilesStarting) atFilesStarting();
  }
  void entryStarting(const std::string& entry) override { lines.push_back("adding " + entry); }
  void entryAdded(const std::string& entry, bool folder, uint64_t size, uint64_t) override {
    lines.push_back("added " + entry + (folder ? "/" : " " + std::to_string(size)));
  }
  void failed(const std::string& why) override { lines.push_back("failed " + why); }
  bool testWritten(const std::vector<std::string>&, const std::vector<std::string>&,
                   const std::string&, const std::string&) override {
    ++tests;
    return true;
  }
};

// Text with repeats, for the encoders to find matches in.
std::vector<uint8_t> sampleText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"archive ", "entry ", "volume ", "header ", "packed ",
                                       "window ", "match ", "\n"};
  std::vector<uint8_t> bytes;
  uint32_t state = seed;
  while (bytes.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 8];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
  }
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> sampleNoise(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed;
  for (uint8_t& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

class PackJobTest : public test::ExtractFixture {
 protected:
  void SetUp() override {
    test::ExtractFixture::SetUp();
    files = {{"in/a.txt", sampleText(20000, 1)},
             {"in/b.bin", sampleNoise(70000, 2)},
             {"in/d.txt", sampleText(300, 3)},
             {"in/sub/c.txt", sampleText(300000, 4)},
             {"in/sub/empty", {}}};
    for (const auto& f : files) dir.writeFile(f.first, f.second);
  }

  PackRequest request(const std::string& archive, unsigned threads, bool solid) const {
    PackRequest r;
    r.archive = dir.enginePath(archive);
    r.paths = {dir.enginePath("in")};
    r.threads = threads;
    r.solid = solid;
    return r;
  }

  // Every input file came back from the archive as it was.
  void expectExtracted(const std::string& archive, const std::string& to) {
    EXPECT_EQ(extract(archive, to), Ok);
    for (const auto& f : files) EXPECT_EQ(dir.readFile(to + "/" + f.first), f.second) << f.first;
  }

  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// Non-solid files are packed on worker threads, a solid archive on one encoder that may
// search matches on a thread of its own: either way the archive is the one a single thread
// writes, and it extracts to the inputs.
TEST_F(PackJobTest, TwoThreadsWriteTheArchiveOneThreadWrites) {
  struct Case {
    bool solid;
    int level;
  };
  for (const Case c : {Case{false, 3}, Case{true, 3}, Case{false, 5}, Case{true, 5}}) {
    SCOPED_TRACE(std::string(c.solid ? "solid" : "non-solid") + " level " +
                 std::to_string(c.level));
    errorReporter().resetErrors();
    std::vector<std::vector<uint8_t>> archives;
    std::vector<std::vector<std::string>> lines;
    for (unsigned threads : {1u, 2u}) {
      const std::string name = "t" + std::to_string(threads) + ".zuk";
      PackRequest r = request(name, threads, c.solid);
      r.level = c.level;
      LineObserver observer;
      const PackResult result = runPack(r, observer);
      EXPECT_EQ(result.exitCode, Ok);
      EXPECT_EQ(result.failure, "");
      EXPECT_EQ(observer.tests, 1);
      archives.push_back(dir.readFile(name));
      lines.push_back(observer.lines);
    }
    EXPECT_EQ(archives[0], archives[1]);
    EXPECT_EQ(lines[0], lines[1]);
    // Folders after their contents, each entry announced, then added with its size.
    const std::vector<std::string> expected = {
        "files 390300",      "adding in/a.txt",       "added in/a.txt 20000",
        "adding in/b.bin",   "added in/b.bin 70000",  "adding in/d.txt",
        "added in/d.txt 300", "adding in/sub/c.txt",  "added in/sub/c.txt 300000",
        "adding in/sub/empty", "added in/sub/empty 0", "adding in/sub",
        "added in/sub/",     "adding in",             "added in/"};
    EXPECT_EQ(lines[1], expected);
    expectExtracted("t2.zuk", c.solid ? "solid" : "plain");
    fs::remove_all(dir.nativePath(c.solid ? "solid" : "plain"));
  }
}

// A file that is gone by the time it is read is named through the engine's error line and
// left out; the others are packed and the run ends with a warning, on the main thread as
// on the workers (which hand such a file back). It is not listed as added, and a stream
// given for it is not stored (after the entry before it).
TEST_F(PackJobTest, AFileThatCannotBeReadIsLeftOutWithAWarning) {
  dir.writeFile("note", std::string("a stream for d.txt"));
  const fs::file_time_type folderTime = fs::last_write_time(dir.nativePath("in"));
  bool sameFolderTime = true;
  for (unsigned threads : {1u, 2u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<std::vector<uint8_t>> archives;
    for (bool withStream : {false, true}) {
      dir.writeFile("in/d.txt", sampleText(300, 3));
      // The folder's time goes into the archive, and the length of its field with it. Wine
      // refuses to set a folder's time: there the two archives are not compared.
      std::error_code timeSet;
      fs::last_write_time(dir.nativePath("in"), folderTime, timeSet);
      sameFolderTime = sameFolderTime && !timeSet;
      errorReporter().resetErrors();
      hooks.lines.clear();
      const std::string name = "gone" + std::to_string(threads) + (withStream ? "s" : "") + ".zuk";
      PackRequest r = request(name, threads, false);
      if (withStream) r.attachments.push_back({"in\\d.txt", u":info", dir.enginePath("note")});
      LineObserver observer;
      observer.atFilesStarting = [&] { fs::remove(dir.nativePath("in/d.txt")); };
      const PackResult result = runPack(r, observer);
      EXPECT_EQ(result.exitCode, Warning);
      ASSERT_EQ(hooks.linesStartingWith("error ").size(), 1u);
      EXPECT_NE(hooks.lines.front().find("in/d.txt"), std::string::npos) << hooks.lines.front();
      EXPECT_EQ(std::count(observer.lines.begin(), observer.lines.end(), "adding in/d.txt"), 1);
      EXPECT_EQ(std::count(observer.lines.begin(), observer.lines.end(), "added in/d.txt 300"), 0);
      archives.push_back(dir.readFile(name));
    }
    if (sameFolderTime) {
      EXPECT_EQ(archives[0], archives[1]);
    }
    errorReporter().resetErrors();
    const std::string to = "out" + std::to_string(threads);
    EXPECT_EQ(extract("gone" + std::to_string(threads) + ".zuk", to), Ok);
    EXPECT_FALSE(dir.exists(to + "/in/d.txt"));
    EXPECT_EQ(dir.readFile(to + "/in/sub/c.txt"), files[3].second);
  }
}

// Buffers over 1 MiB cannot be had.
void* reallocateUpToOneMiB(void* block, size_t size) {
  return size > (1u << 20) ? nullptr : memRealloc(block, size);
}

// A worker that finds no memory for a file hands that back; the main thread stops the run
// as out of memory when it comes to the file, and the unfinished archive is gone.
TEST_F(PackJobTest, WorkerOutOfMemoryStopsTheRunOnTheMainThread) {
  dir.writeFile("in/large.bin", sampleNoise(3u << 20, 5));
  errorReporter().resetErrors();
  PackRequest r;
  r.archive = dir.enginePath("big.zuk");
  r.paths = {dir.enginePath("in")};
  r.threads = 2;
  r.workerReallocate = reallocateUpToOneMiB;
  LineObserver observer;
  EXPECT_EQ(OutOfMemory, runPack(r, observer).exitCode);
  EXPECT_EQ(OutOfMemory, errorReporter().stopCode);
  EXPECT_TRUE(hooks.hasLine("error Not enough memory"));
  for (const auto& e : fs::directory_iterator(dir.nativePath()))
    EXPECT_NE("big.zuk", e.path().filename().string());
  EXPECT_EQ(OutOfMemory, errorReporter().finishStoppedRun());
  for (const auto& e : fs::directory_iterator(dir.nativePath()))
    EXPECT_NE(0u, e.path().filename().string().rfind(".zuk-tmp", 0)) << e.path();
  errorReporter().resetErrors();
}

}  // namespace
}  // namespace zuk
