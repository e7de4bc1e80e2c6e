// The start dialog's logic without the dialog: start-up, initialisation with the early
// script stages and the license, Install (destination, presetup, deletions, extraction,
// shortcuts, summary), Cancel, the fatal finish and the tear-down with the exit code. The
// Windows dialogs and the console drive it through StartView.
#pragma once

#include <string>

#include "sfx/common/front_end_state.h"
#include "sfx/common/setup_actions.h"
#include "sfx/common/sfx_script.h"

namespace zuk {

// The start dialog as the sequence sees it; as a ScriptWindow it is the start dialog.
class StartView : public ScriptWindow {
 public:
  // The default text, then the script's Text (HTML or plain).
  virtual void showText(const char* text) = 0;
  // The window the LicenseText stage runs with.
  virtual ScriptWindow& licenseWindow() = 0;
  // Shows the license and waits for the user: true for Accept.
  virtual bool askLicense(const char* text) = 0;
  // The destination box's text (kNameCapacity bytes).
  virtual void destination(char* dest) = 0;
  // Destination box and Browse button after the script decided (silent 2, TempMode).
  virtual void enableDestination(bool destinationBox, bool browse) = 0;
  // Extraction starts: the pane is emptied for the log.
  virtual void clearText() = 0;
  // A message box with the exclamation icon.
  virtual void showMessage(const char* text, const char* caption) = 0;
};

class StartSequence {
 public:
  StartSequence(FrontEndState& state, SfxScript& script, SetupActions& actions, StartView& view);

  // Command line, module path and the "sfxname" variable.
  void startUp(const char* commandLine, const char* modulePath);
  // The start dialog's initialisation. Afterwards either the dialog has ended, or Install
  // is to be pressed at once (autoStart), or the user decides.
  void initialise();
  void install();
  void cancel();
  // The front end's part of a fatal stop, after the log was shown.
  void finishAfterFatalError();
  // Setup programs, temporary folder, password; the exit code to end the process with.
  // After a fatal stop no program runs: the stop's code.
  int tearDown();

  // Extraction only: no Presetup or Setup program runs, and a temporary destination is
  // kept for the user.
  void skipPrograms() { programs = false; }

  bool dialogEnded() const { return ended; }
  int dialogResult() const { return result; }
  bool autoStart() const { return startAtOnce; }
  bool hasScript() const { return !scriptText.empty(); }
  // The ScriptWindow behaviour of ending the dialog, for the view to forward.
  void endDialog(int code) {
    ended = true;
    result = code;
  }
  ScriptContext& context() { return ctx; }

 private:
  void readArchiveComment();
  void extractAll();
  // When the engine stopped the run (a fatal error, a cancel): finishes it (the front end
  // shows how it ended) and ends the dialog; true then, and the caller returns.
  bool finishIfStopped();
  bool runLicenseDialog();
  void showSummary();

  FrontEndState& state;
  SfxScript& script;
  SetupActions& actions;
  StartView& view;
  ScriptContext ctx;
  std::string scriptText;
  bool ended = false;
  int result = 0;
  bool startAtOnce = false;
  bool programs = true;
};

}  // namespace zuk
