// The front end's run state and settings, shared by the command line, the script, the
// install sequence and the prompts. One instance per process; tests make their own.
#pragma once

#include <string>

#include "platform/engine_hooks.h"
#include "platform/secrets.h"
#include "platform/types.h"

namespace zuk {

// A windowed front end's main window, defined by that front end.
struct MainWindow;

struct FrontEndState {
  RunState runState = RunState::Running;
  MainWindow* mainWindow = nullptr;  // the start dialog while it exists
  int errorCount = 0;                // error lines written to the log
  bool extractionStarted = false;
  bool fatalStopReached = false;  // the engine stopped the run (finishAfterFatalError)
  bool closeMode = false;         // the Install button has become Close
  bool logMode = false;           // the text pane shows the log
  bool replaceAll = false;        // existing files are overwritten without asking
  bool skipAll = false;           // existing files are skipped without asking
  char password[kPasswordCapacity] = {};
  char modulePath[kNameCapacity] = {};
  char passThroughSwitches[kNameCapacity] = {};

  // Cancel and the tear-down only move the state forward.
  void requestCancel() {
    if (runState == RunState::Running) runState = RunState::CancelRequested;
  }
  void wipePassword() { secureWipe(password, sizeof password); }

  // The password is wiped when a stopped run is finished too.
  FrontEndState() { registerSecret(password, sizeof password); }
  ~FrontEndState() {
    wipePassword();
    unregisterSecret(password);
  }
  FrontEndState(const FrontEndState&) = delete;
  FrontEndState& operator=(const FrontEndState&) = delete;
};

// Settings produced by the script's commands (and silent mode 1 by the command line).
struct SfxScript {
  int silentMode = 0;
  bool silentFromCommandLine = false;
  bool tempMode = false;
  bool tempModeDeclined = false;
  bool savePath = false;
  char pathSetting[kNameCapacity] = {};
  bool hasText = false;
  std::string textHtml;
  bool hasLicense = false;
  std::string licenseText;
};

}  // namespace zuk
