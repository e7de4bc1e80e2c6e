/*
 * Runs STARTDLG, the window that StartSequence drives through the StartView methods, and turns its
 * buttons into sequence calls. attach must come before run, because initialise starts the sequence
 * and may install at once. Most view methods check dialog or pane and do nothing once run has
 * returned and cleared them. Whether the window closes is decided by the sequence: after each step
 * closeWhenEnded asks dialogEnded and ends the dialog with dialogResult.
 */
#include "sfx/win32/start_dialog.h"

#include <commctrl.h>

#include "platform/messages.h"
#include "sfx/win32/dialog_translation.h"
#include "sfx/win32/prompts.h"
#include "sfx/win32/resource_ids.h"
#include "sfx/win32/system_libraries.h"
#include "sfx/win32/text_pane.h"

namespace zuk {

StartDialog::StartDialog(FrontEndState& frontEnd, SfxScript& settings)
    : state(frontEnd), script(settings) {}

void StartDialog::setImages(HICON bigIcon, HBITMAP picture) {
  icon = bigIcon;
  bitmap = picture;
  license.setPicture(picture);
}

bool StartDialog::run() {
  INT_PTR result = runDialog(GetModuleHandleA(nullptr), "STARTDLG", nullptr, procedure,
                             reinterpret_cast<LPARAM>(this));
  // Clearing the handles here turns later calls from the sequence or the engine into no-ops.
  dialog = nullptr;
  pane = nullptr;
  htmlPane.destroyPane();
  return result != -1;
}

INT_PTR CALLBACK StartDialog::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogTranslationHook(window, message, "STARTDLG");
  if (message == WM_INITDIALOG) {
    // Stores this for the messages that follow; anything that arrives before WM_INITDIALOG finds
    // null and is ignored.
    SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    return reinterpret_cast<StartDialog*>(lParam)->initialise(window);
  }
  auto* self = reinterpret_cast<StartDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!self || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      self->install();
      return TRUE;
    case IDCANCEL:
      // Cancel only tells the sequence; the window closes only if the sequence then reports itself
      // ended.
      self->sequence->cancel();
      self->closeWhenEnded();
      return TRUE;
    case IDC_BROWSE:
      self->browse();
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL StartDialog::initialise(HWND window) {
  dialog = window;
  mainWindow.handle = window;
  // The engine and prompts reach the dialog through state.mainWindow from here on.
  state.mainWindow = &mainWindow;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (icon) {
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // LR_SHARED icons belong to the system, so this small icon is never destroyed.
    HANDLE small =
        LoadImageA(instance, MAKEINTRESOURCEA(IDI_MODULE), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    if (small) SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  }
  if (bitmap)
    SendDlgItemMessageA(window, IDC_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(bitmap));
  pane = replaceWithRichEdit(window, IDC_TEXT_PANE);
  // The range 0–100 matches the percent that setProgress passes on.
  SendDlgItemMessageA(window, IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  enableAutoComplete(GetDlgItem(window, IDC_DESTINATION));
  // The list drops down far enough for the script's folder choices, whatever the height
  // the template leaves it.
  SendDlgItemMessageA(window, IDC_DESTINATION, CB_SETMINVISIBLE, 8, 0);

  sequence->initialise();
  // The sequence may end the dialog during initialise; nothing further is set up then.
  if (closeWhenEnded()) return TRUE;
  if (sequence->autoStart()) {
    // Silent mode 1 installs before the dialog is ever shown; the others show it first
    // (the dialog would otherwise appear only once the queue runs empty, after the work).
    if (script.silentMode == 1) {
      // SendMessage runs install synchronously, inside WM_INITDIALOG, before the window appears.
      SendMessageA(window, WM_COMMAND, IDOK, 0);
    } else {
      ShowWindow(window, SW_SHOWNORMAL);
      UpdateWindow(window);
      // Posted, so install runs from the message loop after the window has been painted.
      PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
  }
  updateInstallButton();
  // TRUE lets the dialog manager set the initial focus.
  return TRUE;
}

void StartDialog::install() {
  // Enter reaches the dialog during the extraction too, while Install is disabled.
  if (state.extractionStarted) return;
  sequence->install();
  if (!closeWhenEnded()) updateInstallButton();
}

bool StartDialog::closeWhenEnded() {
  if (!sequence->dialogEnded()) return false;
  // Returns true even when there is no window, so callers stop either way.
  if (dialog) EndDialog(dialog, sequence->dialogResult());
  return true;
}

void StartDialog::browse() {
  char folder[kNameCapacity];
  // Browsing starts from the folder the box currently shows.
  destination(folder);
  if (browseForFolder(dialog, loadMessage(MsgSelectDestination), folder))
    SetDlgItemTextA(dialog, IDC_DESTINATION, folder);
}

void StartDialog::updateInstallButton() {
  if (!dialog) return;
  HWND button = GetDlgItem(dialog, IDOK);
  // The text never goes back to Install once it has become Close.
  if (state.closeMode || state.fatalStopReached) SetWindowTextA(button, loadMessage(MsgClose));
  EnableWindow(button, !state.extractionStarted);
}

void StartDialog::appendLogLine(bool highlight, const char* text) {
  if (!pane) return;
  // Only the first line switches the pane from the HTML view to the log; later lines just append.
  if (!state.logMode) {
    htmlPane.destroyWindow();
    ShowWindow(pane, SW_SHOW);
    SetWindowTextA(pane, "");
    state.logMode = true;
  }
  appendPaneLine(pane, text, highlight);
}

void StartDialog::setProgress(int percent) {
  if (dialog) SendDlgItemMessageA(dialog, IDC_PROGRESS, PBM_SETPOS, percent, 0);
}

void StartDialog::waitAfterFatalError() {
  if (!dialog) return;
  updateInstallButton();
  // A cancel that already ended the dialog leaves nothing to read.
  if (state.runState == RunState::Exiting) return;
  ShowWindow(dialog, SW_SHOWNORMAL);
  // With no script text and no log to read, Install is sent just as a click would send it.
  if (!sequence->hasScript() && !state.logMode) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  MSG message;
  // GetMessageA returns 0 on WM_QUIT and -1 on error, and either ends the loop; IsDialogMessageA
  // handles Tab and Enter for the dialog.
  while (state.runState != RunState::Exiting && GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (dialog && IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void StartDialog::setCaption(const char* text) {
  if (dialog) SetWindowTextA(dialog, text);
}

void StartDialog::setDestination(const char* folder) {
  if (dialog) SetDlgItemTextA(dialog, IDC_DESTINATION, folder);
}

void StartDialog::addDestinationChoice(const char* folder) {
  if (dialog)
    SendDlgItemMessageA(dialog, IDC_DESTINATION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder));
}

bool StartDialog::askYesNo(const char* question, const char* title) {
  return MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void StartDialog::endDialog(int result) {
  // The sequence records the result; the window itself closes only through closeWhenEnded.
  sequence->endDialog(result);
  closeWhenEnded();
}

void StartDialog::showText(const char* text) {
  if (!pane || !dialog) return;
  htmlPane.showHtml(GetModuleHandleA(nullptr), pane, text);
}

bool StartDialog::askLicense(const char* text) { return license.run(dialog, text); }

// dest needs kNameCapacity bytes; it stays empty when there is no window.
void StartDialog::destination(char* dest) {
  dest[0] = 0;
  if (dialog) GetDlgItemTextA(dialog, IDC_DESTINATION, dest, kNameCapacity);
}

void StartDialog::enableDestination(bool destinationBox, bool browse) {
  if (!dialog) return;
  EnableWindow(GetDlgItem(dialog, IDC_DESTINATION), destinationBox);
  EnableWindow(GetDlgItem(dialog, IDC_BROWSE), browse);
  // Install waits while the extraction runs.
  if (state.extractionStarted) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
}

// Unlike appendLogLine, this leaves logMode unchanged.
void StartDialog::clearText() {
  if (!pane) return;
  htmlPane.destroyWindow();
  ShowWindow(pane, SW_SHOW);
  SetWindowTextA(pane, "");
  SetFocus(pane);
}

void StartDialog::showMessage(const char* text, const char* caption) {
  // The button is updated before the modal box blocks the thread.
  updateInstallButton();
  MessageBoxA(dialog, text, caption, MB_ICONEXCLAMATION);
}

}  // namespace zuk
