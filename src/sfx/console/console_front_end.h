// The console module's front end: the start dialog, the license and the three questions on
// the terminal, the log and a progress bar on standard error. Without a terminal on
// standard input every question gets its cautious answer.
#pragma once

#include <string>
#include <vector>

#include "platform/engine_hooks.h"
#include "platform/terminal.h"
#include "sfx/common/start_sequence.h"

namespace zuk {

class ConsoleFrontEnd : public EngineHooks, public StartView {
 public:
  ConsoleFrontEnd(FrontEndState& state, SfxScript& script);
  void attach(StartSequence* startSequence) { sequence = startSequence; }

  // Silent mode 0: asks for the destination (Install) on the terminal; false for Cancel.
  bool askDestination();
  // --quiet prints errors and questions only; a check (--check) logs no entry names.
  void setOutput(bool quietRun, bool checkOnly) {
    quietOption = quietRun;
    checking = checkOnly;
  }
  bool quietOutput() const { return quietOption || quiet(); }
  int errorCount() const { return state.errorCount; }
  // The progress bar cleared and a held log shown: the run's own lines may follow.
  void finishOutput();
  // Extraction went well: the bar is left at 100 %.
  void completeProgress();
  // The run's last line: where the files are (exit code 0, folder known), or why the run
  // was cancelled (255). extractOnly: no program was run.
  void sayHowItEnded(int exitCode, const char* folder, bool extractOnly);

  // EngineHooks
  bool announceEntry(const char* name, bool skipping) override;
  void showProgress(uint64_t total, uint64_t done) override;
  void reportEngineMessageV(const char* archiveName, const char* format, va_list args) override;
  void logText(const char* text) override;
  void logErrorV(const char* format, va_list args) override;
  ReplaceAnswer askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askPassword(const char* name, char* password) override;
  int askNextVolume(char* path) override;
  bool askRetryWrite(const char* text, const char* caption) override;
  void finishAfterFatalError() override;
  void pumpMessages() override;
  RunState runState() override;

  // StartView
  void setCaption(const char* text) override { title = text; }
  void setDestination(const char* folder) override { destinationText = folder; }
  void addDestinationChoice(const char* folder) override;
  bool askYesNo(const char* question, const char* caption) override;
  void endDialog(int result) override;
  void showText(const char* text) override;
  ScriptWindow& licenseWindow() override { return license; }
  bool askLicense(const char* text) override;
  void destination(char* dest) override;
  void enableDestination(bool, bool) override {}
  void clearText() override;
  void showMessage(const char* text, const char* caption) override;

 private:
  class LicenseWindow : public ScriptWindow {
   public:
    std::string caption;
    void setCaption(const char* text) override { caption = text; }
    void setDestination(const char*) override {}
    void addDestinationChoice(const char*) override {}
    bool askYesNo(const char*, const char*) override { return false; }
    void endDialog(int) override {}
  };

  bool quiet() const;
  bool interactive() const;
  void showTitle();
  void appendLogLine(bool highlight, const char* text);
  void flushLog();
  void clearProgress();
  bool readAnswer(const char* prompt, std::string& answer);
  void flushPending();

  FrontEndState& state;
  SfxScript& script;
  StartSequence* sequence = nullptr;
  LicenseWindow license;
  std::string title;
  bool titleShown = false;
  std::string pendingText;
  bool hasPendingText = false;
  std::string destinationText;
  std::vector<std::string> choices;
  std::string heldLog;  // silent mode 1 shows the log only at the end, after errors
  ProgressBar bar;
  std::string pendingLine;  // the announced entry's log line, held until it is not skipped
  std::string pendingName;
  int declinedLicense = 0;         // the message saying why the license was not accepted
  std::string answeredWriteError;  // a write error the user was asked about and declined
  bool quietOption = false;
  bool checking = false;
};

}  // namespace zuk
