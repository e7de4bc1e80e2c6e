// Portable system helpers: the user-break poll and the end of the process.
#include "platform/system.h"

#include "platform/backend_exit.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"

namespace zuk {

namespace {

// A cancel is not looked at during this many milliseconds after the first poll.
constexpr int32_t kQuietStartMs = 100;

bool pollStarted = false;
uint32_t pollStart = 0;
uint32_t (*pollTickSource)() = nullptr;
ProcessEndHandler processEndHandler = nullptr;

uint32_t pollTicks() { return pollTickSource ? pollTickSource() : tickCount(); }

}  // namespace

bool pollUserBreak() {
  if (!pollStarted) {
    pollStarted = true;
    pollStart = pollTicks();
  }
  // Signed so that a tick counter wrapping past 2^32 keeps the difference small.
  if (static_cast<int32_t>(pollTicks() - pollStart) <= kQuietStartMs) return false;
  EngineHooks& hooks = engineHooks();
  if (hooks.runState() != RunState::Running) {
    errorReporter().stopRun(UserCancelled);
    return true;
  }
  hooks.pumpMessages();
  return false;
}

void resetUserBreakPoll() {
  pollStarted = false;
  pollStart = 0;
}

void setUserBreakTickSource(uint32_t (*source)()) { pollTickSource = source; }

void endProcess(int code) {
  // The installed handler normally does not return (the fuzz harness jumps away).
  if (processEndHandler) processEndHandler(code);
  exitProcessNow(code);
}

void setProcessEndHandler(ProcessEndHandler handler) { processEndHandler = handler; }

}  // namespace zuk
