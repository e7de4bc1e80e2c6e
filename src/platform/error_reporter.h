// The one place that decides the exit code, and how a run stops after a fatal error.
//
// The engine never ends the process. A fatal failure (a read, write, seek or close that
// failed, memory, a cancel) is logged and recorded as the run's stop (stopRun); the code
// that met it returns, and every loop above it returns as soon as it sees stopped(). Only
// the front ends end the process: once the engine has returned to them they call
// finishStoppedRun, and main hands its code to endProcess.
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
  // The code of the fatal stop, Ok while the run goes on. The first stop stays.
  int stopCode = Ok;

  // A fresh run: no code, no stop.
  void resetErrors() {
    exitCode = Ok;
    stopCode = Ok;
    finished = false;
  }
  // Warning and UserCancelled only over Ok; FatalError over Ok or Warning; every other
  // code replaces what is recorded.
  void setExitCode(int code);

  // Records code and stops the run: the engine returns from here up to the front end.
  void stopRun(int code);
  bool stopped() const { return stopCode != Ok; }
  // The front end's end of a stopped run, once the engine has returned: closes every file
  // still open (deleting unfinished outputs), lets the front end finish its window, wipes
  // the secrets still held. Returns the stop's code. The front end is called once per stop,
  // however many layers of it call this on their way out.
  int finishStoppedRun();
  // Front ends only, where nothing can return (the C++ runtime's failure entries of the
  // Windows module): stops the run, finishes it and ends the process.
  [[noreturn]] void exitWithCode(int code);

  // Each logs its message; the ones that stop the run say so.
  void reportMemoryError();  // stops with OutOfMemory
  void reportOpenError(const char* name);
  void reportCreateError(const char* name);
  void reportReadError(const char* name);   // stops with FatalError
  void reportWriteError(const char* name);  // stops with WriteFailed
  void reportSeekError(const char* name);   // stops with FatalError
  void reportCloseError(const char* name);  // stops with FatalError
  // The Retry/Cancel question after a failed write; true for Retry.
  bool askRetryWrite(const char* name);

 private:
  bool finished = false;  // finishStoppedRun has let the front end finish this stop
};

// The single process-wide instance.
ErrorReporter& errorReporter();

}  // namespace zuk
