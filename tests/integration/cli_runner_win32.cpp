// The Windows backend of runProgram: CreateProcessW with a command line quoted the way the
// C runtime splits it again, pipes for the three standard streams, each served by a thread
// of its own so that a program writing much to one never waits for the other.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <thread>

#include "integration/cli_runner.h"

namespace zuk::test {

namespace {

// A program that has not ended after this long is stopped and fails its test.
constexpr DWORD kTimeoutMs = 180000;

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring s(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &s[0], n);
  return s;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &s[0], n, nullptr,
                      nullptr);
  return s;
}

// One argument as the C runtime reads it back: quoted when it is empty or holds blanks or
// quotes; backslashes are literal except before a quote, where they are doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      q.append(backslashes * 2, L'\\');
      break;
    }
    q.append(arg[i] == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    q.push_back(arg[i]);
  }
  return q + L"\"";
}

bool sameName(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// This process's environment with the variables replaced or added, sorted by name as
// Windows keeps it.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::vector<std::wstring> entries;
  if (wchar_t* own = GetEnvironmentStringsW()) {
    for (const wchar_t* e = own; *e; e += wcslen(e) + 1) {
      const std::wstring entry = e;
      // "=C:=C:\..." entries keep the current folder of each drive: the '=' is not a name's end.
      const std::wstring name = entry.substr(0, entry.find(L'=', 1));
      bool replaced = false;
      for (const auto& change : changes) replaced = replaced || sameName(name, wide(change.first));
      if (!replaced) entries.push_back(entry);
    }
    FreeEnvironmentStringsW(own);
  }
  for (const auto& change : changes) entries.push_back(wide(change.first + "=" + change.second));
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
  });
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// A pipe whose one end the child inherits; the end this process keeps is not inherited.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  bool open(bool childReads) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    return SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0) != 0;
  }
  static void close(HANDLE& h) {
    if (h) CloseHandle(h);
    h = nullptr;
  }
  ~Pipe() {
    close(read);
    close(write);
  }
};

// Everything the handle gives until its writer closes it, with the C runtime's text-mode
// line ends (CR LF) read back as the LF the program wrote.
void drain(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
  std::string text;
  for (size_t i = 0; i < into.size(); ++i)
    if (!(into[i] == '\r' && i + 1 < into.size() && into[i + 1] == '\n')) text.push_back(into[i]);
  into.swap(text);
}

}  // namespace

std::string zukBinary() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string path = utf8(std::wstring(self, n));
  return path.substr(0, path.find_last_of("/\\") + 1) + "zuk.exe";
}

CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  CliResult result;
  if (options.input == Input::Terminal || !options.interruptWhenExists.empty()) {
    ADD_FAILURE() << kNoTerminal;
    return result;
  }
  Pipe out, err, in;
  if (!out.open(false) || !err.open(false)) return result;
  HANDLE input = nullptr;
  if (options.input == Input::Pipe) {
    if (!in.open(true)) return result;
    input = in.read;
  } else {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
  }

  std::wstring line = quoted(wide(program));
  for (const std::string& arg : args) line += L" " + quoted(wide(arg));
  std::wstring environment = environmentBlock(options.environment);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION info = {};
  const std::wstring workDir = wide(options.workDir);
  // Wine on a loaded machine now and then fails a start with an internal error (1359): the
  // start is tried again before it counts as a failure.
  BOOL started = FALSE;
  for (int attempt = 0; !started && attempt < 3; ++attempt) {
    if (attempt > 0) Sleep(500);
    started = CreateProcessW(wide(program).c_str(), &line[0], nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, &environment[0],
                             workDir.empty() ? nullptr : workDir.c_str(), &startup, &info);
  }
  // Only the child holds its ends now: the reads below end when it does.
  Pipe::close(out.write);
  Pipe::close(err.write);
  if (options.input == Input::Pipe)
    Pipe::close(in.read);
  else if (input != INVALID_HANDLE_VALUE)
    CloseHandle(input);
  if (!started) {
    ADD_FAILURE() << "cannot start " << program << " (error " << GetLastError() << ")";
    return result;
  }
  CloseHandle(info.hThread);

  std::thread readOut(drain, out.read, std::ref(result.out));
  std::thread readErr(drain, err.read, std::ref(result.err));
  std::thread writeIn;
  if (options.input == Input::Pipe) {
    writeIn = std::thread([&in, &options] {
      DWORD written = 0;
      if (!options.inputText.empty())
        WriteFile(in.write, options.inputText.data(), static_cast<DWORD>(options.inputText.size()),
                  &written, nullptr);
      Pipe::close(in.write);
    });
  }
  if (WaitForSingleObject(info.hProcess, kTimeoutMs) != WAIT_OBJECT_0) {
    ADD_FAILURE() << program << " still runs after " << kTimeoutMs / 1000 << " s: stopped";
    TerminateProcess(info.hProcess, 0xDEAD);
    WaitForSingleObject(info.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  result.exitCode = static_cast<int>(code);
  readOut.join();
  readErr.join();
  if (writeIn.joinable()) writeIn.join();
  return result;
}

std::string programInPath(const std::string& name) {
  const wchar_t* path = _wgetenv(L"PATH");
  const std::wstring folders = path ? path : L"";
  for (size_t start = 0; start < folders.size();) {
    size_t end = folders.find(L';', start);
    if (end == std::wstring::npos) end = folders.size();
    for (const wchar_t* suffix : {L"", L".exe"}) {
      const std::wstring candidate =
          folders.substr(start, end - start) + L"\\" + wide(name) + suffix;
      const DWORD attributes = GetFileAttributesW(candidate.c_str());
      if (end > start && attributes != INVALID_FILE_ATTRIBUTES &&
          !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return utf8(candidate);
    }
    start = end + 1;
  }
  return "";
}

}  // namespace zuk::test
