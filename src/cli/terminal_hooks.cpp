#include "cli/terminal_hooks.h"

#include <cstdio>
#include <cstring>

#include "cli/cli_common.h"
#include "platform/file_ops.h"
#include "platform/file_times.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/terminal_prompts.h"

namespace zuk::cli {

void TerminalHooks::clearProgress() {
  flushPending();
  bar.clear();
}

void TerminalHooks::flushPending() {
  if (pendingName.empty()) return;
  char text[kFormatLimit];
  formatText(text, loadMessage(MsgExtracting), pendingName.c_str());
  pendingName.clear();
  printLine(text);
}

std::string TerminalHooks::shown(const std::string& text) const {
  std::string out = text;
  if (!startFolder.empty()) {
    for (size_t at = out.find(startFolder); at != std::string::npos; at = out.find(startFolder, at))
      out.erase(at, startFolder.size());
  }
  return toSlashPath(out);
}

void TerminalHooks::printLine(const char* text) {
  if (heldLines) {
    heldLines->push_back(shown(text));
    return;
  }
  clearProgress();
  std::fprintf(stderr, "%s\n", shown(text).c_str());
  std::fflush(stderr);
}

void TerminalHooks::printError(const char* format, va_list args) {
  // "\n" inside a message text stands for a line break; inside a name (an engine path
  // such as "src\notes.txt") it does not, so only the format is translated.
  std::string layout;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      layout.push_back('\n');
      ++p;
    } else {
      layout.push_back(*p);
    }
  }
  char text[kFormatLimit];
  formatTextV(text, layout.c_str(), args);
  printLine(text);
  ++errorCount;
}

bool TerminalHooks::announceEntry(const char* name, bool skipping) {
  flushPending();
  if (!quiet && !skipping) {
    if (testing)
      printLine((std::string("Testing ") + name).c_str());
    else
      pendingName = name;
  }
  return runState() == RunState::Running;
}

void TerminalHooks::showProgress(uint64_t total, uint64_t done) {
  flushPending();
  if (quiet || total == 0) return;
  bar.show(static_cast<int>(done >= total ? 100 : done * 100 / total));
}

void TerminalHooks::reportEngineMessageV(const char* archiveName, const char* format,
                                         va_list args) {
  if (runState() != RunState::Running || !format || !format[0]) return;
  // A message that names nothing itself ("Unexpected end of archive") is about the archive.
  if (archiveName && archiveName[0] && !std::strchr(format, '%')) {
    std::string named;
    for (char c : shown(archiveName)) named += c == '%' ? std::string("%%") : std::string(1, c);
    named = named + ": " + format;
    printError(named.c_str(), args);
    return;
  }
  // "Cannot open/create" says why, when the system told.
  const char* reason = systemErrorText(lastSystemError());
  if (reason && (std::strcmp(format, builtinMessage(MsgCannotOpen)) == 0 ||
                 std::strcmp(format, builtinMessage(MsgCannotCreate)) == 0)) {
    const std::string withReason = std::string(format) + ": " + reason;
    printError(withReason.c_str(), args);
    return;
  }
  printError(format, args);
}

// -q prints errors only: not the volumes a run goes through either.
void TerminalHooks::logText(const char* text) {
  if (!quiet) printLine(text);
}

void TerminalHooks::logErrorV(const char* format, va_list args) {
  if (!format) {
    ++errorCount;
    return;
  }
  if (!format[0]) return;
  printError(format, args);
}

// A file kept as it is logged as skipped, not as extracted.
ReplaceAnswer TerminalHooks::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  bar.clear();  // the file is named in the question; its line follows the answer
  const ReplaceAnswer answer =
      askReplaceOnTerminal(fileName, newSize, newDosTime, replaceAll, skipAll);
  if (answer == ReplaceAnswer::Cancel) cancelled = true;
  if (answer == ReplaceAnswer::Skip && !pendingName.empty()) {
    char text[kFormatLimit];
    formatText(text, loadMessage(MsgSkipping), pendingName.c_str());
    pendingName.clear();
    printLine(text);
  }
  return answer;
}

bool TerminalHooks::askPassword(const char* name, char* passwordOut) {
  if (password.empty() && stdinIsTerminal() && !heldLines) {
    clearProgress();
    std::string typed;
    const bool ok = askPasswordOnTerminal(name, typed) && !typed.empty();
    if (ok) password = typed.substr(0, kPasswordCapacity - 1);
    wipeString(typed);
    if (!ok) {
      cancelled = true;
      return false;
    }
  }
  if (password.empty()) {
    // Nobody to ask: the run cannot go on, and the user is told how to give one.
    clearProgress();
    std::fprintf(stderr, "zuk: %s is encrypted: a password is needed (-p)\n",
                 toSlashPath(name).c_str());
    errorReporter().stopRun(FatalError);
    return false;
  }
  std::memcpy(passwordOut, password.c_str(), password.size() + 1);
  return true;
}

int TerminalHooks::askNextVolume(char* path) {
  if (heldLines) {
    heldLines->push_back(std::string(loadMessage(MsgNextVolume)) + ": " + shown(path));
    return 0;
  }
  clearProgress();
  // The answer is relative to where the user started zuk, not to the destination.
  return askNextVolumeOnTerminal(path, shown(path), startFolder);
}

// zuk offers no retry: the fatal report that follows says it, once.
bool TerminalHooks::askRetryWrite(const char*, const char*) { return false; }

void TerminalHooks::finishAfterFatalError() {
  CommandSecrets::wipeActive();
  clearProgress();
  if (interruptRequested()) std::fputs("zuk: interrupted\n", stderr);
  if (atFatalExit) atFatalExit();
  std::fflush(stderr);
}

RunState TerminalHooks::runState() {
  return cancelled || interruptRequested() ? RunState::CancelRequested : RunState::Running;
}

}  // namespace zuk::cli

namespace zuk::cli {
TerminalHooks& terminalHooks() {
  static TerminalHooks hooks;
  return hooks;
}
}  // namespace zuk::cli
