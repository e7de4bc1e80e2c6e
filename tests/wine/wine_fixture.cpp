#include "wine/wine_fixture.h"

#include <windows.h>

#include <fstream>
#include <iterator>

namespace zuk::test {

std::string programFolder() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder = self;
  // With no backslash in the name, rfind gives npos and npos + 1 wraps to 0, so the result is
  // empty; otherwise the backslash is kept, e.g. C:\t\a.exe gives C:\t\.
  return folder.substr(0, folder.rfind('\\') + 1);
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file yields an empty vector rather than an error, and readText
  // inherits this.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
  std::vector<uint8_t> bytes = readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool writeText(const std::string& path, const std::string& text) {
  // trunc drops any earlier content; the returned stream state reports a failed open or write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
  // Directories count too, since any attributes are accepted.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<PackedFile> sampleFiles() {
  std::string binary;
  // The i/256 term shifts the pattern after every 256 bytes so it does not simply repeat; e.g. i =
  // 300 gives (2100 + 1) & 0xFF = 53.
  for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7 + i / 256) & 0xFF);
  // MessagesAndPrompts searches setup.exe for the PAYLOAD- prefix to damage this file's stored
  // data, so changing the text breaks that test.
  return {{"readme.txt", "read me\r\n"},
          {"lib\\data.bin", binary},
          {"lib\\deep\\notes.txt", "PAYLOAD-0123456789"}};
}

PackedFile probeFile() {
  std::vector<uint8_t> bytes = readBytes(programFolder() + "zuk_wine_probe.exe");
  return {"probe.exe", std::string(bytes.begin(), bytes.end())};
}

void WineInstaller::SetUp() {
  CreateDirectoryA(path("run").c_str(), nullptr);
  CreateDirectoryA(path("tmp").c_str(), nullptr);
}

std::string WineInstaller::modulePath() {
  char fromEnvironment[MAX_PATH] = {};
  // A non-zero return means the variable is set, and it then wins over the file beside this
  // program.
  if (GetEnvironmentVariableA("ZUK_SFX_MODULE", fromEnvironment, MAX_PATH)) return fromEnvironment;
  return programFolder() + "zuksfx.exe";
}

uint64_t WineInstaller::moduleSize() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A missing module gives 0, the same as an empty file.
  if (!GetFileAttributesExA(modulePath().c_str(), GetFileExInfoStandard, &data)) return 0;
  // Joins the high and low halves of the 64-bit size.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

::testing::AssertionResult WineInstaller::build(const InstallerPlan& plan) {
  const std::string module = modulePath();
  if (!fileExists(module)) return ::testing::AssertionFailure() << "no module at " << module;
  std::string error;
  if (!buildInstaller(module, path("setup.exe"), plan, volumes, error))
    return ::testing::AssertionFailure() << "packing failed: " << error;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult WineInstaller::start(DriverProcess& process,
                                                const std::string& arguments,
                                                const Environment& extra) {
  // TMP and TEMP both point into the test folder, so whatever the installer puts in its temporary
  // folder stays inside it.
  Environment environment = {
      {"ZUK_PROBE_REPORT", path("report.txt")}, {"TMP", path("tmp")}, {"TEMP", path("tmp")}};
  environment.insert(environment.end(), extra.begin(), extra.end());
  const std::string program = volumes.empty() ? path("setup.exe") : volumes.front();
  if (!process.start(program, arguments, path("run"), environment))
    return ::testing::AssertionFailure() << "cannot start " << program << ": " << GetLastError();
  return ::testing::AssertionSuccess();
}

std::string WineInstaller::report(int timeoutMs) const {
  const std::string file = path("report.txt");
  // The wait's result is ignored: if the file never appears, readText returns an empty string.
  waitUntil([&] { return fileExists(file); }, timeoutMs);
  Sleep(100);  // the line is written right after the file appears
  return readText(file);
}

::testing::AssertionResult WineInstaller::installed(const std::string& folder,
                                                    const std::vector<PackedFile>& files) const {
  for (const PackedFile& file : files) {
    const std::string where = folder + "\\" + file.name;
    if (!fileExists(where)) return ::testing::AssertionFailure() << where << " is missing";
    std::string expected;
    // The expected content is repeat copies of data, so repeat 0 expects an empty file.
    for (uint64_t i = 0; i < file.repeat; ++i) expected += file.data;
    if (readText(where) != expected)
      return ::testing::AssertionFailure() << where << " differs from the packed file";
  }
  return ::testing::AssertionSuccess();
}

int darkRedPixels(HWND control) {
  ScreenImage image;
  if (!control || !captureWindow(control, image)) return 0;
  int count = 0;
  for (uint32_t pixel : image.pixels) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // Reads the pixel as 0xRRGGBB; e.g. 0x8B0000 counts (r = 139, r - g = 139, g - b = 0), while
    // grey 0x808080 fails r - g.
    if (r >= 0x60 && r - g >= 0x50 && g - b <= 0x10 && b - g <= 0x10) ++count;
  }
  return count;
}

HWND WineInstaller::acknowledgeSummary(DriverProcess& process, const std::string& summary) {
  HWND box = process.waitForDialog(kErrorCaption);
  EXPECT_NE(box, nullptr) << "no summary box";
  // Looked up before OK is pressed, so the Close label is checked while the box is still open.
  HWND main = process.findDialog(kStartCaption);
  if (box) {
    EXPECT_NE(staticTexts(box).find(summary), std::string::npos) << staticTexts(box);
    if (main) {
      EXPECT_EQ(controlText(main, IDOK), "Close");  // already while the box is up
    }
    EXPECT_TRUE(pressButton(box, IDOK));
  }
  EXPECT_TRUE(waitUntil([&] { return !process.findDialog(kErrorCaption); }, kDialogTimeoutMs));
  // Fetched again after the box closes, because the caller needs the dialog even if it was missing
  // before.
  main = process.waitForDialog(kStartCaption);
  EXPECT_NE(main, nullptr) << "the start dialog is gone after the summary";
  if (main) {
    EXPECT_EQ(controlText(main, IDOK), "Close");
  }
  return main;
}

std::string WineInstaller::readLogAndClose(DriverProcess& process, const std::string& summary) {
  HWND main = acknowledgeSummary(process, summary);
  if (!main) return "";
  // The log is read before Close is pressed, since pressing Close ends the dialog.
  const std::string log = controlText(main, kTextPane);
  EXPECT_TRUE(pressButton(main, IDOK));
  return log;
}

}  // namespace zuk::test
