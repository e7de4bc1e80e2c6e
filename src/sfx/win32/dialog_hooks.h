// How the engine reaches the user in the Windows module: the log and the progress bar of
// the start dialog, the prompts, the retry box after a failed write, the finish after a
// fatal error and the message pump that keeps the window alive during long work.
#pragma once

#include "platform/engine_hooks.h"
#include "sfx/common/start_sequence.h"
#include "sfx/win32/start_dialog.h"

namespace zuk {

class DialogHooks : public EngineHooks {
 public:
  DialogHooks(FrontEndState& state, StartDialog& dialog, StartSequence& sequence);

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
  RunState runState() override { return state.runState; }

 private:
  FrontEndState& state;
  StartDialog& dialog;
  StartSequence& sequence;
};

}  // namespace zuk
