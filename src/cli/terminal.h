// The few terminal services the zuk command needs beyond stdio: whether a stream is a
// terminal, reading an answer or a password from the user, and turning Ctrl+C into a
// cancel that the engine's user-break poll picks up.
#pragma once

#include <cstdio>
#include <string>

namespace zuk::cli {

bool stdinIsTerminal();
bool stderrIsTerminal();
// Reads one line from standard input (without its newline); false at end of input.
bool readLine(std::string& line);
// Prompts on standard error and reads a line without echo.
bool readPassword(const char* prompt, std::string& password);
// After this, Ctrl+C sets the flag that interruptRequested reports.
void catchInterrupt();
bool interruptRequested();

}  // namespace zuk::cli
