// A front end for tests: records every engine call as a readable line and answers the
// engine's questions from queues filled by the test. Installs itself while it lives.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/engine_hooks.h"

namespace zuk {

class RecordingHooks : public EngineHooks {
 public:
  struct ReplaceReply {
    ReplaceAnswer answer;
    std::string newName;  // written to the name buffer for ReplaceAnswer::Rename
  };
  struct VolumeReply {
    int answer;           // 1 try again, 0 give up
    std::string newPath;  // replaces the path when not empty
  };

  // Lines, in call order:
  //   "announce Extracting a.txt" / "announce Skipping a.txt"
  //   "progress <done>/<total>"
  //   "error <formatted text>"      (reportEngineMessage and logError)
  //   "log <text>"
  //   "replace <name>"  "password <name>"  "volume <path>"  "retry <text>"  "fatal finish"
  std::vector<std::string> lines;
  int errorCount = 0;
  int pumpCount = 0;
  RunState state = RunState::Running;

  // Script. An empty queue answers defaultReplace, no password, 0 and no retry.
  std::deque<ReplaceReply> replaceReplies;
  ReplaceAnswer defaultReplace = ReplaceAnswer::Skip;
  uint64_t lastReplaceSize = 0;  // the new file's size the last replace question showed
  // An empty string in the queue is the user pressing Cancel.
  std::deque<std::string> passwords;
  // Like the real prompt, a password once given is handed out again without asking.
  bool rememberPassword = true;
  std::deque<VolumeReply> volumeReplies;
  std::deque<bool> retryReplies;

  RecordingHooks();
  ~RecordingHooks() override;
  RecordingHooks(const RecordingHooks&) = delete;
  RecordingHooks& operator=(const RecordingHooks&) = delete;

  // True when some line equals text exactly.
  bool hasLine(const std::string& text) const;
  // The lines that start with prefix (e.g. "error ").
  std::vector<std::string> linesStartingWith(const std::string& prefix) const;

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
  RunState runState() override { return state; }

 private:
  std::string rememberedPassword;
  void addError(const char* format, va_list args);
};

}  // namespace zuk
