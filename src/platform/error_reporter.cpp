#include "platform/error_reporter.h"

#include "platform/disk_file.h"
#include "platform/engine_hooks.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/system.h"

namespace zuk {

namespace {

// Set while the fatal exit runs: a failure inside it (say, memory while the front end
// finishes) must not start a second round of closing and waiting.
bool gExiting = false;

void logFileMessage(int id, const char* fileName) {
  engineHooks().reportEngineMessage(fileName, loadMessage(id), fileName ? fileName : "");
}

}  // namespace

ErrorReporter& errorReporter() {
  static ErrorReporter instance;
  return instance;
}

void reportMemoryError() { errorReporter().reportMemoryError(); }

void ErrorReporter::setExitCode(int code) {
  switch (code) {
    case Warning:
    case UserCancelled:
      if (exitCode == Ok) exitCode = code;
      break;
    case FatalError:
      if (exitCode == Ok || exitCode == Warning) exitCode = code;
      break;
    default:
      exitCode = code;
      break;
  }
}

void ErrorReporter::exitWithCode(int code) {
  setExitCode(code);
  if (!gExiting) {
    gExiting = true;
    DiskFile::CloseAll();
    engineHooks().finishAfterFatalError();
  }
  // No destructor runs after this: passwords and keys still held are wiped here.
  wipeRegisteredSecrets();
  // Cleared again for a process-end handler that jumps back instead of ending.
  gExiting = false;
  endProcess(code);
}

void ErrorReporter::reportMemoryError() {
  engineHooks().logError(loadMessage(MsgNotEnoughMemory));
  exitWithCode(OutOfMemory);
}

void ErrorReporter::reportOpenError(const char* name) { logFileMessage(MsgCannotOpen, name); }

void ErrorReporter::reportCreateError(const char* name) { logFileMessage(MsgCannotCreate, name); }

void ErrorReporter::reportReadError(const char* name) {
  logFileMessage(MsgReadError, name);
  exitWithCode(FatalError);
}

void ErrorReporter::reportWriteError(const char* name) {
  logFileMessage(MsgWriteError, name);
  exitWithCode(WriteFailed);
}

void ErrorReporter::reportSeekError(const char* name) {
  logFileMessage(MsgSeekError, name);
  exitWithCode(FatalError);
}

void ErrorReporter::reportCloseError(const char* name) {
  logFileMessage(MsgCloseError, name);
  exitWithCode(FatalError);
}

bool ErrorReporter::askRetryWrite(const char* name) {
  char text[1280];
  formatText(text, loadMessage(MsgWriteError), name ? name : "");
  const uint32_t savedError = lastSystemError();
  const bool retry = engineHooks().askRetryWrite(text, loadMessage(MsgError));
  setLastSystemError(savedError);
  return retry;
}

}  // namespace zuk
