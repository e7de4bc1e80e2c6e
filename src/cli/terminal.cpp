/*
 * POSIX terminal helpers: isatty checks, line reading that drops a trailing carriage return,
 * password reading with echo switched off and the terminal restored afterwards, and a SIGINT
 * handler that only sets a flag for interruptRequested to poll.
 */
#include "cli/terminal.h"

#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace zuk::cli {

namespace {
volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }
}  // namespace

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool readLine(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A last line without a newline still counts; false only when end of input comes before any
  // character.
  return c != EOF || !line.empty();
}

bool readPassword(const char* prompt, std::string& password) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved{};
  bool restore = false;
  if (stdinIsTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // TCSANOW: a password typed ahead of the prompt is kept, not flushed.
    restore = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  bool ok = readLine(password);
  if (restore) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // Enter was not echoed, so the line break is printed here.
    std::fputc('\n', stderr);
  }
  return ok;
}

void catchInterrupt() { std::signal(SIGINT, onInterrupt); }
bool interruptRequested() { return interrupted != 0; }

}  // namespace zuk::cli
