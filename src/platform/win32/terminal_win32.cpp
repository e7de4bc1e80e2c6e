// The terminal on Windows: the console modes of the standard handles, the console window's
// width, and a console control handler for Ctrl+C and Ctrl+Break.
#include <windows.h>

#include "platform/terminal.h"
#include "platform/terminal_echo.h"

namespace zuk {

namespace {

// Set from the thread the system starts for the control event.
volatile LONG interrupted = 0;

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

bool isConsole(DWORD which) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

DWORD savedInputMode = 0;

}  // namespace

bool stdinIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool stderrIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

int terminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool hideInputEcho() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!GetConsoleMode(input, &savedInputMode)) return false;
  return SetConsoleMode(input, savedInputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

void restoreInputEcho() { SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode); }

void catchInterrupt() { SetConsoleCtrlHandler(onControl, TRUE); }

bool interruptRequested() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

}  // namespace zuk
