/*
 * Implements the GUI driver for end-to-end tests. A child process is started with a merged
 * environment. Its windows are found by enumerating the top-level windows and keeping those of its
 * process id, and dialogs are matched by class #32770 and by UTF-16 caption. Controls are read
 * with messages sent under a timeout, or driven by posted clicks. Waits poll through waitUntil,
 * and a wait that times out can save the desktop as a BMP built by hand from a GDI capture.
 */
#include "wine/gui_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace zuk::test {

namespace {

// The upper bound for each cross-process message; SMTO_ABORTIFHUNG also returns early from a hung
// target, so a frozen program fails the read instead of blocking the test.
constexpr UINT kSendTimeoutMs = 5000;

std::string className(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// In UTF-8: a translated caption may hold characters the ANSI code page has not.
std::string caption(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  char utf8[1536] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return utf8;
}

struct WindowQuery {
  DWORD processId;
  std::vector<HWND> found;
};

// EnumWindows callback: keeps the visible windows owned by query->processId, and returning TRUE
// continues the walk over every top-level window.
BOOL CALLBACK collectVisible(HWND window, LPARAM param) {
  WindowQuery* query = reinterpret_cast<WindowQuery*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == query->processId && IsWindowVisible(window)) query->found.push_back(window);
  return TRUE;
}

std::vector<HWND> visibleWindowsOf(DWORD processId) {
  WindowQuery query{processId, {}};
  EnumWindows(collectVisible, reinterpret_cast<LPARAM>(&query));
  return query.found;
}

// A block of "name=value" strings: this process's variables with the given ones laid over.
std::vector<char> environmentBlock(const Environment& changes) {
  std::vector<std::string> entries;
  char* strings = GetEnvironmentStringsA();
  for (const char* p = strings; p && *p; p += std::strlen(p) + 1) {
    std::string entry = p;
    bool replaced = false;
    for (const auto& change : changes) {
      const std::string prefix = change.first + "=";
      // A variable is dropped when its name plus "=" matches a change ignoring case, since Windows
      // variable names are case-insensitive; with the change {"Path", x}, an inherited "PATH=..."
      // is removed and "Path=x" is appended later.
      if (entry.size() >= prefix.size() &&
          CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, entry.c_str(),
                         static_cast<int>(prefix.size()), prefix.c_str(),
                         static_cast<int>(prefix.size())) == CSTR_EQUAL)
        replaced = true;
    }
    if (!replaced) entries.push_back(entry);
  }
  if (strings) FreeEnvironmentStringsA(strings);
  // Changed variables are appended after the inherited ones, not placed in sorted order.
  for (const auto& change : changes) entries.push_back(change.first + "=" + change.second);
  std::vector<char> block;
  for (const std::string& entry : entries)
    block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
  // The extra NUL after the last string's own terminator closes the block, as CreateProcessA
  // expects.
  block.push_back('\0');
  return block;
}

LRESULT sendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& ok) {
  DWORD_PTR result = 0;
  ok = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &result) != 0;
  return static_cast<LRESULT>(result);
}

// Copies a screen rectangle into a 32-bit top-down DIB section, so the pixels can be read straight
// from memory. The top byte is masked off, leaving 0x00RRGGBB. Returns false, with pixels left
// empty, for an empty rectangle or a failed bitmap or copy.
bool captureRect(const RECT& r, ScreenImage& image) {
  image.width = r.right - r.left;
  image.height = r.bottom - r.top;
  image.pixels.clear();
  if (image.width <= 0 || image.height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap != nullptr;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, image.width, image.height, screen, r.left, r.top, SRCCOPY) != 0;
    // Makes sure GDI has finished drawing into the DIB before its bits are read.
    GdiFlush();
    if (ok) {
      const uint32_t* p = static_cast<const uint32_t*>(bits);
      image.pixels.assign(p, p + static_cast<size_t>(image.width) * image.height);
      for (uint32_t& pixel : image.pixels) pixel &= 0xFFFFFF;
    }
    // The old bitmap goes back into the DC before DeleteObject, because GDI does not delete a
    // bitmap that is still selected into a DC.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

void putLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// The elapsed time is an unsigned tick difference, so it stays right across the wraparound of
// GetTickCount. The condition is tested before the clock, so it gets one try even with a timeout
// of 0.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (static_cast<int>(GetTickCount() - start) >= timeoutMs) return false;
    Sleep(10);
  }
}

