// zuk x and zuk t: the engine's extraction driver with the terminal front end.
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "cli/terminal_hooks.h"
#include "crypt/key_derivation.h"
#include "extract/extract_run.h"
#include "pack/name_encoder.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace zuk::cli {

namespace {

const char kExtractHelp[] =
    "Usage: zuk x [OPTIONS] ARCHIVE [DEST]\n"
    "Extracts every entry of ARCHIVE (an archive or an installer) into DEST, the\n"
    "current folder by default; DEST is created when missing. Names that would lead\n"
    "outside DEST are cut back to stay inside it.\n"
    "\n"
    "  --overwrite=MODE   what to do with files that exist: ask (default; on a terminal:\n"
    "                     Yes/No/All/Never/Rename/Cancel, otherwise no), all, skip\n"
    "  -pPASSWORD, --password=PASSWORD\n"
    "                     password of encrypted entries\n"
    "  -p                 ask for the password without echo (or read a line from\n"
    "                     standard input when it is not a terminal)\n"
    "  -q                 print errors only\n"
    "  --help             show this help\n";

const char kTestHelp[] =
    "Usage: zuk t [OPTIONS] ARCHIVE\n"
    "Decodes every entry and checks its CRC; writes nothing.\n"
    "\n"
    "  -pPASSWORD, --password=PASSWORD, -p   as for zuk x\n"
    "  -q                                    print errors only\n"
    "  --help                                show this help\n";

const char kExitCodes[] =
    "\n"
    "Exit codes: 0 success; 1 warning (nothing extracted, an unknown method, a\n"
    "damaged entry header); 2 wrong command line, not an archive (nothing is\n"
    "created), or a password is needed and none was given (-p); 3 corrupt data (CRC\n"
    "failed, a damaged archive header); 5 write error; 6 the archive could not be\n"
    "opened; 8 out of memory; 9 a file or folder could not be created; 255 cancelled.\n";

struct ExtractArgs {
  std::string archive, dest;
  uint32_t overwrite = kOverwriteAsk;
  bool askPassword = false;
  bool havePassword = false;
  std::string password;
  bool quiet = false;
};

int parseExtract(int argc, char** argv, bool test, ExtractArgs& args) {
  const char* command = test ? "t" : "x";
  bool optionsDone = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (optionsDone || arg.size() < 2 || arg[0] != '-') {
      if (args.archive.empty())
        args.archive = arg;
      else if (args.dest.empty() && !test)
        args.dest = arg;
      else
        return usageError(command, "unexpected argument '" + arg + "'");
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--help") {
      std::fputs(test ? kTestHelp : kExtractHelp, stdout);
      std::fputs(kExitCodes, stdout);
      return -1;
    } else if (arg == "-q") {
      args.quiet = true;
    } else if (!test && optionValue(arg, "overwrite", value)) {
      if (value == "ask")
        args.overwrite = kOverwriteAsk;
      else if (value == "all")
        args.overwrite = kOverwriteAll;
      else if (value == "skip")
        args.overwrite = kOverwriteNone;
      else
        return usageError(command, "unknown overwrite mode '" + value + "'");
    } else if (optionValue(arg, "password", value)) {
      args.password = value;
      args.havePassword = true;
    } else if (arg == "-p") {
      args.askPassword = true;
    } else if (arg.compare(0, 2, "-p") == 0) {
      args.password = arg.substr(2);
      args.havePassword = true;
    } else {
      return usageError(command, "unknown option '" + arg + "'");
    }
  }
  if (args.archive.empty()) return usageError(command, "no archive name given");
  if (args.password.size() >= static_cast<size_t>(kPasswordCapacity))
    return usageError(command, "the password is longer than 127 characters");
  return 0;
}

bool copyName(const std::string& from, char* to) {
  if (from.size() >= static_cast<size_t>(kNameCapacity)) return false;
  for (size_t i = 0; i <= from.size(); ++i) to[i] = from.c_str()[i];
  return true;
}

}  // namespace

