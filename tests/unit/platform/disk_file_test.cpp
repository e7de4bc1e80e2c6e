#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

std::vector<uint8_t> bytesUpTo(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i);
  return v;
}

// Clears every fault hook when the test ends, however it ends.
struct FaultHookReset {
  FaultHookReset() { rawfile::faultHooks = {nullptr, nullptr, nullptr, nullptr}; }
  ~FaultHookReset() { rawfile::faultHooks = {nullptr, nullptr, nullptr, nullptr}; }
};

class DiskFileTest : public ::testing::Test {
 protected:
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
    DiskFile created;
    ASSERT_TRUE(created.Create(path("output").c_str(), nullptr));
    created.Write("abc", 3);
    DiskFile opened;
    ASSERT_TRUE(opened.Open(path("input").c_str(), nullptr));
  }
  EXPECT_FALSE(dir.exists("output"));
  EXPECT_TRUE(dir.exists("input"));
  {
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
  EXPECT_FALSE(f.Delete());
}

TEST_F(DiskFileTest, CloseAllClosesRegisteredFilesAndDeletesCreatedOnes) {
  dir.writeFile("input", "x");
  DiskFile in, out;
  ASSERT_TRUE(in.Open(path("input").c_str(), nullptr));
  ASSERT_TRUE(out.Create(path("output").c_str(), nullptr));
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
  for (int i = 0; i < kOpenFileTableSize + 1; ++i) {
    files.push_back(std::make_unique<DiskFile>());
    ASSERT_TRUE(files.back()->Open(path("f").c_str(), nullptr)) << i;
  }
  DiskFile& last = *files.back();
  EXPECT_EQ('a', last.GetByte());
  EXPECT_TRUE(DiskFile::CloseAll());
  for (int i = 0; i < kOpenFileTableSize; ++i) EXPECT_FALSE(files[i]->IsOpen()) << i;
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
  EXPECT_FALSE(f.CreateOrReport(bad.c_str(), nullptr));
  EXPECT_TRUE(hooks.hasLine("error Cannot create " + bad));
  EXPECT_EQ(CreateFailed, errorReporter().exitCode);
}

TEST_F(DiskFileTest, FolderCannotBeOpenedAsFile) {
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
  ASSERT_TRUE(f.Open(nullptr, wide.c_str()));
  EXPECT_EQ(ansi, f.name);
  EXPECT_EQ(wide, std::u16string(f.nameW));
  ASSERT_TRUE(f.Open(ansi.c_str(), nullptr));
  EXPECT_EQ(0, f.nameW[0]);
}

TEST_F(DiskFileTest, NonAsciiNamesThroughWideAndAnsiCalls) {
  const std::u16string leaf = u"na\u00efve \u00e9t\u00e9.bin";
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
  f.SetTimes(&first, nullptr, nullptr);
  ASSERT_TRUE(f.Close());
  ASSERT_TRUE(f.Create(path("b").c_str(), nullptr));
  f.SetTimes(&second, &unset, &unset);
  ASSERT_TRUE(f.Close());
  const auto a = fs::last_write_time(dir.nativePath("a"));
  const auto b = fs::last_write_time(dir.nativePath("b"));
  EXPECT_EQ(3000, std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());

  ASSERT_TRUE(f.Open(path("a").c_str(), nullptr, true));
  f.SetTimes(&unset, nullptr, &unset);
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(a, fs::last_write_time(dir.nativePath("a")));
}

TEST_F(DiskFileTest, SetAttributesByName) {
  DiskFile f;
  ASSERT_TRUE(f.Create(path("f").c_str(), nullptr));
  ASSERT_TRUE(f.Close());
  EXPECT_TRUE(f.SetAttributesByName(kAttrReadOnly));
  EXPECT_TRUE(getAttributes(path("f").c_str(), nullptr) & kAttrReadOnly);
  EXPECT_TRUE(f.SetAttributesByName(0));
}

TEST_F(DiskFileTest, DeviceIsRecognised) {
  const char* device = runningOnWindows() ? "NUL" : "\\dev\\null";
  DiskFile f;
  ASSERT_TRUE(f.Open(device, nullptr));
  EXPECT_TRUE(f.IsDevice());
}

// --- injected failures ---

int gReadCalls;
uint32_t gReadCounts[4];

bool failLargeReads(OsHandle h, void* buffer, uint32_t count, int32_t* result) {
  if (gReadCalls < 4) gReadCounts[gReadCalls] = count;
  ++gReadCalls;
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
  EXPECT_EQ(0, dev.Read(buffer.data(), 30000));
  EXPECT_EQ(2, gReadCalls);
  EXPECT_EQ(20000u, gReadCounts[1]);

  dir.writeFile("f", bytesUpTo(100));
  DiskFile file;
  ASSERT_TRUE(file.Open(path("f").c_str(), nullptr));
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
  rawfile::faultHooks.seek = countSeeks;
  f.Seek(4, SeekFrom::Begin);
  EXPECT_EQ(4, f.Tell());
  f.Write(buf, 2);
  EXPECT_EQ(6, f.Tell());
  EXPECT_EQ(0, gSeekCalls);
  f.Seek(1, SeekFrom::Begin);
  EXPECT_EQ(1, gSeekCalls);
  ASSERT_EQ(1, f.Read(buf, 1));
  EXPECT_EQ(1, buf[0]);

  rawfile::faultHooks.read = failReadsSilently;
  EXPECT_EQ(-1, f.Read(buf, 1));
  rawfile::faultHooks.read = nullptr;
  EXPECT_EQ(2, f.Tell());
  EXPECT_EQ(2, gSeekCalls);  // asked again
  rawfile::faultHooks.seek = nullptr;
  f.Close();
  EXPECT_EQ((std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 6, 7, 8, 9}), dir.readFile("f"));
}

