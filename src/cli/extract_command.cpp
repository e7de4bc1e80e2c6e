// zuk x and zuk t: the engine's extraction driver with the terminal front end.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/terminal_hooks.h"
#include "crypt/key_derivation.h"
#include "extract/extract_run.h"
#include "extract/service_data_reader.h"
#include "pack/name_encoder.h"
#include "platform/encodings.h"
#include "platform/messages.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/wildcards.h"

namespace zuk::cli {

namespace {

const char kExtractHelp[] =
    "Usage: zuk x [OPTIONS] ARCHIVE [DEST [MEMBER...]]\n"
    "       zuk x [OPTIONS] -o DEST ARCHIVE [MEMBER...]\n"
    "Extracts the entries of ARCHIVE (an archive or an installer) into DEST, the\n"
    "current folder by default; DEST is created when missing. Names that would lead\n"
    "outside DEST are cut back to stay inside it. On Linux, entries packed on Linux\n"
    "get their permissions back (no set-id bits, less the umask) and links come back\n"
    "as links; a link that would lead outside DEST is not made (exit 1), and nothing\n"
    "is ever written through a link. MEMBERs select what is extracted:\n"
    "an entry's path (a folder brings everything in it) or a wildcard (* and ?), which\n"
    "matches names in its folder and every folder below (below the root when it has\n"
    "no folder part: '*.txt' is every .txt file); letter case does not count.\n"
    "A lone argument after ARCHIVE that names an entry or holds a wildcard, while no\n"
    "such folder exists, is refused: write the destination first (zuk x ARCHIVE . NAME).\n"
    "\n"
    "  -o DEST, -C DEST   extract into DEST; every argument after ARCHIVE is a MEMBER\n"
    "  --exclude=PATTERN  leave out what PATTERN matches (repeatable): a pattern with a\n"
    "                     '/' is a path from the archive's root (an entry, or a folder\n"
    "                     with everything in it); one without matches a file or folder\n"
    "                     name anywhere ('*.o', 'build')\n"
    "  --overwrite=MODE   what to do with files that exist: ask (default; on a terminal:\n"
    "                     Yes/No/All/Never/Rename/Cancel, otherwise no), all, skip\n"
    "  -pPASSWORD, --password=PASSWORD\n"
    "                     password of encrypted entries\n"
    "  -p                 ask for the password without echo (or read a line from\n"
    "                     standard input when it is not a terminal)\n"
    "  -q                 print errors only\n"
    "  --help             show this help\n";

const char kTestHelp[] =
    "Usage: zuk t [OPTIONS] ARCHIVE [MEMBER...]\n"
    "Decodes every entry (or the MEMBERs, as for zuk x) and checks its CRC; writes\n"
    "nothing.\n"
    "\n"
    "  --exclude=PATTERN                     as for zuk x\n"
    "  -pPASSWORD, --password=PASSWORD, -p   as for zuk x\n"
    "  -q                                    print errors only\n"
    "  --help                                show this help\n";

const char kExitCodes[] =
    "\n"
    "A set of volumes is read from its first volume, which is looked for beside a\n"
    "later volume given (zuk t refuses a later volume without it; zuk x then\n"
    "extracts what begins in the volumes it has).\n"
    "\n"
    "Exit codes: 0 success; 1 warning (nothing extracted, an unknown method, a\n"
    "damaged entry header, a missing volume); 2 wrong command line, not an archive\n"
    "(nothing is created), a later volume without its first (zuk t), or a password\n"
    "is needed and none was given (-p); 3 corrupt data (CRC failed, a damaged archive\n"
    "header, an archive cut short: \"Unexpected end of archive\"); 5 write error; 6 the archive could not be\n"
    "opened; 8 out of memory; 9 a file or folder could not be created; 255 cancelled.\n"
    "A MEMBER that matches no entry is reported and makes the exit code at least 1.\n";

struct ExtractArgs {
  std::string archive, dest;
  bool destGiven = false;  // by -o or -C: every argument after ARCHIVE is a member
  std::vector<std::string> members, excludes;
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
      else if (args.dest.empty() && !args.destGiven && !test)
        args.dest = arg;
      else
        args.members.push_back(arg);
    } else if (!test && (arg == "-o" || arg == "-C")) {
      if (i + 1 >= argc || argv[i + 1][0] == 0)
        return usageError(command, arg + " needs a destination folder");
      if (args.destGiven || !args.dest.empty())
        return usageError(command, "one destination at a time");
      args.dest = argv[++i];
      args.destGiven = true;
    } else if (optionValue(arg, "exclude", value)) {
      if (value.empty()) return usageError(command, "--exclude needs a pattern");
      args.excludes.push_back(value);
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

// A member or pattern as the engine sees it: backslashes, no trailing separator.
std::string maskForm(const std::string& arg) {
  std::string mask = toEnginePath(arg);
  while (mask.size() > 1 && mask.back() == '\\') mask.pop_back();
  return mask;
}

// For each mask, whether it selects an entry of the archive (the engine's rule). The
// headers are read as the run reads them; encrypted ones use (or ask for) the password.
std::vector<bool> masksFound(const std::string& archive, const std::vector<std::string>& masks,
                             const std::string& password) {
  std::vector<bool> found(masks.size(), false);
  char buffer[kPasswordCapacity] = {};
  for (size_t i = 0; i < password.size() && i + 1 < sizeof buffer; ++i) buffer[i] = password[i];
  {
    ArchiveReader reader(buffer);
    if (reader.OpenOrReport(archive.c_str(), nullptr) && reader.IsArchive(false)) {
      while (reader.IsOpen() && reader.ReadHeader() > 0 && reader.lastType != End) {
        if (reader.lastType == File) {
          char name[kNameCapacity];
          oemToAnsi(reader.fileBlock.fileName, name);
          for (size_t i = 0; i < masks.size(); ++i)
            if (!found[i] && matchMask(masks[i].c_str(), name, MatchInTreeIfWild)) found[i] = true;
        }
        reader.SeekToNext();
      }
    }
  }
  secureWipe(buffer, sizeof buffer);
  return found;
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
  // Existing files to be kept are answered "no" by the hooks, which log them as skipped.
  options->overwriteMode = args.overwrite == kOverwriteNone ? kOverwriteAsk : args.overwrite;
  if (args.overwrite == kOverwriteNone) hooks.keepExistingFiles();
  std::vector<std::string> masks;
  for (const std::string& member : args.members) masks.push_back(maskForm(member));
  if (masks.empty()) options->fileMasks.addString("*");
  for (const std::string& mask : masks) options->fileMasks.addString(mask.c_str());
  for (const std::string& pattern : args.excludes)
    options->excludeMasks.addString(maskForm(pattern).c_str());
  std::string archive = toEnginePath(args.archive);
  // A set is read from its first volume; extraction from a later one whose first is lost
  // still salvages the entries that begin in it.
  if (int code = probeArchive(archive)) {
    delete options;
    return code;
  }
  if (int code = startAtFirstVolume(archive, args.quiet, !test)) {
    delete options;
    return code;
  }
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
  // A lone word after the archive that looks like a member rather than a folder is not
  // guessed at: extracting everything into a folder of that name is rarely what was meant.
  const std::string lone = args.dest.empty() ? std::string() : maskForm(args.dest);
  const bool loneIsFolder =
      !lone.empty() && isFolderAttribute(getAttributes(lone.c_str(), nullptr));
  if (!test && !args.destGiven && masks.empty() && !lone.empty() && !loneIsFolder &&
      (containsWildcards(lone.c_str(), nullptr) || masksFound(archive, {lone}, args.password)[0])) {
    delete options;
    const char* what = containsWildcards(lone.c_str(), nullptr) ? "holds a wildcard"
                                                                : "names an entry of the archive";
    return usageError(command, "'" + args.dest + "' " + what +
                                   " and no such folder exists; to extract it, name the "
                                   "destination first: zuk x ARCHIVE . '" +
                                   args.dest + "' (or -o DEST '" + args.dest + "')");
  }
  if (!masks.empty()) {
    // Members that select nothing are named: a typing error must not pass as success.
    const std::vector<bool> found = masksFound(archive, masks, args.password);
    if (errorReporter().stopped()) {
      delete options;
      return errorReporter().stopCode;
    }
    for (size_t i = 0; i < masks.size(); ++i) {
      if (found[i]) continue;
      std::fprintf(stderr, "zuk: no entry matches '%s'\n", args.members[i].c_str());
      errorReporter().setExitCode(Warning);
    }
  }

  if (intoDest) {
    // Entries are created relative to the destination, as the installer creates them: its
    // own name does not count against the length of theirs.
    std::string dest = toEnginePath(args.dest);
    if (dest.back() != '\\') dest.push_back('\\');
    if (dest.size() >= static_cast<size_t>(kNameCapacity)) {
      delete options;
      return usageError(command, "the destination name is too long");
    }
    createPath(dest.c_str(), nullptr, false);
    const bool isFolder = isFolderAttribute(getAttributes(dest.c_str(), nullptr));
    if (!isFolder || !enterFolder(dest.c_str(), nullptr)) {
      if (!isFolder) setLastSystemError(0);
      errorReporter().reportCreateError(toSlashPath(dest).c_str());
      errorReporter().setExitCode(CreateFailed);
      delete options;
      return errorReporter().exitCode;
    }
  }

  catchInterrupt();
  ExtractRun* run = new ExtractRun();
  if (run->RunExtraction(*options) != Ok) {
    // Stopped: main finishes the run; no summary after a fatal error.
    delete run;
    delete options;
    return errorReporter().stopCode;
  }
  const uint32_t files = run->fileCount;
  const uint64_t bytes = run->byteCount;
  if (run->archiveCutShort || run->endBlockMissing) {
    // Our archives close with an end block: one that ends before it was cut short.
    if (!run->archiveCutShort)
      engineHooks().reportEngineMessage(archive.c_str(), loadMessage(MsgUnexpectedEnd));
    errorReporter().setExitCode(DataCorrupt);
  }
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
