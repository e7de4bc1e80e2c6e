// Every dialog procedure of the module calls dialogTranslationHook first, for every message,
// with the name of its template. This is where a translation block lays its texts over a
// dialog, rescales it and mirrors it for right-to-left languages (WM_SETFONT comes before
// WM_INITDIALOG and before the controls are made, so a mirrored layout is set before the
// first paint and every control inherits it). Without a translation it leaves every
// message alone.
#pragma once

#include <windows.h>

namespace zuk {

void dialogTranslationHook(HWND dialog, UINT message, const char* templateName);

// Translates the caption and the control texts of a dialog and applies the translation's
// scale for it; dialogTranslationHook runs it on WM_INITDIALOG.
void localizeDialog(HWND dialog, const char* templateName);

// Runs the modal dialog of the module's template. The dialogs are Unicode windows, so that
// a translated text keeps every character whatever the system's ANSI code page.
INT_PTR runDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                  LPARAM parameter);

// Whether the module carries a dialog resource named "RTL", which mirrors every dialog.
bool hasRtlResource(HINSTANCE instance);

}  // namespace zuk
