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

// Set while a stopped run finishes: a failure inside it (say, memory while the front end
// finishes) must not start a second round of closing and waiting.
bool gFinishing = false;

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

void ErrorReporter::stopRun(int code) {
  setExitCode(code);
  if (stopCode == Ok) stopCode = code;
}

int ErrorReporter::finishStoppedRun() {
  if (!gFinishing && !finished) {
    gFinishing = true;
    finished = true;
    DiskFile::CloseAll();
    engineHooks().finishAfterFatalError();
    gFinishing = false;
  }
  // Passwords and keys still held by objects that live on are wiped here.
  wipeRegisteredSecrets();
  // The stop's own code, even where a worse one was recorded before it (as the process
  // has always ended).
  return stopCode != Ok ? stopCode : exitCode;
}

void ErrorReporter::exitWithCode(int code) {
  stopRun(code);
  endProcess(finishStoppedRun());
}

void ErrorReporter::reportMemoryError() {
  // After a stop, what fails on the way out is a consequence: one report is enough.
  if (stopped()) return;
  engineHooks().logError(loadMessage(MsgNotEnoughMemory));
  stopRun(OutOfMemory);
}

void ErrorReporter::reportOpenError(const char* name) { logFileMessage(MsgCannotOpen, name); }

void ErrorReporter::reportCreateError(const char* name) { logFileMessage(MsgCannotCreate, name); }

void ErrorReporter::reportReadError(const char* name) {
  if (stopped()) return;
  logFileMessage(MsgReadError, name);
  stopRun(FatalError);
}

void ErrorReporter::reportWriteError(const char* name) {
  if (stopped()) return;
  logFileMessage(MsgWriteError, name);
  stopRun(WriteFailed);
}

void ErrorReporter::reportSeekError(const char* name) {
  if (stopped()) return;
  logFileMessage(MsgSeekError, name);
  stopRun(FatalError);
}

void ErrorReporter::reportCloseError(const char* name) {
  if (stopped()) return;
  logFileMessage(MsgCloseError, name);
  stopRun(FatalError);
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
