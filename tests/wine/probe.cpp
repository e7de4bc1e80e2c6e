// A stand-in for an installer's setup program, a GUI program like most of them (under Wine
// a console program brings a console host along that stays a moment longer in its folder).
// Unless its arguments begin with "load", it appends one line "current folder|arguments|
// sfxname" to the file named by the variable ZUK_PROBE_REPORT, so that a test sees where it
// ran, what it was given and what it inherited. "load NAME" loads the library NAME by its
// bare name and exits with 0 when that worked: it shows which file a bare-name load picks.
#include <windows.h>

#include <cstring>

namespace {

// The command line without the program's own name and the blanks after it.
const char* argumentsOf(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

void append(const char* path, const char* text) {
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* arguments = argumentsOf(GetCommandLineA());
  if (std::strncmp(arguments, "load ", 5) == 0) return LoadLibraryA(arguments + 5) ? 0 : 1;

  char report[MAX_PATH] = {};
  if (!GetEnvironmentVariableA("ZUK_PROBE_REPORT", report, sizeof report)) return 2;
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  char sfxName[MAX_PATH] = {};
  GetEnvironmentVariableA("sfxname", sfxName, sizeof sfxName);
  char line[3 * MAX_PATH + 8];
  wsprintfA(line, "%s|%s|%s\r\n", folder, arguments, sfxName);
  append(report, line);
  return 0;
}
