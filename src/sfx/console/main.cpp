// zuksfx: the console self-extracting module. The archive is appended to this program;
// the archive comment is the setup script.
#include <string>

#include "platform/crc32.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "sfx/common/message_catalog.h"
#include "sfx/common/start_sequence.h"
#include "sfx/console/console_front_end.h"
#include "sfx/posix/posix_setup_actions.h"

namespace {

// The command line as one text, the way the module's switches are read: the program path
// in quotes, then the arguments separated by blanks (quoted when they hold a blank).
std::string joinCommandLine(int argc, char** argv, const std::string& program) {
  std::string line = "\"" + program + "\"";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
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

  static FrontEndState state;
  static SfxScript script;
  static PosixSetupActions actions;
  static ConsoleFrontEnd console(state, script);
  static StartSequence sequence(state, script, actions, console);
  console.attach(&sequence);
  setEngineHooks(&console);
  catchInterrupt();

  std::string module = ownPath(argc > 0 ? argv[0] : nullptr);
  // A translation block between this program and the archive serves the same keys as on
  // Windows: every message the engine and this front end show goes through it.
  messageCatalog().loadFromFile(module.c_str());
  installMessageCatalog();
  sequence.startUp(joinCommandLine(argc, argv, module).c_str(), module.c_str());
  sequence.initialise();
  if (!sequence.dialogEnded()) {
    if (sequence.autoStart() || console.askDestination())
      sequence.install();
    else
      sequence.cancel();
  }
  int code = sequence.tearDown();
  endProcess(code);
}
