/*
 * Implements the test front end. Each engine callback appends a tagged line to lines, and each
 * question is answered by popping the front of its reply queue, or by a default when that queue is
 * empty. The constructor installs the object as the engine's hooks and the destructor clears them.
 * Answers that cancel set state, which announceEntry returns and runState reports back to the
 * engine.
 */
#include "support/recording_hooks.h"

#include "platform/messages.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// Copies text into a name buffer of kNameCapacity bytes, cutting what does not fit.
void copyName(char* dest, const std::string& text) {
  // Keeps at most kNameCapacity - 1 bytes so the terminating zero always fits.
  size_t length = text.size() < kNameCapacity - 1 ? text.size() : kNameCapacity - 1;
  memCopy(dest, text.data(), length);
  dest[length] = 0;
}

}  // namespace

RecordingHooks::RecordingHooks() { setEngineHooks(this); }

RecordingHooks::~RecordingHooks() { setEngineHooks(nullptr); }

bool RecordingHooks::hasLine(const std::string& text) const {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

std::vector<std::string> RecordingHooks::linesStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

bool RecordingHooks::announceEntry(const char* name, bool skipping) {
  char text[kFormatLimit];
  formatText(text, loadMessage(skipping ? MsgSkipping : MsgExtracting), name);
  lines.push_back(std::string("announce ") + text);
  pumpMessages();
  // Turns false once an earlier answer has set CancelRequested.
  return state == RunState::Running;
}

void RecordingHooks::showProgress(uint64_t total, uint64_t done) {
  lines.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
  pumpMessages();
}

void RecordingHooks::addError(const char* format, va_list args) {
  char text[kFormatLimit];
  formatTextV(text, format, args);
  lines.push_back(std::string("error ") + text);
  ++errorCount;
}

void RecordingHooks::reportEngineMessageV(const char*, const char* format, va_list args) {
  // Messages that come after a cancel, or have no format, are dropped and counted as no error.
  if (state != RunState::Running || format == nullptr || format[0] == 0) return;
  addError(format, args);
}

void RecordingHooks::logText(const char* text) { lines.push_back(std::string("log ") + text); }

void RecordingHooks::logErrorV(const char* format, va_list args) {
  // A null format still counts as an error but records no line; an empty format is ignored
  // entirely.
  if (format == nullptr) {
    ++errorCount;
    return;
  }
  if (format[0] == 0) return;
  addError(format, args);
}

ReplaceAnswer RecordingHooks::askReplace(char* fileName, uint64_t newSize, uint32_t) {
  lines.push_back(std::string("replace ") + fileName);
  lastReplaceSize = newSize;
  ReplaceReply reply{defaultReplace, std::string()};
  if (!replaceReplies.empty()) {
    reply = replaceReplies.front();
    replaceReplies.pop_front();
  }
  // Rename writes the scripted name into the engine's buffer, cut to fit kNameCapacity.
  if (reply.answer == ReplaceAnswer::Rename) copyName(fileName, reply.newName);
  if (reply.answer == ReplaceAnswer::Cancel) state = RunState::CancelRequested;
  return reply.answer;
}

bool RecordingHooks::askPassword(const char* name, char* password) {
  lines.push_back(std::string("password ") + name);
  std::string given;
  // After the first accepted password, later prompts reuse it without touching the queue, unless
  // rememberPassword is cleared.
  if (rememberPassword && !rememberedPassword.empty()) {
    given = rememberedPassword;
  } else {
    if (passwords.empty()) return false;
    given = passwords.front();
    passwords.pop_front();
    if (given.empty()) {
      state = RunState::CancelRequested;
      return false;
    }
    // Cut to 127 characters, so at most 128 bytes including the zero are copied below.
    if (given.size() > 127) given.resize(127);
    rememberedPassword = given;
  }
  memCopy(password, given.c_str(), given.size() + 1);
  return true;
}

int RecordingHooks::askNextVolume(char* path) {
  lines.push_back(std::string("volume ") + path);
  if (volumeReplies.empty()) return 0;
  VolumeReply reply = volumeReplies.front();
  volumeReplies.pop_front();
  // An empty newPath leaves the engine's path unchanged.
  if (!reply.newPath.empty()) copyName(path, reply.newPath);
  return reply.answer;
}

bool RecordingHooks::askRetryWrite(const char* text, const char*) {
  lines.push_back(std::string("retry ") + text);
  if (retryReplies.empty()) return false;
  bool retry = retryReplies.front();
  retryReplies.pop_front();
  return retry;
}

void RecordingHooks::finishAfterFatalError() { lines.push_back("fatal finish"); }

void RecordingHooks::pumpMessages() { ++pumpCount; }

}  // namespace zuk
