// Runs the real zuk binary and captures what it says: exit code, standard output and
// standard error. Standard input is the null device, a pipe with the given text, or (on
// POSIX) a pseudo terminal that the given text is typed into. The Windows build of the
// suite runs zuk.exe the same way (cli_runner_win32.cpp), under Wine on Linux.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zuk::test {

class TempDir;

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

enum class Input { None, Pipe, Terminal };

// Whether runProgram can type into a terminal (Input::Terminal) and press Ctrl+C
// (RunOptions::interruptWhenExists). Windows has no pseudo terminal, and its console
// Ctrl+C reaches every program of a console, not one: the tests that need either skip
// there with this reason.
#ifdef _WIN32
constexpr bool kHasTerminal = false;
#else
constexpr bool kHasTerminal = true;
#endif
constexpr const char kNoTerminal[] =
    "Windows has no pseudo terminal to type answers into nor a Ctrl+C for one program";

// The zuk program under test: ZUK_BIN, or on Windows the zuk.exe beside the suite.
std::string zukBinary();

CliResult runZuk(const std::vector<std::string>& args, const std::string& workDir = "",
                 Input input = Input::None, const std::string& inputText = "");

// zuk a in dir: c.zuk holding f.txt, with the script as its comment (read from script.txt,
// stored as UTF-16 when asked).
CliResult packWithComment(const TempDir& dir, const std::string& script, bool utf16);

// Any program, with more control: variables added to the environment, and Ctrl+C (SIGINT)
// sent once the file interruptWhenExists exists (the program is stopped for 200 ms first).
// With whenExists set (POSIX only), that is called instead of Ctrl+C, with the program's
// process id, while the program is stopped: to send another signal, or to change a file
// it has listed.
struct RunOptions {
  std::string workDir;
  Input input = Input::None;
  std::string inputText;
  std::vector<std::pair<std::string, std::string>> environment;
  std::string interruptWhenExists;
  std::function<void(int)> whenExists;
  bool terminate = false;  // POSIX: SIGTERM (a plain kill) instead of Ctrl+C
};
CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options);

// The console module beside zuk, or an empty text when it can carry an archive: sanitizer
// builds make it too large for the 512 KiB search, and tests that install skip then.
std::string consoleModuleUnusable();

// Where zuk a --sfx=windows finds the Windows module, in its order (beside zuk, then the
// mingw build); empty when neither has it.
std::string windowsModule();

// True when the installer starts with the module byte for byte, except for the checksum
// in a Windows module's header, which zuk a computes again over the whole installer.
bool startsWithModule(const std::string& installer, const std::string& module);

// A program found in PATH, by its full path; empty when there is none. On Windows the
// name is tried with ".exe" after it.
std::string programInPath(const std::string& name);

}  // namespace zuk::test
