// The library's front end: collects the engine's messages for the handle instead of
// printing them, answers its questions without asking anyone (replace: as the handle's
// option says; password: the one given; a missing volume: give up), and turns a progress
// callback that says stop into a cancel. Installed for the length of one library call.
#pragma once

#include <string>
#include <vector>

#include "platform/engine_hooks.h"
#include "platform/secrets.h"
#include "zuk.h"

namespace zuk::api {

class ApiHooks : public EngineHooks {
 public:
  ApiHooks();
  ~ApiHooks() override;
  ApiHooks(const ApiHooks&) = delete;
  ApiHooks& operator=(const ApiHooks&) = delete;

  // The lines of the call, in order, and the errors the engine counted (a line each, or
  // none for an error it told before).
  std::vector<std::string> messages;
  int errorCount = 0;
  bool replaceExisting = true;
  zuk_progress_fn progress = nullptr;
  void* progressContext = nullptr;
  // The name the engine opens and the one the caller knows it by (an archive in memory).
  std::string engineArchiveName;
  std::string shownArchiveName;

  // At the start of a call: no messages, no cancel, the entry unknown.
  void BeginCall();
  bool Cancelled() const { return cancelled; }
  // The password given to the handle (at most kPasswordCapacity - 1 bytes).
  void SetPassword(const char* text);
  const char* Password() const { return password; }
  // Reports progress of the caller's own work (creating); false when it says stop.
  bool Report(const char* entry, uint64_t done, uint64_t total);
  // A message of the library itself.
  void AddMessage(const std::string& text) { messages.push_back(text); }

  bool announceEntry(const char* name, bool skipping) override;
  void showProgress(uint64_t total, uint64_t done) override;
  void reportEngineMessageV(const char* archiveName, const char* format, va_list args) override;
  void logText(const char* text) override {}
  void logErrorV(const char* format, va_list args) override;
  ReplaceAnswer askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) override;
  bool askPassword(const char* name, char* passwordOut) override;
  int askNextVolume(char* path) override { return 0; }
  bool askRetryWrite(const char* text, const char* caption) override { return false; }
  void finishAfterFatalError() override {}
  void pumpMessages() override {}
  RunState runState() override;

 private:
  void AddFormatted(const char* format, va_list args);
  // Engine names as the caller gave them: '/' between folders, the archive's own name.
  std::string Shown(const std::string& text) const;

  char password[kPasswordCapacity] = {};
  bool cancelled = false;
  std::string entry;  // the entry being worked on, for the progress callback
};

// Installs the hooks for one library call and resets the engine's result; restores the
// hooks that were there before when it ends. The result of the call is Result().
class CallScope {
 public:
  explicit CallScope(ApiHooks& hooks);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  // The engine's exit code, raised to DataCorrupt when a damage was reported without a
  // code of its own and to UserCancelled when the callback said stop.
  int Result() const;

 private:
  ApiHooks& hooks;
  EngineHooks* previous;
};

}  // namespace zuk::api