DriverProcess::~DriverProcess() {
  if (process) {
    if (running()) {
      // The wait lets the termination finish before the handle is closed.
      TerminateProcess(process, 0xDEAD);
      WaitForSingleObject(process, 5000);
    }
    CloseHandle(process);
  }
}

bool DriverProcess::start(const std::string& program, const std::string& arguments,
                          const std::string& workDir, const Environment& environment) {
  // The program path is quoted, so a path with spaces stays one argument; the arguments follow
  // verbatim.
  std::string commandLine = "\"" + program + "\"";
  if (!arguments.empty()) commandLine += " " + arguments;
  // CreateProcessA may write into its command line, so it gets a writable copy that ends in NUL.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  std::vector<char> block = environmentBlock(environment);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, block.data(),
                      workDir.empty() ? nullptr : workDir.c_str(), &startup, &info))
    return false;
  // Only the process handle is kept; the thread handle is not needed and is closed at once.
  CloseHandle(info.hThread);
  process = info.hProcess;
  processId = info.dwProcessId;
  return true;
}

HWND DriverProcess::findDialog(const std::string& wanted) const {
  for (HWND window : visibleWindowsOf(processId))
    if (className(window) == "#32770" && caption(window) == wanted) return window;
  return nullptr;
}

HWND DriverProcess::waitForDialog(const std::string& wanted, int timeoutMs) const {
  HWND found = nullptr;
  // The wait also ends when the process exits, so a program that quits early does not use up the
  // whole timeout. The lookup after the wait catches a dialog that appeared at the very end.
  waitUntil([&] { return (found = findDialog(wanted)) != nullptr || !running(); }, timeoutMs);
  if (!found) found = findDialog(wanted);
  if (!found) saveFailureScreen(("no " + wanted).c_str());
  return found;
}

std::set<std::string> DriverProcess::visibleCaptions() const {
  std::set<std::string> captions;
  for (HWND window : visibleWindowsOf(processId)) captions.insert(caption(window));
  return captions;
}

bool DriverProcess::running() const {
  // Zero-wait probe: WAIT_TIMEOUT means the handle is not yet signaled, so the process still runs.
  // With no process at all, the result is false.
  return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

int DriverProcess::waitForExit(int timeoutMs) {
  std::set<std::string> ignored;
  return waitForExitWatching(ignored, timeoutMs);
}

int DriverProcess::waitForExitWatching(std::set<std::string>& captionsSeen, int timeoutMs) {
  if (!process) return -1;
  // Captions are gathered on every poll before the exit test, so any window visible at one of the
  // polls, 10 ms apart, is noted.
  const bool ended = waitUntil(
      [&] {
        for (const std::string& c : visibleCaptions()) captionsSeen.insert(c);
        return !running();
      },
      timeoutMs);
  // On a timeout the screen is saved before the process is ended, so the picture shows the hung
  // state.
  if (!ended) {
    saveFailureScreen("still running");
    TerminateProcess(process, 0xDEAD);
    WaitForSingleObject(process, 5000);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

std::string windowText(HWND window) {
  if (!window) return "";
  bool ok = false;
  LRESULT length = sendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, ok);
  if (!ok || length <= 0) return "";
  // Two spare characters past the reported length leave room for the terminator.
  std::vector<char> text(static_cast<size_t>(length) + 2, '\0');
  LRESULT got =
      sendWithTimeout(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), ok);
  if (!ok || got <= 0) return "";
  std::string result;
  // Copies up to got characters or the first NUL, whichever comes first. CR LF and a lone CR both
  // become "\n", so "a", CR, LF, "b" gives "a\nb".
  for (LRESULT i = 0; i < got && text[i]; ++i) {
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < got && text[i + 1] == '\n') ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

std::string controlText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

// Uses the W messages, so the text arrives as UTF-16. The first WideCharToMultiByte call measures
// the UTF-8 length of exactly got units and the second writes them; no terminator is converted,
// and line ends stay as they are.
std::string windowTextUtf8(HWND window) {
  if (!window) return "";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length) ||
      length == 0)
    return "";
  std::vector<wchar_t> text(length + 2, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &got) ||
      got == 0)
    return "";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(got), nullptr, 0,
                                        nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(got), &result[0], bytes, nullptr,
                      nullptr);
  return result;
}

