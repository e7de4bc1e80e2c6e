// The only way the engine reaches the user. The front ends (Windows dialogs, the terminal,
// the test double) implement EngineHooks; the engine calls engineHooks().
#pragma once

#include <cstdarg>

#include "platform/types.h"

namespace zuk {

enum class RunState : int { Running = 0, CancelRequested = 1, Exiting = 2 };

// What becomes of an existing file: Replace it (the engine clears its read-only attribute
// first), Skip the entry, Rename (write under the new name now in the buffer), or Cancel
// the run.
enum class ReplaceAnswer { Replace, Skip, Rename, Cancel };

class EngineHooks {
 public:
  virtual ~EngineHooks() = default;

  // Logs "Extracting %s" (or "Skipping %s"), pumps once; false tells the caller to stop.
  virtual bool announceEntry(const char* name, bool skipping) = 0;
  virtual void showProgress(uint64_t total, uint64_t done) = 0;
  // Formats and logs an error line and counts it; nothing unless Running or when the
  // format is empty. Keeps the system's last-error value.
  virtual void reportEngineMessageV(const char* archiveName, const char* format, va_list args) = 0;
  virtual void logText(const char* text) = 0;
  // A null format counts one error and logs nothing; an empty one does nothing. Logs also
  // while a cancel is pending.
  virtual void logErrorV(const char* format, va_list args) = 0;
  // fileName is an in/out buffer of kNameCapacity bytes; Rename only with a changed name.
  virtual ReplaceAnswer askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) = 0;
  // password: kPasswordCapacity bytes (platform/secrets.h). True when a non-empty password was written.
  virtual bool askPassword(const char* name, char* password) = 0;
  // path: in/out, kNameCapacity bytes. 1 try again, 0 give up.
  virtual int askNextVolume(char* path) = 0;
  // The retry box after a failed write: true for Retry.
  virtual bool askRetryWrite(const char* text, const char* caption) = 0;
  // Called once when a stopped run is finished (ErrorReporter::finishStoppedRun), after
  // all files are closed; returns when the user is done.
  virtual void finishAfterFatalError() = 0;
  virtual void pumpMessages() = 0;
  virtual RunState runState() = 0;

  void reportEngineMessage(const char* archiveName, const char* format, ...);
  void logError(const char* format, ...);
};

// The installed front end; a quiet default (logs nothing, answers "no") until one is set.
EngineHooks& engineHooks();
void setEngineHooks(EngineHooks* hooks);

}  // namespace zuk
