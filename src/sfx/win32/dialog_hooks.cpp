/*
 * Connects the engine's hooks to the start dialog: entries and errors go to its log, progress to
 * its bar, and prompts to dialogs owned by its window. Announcements and progress end in
 * pumpMessages so the window keeps answering during long work. The shared FrontEndState carries
 * the run state, the error count and the flags of the finish after a fatal error.
 */
#include "sfx/win32/dialog_hooks.h"

#include <windows.h>

#include "platform/messages.h"
#include "platform/runtime.h"
#include "sfx/win32/progress_percent.h"
#include "sfx/win32/prompts.h"

namespace zuk {

DialogHooks::DialogHooks(FrontEndState& frontEnd, StartDialog& startDialog,
                         StartSequence& startSequence)
    : state(frontEnd), dialog(startDialog), sequence(startSequence) {}

bool DialogHooks::announceEntry(const char* name, bool skipping) {
  char text[kFormatLimit];
  formatText(text, loadMessage(skipping ? MsgSkipping : MsgExtracting), name);
  dialog.appendLogLine(false, text);
  pumpMessages();
  // The pump may deliver input that changes the run state, which is read afterwards; any state
  // other than Running tells the engine to stop.
  return state.runState == RunState::Running;
}

void DialogHooks::showProgress(uint64_t total, uint64_t done) {
  dialog.setProgress(progressPercent(total, done));
  pumpMessages();
}

void DialogHooks::reportEngineMessageV(const char*, const char* format, va_list args) {
  if (state.runState != RunState::Running || !format || !format[0]) return;
  // Formatting and logging may overwrite the last error, which the caller may still read; it is
  // put back only when it was nonzero.
  const DWORD savedError = GetLastError();
  char text[kFormatLimit];
  formatTextV(text, format, args);
  // Passing the text as a %s argument keeps percent signs in the formatted message from being read
  // as formats again.
  logError("%s", text);
  if (savedError != 0) SetLastError(savedError);
}

void DialogHooks::logText(const char* text) { dialog.appendLogLine(false, text); }

void DialogHooks::logErrorV(const char* format, va_list args) {
  // A null format counts an error without a log line, while an empty one neither logs nor counts.
  if (!format) {
    ++state.errorCount;
    return;
  }
  if (!format[0]) return;
  char text[kFormatLimit];
  formatTextV(text, format, args);
  dialog.appendLogLine(true, text);
  ++state.errorCount;
}

ReplaceAnswer DialogHooks::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  return askReplaceDialog(state, dialog.window(), fileName, newSize, newDosTime);
}

bool DialogHooks::askPassword(const char* name, char* password) {
  return askPasswordDialog(state, dialog.window(), name, password);
}

int DialogHooks::askNextVolume(char* path) { return askNextVolumeDialog(dialog.window(), path); }

bool DialogHooks::askRetryWrite(const char* text, const char* caption) {
  return MessageBoxA(dialog.window(), text, caption, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

void DialogHooks::finishAfterFatalError() {
  state.closeMode = true;
  state.extractionStarted = false;
  state.fatalStopReached = true;
  // The flags are set before this wait so they already hold while the window waits for the user.
  dialog.waitAfterFatalError();
  // The temporary folder goes only once the user has left the window.
  sequence.finishAfterFatalError();
}

void DialogHooks::pumpMessages() {
  MSG message;
  // PM_NOREMOVE only tests the queue, so GetMessage below is not left waiting on an empty one;
  // each call handles at most one message.
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return;
  // A WM_QUIT (zero) or an error (-1) is not dispatched.
  if (GetMessageA(&message, nullptr, 0, 0) <= 0) return;
  // Keys of the start dialog (Escape for Cancel, Tab) work during the extraction too.
  HWND window = dialog.window();
  if (window && IsDialogMessageA(window, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

}  // namespace zuk
