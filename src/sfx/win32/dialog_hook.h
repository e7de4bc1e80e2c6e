// Every dialog procedure of the module calls dialogHook first, for every message, with the
// name of its template. This is where a translation block lays its texts over a dialog,
// rescales it and mirrors it for right-to-left languages (WM_SETFONT comes before
// WM_INITDIALOG, so a mirrored layout is set before the first paint). Without a translation
// it leaves every message alone.
#pragma once

#include <windows.h>

namespace zuk {

void dialogHook(HWND dialog, UINT message, const char* templateName);

}  // namespace zuk
