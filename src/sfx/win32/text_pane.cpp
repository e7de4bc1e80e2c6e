#include "sfx/win32/text_pane.h"

#include <richedit.h>

#include <string>

#include "sfx/common/html_text.h"

namespace zuk {

namespace {

constexpr DWORD kPaneStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE;
constexpr COLORREF kErrorColour = 0x0000A0;  // dark red
constexpr int kPaneMargin = 4;               // pixels between the border and the text

HWND createRichEdit(HWND dialog, int id, const RECT& place) {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
  // Rich edit 1.0 first, then 2.0 where only that one registered its class.
  static const char* const kClasses[] = {"RichEdit20A", "RichEdit"};
  for (const char* className : kClasses) {
    HWND pane =
        CreateWindowExA(WS_EX_CLIENTEDGE, className, "", kPaneStyle, place.left, place.top,
                        place.right - place.left + 1, place.bottom - place.top + 1, dialog,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (pane) return pane;
  }
  return nullptr;
}

// Line ends as the controls want them: CR LF, never a lone LF.
std::string withCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The converted HTML keeps the blank that stood between a tag and the next word; at the
// start of a line it would indent the line.
std::string withoutLeadingBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool lineStart = true;
  for (char c : text) {
    if (c == ' ' && lineStart) continue;
    lineStart = c == '\n' || c == '\r';
    out += c;
  }
  return out;
}

}  // namespace

HWND replaceWithRichEdit(HWND dialog, int id) {
  HWND old = GetDlgItem(dialog, id);
  if (!old) return nullptr;
  RECT place;
  GetWindowRect(old, &place);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  // The old control gives up its id so that the new one alone answers to it.
  SetWindowLongPtrA(old, GWLP_ID, 0);
  HWND pane = createRichEdit(dialog, id, place);
  if (!pane) {
    SetWindowLongPtrA(old, GWLP_ID, id);
    return old;
  }
  SetWindowPos(pane, old, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  DestroyWindow(old);
  SendMessageA(pane, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  SendMessageA(pane, EM_EXLIMITTEXT, 0, 0x400000);
  SendMessageA(pane, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
               MAKELPARAM(kPaneMargin, kPaneMargin));
  return pane;
}

void showPaneText(HWND pane, const char* text) {
  if (!pane) return;
  std::string plain = withoutLeadingBlanks(paneFallbackText(text ? text : ""));
  // The texts are joined with line breaks too; none of them belongs at the start.
  size_t start = plain.find_first_not_of("\r\n");
  plain.erase(0, start == std::string::npos ? plain.size() : start);
  SetWindowTextA(pane, withCrLf(plain).c_str());
  SendMessageA(pane, EM_SETSEL, 0, 0);
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
}

void appendPaneLine(HWND pane, const char* text, bool highlight) {
  if (!pane) return;
  const LPARAM kEnd = 100000000;
  SendMessageA(pane, EM_SETSEL, kEnd, kEnd);
  CHARFORMATA format;
  ZeroMemory(&format, sizeof format);
  format.cbSize = sizeof format;
  SendMessageA(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  format.dwMask = CFM_BOLD;
  if (highlight) {
    format.dwEffects = (format.dwEffects | CFE_BOLD) & ~CFE_AUTOCOLOR;
    format.crTextColor = kErrorColour;
    format.dwMask |= CFM_COLOR;
  }
  SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(withCrLf(text).c_str()));
  SendMessageA(pane, EM_SETSEL, kEnd, kEnd);
  if (highlight) {
    format.dwMask = CFM_BOLD | CFM_COLOR;
    format.dwEffects = CFE_AUTOCOLOR;
    SendMessageA(pane, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
}

}  // namespace zuk
