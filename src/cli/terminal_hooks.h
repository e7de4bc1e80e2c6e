// The terminal front end of zuk x and zuk t: the engine's log lines and error lines go to
// standard error, a progress bar too when it is a terminal; the replace and password
// questions are asked on the terminal (and answered "no" when standard input is not one).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/engine_hooks.h"
#include "platform/terminal.h"

namespace zuk::cli {

class TerminalHooks : public EngineHooks {
 public:
  bool quiet = false;    // no "Extracting" lines, no progress bar
  bool testing = false;  // "Testing %s" lines instead of "Extracting %s"
  std::string password;  // from the command line, or typed once for the whole run
  int errorCount = 0;
  // Set when the run works inside the destination: the folder zuk was started in (engine
  // form, ending in '\\'). Names below it are shown, and typed names taken, relative to it,
  // as the user gave them.
  std::string startFolder;
  // While set, the lines that would be printed are kept here instead, and no question is
  // asked (a missing volume is given up at once): zuk a checking its own output.
  std::vector<std::string>* heldLines = nullptr;
  // Called when a stopped run is finished, after every open file was closed.
  std::function<void()> atFatalExit;

  bool announceEntry(const char* name, bool skipping) override;
  void showProgress(uint64_t total, uint64_t done) override;
  void reportEngineMessageV(const char* archiveName, const char* format, va_list args) override;
  void logText(const char* text) override;
  void logErrorV(const char* format, va_list args) override;
  ReplaceAnswer askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askPassword(const char* name, char* passwordOut) override;
  int askNextVolume(char* path) override;
  bool askRetryWrite(const char* text, const char* caption) override;
  void finishAfterFatalError() override;
  void pumpMessages() override {}
  RunState runState() override;

  // --overwrite=skip: every existing file is kept, and logged as skipped.
  void keepExistingFiles() { skipAll = true; }

  // Removes the progress bar (and shows a held "Extracting" line) before the command
  // prints its summary.
  void clearProgress();

 private:
  void flushPending();
  void printLine(const char* text);
  std::string shown(const std::string& text) const;
  void printError(const char* format, va_list args);

  bool cancelled = false;
  bool replaceAll = false;
  bool skipAll = false;
  // The entry just announced: its "Extracting" line waits until the entry is not skipped.
  std::string pendingName;
  ProgressBar bar;
};

}  // namespace zuk::cli

namespace zuk::cli {
// The command's one front end, installed as the engine's hooks by main.
TerminalHooks& terminalHooks();
}  // namespace zuk::cli
