// How the Windows module uses the texts of a translation block. Translation files are UTF-8,
// so that one file serves the console module and this one alike. Dialog texts are set as
// UTF-16 on Unicode dialogs and keep every character whatever the system's ANSI code page.
// Messages go on through the module's ANSI paths (formatted with ANSI names, logged, shown
// in message boxes): a translated message is recoded to the ANSI code page, and one that
// code page cannot hold stays English rather than turning into question marks. A block that
// is not valid UTF-8 is taken as written in the ANSI code page.
#pragma once

#include <windows.h>

#include <cstddef>

namespace zuk {

// The text as UTF-16 in out (capacity units with the terminator); false when it cannot be
// converted.
bool catalogTextToWide(const char* text, wchar_t* out, int capacity);

// Recodes a translated text in place to the ANSI code page; false (text unchanged) when a
// character has no ANSI form or the result does not fit.
bool catalogTextToAnsi(char* text, size_t capacity);

// Routes loadMessage through the module's catalog, recoding as above.
void installAnsiMessageCatalog();

// Sets a window's text from a catalog text, as UTF-16 where the system has the wide call.
void setCatalogText(HWND window, const char* text);

}  // namespace zuk
