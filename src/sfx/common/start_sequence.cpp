/*
 * Drives the start dialog through StartView without owning a window. startUp takes the command
 * line and module path. initialise reads the archive comment as script text and runs PreScan,
 * DialogTexts, LicenseText and TempFolder in that order, so settings made by earlier stages shape
 * the later ones. install enters the destination and then runs RunPresetup, DeleteFiles, the
 * extraction and MakeShortcuts; tearDown runs RunSetup and decides the exit code. The dialog's end
 * is only recorded in ended and result by endDialog, and ctx shares the same state, script and
 * actions with every stage.
 */
#include "sfx/common/start_sequence.h"

#include "extract/extract_run.h"
#include "extract/service_data_reader.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "sfx/common/command_line.h"

namespace zuk {

StartSequence::StartSequence(FrontEndState& frontEnd, SfxScript& settings, SetupActions& setup,
                             StartView& startView)
    : state(frontEnd),
      script(settings),
      actions(setup),
      view(startView),
      ctx{frontEnd, settings, setup} {}

void StartSequence::startUp(const char* commandLine, const char* modulePath) {
  parseCommandLine(commandLine, state.passThroughSwitches, script);
  copyBounded(state.modulePath, modulePath, kNameCapacity);
  actions.setEnvironment("sfxname", state.modulePath);
}

// A missing or unreadable comment leaves scriptText empty, so hasScript is false and no stage
// runs.
void StartSequence::readArchiveComment() {
  errorReporter().resetErrors();
  scriptText.clear();
  ServiceDataReader reader;
  if (!reader.OpenChecked(state.modulePath, nullptr)) return;
  GrowBuffer<uint8_t> text;
  if (!reader.GetComment(text)) return;
  int32_t n = text.count;
  while (n > 0 && text[n - 1] == 0) --n;  // the text ends at its first terminator
  // Trailing zeros are dropped, then the text is cut at its first zero byte: "ab\0cd\0\0" gives
  // "ab".
  for (int32_t i = 0; i < n; ++i)
    if (text[i] == 0) n = i;
  scriptText.assign(reinterpret_cast<const char*>(text.items), static_cast<size_t>(n));
}

bool StartSequence::runLicenseDialog() {
  runScript(ctx, &view.licenseWindow(), scriptText.c_str(), ScriptStage::LicenseText);
  // Without a License command there is nothing to accept, so the run goes on. The text is cleared
  // once it has been asked about.
  if (!script.hasLicense) return true;
  bool accepted = view.askLicense(script.licenseText.c_str());
  script.licenseText.clear();
  script.hasLicense = false;
  return accepted;
}

void StartSequence::initialise() {
  char current[kNameCapacity];
  if (actions.currentDirectory(current, sizeof current)) view.setDestination(current);
  state.logMode = false;
  readArchiveComment();
  if (finishIfStopped()) return;
  const char* text = hasScript() ? scriptText.c_str() : nullptr;
  if (text) runScript(ctx, &view, text, ScriptStage::PreScan);
  if (!state.logMode) {
    std::string intro;
    for (int id = MsgIntroFirst; id <= MsgIntroLast; ++id) {
      intro += ' ';
      intro += loadMessage(id);
    }
    // The intro is shown only in non-silent mode, before the script's own Text.
    if (script.silentMode == 0) view.showText(intro.c_str());
  }
  if (text) {
    runScript(ctx, &view, text, ScriptStage::DialogTexts);
    if (script.hasText && script.silentMode == 0) {
      view.showText(script.textHtml.c_str());
      script.textHtml.clear();
      script.hasText = false;
    }
    // Silent mode 1 skips the license entirely. A declined license cancels the run and ends the
    // dialog with 1 before TempFolder runs.
    if (script.silentMode != 1 && !runLicenseDialog()) {
      state.requestCancel();
      endDialog(1);
      return;
    }
    runScript(ctx, &view, text, ScriptStage::TempFolder);
  }
  // The destination box is editable only outside silent mode 2 and TempMode, and Browse only
  // outside TempMode.
  view.enableDestination(script.silentMode != 2 && !script.tempMode, !script.tempMode);
  // Any non-zero silent mode starts Install at once, but only if the run is still going and the
  // dialog has not ended.
  if (script.silentMode != 0 && state.runState == RunState::Running && !ended) startAtOnce = true;
}

void StartSequence::extractAll() {
  errorReporter().resetErrors();
  ExtractRun* run = new ExtractRun;
  ExtractOptions* options = new ExtractOptions;
  options->fileMasks.addString("*");
  options->archiveNames.addString(state.modulePath);
  options->restoreSecurity = true;
  run->RunExtraction(*options);
  delete run;
  delete options;
}

bool StartSequence::finishIfStopped() {
  ErrorReporter& reporter = errorReporter();
  if (!reporter.stopped()) return false;
  reporter.finishStoppedRun();
  state.runState = RunState::Exiting;
  // A dialog that has already ended keeps its earlier result.
  if (!ended) endDialog(0);
  return true;
}

void StartSequence::showSummary() {
  // With no errors the dialog ends with 1. Otherwise closeMode is set, so the next Install press
  // only closes, and a message suited to the exit code is shown.
  if (state.errorCount == 0) {
    endDialog(1);
    return;
  }
  state.closeMode = true;
  int message = MsgErrorsEncountered;
  if (errorReporter().exitCode == CreateFailed) message = MsgFilesNotCreated;
  if (errorReporter().exitCode == DataCorrupt) message = MsgFilesCorrupt;
  char text[kFormatLimit];
  strCopyN(text, loadMessage(message), sizeof text - 1);
  text[sizeof text - 1] = 0;
  char caption[kFormatLimit];
  strCopyN(caption, loadMessage(MsgError), sizeof caption - 1);
  caption[sizeof caption - 1] = 0;
  view.showMessage(text, caption);
}

void StartSequence::install() {
  char dest[kNameCapacity];
  view.destination(dest);
  // In closeMode, Install only closes the dialog.
  if (state.closeMode) {
    if (state.fatalStopReached) state.runState = RunState::Exiting;
    endDialog(1);
    return;
  }
  if (state.fatalStopReached) {
    state.runState = RunState::Exiting;
    showSummary();
    return;
  }
  if (state.errorCount == 0) view.clearText();
  // The engine separates folders with backslashes only.
  strCopy(dest, toEnginePath(dest).c_str());
  createPath(dest, nullptr, false);
  // An empty or unenterable destination counts as one error with a Warning exit code, and the
  // dialog ends with 0.
  if (!dest[0] || !actions.enterDirectory(dest)) {
    char text[kFormatLimit];
    formatText(text, "\"%s\"\n%s", dest, loadMessage(MsgFolderNotAccessible));
    errorReporter().setExitCode(Warning);
    char caption[kFormatLimit];
    strCopyN(caption, loadMessage(MsgError), sizeof caption - 1);
    caption[sizeof caption - 1] = 0;
    view.showMessage(text, caption);
    ++state.errorCount;
    endDialog(0);
    return;
  }
  rememberPath(ctx, dest);
  state.extractionStarted = true;
  view.enableDestination(false, false);
  // Presetup runs before deletions and extraction, in the destination, which is now the current
  // directory.
  if (programs) runScript(ctx, &view, scriptText.c_str(), ScriptStage::RunPresetup);
  runScript(ctx, &view, scriptText.c_str(), ScriptStage::DeleteFiles);
  extractAll();
  if (finishIfStopped()) return;
  runScript(ctx, &view, scriptText.c_str(), ScriptStage::MakeShortcuts);
  // extractionStarted is true only during presetup, deletions, extraction and shortcuts; cancel
  // depends on it.
  state.extractionStarted = false;
  showSummary();
}

void StartSequence::cancel() {
  if (state.extractionStarted) state.requestCancel();
  // While extracting, Cancel only requests a stop; the dialog ends right away only when no
  // extraction is running or no errors have been counted yet.
  if (!state.extractionStarted || state.errorCount == 0) {
    state.runState = RunState::Exiting;
    endDialog(0);
  }
}

void StartSequence::finishAfterFatalError() {
  state.closeMode = true;
  state.extractionStarted = false;
  state.fatalStopReached = true;
  if (script.tempMode) removeTempFolder(ctx);
}

int StartSequence::tearDown() {
  state.mainWindow = nullptr;
  ErrorReporter& reporter = errorReporter();
  if (reporter.stopped()) {
    // Finished already (finishIfStopped): no program runs after a fatal stop.
    state.wipePassword();
    scriptText.clear();
    state.runState = RunState::Exiting;
    return reporter.stopCode;
  }
  // Setup runs only after a clean, uncancelled run with programs enabled.
  if (state.runState == RunState::Running && state.errorCount == 0 && programs)
    runScript(ctx, nullptr, hasScript() ? scriptText.c_str() : nullptr, ScriptStage::RunSetup);
  if (script.tempMode && programs) removeTempFolder(ctx);
  state.wipePassword();
  scriptText.clear();
  // An otherwise successful run that is no longer Running ends with UserCancelled.
  if (reporter.exitCode == Ok && state.runState != RunState::Running)
    reporter.setExitCode(UserCancelled);
  state.runState = RunState::Exiting;
  return reporter.exitCode;
}

}  // namespace zuk
