// The terminal on POSIX: isatty, the window size, termios for the echo, and a handler for
// SIGINT, SIGTERM and SIGHUP installed without SA_RESTART.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/terminal.h"
#include "platform/terminal_echo.h"

namespace zuk {

namespace {

// Set by the handler, read by every thread that polls for a cancel (the packer's workers
// too): an atomic, since a volatile flag is shared safely only with the handler's own
// thread. Lock-free, so the handler may set it.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets the flag");
void onInterrupt(int number) {
  if (interrupted.load()) {
    // Asked again while the first request is still being served: end as if uncaught.
    signal(number, SIG_DFL);
    raise(number);
    return;
  }
  interrupted.store(1);
}

termios savedInput;

}  // namespace

bool stdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool stderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int terminalColumns() {
  winsize size;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool hideInputEcho() {
  if (!stdinIsTerminal() || tcgetattr(STDIN_FILENO, &savedInput) != 0) return false;
  termios quiet = savedInput;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // TCSANOW: a password typed ahead of the prompt is kept, not flushed.
  return tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
}

void restoreInputEcho() { tcsetattr(STDIN_FILENO, TCSANOW, &savedInput); }

void catchInterrupt() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a prompt waiting for input gives up
  // A plain kill or a closed terminal cancels the same way, so that the run removes its
  // unfinished output.
  sigaction(SIGINT, &action, nullptr);
  // A signal ignored from the start (nohup) stays ignored.
  for (const int signal : {SIGTERM, SIGHUP}) {
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool interruptRequested() { return interrupted.load() != 0; }

}  // namespace zuk
