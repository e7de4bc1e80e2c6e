/*
 * Parses the console module's own long options and supplies the help and version texts. parse
 * walks argv from left to right, setting the chosen action or a flag for each option and
 * collecting plain words in rest. The first argument that starts with '/' ends option parsing, and
 * so does "--"; after that every word goes into rest unchanged and in order. If parse returns
 * false, error() holds the message and nothing else may be used.
 */
#include "sfx/console/console_options.h"

#include "zuk_version.h"

namespace zuk {

namespace {

const char kVersion[] = "Zuk console installer module " ZUK_VERSION_STRING;

// Matches only the "name=" prefix; "--target=" yields an empty value, which the caller rejects.
bool valueOf(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string(name) + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

bool ConsoleOptions::parse(int argc, char** argv) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    // Words without a leading "--", single-dash ones included, are kept in rest rather than
    // rejected.
    if (arg.compare(0, 2, "--") != 0) {
      // The first switch for the setup programs ends the installer's own options; other
      // words before it are left where they were.
      if (!arg.empty() && arg[0] == '/') break;
      rest.push_back(arg);
      continue;
    }
    if (arg == "--") {
      // "--" itself is dropped; the words after it go to rest even when they begin with "--".
      ++i;
      break;
    }
    if (arg == "--help") {
      // Action options overwrite one another, so the last one wins: "--list --check" runs a check.
      chosen = Action::Help;
    } else if (arg == "--version") {
      chosen = Action::Version;
    } else if (arg == "--list") {
      chosen = Action::List;
    } else if (arg == "--check") {
      chosen = Action::Check;
    } else if (arg == "--noexec") {
      skipPrograms = true;
    } else if (arg == "--quiet") {
      quietRun = true;
    } else if (arg == "--target" || valueOf(arg, "--target", value)) {
      if (arg == "--target") {
        if (i + 1 >= argc) {
          why = "--target needs a folder";
          return false;
        }
        // The separate form takes the next argument as the folder even when it begins with "--".
        value = argv[++i];
      }
      if (value.empty()) {
        why = "--target needs a folder";
        return false;
      }
      targetFolder = value;
    } else {
      why = "unknown option '" + arg + "'";
      return false;
    }
  }
  for (; i < argc; ++i) rest.push_back(argv[i]);
  return true;
}

std::string ConsoleOptions::helpText(const std::string& program) {
  return "Usage: " + program +
         " [OPTIONS] [/SWITCH...]\n"
         "Installs the files this installer carries and runs its setup programs.\n"
         "\n"
         "  --target DIR   install into DIR (created when missing) without asking for a\n"
         "                 folder; the files stay there even when the installer would\n"
         "                 otherwise use a temporary folder\n"
         "  --noexec       extract only: run no setup program; a temporary folder is\n"
         "                 kept\n"
         "  --quiet        print errors and questions only\n"
         "  --list         list the entries, extract nothing\n"
         "  --check        test every entry's CRC, extract nothing\n"
         "  --version      print the module's version\n"
         "  --help         show this help\n"
         "\n"
         "Everything from the first argument that starts with '/' on is handed to the\n"
         "setup programs; '/s' there installs silently, asking nothing. The options above\n"
         "must come before it.\n"
         "\n"
         "Exit codes: 0 installed (or listed, checked); 1 warning, or the destination\n"
         "could not be entered; 2 fatal error or a wrong command line (nothing is\n"
         "written); 3 corrupt data; 5 write error; 6 the archive could not be opened;\n"
         "8 out of memory; 9 a file could not be created; 255 cancelled (license\n"
         "declined, Ctrl+C).\n";
}

const char* ConsoleOptions::versionText() { return kVersion; }

}  // namespace zuk
