// The variadic entry points of the hook interface and the quiet default front end.
#include "platform/engine_hooks.h"

namespace zuk {

void EngineHooks::reportEngineMessage(const char* archiveName, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportEngineMessageV(archiveName, format, args);
  va_end(args);
}

void EngineHooks::logError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  logErrorV(format, args);
  va_end(args);
}

namespace {

// Used before a front end is installed (and by tools that want no user at all): logs
// nothing and declines every question.
class QuietHooks : public EngineHooks {
 public:
  bool announceEntry(const char*, bool) override { return runState() == RunState::Running; }
  void showProgress(uint64_t, uint64_t) override {}
  void reportEngineMessageV(const char*, const char*, va_list) override {}
  void logText(const char*) override {}
  void logErrorV(const char*, va_list) override {}
  ReplaceAnswer askReplace(char*, uint64_t, uint32_t) override { return ReplaceAnswer::Skip; }
  bool askPassword(const char*, char*) override { return false; }
  int askNextVolume(char*) override { return 0; }
  bool askRetryWrite(const char*, const char*) override { return false; }
  void finishAfterFatalError() override {}
  void pumpMessages() override {}
  RunState runState() override { return RunState::Running; }
};

QuietHooks quietHooks;
EngineHooks* installedHooks = &quietHooks;

}  // namespace

EngineHooks& engineHooks() { return *installedHooks; }

void setEngineHooks(EngineHooks* hooks) { installedHooks = hooks ? hooks : &quietHooks; }

}  // namespace zuk
