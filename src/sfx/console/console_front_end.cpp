/*
 * Carries the engine's and the start sequence's terminal side: questions are read from standard
 * input, while the log, the progress bar and the final verdict go to standard error. An entry's
 * log line is held in pendingLine by announceEntry, may be rewritten as skipped by askReplace, and
 * most output paths call flushPending first so that it appears before whatever follows. In silent
 * mode 1 log lines gather in heldLog until flushLog prints them. showTitle prints the title and
 * the script's pending text once, before the first question, and without a terminal on standard
 * input every question takes its cautious answer.
 */
#include "sfx/console/console_front_end.h"

#include <cstdio>
#include <cstring>

#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/file_times.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/terminal_prompts.h"
#include "sfx/common/html_text.h"

namespace zuk {

namespace {

// The engine names files with backslashes; the terminal shows slashes, and line breaks
// of the message texts ("\n" written out) as real ones.
std::string shown(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // A backslash followed by the letter n becomes one real line break and both characters are
    // consumed, so "Done\nNext" written out prints on two lines.
    if (p[0] == '\\' && p[1] == 'n') {
      out += '\n';
      ++p;
    } else if (p[0] == '\r' && p[1] == '\n') {
      // CR LF of the texts: one line break
    } else {
      out += *p;
    }
  }
  return toSlashPath(out);
}

// A pane's text on the terminal: HTML rendered as plain text; plain text as written, so
// that its lines and paragraph breaks stay where the author put them.
std::string terminalText(const char* text) {
  return hasClosingTag(text) ? htmlToPlainText(text) : std::string(text);
}

// Lower-cases ASCII letters only, so "YES", "Yes" and "yes" all match the answer checks in
// askYesNo, askLicense and askRetryWrite; other bytes are left as they are.
std::string lowered(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(FrontEndState& frontEnd, SfxScript& settings)
    : state(frontEnd), script(settings) {}

bool ConsoleFrontEnd::quiet() const { return script.silentMode == 1; }

// Questions depend on standard input alone: with input piped in, every question takes its cautious
// default even when standard error is a terminal.
bool ConsoleFrontEnd::interactive() const { return stdinIsTerminal(); }

void ConsoleFrontEnd::clearProgress() { bar.clear(); }

// The entry just announced is logged once it is known not to be skipped (or as skipped).
void ConsoleFrontEnd::flushPending() {
  if (pendingLine.empty()) return;
  // The line is copied and cleared before it is logged because appendLogLine calls flushPending
  // again; without the clear the same line would be logged over and over.
  const std::string line = pendingLine;
  pendingLine.clear();
  appendLogLine(false, line.c_str());
}

void ConsoleFrontEnd::appendLogLine(bool highlight, const char* text) {
  flushPending();
  // logMode is set even when the line is then dropped by --quiet or held for silent mode.
  state.logMode = true;
  std::string line = shown(text);
  // --quiet drops ordinary lines only; highlighted ones, which are the errors from logErrorV,
  // still pass.
  if (quietOption && !highlight) return;
  if (quiet()) {
    heldLog += line + "\n";
    return;
  }
  clearProgress();
  // Bold red only when standard error is a terminal; redirected output gets the plain line.
  const bool colour = highlight && stderrIsTerminal();
  std::fprintf(stderr, colour ? "\033[1;31m%s\033[0m\n" : "%s\n", line.c_str());
  std::fflush(stderr);
}

void ConsoleFrontEnd::finishOutput() {
  flushPending();
  clearProgress();
  flushLog();
  std::fflush(stderr);
}

void ConsoleFrontEnd::completeProgress() {
  // With quiet output the bar was never drawn, so it is not finished either.
  if (!quietOutput()) bar.finish();
}

void ConsoleFrontEnd::sayHowItEnded(int exitCode, const char* folder, bool extractOnly) {
  char text[kFormatLimit];
  if (exitCode == UserCancelled) {
    // Ctrl+C takes precedence; then the reason askLicense left in declinedLicense (a message id);
    // otherwise the generic cancel text.
    const int why = interruptRequested() ? MsgInterrupted
                    : declinedLicense    ? declinedLicense
                                         : MsgCancelled;
    strCopyN(text, loadMessage(why), sizeof text - 1);
    text[sizeof text - 1] = 0;
  } else if (exitCode == Ok && folder && folder[0] && !quietOutput()) {
    formatText(text, loadMessage(extractOnly ? MsgExtractedOnly : MsgInstalledIn), folder);
  } else {
    return;
  }
  flushPending();
  clearProgress();
  flushLog();
  std::fprintf(stderr, "%s\n", shown(text).c_str());
  std::fflush(stderr);
}

void ConsoleFrontEnd::flushLog() {
  if (heldLog.empty()) return;
  std::fputs(heldLog.c_str(), stderr);
  heldLog.clear();
}

bool ConsoleFrontEnd::readAnswer(const char* prompt, std::string& answer) {
  clearProgress();
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  // End of input, or a Ctrl+C during the read, counts as no answer; the extra newline makes the
  // next output start on a fresh line.
  bool ok = readLine(answer) && !interruptRequested();
  if (!ok) std::fputc('\n', stderr);
  return ok;
}

bool ConsoleFrontEnd::askDestination() {
  showTitle();
  std::string folder = shown(destinationText.c_str());
  // Without a terminal the current destination is printed and accepted as it stands.
  if (!interactive()) {
    std::fprintf(stderr, "Destination folder: %s\n", folder.c_str());
    return true;
  }
  // Other choices are listed for reference only; the prompt accepts any typed text.
  for (const std::string& choice : choices)
    if (choice != destinationText)
      std::fprintf(stderr, "  (also: %s)\n", shown(choice.c_str()).c_str());
  std::string prompt = "Destination folder [" + folder + "]: ";
  std::string typed;
  if (!readAnswer(prompt.c_str(), typed)) return false;
  // Empty input keeps the default; typed text is stored exactly as typed.
  if (!typed.empty()) destinationText = typed;
  return true;
}

// A folder already in the list is ignored, so choices keep the order in which they first appeared.
void ConsoleFrontEnd::addDestinationChoice(const char* folder) {
  for (const std::string& choice : choices)
    if (choice == folder) return;
  choices.push_back(folder);
}

bool ConsoleFrontEnd::askYesNo(const char* question, const char* caption) {
  clearProgress();
  showTitle();
  if (caption && caption[0]) std::fprintf(stderr, "== %s ==\n", shown(caption).c_str());
  std::fprintf(stderr, "%s\n", question);
  if (!interactive()) {
    std::fputs("No (no terminal to answer on)\n", stderr);
    return false;
  }
  std::string answer;
  // The default is No: anything but "y" or "yes", empty input included, declines.
  if (!readAnswer("[y/N]: ", answer)) return false;
  answer = lowered(answer);
  return answer == "y" || answer == "yes";
}

void ConsoleFrontEnd::endDialog(int result) {
  clearProgress();
  if (sequence) sequence->endDialog(result);
}

// The script's Text replaces the default text, as in the window: shown when the user is
// first asked something or the installation starts.
void ConsoleFrontEnd::showText(const char* text) {
  // Only stored here; showTitle prints it the first time it runs.
  pendingText = text;
  hasPendingText = true;
}

void ConsoleFrontEnd::showTitle() {
  if (titleShown || quietOutput()) return;
  titleShown = true;
  std::string caption = title.empty() ? std::string("Self-extracting archive") : title;
  std::fprintf(stderr, "== %s ==\n", shown(caption.c_str()).c_str());
  if (!hasPendingText) return;
  hasPendingText = false;
  std::string plain = shown(terminalText(pendingText.c_str()).c_str());
  while (!plain.empty() && (plain.back() == ' ' || plain.back() == '\n')) plain.pop_back();
  size_t start = plain.find_first_not_of(' ');
  std::fprintf(stderr, "%s\n\n", start == std::string::npos ? "" : plain.c_str() + start);
}

bool ConsoleFrontEnd::askLicense(const char* text) {
  clearProgress();
  showTitle();
  std::string caption = license.caption.empty() ? std::string("License") : license.caption;
  std::fprintf(stderr, "== %s ==\n%s\n\n", shown(caption.c_str()).c_str(),
               shown(terminalText(text).c_str()).c_str());
  if (!interactive()) {
    // Without a terminal the license counts as unanswered, and sayHowItEnded reports it as such.
    declinedLicense = MsgLicenseUnanswered;
    return false;
  }
  // Set before the loop so that a failed read reports the license as declined; it is cleared only
  // after an accepting answer.
  declinedLicense = MsgLicenseDeclined;
  std::string answer;
  for (;;) {
    if (!readAnswer("Accept the license? [y/n]: ", answer)) return false;
    answer = lowered(answer);
    if (answer == "y" || answer == "yes" || answer == "accept") break;
    if (answer == "n" || answer == "no" || answer == "decline") return false;
  }
  declinedLicense = 0;
  return true;
}

void ConsoleFrontEnd::destination(char* dest) {
  copyBounded(dest, destinationText.c_str(), kNameCapacity);
}

void ConsoleFrontEnd::clearText() { showTitle(); }

void ConsoleFrontEnd::showMessage(const char* text, const char* caption) {
  flushPending();
  clearProgress();
  flushLog();
  std::fprintf(stderr, "%s: %s\n", shown(caption).c_str(), shown(text).c_str());
  std::fflush(stderr);
}

bool ConsoleFrontEnd::announceEntry(const char* name, bool skipping) {
  flushPending();
  // In check mode no entry line is held, so only errors reach the log.
  if (!checking) {
    char text[kFormatLimit];
    formatText(text, loadMessage(skipping ? MsgSkipping : MsgExtracting), name);
    pendingLine = text;
    pendingName = name;
  }
  pumpMessages();
  // False stops the engine once Ctrl+C has requested a cancel.
  return runState() == RunState::Running;
}

void ConsoleFrontEnd::showProgress(uint64_t total64, uint64_t done64) {
  uint32_t total = static_cast<uint32_t>(total64);
  uint32_t done = static_cast<uint32_t>(done64);
  // Both values are truncated to 32 bits; once done passes a million, both are shifted down by 8.
  // Example: total 50,000,000 and done 25,000,000 become 195,312 and 97,656, which gives 50 %.
  if (done > 1000000) {
    total >>= 8;
    done >>= 8;
  }
  // A total of zero shows 0 %; done beyond total shows 100 %.
  int percent = total == 0     ? 0
                : done > total ? 100
                               : static_cast<int>(uint64_t(done) * 100 / total);
  flushPending();
  if (!quietOutput()) bar.show(percent);
  pumpMessages();
}

void ConsoleFrontEnd::reportEngineMessageV(const char*, const char* format, va_list args) {
  if (runState() != RunState::Running || !format || !format[0]) return;
  // "Cannot open/create" says why, when the system told.
  const char* reason = systemErrorText(lastSystemError());
  char text[4096];
  char shortText[kFormatLimit];
  formatTextV(shortText, format, args);
  strCopyN(text, shortText, sizeof text - 1);
  text[sizeof text - 1] = 0;
  // The system's reason is appended only when the format is the loaded cannot-open or
  // cannot-create text.
  if (reason && (strEqual(format, loadMessage(MsgCannotOpen)) ||
                 strEqual(format, loadMessage(MsgCannotCreate))))
    logError("%s: %s", text, reason);
  else
    logError("%s", text);
}

void ConsoleFrontEnd::logText(const char* text) { appendLogLine(false, text); }

void ConsoleFrontEnd::logErrorV(const char* format, va_list args) {
  // A null format counts one error without logging it; an empty format neither counts nor logs.
  if (!format) {
    ++state.errorCount;
    return;
  }
  if (!format[0]) return;
  char text[kFormatLimit];
  formatTextV(text, format, args);
  ++state.errorCount;
  // An error the user already declined in askRetryWrite is counted but not printed a second time;
  // the match is cleared after one use.
  if (!answeredWriteError.empty() && answeredWriteError == text) {
    answeredWriteError.clear();
    return;
  }
  appendLogLine(true, text);
}

// A file kept as it is logged as skipped, not as extracted.
ReplaceAnswer ConsoleFrontEnd::askReplace(char* fileName, uint64_t newSize, uint32_t newDosTime) {
  clearProgress();
  const ReplaceAnswer answer =
      askReplaceOnTerminal(fileName, newSize, newDosTime, state.replaceAll, state.skipAll);
  if (answer == ReplaceAnswer::Cancel) state.requestCancel();
  // Skip rewrites the held "extracting" line as "skipping", using the name that announceEntry
  // kept.
  if (answer == ReplaceAnswer::Skip && !pendingLine.empty()) {
    char text[kFormatLimit];
    formatText(text, loadMessage(MsgSkipping), pendingName.c_str());
    pendingLine = text;
  }
  flushPending();
  return answer;
}

bool ConsoleFrontEnd::askPassword(const char* name, char* password) {
  flushPending();
  // The password is asked for once; later entries reuse state.password.
  if (!state.password[0]) {
    if (!interactive()) {
      password[0] = 0;
      return false;
    }
    clearProgress();
    std::string typed;
    // A failed or interrupted read cancels the whole run, not only this entry.
    if (!askPasswordOnTerminal(name, typed)) {
      password[0] = 0;
      state.requestCancel();
      return false;
    }
    strCopyN(state.password, typed.c_str(), kPasswordCapacity - 1);
    state.password[kPasswordCapacity - 1] = 0;
    // The typed copy is overwritten with zeros once it has been stored.
    for (char& c : typed) c = 0;
  }
  strCopy(password, state.password);
  return password[0] != 0;
}

int ConsoleFrontEnd::askNextVolume(char* path) {
  flushPending();
  clearProgress();
  return askNextVolumeOnTerminal(path, toSlashPath(std::string(path)), std::string());
}

// Without a terminal nobody can free space: the fatal report that follows says it, once.
// A question declined is not repeated by that report either.
bool ConsoleFrontEnd::askRetryWrite(const char* text, const char* caption) {
  // Without a terminal nothing is remembered in answeredWriteError, so the fatal report that
  // follows prints the error itself.
  if (!interactive()) return false;
  flushPending();
  clearProgress();
  flushLog();
  std::fprintf(stderr, "%s: %s\n", shown(caption).c_str(), shown(text).c_str());
  std::string answer;
  const bool retry =
      readAnswer("Retry? [y/N]: ", answer) && (lowered(answer) == "y" || lowered(answer) == "yes");
  if (!retry) answeredWriteError = text;
  return retry;
}

void ConsoleFrontEnd::finishAfterFatalError() {
  flushPending();
  clearProgress();
  flushLog();
  if (sequence) sequence->finishAfterFatalError();
  // Runs after the sequence has finished, so a cancel's reason is the last line printed.
  if (errorReporter().exitCode == UserCancelled) sayHowItEnded(UserCancelled, nullptr, false);
  std::fflush(stderr);
}

void ConsoleFrontEnd::pumpMessages() {
  // Each pump turns a pending Ctrl+C into a cancel request; runState pumps first, so it reflects
  // an interrupt at once.
  if (interruptRequested()) state.requestCancel();
}

RunState ConsoleFrontEnd::runState() {
  pumpMessages();
  return state.runState;
}

}  // namespace zuk
