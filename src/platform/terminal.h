// The terminal both terminal front ends (the zuk command and the console module) work on:
// whether the standard streams are terminals and how wide, lines and passwords typed by the
// user, Ctrl+C, and the progress bar on standard error.
#pragma once

#include <string>

namespace zuk {

bool stdinIsTerminal();
bool stderrIsTerminal();
// Columns of the terminal standard error writes to; 0 when unknown or not a terminal.
int terminalColumns();

// Reads one line from standard input, without its newline (and a carriage return before
// it); false at the end of input when nothing was read.
bool readLine(std::string& line);
// Prompts on standard error and reads a line with the terminal's echo off.
bool readPassword(const char* prompt, std::string& password);

// From now on Ctrl+C sets the flag interruptRequested reports instead of ending the process;
// so do SIGTERM and SIGHUP where the system has them (unless ignored from the start, as
// under nohup). A second request ends the process at once. A read waiting for input is not
// restarted: the prompt gives up at once.
void catchInterrupt();
bool interruptRequested();

// "[######------] 42%" on standard error, redrawn in place; nothing when standard error is
// not a terminal or is too narrow for the line.
class ProgressBar {
 public:
  // Draws the bar when percent (0..100) differs from the one last drawn.
  void show(int percent);
  // The same with a text after the percentage (sizes, speed ...), redrawn when either
  // changes; the text is left out when the terminal is too narrow for it.
  void show(int percent, const std::string& detail);
  // Erases the bar's line when one is shown; the next show draws again.
  void clear();
  // Draws 100 % and ends the line, leaving the full bar on the screen (a run that ended well).
  void finish();

 private:
  bool shown = false;
  int lastPercent = -1;
  std::string lastDetail;
};

}  // namespace zuk