int runExtract(int argc, char** argv, bool test) {
  ExtractArgs args;
  TerminalHooks& hooks = terminalHooks();
  // The password leaves no copy behind (the options and the run wipe their own buffers).
  CommandSecrets secrets{&args.password, &hooks.password};
  int parsed = parseExtract(argc, argv, test, args);
  if (parsed != 0) return parsed < 0 ? 0 : parsed;
  const char* command = test ? "t" : "x";

  hooks.quiet = args.quiet;
  hooks.testing = test;
  if (args.askPassword && !args.havePassword) {
    bool ok = stdinIsTerminal() ? readPassword("Enter password: ", args.password)
                                : readLine(args.password);
    if (!ok || args.password.empty()) return usageError(command, "no password given");
    if (args.password.size() >= static_cast<size_t>(kPasswordCapacity))
      return usageError(command, "the password is longer than 127 characters");
  }
  hooks.password = args.password;

  // The run object holds a 4 MiB window: on the heap, not the stack.
  ExtractOptions* options = new ExtractOptions();
  options->testMode = test;
  options->overwriteMode = args.overwrite;
  options->fileMasks.addString("*");
  std::string archive = enginePath(args.archive);
  const bool intoDest = !test && !args.dest.empty() && args.dest != ".";
  if (intoDest && archive.size() < static_cast<size_t>(kNameCapacity) && archive[0] != '\\') {
    // The run enters the destination: the archive (and its volumes) need their full names,
    // which are shown as the user gave them.
    char full[kNameCapacity];
    expandToFullPath(archive.c_str(), full);
    archive = full;
    expandToFullPath(".", full);
    hooks.startFolder = full;
    if (hooks.startFolder.back() != '\\') hooks.startFolder.push_back('\\');
  }
  if (archive.size() >= static_cast<size_t>(kNameCapacity) ||
      (intoDest && !isSeparator(archive[0]) && !startsWithDriveLetter(archive.c_str()))) {
    delete options;
    return usageError(command, "the archive name is too long");
  }
  std::u16string archiveW;
  ansiToWideString(archive, archiveW);
  options->archiveNames.addString(archive.c_str(), archiveW.c_str());
  copyName(args.password, options->password);
  if (int code = probeArchive(archive)) {
    delete options;
    return code;
  }

  if (intoDest) {
    // Entries are created relative to the destination, as the installer creates them: its
    // own name does not count against the length of theirs.
    std::string dest = enginePath(args.dest);
    if (dest.back() != '\\') dest.push_back('\\');
    if (dest.size() >= static_cast<size_t>(kNameCapacity)) {
      delete options;
      return usageError(command, "the destination name is too long");
    }
    createPath(dest.c_str(), nullptr, false);
    const bool isFolder = isFolderAttribute(getAttributes(dest.c_str(), nullptr));
    if (!isFolder || !enterFolder(dest.c_str(), nullptr)) {
      if (!isFolder) setLastSystemError(0);
      errorReporter().reportCreateError(displayPath(dest).c_str());
      errorReporter().setExitCode(CreateFailed);
      delete options;
      return errorReporter().exitCode;
    }
  }

  catchInterrupt();
  ExtractRun* run = new ExtractRun();
  run->RunExtraction(*options);
  const uint32_t files = run->fileCount;
  const uint64_t bytes = run->byteCount;
  delete run;
  delete options;
  hooks.clearProgress();
  // A run that reported damage (a corrupt archive header, say) does not end as a success.
  if (errorReporter().exitCode == Ok && hooks.errorCount > 0)
    errorReporter().setExitCode(DataCorrupt);
  if (!args.quiet)
    std::fprintf(stderr, "%s %u %s, %llu bytes; %d %s\n", test ? "Tested" : "Extracted", files,
                 files == 1 ? "entry" : "entries", static_cast<unsigned long long>(bytes),
                 hooks.errorCount, hooks.errorCount == 1 ? "error" : "errors");
  return errorReporter().exitCode;
}

}  // namespace zuk::cli
