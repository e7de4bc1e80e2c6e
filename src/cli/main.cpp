// The zuk command: creates, extracts, tests and lists Zuk archives.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_common.h"
#include "cli/terminal_hooks.h"
#include "pack/translation_template.h"
#include "platform/crc32.h"
#include "platform/encodings.h"
#include "platform/messages.h"
#include "zuk_version.h"

namespace {

const char kHelp[] =
    "Usage: zuk COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  a   create an archive:          zuk a [OPTIONS] ARCHIVE PATH...\n"
    "  x   extract with full paths:    zuk x [OPTIONS] ARCHIVE [DEST]\n"
    "  t   test (decode, check CRCs):  zuk t [OPTIONS] ARCHIVE\n"
    "  l   list the entries:           zuk l [--json] ARCHIVE\n"
    "  translation-template            print every text of the installer modules with\n"
    "                                  its key, for a translation (zuk a --translation)\n"
    "  --version                       print the version\n"
    "\n"
    "'zuk COMMAND --help' describes a command and its exit codes. Messages and the\n"
    "progress go to standard error. The exit code is the engine's: 0 success,\n"
    "1 warning, 2 fatal error (also a wrong command line), 3 corrupt data, 5 write\n"
    "error, 6 archive not opened, 8 out of memory, 9 file not created, 255 cancelled.\n";

int runCommand(int argc, char** argv) {
  using namespace zuk;
  // No command is a wrong command line: the usage goes to standard error.
  if (argc < 2) {
    std::fputs("zuk: no command given\n\n", stderr);
    std::fputs(kHelp, stderr);
    return cli::kUsageExit;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version" || command == "-V") {
    std::fputs("zuk " ZUK_VERSION_STRING "\n", stdout);
    return 0;
  }
  if (command == "a") return cli::runAdd(argc - 2, argv + 2);
  if (command == "x") return cli::runExtract(argc - 2, argv + 2, false);
  if (command == "t") return cli::runExtract(argc - 2, argv + 2, true);
  if (command == "l") return cli::runList(argc - 2, argv + 2);
  if (command == "translation-template") {
    std::fputs(translationTemplate().c_str(), stdout);
    return 0;
  }
  return cli::usageError("", "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zuk;
  buildLeadByteTable();
  prepareCrc32Table();
  setEngineHooks(&cli::terminalHooks());
  // A terminal's texts: a refused security descriptor is named, not a silent warning.
  useConsoleWording();
  errorReporter().resetErrors();
  const int code = runCommand(argc, argv);
  // A run the engine stopped (a read or write error, memory, Ctrl+C) came back up to here:
  // what is still open goes, unfinished outputs are deleted, the terminal has its last word.
  if (errorReporter().stopped()) return errorReporter().finishStoppedRun();
  return code;
}
