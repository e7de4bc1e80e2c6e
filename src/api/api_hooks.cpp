#include "api/api_hooks.h"

#include <cstring>

#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace zuk::api {

ApiHooks::ApiHooks() { registerSecret(password, sizeof password); }

ApiHooks::~ApiHooks() {
  secureWipe(password, sizeof password);
  unregisterSecret(password);
}

void ApiHooks::BeginCall() {
  messages.clear();
  errorCount = 0;
  cancelled = false;
  entry.clear();
}

void ApiHooks::SetPassword(const char* text) {
  secureWipe(password, sizeof password);
  if (!text) return;
  size_t i = 0;
  for (; text[i] && i + 1 < sizeof password; ++i) password[i] = text[i];
  password[i] = 0;
}

bool ApiHooks::Report(const char* name, uint64_t done, uint64_t total) {
  if (!cancelled && progress && progress(progressContext, name ? name : "", done, total) != 0)
    cancelled = true;
  return !cancelled;
}

std::string ApiHooks::Shown(const std::string& text) const {
  std::string out = text;
  if (!engineArchiveName.empty() && engineArchiveName != shownArchiveName) {
    for (size_t at = out.find(engineArchiveName); at != std::string::npos;
         at = out.find(engineArchiveName, at + shownArchiveName.size()))
      out.replace(at, engineArchiveName.size(), shownArchiveName);
  }
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

void ApiHooks::AddFormatted(const char* format, va_list args) {
  // "\n" in a message text stands for a line break, as on the terminal; the lines of one
  // message stay one entry here, joined by a space.
  std::string layout;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      layout.push_back(' ');
      ++p;
    } else {
      layout.push_back(*p);
    }
  }
  char text[kFormatLimit];
  formatTextV(text, layout.c_str(), args);
  messages.push_back(Shown(text));
  ++errorCount;
}

bool ApiHooks::announceEntry(const char* name, bool skipping) {
  entry = name ? name : "";
  for (char& c : entry)
    if (c == '\\') c = '/';
  return runState() == RunState::Running;
}

void ApiHooks::showProgress(uint64_t total, uint64_t done) { Report(entry.c_str(), done, total); }

void ApiHooks::reportEngineMessageV(const char* archiveName, const char* format, va_list args) {
  if (!format || !format[0]) return;
  // A message that names nothing itself ("Unexpected end of archive") is about the archive.
  if (archiveName && archiveName[0] && !std::strchr(format, '%')) {
    std::string named;
    for (char c : std::string(archiveName))
      named += c == '%' ? std::string("%%") : std::string(1, c);
    named = named + ": " + format;
    AddFormatted(named.c_str(), args);
    return;
  }
  // "Cannot open/create" says why, when the system told.
  const char* reason = systemErrorText(lastSystemError());
  if (reason && (std::strcmp(format, builtinMessage(MsgCannotOpen)) == 0 ||
                 std::strcmp(format, builtinMessage(MsgCannotCreate)) == 0)) {
    const std::string withReason = std::string(format) + ": " + reason;
    AddFormatted(withReason.c_str(), args);
    return;
  }
  AddFormatted(format, args);
}

void ApiHooks::logErrorV(const char* format, va_list args) {
  // A null format counts an error without a line of its own.
  if (!format) {
    ++errorCount;
    return;
  }
  if (!format[0]) return;
  AddFormatted(format, args);
}

ReplaceAnswer ApiHooks::askReplace(char*, uint64_t, uint32_t) {
  return replaceExisting ? ReplaceAnswer::Replace : ReplaceAnswer::Skip;
}

bool ApiHooks::askPassword(const char*, char* passwordOut) {
  if (!password[0]) return false;
  std::memcpy(passwordOut, password, sizeof password);
  return true;
}

RunState ApiHooks::runState() { return cancelled ? RunState::CancelRequested : RunState::Running; }

CallScope::CallScope(ApiHooks& callHooks) : hooks(callHooks), previous(&engineHooks()) {
  hooks.BeginCall();
  setEngineHooks(&hooks);
  errorReporter().resetErrors();
  setLastSystemError(0);
}

CallScope::~CallScope() { setEngineHooks(previous); }

int CallScope::Result() const {
  // A stopped run (a read or write error, memory, a cancel) gives the stop's code; its files
  // were closed on the way back.
  if (errorReporter().stopped()) return errorReporter().stopCode;
  int code = errorReporter().exitCode;
  if (hooks.Cancelled() && (code == Ok || code == Warning)) return UserCancelled;
  // Damage reported without a code of its own (a corrupt header the walk stepped over)
  // does not pass as a success.
  if (code == Ok && hooks.errorCount > 0) return DataCorrupt;
  return code;
}

}  // namespace zuk::api
