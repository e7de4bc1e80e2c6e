/*
 * Tests DiskFile on real files in a temporary folder: opening, creating, reading, writing,
 * seeking, closing, deleting, names, times and attributes, and behaviour on failure. Failures are
 * injected through rawfile::faultHooks, whose hooks return false to let the real system call go
 * on, or true with a result of their own. RecordingHooks captures each reported line and supplies
 * the answers to retry questions. errorReporter keeps exit and stop codes for the whole process,
 * so the fixtures reset it. The stop tests check that finishing a stopped run closes open files
 * and deletes created ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk_file.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "support/file_test_support.h"
#include "support/platform_probe.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

namespace fs = std::filesystem;

// Byte i holds i, so a value read tells its position: GetByte after a seek to 93 returns 93.
std::vector<uint8_t> bytesUpTo(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

// Clears every fault hook when the test ends, however it ends.
struct FaultHookReset {
  // Clearing on entry as well means a hook left by an earlier failure cannot reach this test.
  FaultHookReset() { rawfile::faultHooks = {nullptr, nullptr, nullptr, nullptr}; }
  ~FaultHookReset() { rawfile::faultHooks = {nullptr, nullptr, nullptr, nullptr}; }
};

class DiskFileTest : public ::testing::Test {
 protected:
  // The error reporter is shared by all tests, so codes left by the previous one are cleared
  // first.
  void SetUp() override { errorReporter().resetErrors(); }
  std::string path(const std::string& relative) const { return dir.enginePath(relative); }
  test::TempDir dir;
  RecordingHooks hooks;
  FaultHookReset faults;
};

TEST_F(DiskFileTest, CreateWriteReadBack) {
  DiskFile out;
  EXPECT_FALSE(out.IsOpen());
  EXPECT_TRUE(out.reportErrors);
  ASSERT_TRUE(out.Create(path("data.bin").c_str(), nullptr));
  EXPECT_TRUE(out.created);
  const std::vector<uint8_t> data = bytesUpTo(100);
  out.Write(data.data(), 100);
  EXPECT_EQ(100, out.Tell());
  EXPECT_EQ(100, out.Length());
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(data, dir.readFile("data.bin"));

  DiskFile in;
  ASSERT_TRUE(in.Open(path("data.bin").c_str(), nullptr));
  EXPECT_FALSE(in.created);
  EXPECT_FALSE(in.IsDevice());
  std::vector<uint8_t> back(200);
  // A read past the end returns what was there, 100 of the 200 asked; at the end Read gives 0 and
  // GetByte gives 0.
  EXPECT_EQ(100, in.Read(back.data(), 200));
  back.resize(100);
  EXPECT_EQ(data, back);
  EXPECT_EQ(0, in.Read(back.data(), 10));
  EXPECT_EQ(0, in.GetByte());
  in.Seek(5, SeekFrom::Begin);
  EXPECT_EQ(5, in.GetByte());
}

TEST_F(DiskFileTest, SeekNegativeFromEndAndCurrentIsAbsolute) {
  dir.writeFile("f", bytesUpTo(100));
  DiskFile f;
  ASSERT_TRUE(f.Open(path("f").c_str(), nullptr));
  // From the end of a 100-byte file, -7 lands on 93; Current offsets count from there, so -4 gives
  // 90 and +3 returns to 93.
  f.Seek(-7, SeekFrom::End);
  EXPECT_EQ(93, f.Tell());
  EXPECT_EQ(93, f.GetByte());
  f.Seek(-4, SeekFrom::Current);
  EXPECT_EQ(90, f.Tell());
  f.Seek(3, SeekFrom::Current);
  EXPECT_EQ(93, f.Tell());
  EXPECT_EQ(100, f.Length());
  EXPECT_EQ(93, f.Tell());  // Length keeps the position
}

TEST_F(DiskFileTest, SeekWithoutOpenFileDoesNothing) {
  DiskFile f;
  f.Seek(10, SeekFrom::Begin);
  f.Seek(-10, SeekFrom::End);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(Ok, errorReporter().exitCode);
}

TEST_F(DiskFileTest, SetLengthTruncateAndPosition) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("f").c_str(), nullptr));
  // SetLength grows the file to 50 bytes without moving the position; Truncate then cuts at the
  // position, 20.
  f.SetLength(50);
  EXPECT_EQ(0, f.Tell());
  EXPECT_EQ(50, f.Length());
  f.Seek(20, SeekFrom::Begin);
  EXPECT_TRUE(f.Truncate());
  EXPECT_EQ(20, f.Length());
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(20u, fs::file_size(dir.nativePath("f")));
}

TEST_F(DiskFileTest, CloseCountsEveryCall) {
  dir.writeFile("f", "x");
  DiskFile f;
  // Close with nothing open still succeeds and is counted, and so is a second Close after the file
  // is shut.
  EXPECT_TRUE(f.Close());  // nothing open
  EXPECT_EQ(1u, f.closeCount);
  ASSERT_TRUE(f.Open(path("f").c_str(), nullptr));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(2u, f.closeCount);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(3u, f.closeCount);
}

TEST_F(DiskFileTest, DestroyedWithoutCloseDeletesOnlyCreatedFiles) {
  dir.writeFile("input", "keep me");
  {
    // Leaving the scope without Close deletes the file this object created, but only closes the
    // one the other object opened.
    DiskFile created;
    ASSERT_TRUE(created.Create(path("output").c_str(), nullptr));
    created.Write("abc", 3);
    DiskFile opened;
    ASSERT_TRUE(opened.Open(path("input").c_str(), nullptr));
  }
  EXPECT_FALSE(dir.exists("output"));
  EXPECT_TRUE(dir.exists("input"));
  {
    // Once closed, a created file is kept when its object is destroyed.
    DiskFile closed;
    ASSERT_TRUE(closed.Create(path("finished").c_str(), nullptr));
    EXPECT_TRUE(closed.Close());
  }
  EXPECT_TRUE(dir.exists("finished"));
}

TEST_F(DiskFileTest, DeleteClosesAndRemoves) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("f").c_str(), nullptr));
  EXPECT_TRUE(f.Delete());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(dir.exists("f"));
  // With the file already gone, a second Delete fails.
  EXPECT_FALSE(f.Delete());
}

TEST_F(DiskFileTest, CloseAllClosesRegisteredFilesAndDeletesCreatedOnes) {
  dir.writeFile("input", "x");
  DiskFile in, out;
  ASSERT_TRUE(in.Open(path("input").c_str(), nullptr));
  ASSERT_TRUE(out.Create(path("output").c_str(), nullptr));
  // CloseAll also turns off error reports on each file it closes, as reportErrors on the input
  // shows.
  EXPECT_TRUE(DiskFile::CloseAll());
  EXPECT_FALSE(in.IsOpen());
  EXPECT_FALSE(out.IsOpen());
  EXPECT_FALSE(in.reportErrors);
  EXPECT_TRUE(dir.exists("input"));
  EXPECT_FALSE(dir.exists("output"));
}

TEST_F(DiskFileTest, FileBeyondTheTableWorksButIsNotRegistered) {
  dir.writeFile("f", "abc");
  std::vector<std::unique_ptr<DiskFile>> files;
  // One more file than the table holds; the last one opened is left out of it.
  for (int i = 0; i < kOpenFileTableSize + 1; ++i) {
    files.push_back(std::make_unique<DiskFile>());
    ASSERT_TRUE(files.back()->Open(path("f").c_str(), nullptr)) << i;
  }
  DiskFile& last = *files.back();
  EXPECT_EQ('a', last.GetByte());
  EXPECT_TRUE(DiskFile::CloseAll());
  for (int i = 0; i < kOpenFileTableSize; ++i) EXPECT_FALSE(files[i]->IsOpen()) << i;
  // CloseAll skipped it, so it is still open and reads on from where it was: 'a' then 'b'.
  EXPECT_TRUE(last.IsOpen());
  EXPECT_EQ('b', last.GetByte());
  EXPECT_TRUE(last.Close());
}

TEST_F(DiskFileTest, OpenFailureReportsOnlyWhenAsked) {
  const std::string missing = path("missing");
  DiskFile f;
  EXPECT_FALSE(f.Open(missing.c_str(), nullptr));
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.created);
  EXPECT_TRUE(hooks.lines.empty());

  // Open fails silently; OpenOrReport logs the failure but leaves the exit code at Ok.
  EXPECT_FALSE(f.OpenOrReport(missing.c_str(), nullptr));
  EXPECT_TRUE(hooks.hasLine("error Cannot open " + missing));
  EXPECT_EQ(Ok, errorReporter().exitCode);
}

TEST_F(DiskFileTest, CreateFailureRecordsCreateFailed) {
  const std::string bad = path("no-folder\\f");
  DiskFile f;
  EXPECT_FALSE(f.Create(bad.c_str(), nullptr));
  EXPECT_FALSE(f.created);
  EXPECT_EQ(Ok, errorReporter().exitCode);
  // Only CreateOrReport reports, and unlike a failed open it sets the exit code to CreateFailed.
  EXPECT_FALSE(f.CreateOrReport(bad.c_str(), nullptr));
  EXPECT_TRUE(hooks.hasLine("error Cannot create " + bad));
  EXPECT_EQ(CreateFailed, errorReporter().exitCode);
}

TEST_F(DiskFileTest, FolderCannotBeOpenedAsFile) {
  // createFolder returns 0 on success here; the folder can then be neither opened nor created as a
  // file.
  ASSERT_EQ(0, createFolder(path("sub").c_str(), nullptr, 0));
  DiskFile f;
  EXPECT_FALSE(f.Open(path("sub").c_str(), nullptr));
  EXPECT_FALSE(f.Create(path("sub").c_str(), nullptr));
}

TEST_F(DiskFileTest, NamesAreStoredAndAnsiComesFromWide) {
  dir.writeFile("plain.txt", "x");
  const std::string ansi = path("plain.txt");
  const std::u16string wide(ansi.begin(), ansi.end());
  DiskFile f;
  // With only a wide name given, the narrow name is filled from it.
  ASSERT_TRUE(f.Open(nullptr, wide.c_str()));
  EXPECT_EQ(ansi, f.name);
  EXPECT_EQ(wide, std::u16string(f.nameW));
  ASSERT_TRUE(f.Open(ansi.c_str(), nullptr));
  // Opening by narrow name alone leaves the wide name empty, first unit zero, rather than keeping
  // the previous one.
  EXPECT_EQ(0, f.nameW[0]);
}

TEST_F(DiskFileTest, NonAsciiNamesThroughWideAndAnsiCalls) {
  const std::u16string leaf = u"na\u00efve \u00e9t\u00e9.bin";
  // Runs with the NT version set to 10 and to 0; version 0 is outside the NT family, where the
  // wide name is ignored, as the next test shows. Each pass has its own folder.
  for (unsigned version : {10u, 0u}) {
    test::NtVersionOverride nt(version);
    test::TempDir local;
    const std::string base = local.enginePath();
    std::u16string wide(base.begin(), base.end());
    wide += u"\\" + leaf;
    char ansi[kNameCapacity];
    ASSERT_TRUE(wideToAnsi(wide.c_str(), ansi, sizeof(ansi)));
    {
      DiskFile f;
      ASSERT_TRUE(f.Create(ansi, wide.c_str())) << version;
      f.Write("hello", 5);
      EXPECT_TRUE(f.Close());
    }
    // Either way the file exists under its real non-ASCII name and holds the 5 bytes written.
    EXPECT_EQ(5u, fs::file_size(local.nativePath(u8"na\u00efve \u00e9t\u00e9.bin"))) << version;
    DiskFile f;
    ASSERT_TRUE(f.Open(ansi, wide.c_str())) << version;
    EXPECT_EQ('h', f.GetByte());
    EXPECT_TRUE(f.Delete()) << version;
    EXPECT_FALSE(local.exists(u8"na\u00efve \u00e9t\u00e9.bin")) << version;
  }
}

TEST_F(DiskFileTest, WideNameIgnoredOutsideTheNtFamily) {
  test::NtVersionOverride nt(0);
  dir.writeFile("real", "x");
  const std::string ansi = path("real");
  const std::u16string wrong = u"does-not-exist";
  DiskFile f;
  // The wide name names no file, so success shows the narrow name was used.
  EXPECT_TRUE(f.Open(ansi.c_str(), wrong.c_str()));
}

TEST_F(DiskFileTest, SetTimesAppliesSetStampsOnly) {
  FileStamp first;
  first.year = 2001;
  first.month = 1;
  first.day = 10;
  first.hour = 12;
  // Whole seconds: some std::filesystem builds read times to the second only.
  FileStamp second = first;
  second.second = 3;
  FileStamp unset;

  DiskFile f;
  ASSERT_TRUE(f.Create(path("a").c_str(), nullptr));
  // Only the first stamp is given, the one that shows in last_write_time.
  f.SetTimes(&first, nullptr, nullptr);
  ASSERT_TRUE(f.Close());
  ASSERT_TRUE(f.Create(path("b").c_str(), nullptr));
  // Unset stamps are skipped, so b differs from a only by its 3 seconds, 3000 ms.
  f.SetTimes(&second, &unset, &unset);
  ASSERT_TRUE(f.Close());
  const auto a = fs::last_write_time(dir.nativePath("a"));
  const auto b = fs::last_write_time(dir.nativePath("b"));
  EXPECT_EQ(3000, std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());

  // Reopened with the third argument true, as for writing; an unset first stamp leaves the time of
  // a as it was.
  ASSERT_TRUE(f.Open(path("a").c_str(), nullptr, true));
  f.SetTimes(&unset, nullptr, &unset);
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(a, fs::last_write_time(dir.nativePath("a")));
}

TEST_F(DiskFileTest, SetAttributesByName) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("f").c_str(), nullptr));
  ASSERT_TRUE(f.Close());
  // Works on the stored name after Close; setting 0 then clears read-only again.
  EXPECT_TRUE(f.SetAttributesByName(kAttrReadOnly));
  EXPECT_TRUE(getAttributes(path("f").c_str(), nullptr) & kAttrReadOnly);
  EXPECT_TRUE(f.SetAttributesByName(0));
}

TEST_F(DiskFileTest, DeviceIsRecognised) {
  // The platform's null device, which must count as a device and not as a regular file.
  const char* device = runningOnWindows() ? "NUL" : "\\dev\\null";
  DiskFile f;
  ASSERT_TRUE(f.Open(device, nullptr));
  EXPECT_TRUE(f.IsDevice());
}

// --- injected failures ---

int gReadCalls;
// Counts of the first four read calls, in call order.
uint32_t gReadCounts[4];

bool failLargeReads(OsHandle h, void* buffer, uint32_t count, int32_t* result) {
  if (gReadCalls < 4) gReadCounts[gReadCalls] = count;
  ++gReadCalls;
  // Reads of at most 20000 bytes pass to the system; larger ones fail with -1.
  if (count <= 20000) return false;  // the real read
  *result = -1;
  return true;
}

TEST_F(DiskFileTest, FailedLargeReadIsRetriedSmallerOnDevicesOnly) {
  rawfile::faultHooks.read = failLargeReads;
  std::vector<uint8_t> buffer(30000);

  const char* device = runningOnWindows() ? "NUL" : "\\dev\\null";
  DiskFile dev;
  ASSERT_TRUE(dev.Open(device, nullptr));
  gReadCalls = 0;
  // On a device the failed 30000-byte read is tried again at 20000, which passes through and reads
  // 0 from the null device.
  EXPECT_EQ(0, dev.Read(buffer.data(), 30000));
  EXPECT_EQ(2, gReadCalls);
  EXPECT_EQ(20000u, gReadCounts[1]);

  dir.writeFile("f", bytesUpTo(100));
  DiskFile file;
  ASSERT_TRUE(file.Open(path("f").c_str(), nullptr));
  // With reports off the failure only returns -1, and a regular file is not retried, so there is
  // one call.
  file.reportErrors = false;
  gReadCalls = 0;
  EXPECT_EQ(-1, file.Read(buffer.data(), 30000));
  EXPECT_EQ(1, gReadCalls);
}

bool failSeeks(OsHandle, int64_t, SeekFrom, int64_t* result) {
  *result = -1;
  return true;
}

TEST_F(DiskFileTest, SeekAndTellFailuresIgnoredWithoutReports) {
  dir.writeFile("f", bytesUpTo(10));
  DiskFile f;
  ASSERT_TRUE(f.Open(path("f").c_str(), nullptr));
  f.reportErrors = false;
  rawfile::faultHooks.seek = failSeeks;
  f.Seek(5, SeekFrom::Begin);
  // Tell goes through the same hook, so it fails too; once the hook is gone, the real position,
  // which never moved, is 0.
  EXPECT_EQ(-1, f.Tell());
  rawfile::faultHooks.seek = nullptr;
  EXPECT_EQ(0, f.Tell());
}

int gSeekCalls = 0;
bool countSeeks(OsHandle, int64_t, SeekFrom, int64_t*) {
  ++gSeekCalls;
  return false;  // the real seek goes on
}

bool failReadsSilently(OsHandle, void*, uint32_t, int32_t* result) {
  *result = -1;
  return true;
}

// The file remembers where it stands, so that Tell and a seek to the same place cost no
// system call; after a failure it must ask the system again, never answer from memory.
TEST_F(DiskFileTest, PositionIsRememberedUntilAFailure) {
  dir.writeFile("f", bytesUpTo(10));
  DiskFile f;
  ASSERT_TRUE(f.Open(path("f").c_str(), nullptr, true));
  f.reportErrors = false;
  uint8_t buf[4];
  ASSERT_EQ(4, f.Read(buf, 4));
  EXPECT_EQ(4, f.Tell());  // learnt from the system
  gSeekCalls = 0;
  // Hooked only after the position is known, so each counted seek is one the file could not answer
  // from memory.
  rawfile::faultHooks.seek = countSeeks;
  f.Seek(4, SeekFrom::Begin);
  EXPECT_EQ(4, f.Tell());
  f.Write(buf, 2);
  // Writing 2 bytes at 4 moves the remembered position to 6 with no seek.
  EXPECT_EQ(6, f.Tell());
  EXPECT_EQ(0, gSeekCalls);
  // Moving to a different place costs one seek.
  f.Seek(1, SeekFrom::Begin);
  EXPECT_EQ(1, gSeekCalls);
  ASSERT_EQ(1, f.Read(buf, 1));
  EXPECT_EQ(1, buf[0]);

  rawfile::faultHooks.read = failReadsSilently;
  // The failed read forgets the position, so the next Tell asks the system (the second seek) and
  // gets 2, because the failing read moved nothing.
  EXPECT_EQ(-1, f.Read(buf, 1));
  rawfile::faultHooks.read = nullptr;
  EXPECT_EQ(2, f.Tell());
  EXPECT_EQ(2, gSeekCalls);  // asked again
  rawfile::faultHooks.seek = nullptr;
  f.Close();
  // Bytes 4 and 5 hold 0 and 1, the first two bytes read earlier and written back.
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 6, 7, 8, 9}), dir.readFile("f"));
}

bool closeButFail(OsHandle h, bool* ok) {
  // The handle is really closed, so only the reported result is false.
  rawfile::close(h);
  *ok = false;
  return true;
}

TEST_F(DiskFileTest, FailedCloseWithoutReports) {
  dir.writeFile("f", "x");
  DiskFile f;
  ASSERT_TRUE(f.Open(path("f").c_str(), nullptr));
  f.reportErrors = false;
  rawfile::faultHooks.close = closeButFail;
  EXPECT_FALSE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  // A failed close is still counted once and leaves the file shut.
  EXPECT_EQ(1u, f.closeCount);
  EXPECT_TRUE(hooks.lines.empty());
}

// Writes `limit` bytes of the first call and fails it; later calls are real.
uint32_t gPartialLimit;
int gWriteCalls;

bool partialFirstWrite(OsHandle h, const void* buffer, uint32_t count, uint32_t* written,
                       bool* ok) {
  if (gWriteCalls++ > 0) return false;
  rawfile::write(h, buffer, gPartialLimit, written);
  *ok = false;
  return true;
}

TEST_F(DiskFileTest, WriteRetryRewindsPartialBlock) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("out").c_str(), nullptr));
  f.Write("head", 4);
  gPartialLimit = 3;
  gWriteCalls = 0;
  rawfile::faultHooks.write = partialFirstWrite;
  // One yes answer is queued for the retry question the failure raises.
  hooks.retryReplies.push_back(true);
  const std::vector<uint8_t> data = bytesUpTo(10);
  f.Write(data.data(), 10);
  // One failed write and one retry. Position 14 and the file's 14 bytes show that the 3 bytes
  // already written were rewound and written again, not left in front of a second copy.
  EXPECT_EQ(2, gWriteCalls);
  EXPECT_EQ(14, f.Tell());
  EXPECT_TRUE(f.Close());
  std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(expected, dir.readFile("out"));
  EXPECT_TRUE(hooks.hasLine("retry Write error in the file " + path("out") +
                            ". Probably the disk is full"));
}

TEST_F(DiskFileTest, WriteFailureSilentWithoutReports) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("out").c_str(), nullptr));
  f.reportErrors = false;
  gPartialLimit = 0;
  gWriteCalls = 0;
  rawfile::faultHooks.write = partialFirstWrite;
  f.Write("abc", 3);
  // With reports off there is no retry question, so only the failing call is made.
  EXPECT_EQ(1, gWriteCalls);
  EXPECT_TRUE(hooks.lines.empty());
  // A zero-length write makes no system call.
  f.Write("abc", 0);
  EXPECT_EQ(1, gWriteCalls);
}

// --- fatal paths: the failure stops the run, and finishing it closes what is open ---

class DiskFileStopTest : public DiskFileTest {
 protected:
  // A stop code would outlast the test in the shared reporter, so it is cleared after each test as
  // well.
  void TearDown() override { errorReporter().resetErrors(); }
  bool exists(const char* leaf) const { return fileExists(path(leaf).c_str(), nullptr); }
};

TEST_F(DiskFileStopTest, WriteCancelledStopsWithWriteFailedAndFinishDeletesOutput) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("out").c_str(), nullptr));
  EXPECT_TRUE(f.Write("head", 4));
  gPartialLimit = 3;
  gWriteCalls = 0;
  rawfile::faultHooks.write = partialFirstWrite;
  hooks.retryReplies.push_back(false);
  // Declining the retry makes Write return false and stops the run with WriteFailed after one
  // question.
  EXPECT_FALSE(f.Write("0123456789", 10));
  EXPECT_EQ(WriteFailed, errorReporter().stopCode);
  EXPECT_TRUE(hooks.hasLine("error Write error in the file " + path("out") +
                            ". Probably the disk is full"));
  int questions = 0;
  for (const std::string& line : hooks.lines) questions += line.rfind("retry ", 0) == 0;
  EXPECT_EQ(1, questions);
  // finishStoppedRun returns the stop code, logs fatal finish last and deletes the created output.
  EXPECT_EQ(WriteFailed, errorReporter().finishStoppedRun());
  EXPECT_EQ("fatal finish", hooks.lines.back());
  EXPECT_FALSE(exists("out"));
}

TEST_F(DiskFileStopTest, FinishDeletesHalfWrittenOutputAndKeepsInputs) {
  DiskFile in, out;
  // The same object creates input, closes it and then creates half, so only half is a created,
  // open file when the run stops.
  ASSERT_TRUE(out.Create(path("input").c_str(), nullptr));
  out.Write("in", 2);
  out.Close();
  ASSERT_TRUE(in.Open(path("input").c_str(), nullptr));
  ASSERT_TRUE(out.Create(path("half").c_str(), nullptr));
  out.Write("partial", 7);
  errorReporter().stopRun(FatalError);
  // Finishing deletes half, keeps input and closes it.
  EXPECT_EQ(FatalError, errorReporter().finishStoppedRun());
  EXPECT_FALSE(exists("half"));
  EXPECT_TRUE(exists("input"));
  EXPECT_FALSE(in.IsOpen());
}

bool failAllReads(OsHandle, void*, uint32_t, int32_t* result) {
  *result = -1;
  return true;
}

// Each failure logs its line (a seek error none: its callers say what failed) and stops
// the run with its code; later failures add nothing.
TEST_F(DiskFileStopTest, ReadSeekAndCloseErrorsStopWithFatalError) {
  struct Case {
    const char* name;
    std::function<bool(DiskFile&)> fail;
    const char* line;
  };
  const Case cases[] = {
      {"read",
       [](DiskFile& f) {
         rawfile::faultHooks.read = failAllReads;
         char c;
         return f.Read(&c, 1) == -1;
       },
       "error Read error in the file "},
      {"seek",
       [](DiskFile& f) {
         rawfile::faultHooks.seek = failSeeks;
         return !f.Seek(3, SeekFrom::Begin);
       },
       nullptr},
      {"close",
       [](DiskFile& f) {
         rawfile::faultHooks.close = closeButFail;
         return !f.Close();
       },
       "error File close error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a clear reporter and recorder.
    errorReporter().resetErrors();
    hooks.lines.clear();
    hooks.errorCount = 0;
    {
      DiskFile f;
      ASSERT_TRUE(f.Create(path(c.name).c_str(), nullptr));
      EXPECT_TRUE(c.fail(f));
      EXPECT_EQ(FatalError, errorReporter().stopCode);
      if (c.line)
        EXPECT_EQ(0u, hooks.lines.at(0).rfind(c.line, 0)) << hooks.lines.at(0);
      else
        EXPECT_TRUE(hooks.lines.empty());
      c.fail(f);  // failing again is not reported again
      EXPECT_EQ(c.line ? 1u : 0u, hooks.lines.size());
      // Cleared inside the scope, so the DiskFile destructor closes or deletes with real calls.
      rawfile::faultHooks = {nullptr, nullptr, nullptr, nullptr};
    }
  }
}

}  // namespace
}  // namespace zuk