std::string staticTexts(HWND dialog) {
  std::string all;
  // Walks the dialog's direct children in z-order and keeps only Static controls that have text.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (className(child) != "Static") continue;
    const std::string text = windowText(child);
    if (!text.empty()) all += text + "\n";
  }
  return all;
}

bool typeText(HWND dialog, int id, const std::string& text) {
  HWND control = GetDlgItem(dialog, id);
  if (!control || !IsWindowEnabled(control)) return false;
  bool ok = false;
  // WM_SETTEXT replaces the whole text. ok says only whether the message was handled in time.
  sendWithTimeout(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), ok);
  return ok;
}

bool pressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
  // Nobody can press a button of a dialog that a modal window above it has disabled.
  if (!IsWindowEnabled(GetAncestor(button, GA_ROOT))) return false;
  // Posted rather than sent: if the click opens a modal dialog, a sent message would not return
  // until that dialog closed.
  return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

bool controlEnabled(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control && IsWindowEnabled(control);
}

int progressPosition(HWND dialog, int id) {
  bool ok = false;
  // -1 stands for a failed read, including a missing control.
  LRESULT position = sendWithTimeout(GetDlgItem(dialog, id), PBM_GETPOS, 0, 0, ok);
  return ok ? static_cast<int>(position) : -1;
}

void saveFailureScreen(const char* what) {
  char folder[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("ZUK_FAILURE_SHOTS", folder, MAX_PATH)) return;
  // Counts the screenshots of the whole run, so names stay unique when a test saves several.
  static int serial = 0;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
  name += "-" + std::to_string(++serial) + "-" + what;
  // Characters that Windows forbids in file names, and spaces too, become underscores.
  for (char& c : name)
    if (std::strchr("\\/:*?\"<>| ", c)) c = '_';
  // The desktop window's rectangle covers the whole screen.
  saveScreenshot({GetDesktopWindow()}, std::string(folder) + "\\" + name + ".bmp");
}

bool captureWindow(HWND window, ScreenImage& image) {
  RECT r;
  return GetWindowRect(window, &r) && captureRect(r, image);
}

bool saveScreenshot(const std::vector<HWND>& windows, const std::string& path) {
  RECT all = {};
  bool any = false;
  for (HWND window : windows) {
    RECT r;
    if (!window || !GetWindowRect(window, &r)) continue;
    // The union starts from the first valid rectangle, so the empty RECT at the origin does not
    // stretch it; null windows and failed lookups are skipped.
    if (!any) all = r;
    UnionRect(&all, &all, &r);
    any = true;
  }
  ScreenImage image;
  if (!any || !captureRect(all, image)) return false;
  // BMP rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes of pixels,
  // rounded up to 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
  const uint32_t dataBytes = rowBytes * static_cast<uint32_t>(image.height);
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  // A 14-byte file header (file size, reserved, pixel data at offset 54) is followed by a 40-byte
  // info header: width, positive height, one plane, 24 bits, BI_RGB, data size, 2835 pixels per
  // metre (about 72 dpi), and no palette.
  putLe(file, 54 + dataBytes, 4);
  putLe(file, 0, 4);
  putLe(file, 54, 4);
  putLe(file, 40, 4);
  putLe(file, static_cast<uint32_t>(image.width), 4);
  putLe(file, static_cast<uint32_t>(image.height), 4);  // bottom row first
  putLe(file, 1, 2);
  putLe(file, 24, 2);
  putLe(file, 0, 4);
  putLe(file, dataBytes, 4);
  putLe(file, 2835, 4);
  putLe(file, 2835, 4);
  putLe(file, 0, 4);
  putLe(file, 0, 4);
  // Rows are written last row first because a positive height means bottom-up. The low three bytes
  // of each 0x00RRGGBB pixel come out little-endian as blue, green, red, which is the BMP byte
  // order.
  for (int y = image.height - 1; y >= 0; --y) {
    const size_t rowStart = file.size();
    for (int x = 0; x < image.width; ++x)
      putLe(file, image.pixels[static_cast<size_t>(y) * image.width + x], 3);
    while (file.size() - rowStart < rowBytes) file.push_back(0);
  }
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // The result of fclose counts too, since buffered data can still fail to reach the disk there.
  return std::fclose(out) == 0 && ok;
}

}  // namespace zuk::test
