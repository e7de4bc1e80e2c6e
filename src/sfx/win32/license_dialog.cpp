/*
 * Runs the LICENSEDLG template modally with this object as its parameter. On WM_INITDIALOG it sets
 * the picture and caption and replaces the text control with a rich edit, then lays the HTML pane
 * over it. OK ends the dialog with 1, Cancel with 0.
 */
#include "sfx/win32/license_dialog.h"

#include "sfx/win32/dialog_translation.h"
#include "sfx/win32/resource_ids.h"
#include "sfx/win32/text_pane.h"

namespace zuk {

bool LicenseDialog::run(HWND owner, const char* licenseText) {
  shownText = licenseText;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  INT_PTR result =
      runDialog(instance, "LICENSEDLG", owner, procedure, reinterpret_cast<LPARAM>(this));
  // The text is held only for the modal loop; destroyPane also ends OLE when the pane started it.
  shownText = nullptr;
  textPane.destroyPane();
  return result == 1;
}

void LicenseDialog::initialise(HWND window) {
  if (picture)
    SendDlgItemMessageA(window, IDC_LICENSE_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(picture));
  if (!caption.empty()) SetWindowTextA(window, caption.c_str());
  HWND text = replaceWithRichEdit(window, IDC_LICENSE_TEXT);
  // The pane registers its class under the dialog's own module instance.
  if (text)
    textPane.showHtml(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)), text,
                      shownText);
  SetFocus(GetDlgItem(window, IDOK));
}

INT_PTR CALLBACK LicenseDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogTranslationHook(window, message, "LICENSEDLG");
  switch (message) {
    case WM_INITDIALOG:
      reinterpret_cast<LicenseDialog*>(lParam)->initialise(window);
      return FALSE;  // the focus is set
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(window, 1);
      if (LOWORD(wParam) == IDCANCEL) EndDialog(window, 0);
      // Every command is reported as handled, including ones that are neither OK nor Cancel.
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace zuk