bool closeButFail(OsHandle h, bool* ok) {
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
  hooks.retryReplies.push_back(true);
  const std::vector<uint8_t> data = bytesUpTo(10);
  f.Write(data.data(), 10);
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
  EXPECT_EQ(1, gWriteCalls);
  EXPECT_TRUE(hooks.lines.empty());
  f.Write("abc", 0);
  EXPECT_EQ(1, gWriteCalls);
}

// --- fatal paths: each scenario runs in the dying process ---

// The scenario's files live in a folder of its own, removed by the dying process itself.
std::string scenarioFolder(const char* tag) {
  const fs::path folder = fs::temp_directory_path() / (std::string("zuk-fatal-") + tag);
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  return toEnginePath(folder.u8string());
}

std::string existence(const std::string& folder, const char* leaf) {
  const std::string name = folder + "\\" + leaf;
  return std::string("[") + leaf + (fileExists(name.c_str(), nullptr) ? " exists]" : " gone]");
}

std::string removeFolder(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(fs::u8path(folder), ec);
  return std::string();
}

void writeCancelledScenario() {
  test::FatalProbeHooks probe;
  const std::string folder = scenarioFolder("write");
  probe.onFinish = [&] {
    std::string seen = existence(folder, "out");
    removeFolder(folder);
    return seen;
  };
  DiskFile f;
  f.Create((folder + "\\out").c_str(), nullptr);
  f.Write("head", 4);
  gPartialLimit = 3;
  gWriteCalls = 0;
  rawfile::faultHooks.write = partialFirstWrite;
  probe.retryReplies.push_back(false);
  f.Write("0123456789", 10);
}

TEST(DiskFileDeathTest, WriteCancelledEndsWithWriteFailedAndDeletesOutput) {
  EXPECT_EXIT(writeCancelledScenario(), ::testing::ExitedWithCode(5),
              "error Write error in the file .*out. Probably the disk is full.*fatal finish.*"
              "recorded=5.*out gone");
}

void fatalExitScenario() {
  test::FatalProbeHooks probe;
  const std::string folder = scenarioFolder("exit");
  probe.onFinish = [&] {
    std::string seen = existence(folder, "half") + existence(folder, "input");
    removeFolder(folder);
    return seen;
  };
  DiskFile in, out;
  out.Create((folder + "\\input").c_str(), nullptr);
  out.Write("in", 2);
  out.Close();
  in.Open((folder + "\\input").c_str(), nullptr);
  out.Create((folder + "\\half").c_str(), nullptr);
  out.Write("partial", 7);
  errorReporter().exitWithCode(FatalError);
}

TEST(DiskFileDeathTest, FatalExitDeletesHalfWrittenOutput) {
  EXPECT_EXIT(fatalExitScenario(), ::testing::ExitedWithCode(2),
              "fatal finish.*half gone.*input exists");
}

void seekErrorScenario() {
  test::FatalProbeHooks probe;
  const std::string folder = scenarioFolder("seek");
  probe.onFinish = [&] { return removeFolder(folder); };
  DiskFile f;
  f.Create((folder + "\\f").c_str(), nullptr);
  rawfile::faultHooks.seek = failSeeks;
  f.Seek(3, SeekFrom::Begin);
}

TEST(DiskFileDeathTest, SeekErrorEndsWithFatalErrorAndLogsNothing) {
  EXPECT_EXIT(seekErrorScenario(), ::testing::ExitedWithCode(2), "errors=0 recorded=2");
}

bool failAllReads(OsHandle, void*, uint32_t, int32_t* result) {
  *result = -1;
  return true;
}

void readErrorScenario() {
  test::FatalProbeHooks probe;
  const std::string folder = scenarioFolder("read");
  probe.onFinish = [&] { return removeFolder(folder); };
  DiskFile f;
  f.Create((folder + "\\f").c_str(), nullptr);
  rawfile::faultHooks.read = failAllReads;
  char c;
  f.Read(&c, 1);
}

TEST(DiskFileDeathTest, ReadErrorEndsWithFatalError) {
  EXPECT_EXIT(readErrorScenario(), ::testing::ExitedWithCode(2),
              "error Read error in the file .*f.*errors=1 recorded=2");
}

void closeErrorScenario() {
  test::FatalProbeHooks probe;
  const std::string folder = scenarioFolder("close");
  probe.onFinish = [&] { return removeFolder(folder); };
  DiskFile f;
  f.Create((folder + "\\f").c_str(), nullptr);
  rawfile::faultHooks.close = closeButFail;
  f.Close();
}

TEST(DiskFileDeathTest, CloseErrorEndsWithFatalError) {
  EXPECT_EXIT(closeErrorScenario(), ::testing::ExitedWithCode(2),
              "error File close error.*errors=1 recorded=2");
}

}  // namespace
}  // namespace zuk
