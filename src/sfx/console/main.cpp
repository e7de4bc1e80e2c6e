// zuksfx: the console self-extracting module. The archive is appended to this program;
// the archive comment is the setup script.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/crc32.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "sfx/common/message_catalog.h"
#include "sfx/common/start_sequence.h"
#include "sfx/console/archive_survey.h"
#include "sfx/console/console_front_end.h"
#include "sfx/console/console_options.h"
#include "sfx/posix/posix_setup_actions.h"

namespace {

// The command line as one text, the way the module's switches are read: the program path
// in quotes, then the arguments separated by blanks (quoted when they hold a blank). The
// installer's own options are not part of it.
std::string joinCommandLine(const std::vector<std::string>& args, const std::string& program) {
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) {
    line += ' ';
    if (arg.empty() || arg.find_first_of(" \t") != std::string::npos)
      line += "\"" + arg + "\"";
    else
      line += arg;
  }
  return line;
}

std::string ownPath(const char* argv0) {
  char buffer[4096];
  if (zuk::executablePath(buffer, sizeof buffer)) return buffer;
  return argv0 ? argv0 : "";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zuk;
  buildLeadByteTable();
  prepareCrc32Table();

  // A wrong command line ends here, before anything is read or written.
  const std::string program = argc > 0 && argv[0] ? argv[0] : "setup";
  ConsoleOptions options;
  if (!options.parse(argc, argv)) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), options.error().c_str(),
                 program.c_str());
    return FatalError;
  }
  if (options.action() == ConsoleOptions::Action::Help) {
    std::fputs(ConsoleOptions::helpText(program).c_str(), stdout);
    return 0;
  }
  if (options.action() == ConsoleOptions::Action::Version) {
    std::printf("%s\n", ConsoleOptions::versionText());
    return 0;
  }

  FrontEndState state;
  SfxScript script;
  PosixSetupActions actions;
  ConsoleFrontEnd console(state, script);
  StartSequence sequence(state, script, actions, console);
  console.attach(&sequence);
  console.setOutput(options.quiet(), options.action() == ConsoleOptions::Action::Check);
  setEngineHooks(&console);
  catchInterrupt();

  std::string module = ownPath(argc > 0 ? argv[0] : nullptr);
  // A translation block between this program and the archive serves the same keys as on
  // Windows: every message the engine and this front end show goes through it.
  useConsoleWording();
  messageCatalog().loadFromFile(module.c_str());
  installMessageCatalog();
  if (options.action() != ConsoleOptions::Action::Install) {
    const int code = options.action() == ConsoleOptions::Action::List
                         ? listEntries(module.c_str())
                         : checkEntries(module.c_str(), console, options.quiet());
    // A run the engine stopped (a read error, Ctrl+C) is finished here.
    endProcess(errorReporter().stopped() ? errorReporter().finishStoppedRun() : code);
  }

  sequence.startUp(joinCommandLine(options.remaining(), module).c_str(), module.c_str());
  if (options.noExec()) sequence.skipPrograms();
  sequence.initialise();
  // Where the files went, for the last line: the destination once it has been entered.
  char folder[kNameCapacity] = {};
  if (!sequence.dialogEnded()) {
    // A folder given on the command line is the user's answer to the destination question.
    if (!options.target().empty()) console.setDestination(options.target().c_str());
    if (sequence.autoStart() || !options.target().empty() || console.askDestination()) {
      sequence.install();
      if (state.errorCount == 0 && state.runState == RunState::Running) {
        console.completeProgress();
        actions.currentDirectory(folder, sizeof folder);
      }
    } else {
      sequence.cancel();
    }
  }
  int code = sequence.tearDown();
  // A fatal stop was finished where it came back up (the terminal has said how it ended).
  if (errorReporter().stopped()) endProcess(code);
  // A temporary folder is gone once its programs ran: nothing is left to point at.
  const bool kept = !script.tempMode || options.noExec();
  strCopy(folder, toSlashPath(folder).c_str());
  console.sayHowItEnded(code, kept ? folder : nullptr, options.noExec());
  endProcess(code);
}
