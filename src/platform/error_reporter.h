// The one place that decides the exit code, and the one way out after a fatal error.
#pragma once

#include "platform/types.h"

namespace zuk {

enum ExitCode : int {
  Ok = 0,
  Warning = 1,
  FatalError = 2,
  DataCorrupt = 3,
  WriteFailed = 5,
  OpenFailed = 6,
  OutOfMemory = 8,
  CreateFailed = 9,
  UserCancelled = 255,
};

class ErrorReporter {
 public:
  int exitCode = Ok;

  void resetErrors() { exitCode = Ok; }
  // Warning and UserCancelled only over Ok; FatalError over Ok or Warning; every other
  // code replaces what is recorded.
  void setExitCode(int code);
  // Records the code, closes every open file (deleting unfinished outputs), lets the front
  // end finish its window and ends the process with this code.
  [[noreturn]] void exitWithCode(int code);

  [[noreturn]] void reportMemoryError();
  void reportOpenError(const char* name);
  void reportCreateError(const char* name);
  [[noreturn]] void reportReadError(const char* name);
  [[noreturn]] void reportWriteError(const char* name);
  [[noreturn]] void reportSeekError(const char* name);
  [[noreturn]] void reportCloseError(const char* name);
  // The Retry/Cancel question after a failed write; true for Retry.
  bool askRetryWrite(const char* name);
  bool askRetryRead() { return false; }
};

// The single process-wide instance.
ErrorReporter& errorReporter();

}  // namespace zuk
