// The start dialog's window as FrontEndState carries it to the setup actions, which hide it
// while a program they launched is waited for. Only this module defines it: the console
// module has no window.
#pragma once

#include <windows.h>

namespace zuk {

struct MainWindow {
  HWND handle = nullptr;
};

}  // namespace zuk
