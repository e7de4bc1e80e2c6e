#include "sfx/win32/dialog_translation.h"

#include "platform/messages.h"
#include "sfx/common/message_catalog.h"
#include "sfx/win32/catalog_text.h"

namespace zuk {

namespace {

constexpr int kDialogTextCapacity = 1024;
constexpr int kMaxControls = 512;

void translateWindowText(HWND window, const char* templateName) {
  char english[kDialogTextCapacity];
  if (GetWindowTextA(window, english, sizeof english) <= 0) return;
  char translated[kDialogTextCapacity];
  messageCatalog().translateText(translated, sizeof translated, english, templateName,
                                 TextKind::Dialog);
  // An untranslated text stays as the template has it: the ANSI round trip would lose
  // nothing but is not needed.
  if (lstrcmpA(translated, english) != 0) setCatalogText(window, translated);
}

// A control's rectangle in its dialog's client coordinates. With a mirrored dialog the two
// corners come back swapped into a proper rectangle measured from the right edge, which is
// what moving the control takes there.
RECT clientRectOf(HWND control, HWND dialog) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// A combo box's window is only its closed part; its height as a dialog sets it includes
// the drop-down list, which must not shrink to nothing.
int heightOf(HWND control, const RECT& place) {
  char className[16];
  RECT dropped;
  if (GetClassNameA(control, className, sizeof className) && !lstrcmpiA(className, "ComboBox") &&
      SendMessageW(control, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) &&
      dropped.bottom > dropped.top)
    return dropped.bottom - dropped.top;
  return place.bottom - place.top;
}

// A mirrored dialog lays its controls out from the right, and its controls inherit the
// mirroring, which would also draw pictures flipped: they keep their own orientation.
void keepPicturesUnmirrored(HWND dialog) {
  for (HWND control = GetWindow(dialog, GW_CHILD); control;
       control = GetWindow(control, GW_HWNDNEXT)) {
    char className[16];
    if (!GetClassNameA(control, className, sizeof className) || lstrcmpiA(className, "Static"))
      continue;
    const LONG_PTR kind = GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK;
    if (kind != SS_BITMAP && kind != SS_ICON) continue;
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_EXSTYLE);
    SetWindowLongPtrW(control, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
  }
}

}  // namespace

void localizeDialog(HWND dialog, const char* templateName) {
  int sx = 100, sy = 100;
  const bool scale = messageCatalog().dialogScale(templateName, &sx, &sy);
  if (scale) {
    // The frame keeps its size; the client area grows or shrinks by the percentages.
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    const int frameWidth = (window.right - window.left) - client.right;
    const int frameHeight = (window.bottom - window.top) - client.bottom;
    SetWindowPos(dialog, nullptr, 0, 0, client.right * sx / 100 + frameWidth,
                 client.bottom * sy / 100 + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  translateWindowText(dialog, templateName);

  HWND first = GetWindow(dialog, GW_CHILD);
  HWND control = first;
  for (int n = 0; control && n < kMaxControls; ++n) {
    translateWindowText(control, templateName);
    if (scale) {
      const RECT place = clientRectOf(control, dialog);
      SetWindowPos(control, nullptr, place.left * sx / 100, place.top * sy / 100,
                   (place.right - place.left) * sx / 100, heightOf(control, place) * sy / 100,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    control = GetWindow(control, GW_HWNDNEXT);
    if (control == first) break;
  }
}

void dialogTranslationHook(HWND dialog, UINT message, const char* templateName) {
  if (message == WM_SETFONT) {
    if (messageCatalog().rightToLeft()) {
      const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
      SetWindowLongPtrW(dialog, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
    }
  } else if (message == WM_INITDIALOG) {
    if (messageCatalog().rightToLeft()) keepPicturesUnmirrored(dialog);
    if (messageCatalog().loaded()) localizeDialog(dialog, templateName);
  }
}

INT_PTR runDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure,
                  LPARAM parameter) {
  // Template names are short ASCII words.
  wchar_t name[32];
  int i = 0;
  for (; templateName[i] && i < 31; ++i) name[i] = static_cast<unsigned char>(templateName[i]);
  name[i] = 0;
  INT_PTR result = DialogBoxParamW(instance, name, owner, procedure, parameter);
  // Systems without the wide dialog call (the 9x family) take the ANSI one.
  if (result == -1 && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED)
    result = DialogBoxParamA(instance, templateName, owner, procedure, parameter);
  return result;
}

bool hasRtlResource(HINSTANCE instance) {
  return FindResourceA(instance, "RTL", MAKEINTRESOURCEA(5)) != nullptr;  // RT_DIALOG
}

}  // namespace zuk
