// The text pane of the start and license dialogs: a read-only rich edit control put in place
// of the template's edit control. It shows the introductory text, the script's Text and
// License (as plain text until the HTML pane takes over) and, on the start dialog, the log.
#pragma once

#include <windows.h>

namespace zuk {

// Replaces the multi-line edit control id of the dialog by a rich edit control at the same
// place with the same id and the dialog's font. Keeps the edit control when no rich edit
// class is available. Returns the pane's window.
HWND replaceWithRichEdit(HWND dialog, int id);

// Shows a text given as HTML or as plain text, from its start.
void showPaneText(HWND pane, const char* text);

// Appends one line at the end and scrolls to it; a highlighted line is dark red and bold.
void appendPaneLine(HWND pane, const char* text, bool highlight);

}  // namespace zuk
