// Drives a program under test the way a person would: its windows are found by caption,
// buttons are pressed, edit boxes typed into and texts read back, and what is on the screen
// can be looked at pixel by pixel. Every wait has a timeout: a program that hangs fails its
// test and is ended.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zuk::test {

// Generous: a Wine process needs a second or two to start on a busy machine.
constexpr int kDialogTimeoutMs = 30000;
constexpr int kExitTimeoutMs = 60000;

// Polls the condition every 10 ms; true as soon as it holds, false after the timeout.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

using Environment = std::vector<std::pair<std::string, std::string>>;

class DriverProcess {
 public:
  DriverProcess() = default;
  ~DriverProcess();  // ends the process if it still runs
  DriverProcess(const DriverProcess&) = delete;
  DriverProcess& operator=(const DriverProcess&) = delete;

  // Starts program with the arguments as typed after its quoted path, in workDir, with the
  // variables given added to (or replacing those of) this process's environment.
  bool start(const std::string& program, const std::string& arguments, const std::string& workDir,
             const Environment& environment = {});

  // A visible dialog of the process with exactly this caption (UTF-8); null after the
  // timeout.
  HWND waitForDialog(const std::string& caption, int timeoutMs = kDialogTimeoutMs) const;
  HWND findDialog(const std::string& caption) const;
  // The captions of the process's visible top-level windows right now.
  std::set<std::string> visibleCaptions() const;

  // The exit code; -1 when the process still ran after the timeout (it is then ended).
  int waitForExit(int timeoutMs = kExitTimeoutMs);
  // The same, noting the caption of every visible window seen on the way.
  int waitForExitWatching(std::set<std::string>& captionsSeen, int timeoutMs = kExitTimeoutMs);
  bool running() const;

 private:
  HANDLE process = nullptr;
  DWORD processId = 0;
};

// Texts of windows of another process, read with WM_GETTEXT (edit boxes keep theirs
// inside the control). Line ends come back as "\n".
std::string windowText(HWND window);
std::string controlText(HWND dialog, int id);
// The text as the window holds it in UTF-16, handed back in UTF-8 (line ends as they are).
std::string windowTextUtf8(HWND window);
// Every static text of a dialog, one per line: what a message box says.
std::string staticTexts(HWND dialog);

// Types into an edit box (or the edit box of a combo box) by replacing its text.
bool typeText(HWND dialog, int id, const std::string& text);
// Presses a button that a person could press: it must exist, be visible and enabled, in a
// dialog that no modal window has disabled. The
// click is posted, so that a dialog the button opens does not block the driver.
bool pressButton(HWND dialog, int id);
bool controlEnabled(HWND dialog, int id);
int progressPosition(HWND dialog, int id);

// The pixels of a window as they are on the screen, top row first, 0x00RRGGBB each.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
bool captureWindow(HWND window, ScreenImage& image);
// Saves the smallest rectangle holding all the windows, as it is on the screen, as a
// 24-bit BMP file.
bool saveScreenshot(const std::vector<HWND>& windows, const std::string& path);
// When the variable ZUK_FAILURE_SHOTS names a folder: saves the whole screen there as
// "<test name>-<n>-<what>.bmp", so that a wait that timed out can be looked at later.
void saveFailureScreen(const char* what);

}  // namespace zuk::test
