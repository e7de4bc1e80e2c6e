// zuk a: packs files and folders into a new archive the way a Windows archiver records
// them: DOS time plus the precise modification time, read-only and folder attributes,
// host OS 2, names relative to the folder that holds each argument. On a POSIX system
// entries record host 3 and their mode instead, and symbolic links are stored as links.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/archive_verify.h"
#include "cli/cli_common.h"
#include "crypt/key_derivation.h"
#include "extract/stream_name.h"
#include "pack/lz_encoder.h"
#include "pack/method_chooser.h"
#include "pack/pack_job.h"
#include "pack/translation_block.h"
#include "pack/volume_writer.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/progress_text.h"
#include "platform/secrets.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace zuk::cli {

namespace {

// Printed to standard output by parseAdd for --help, which then ends the run with exit code 0.
const char kAddHelp[] =
    "Usage: zuk a [OPTIONS] ARCHIVE PATH|@LISTFILE...\n"
    "Creates ARCHIVE (replacing an existing one) from the files and folders given.\n"
    "Folders are added with everything in them; names in the archive are relative to\n"
    "the folder that holds each PATH (the contents of '.' are added without a prefix).\n"
    "On Linux entries keep their Unix mode, and symbolic links are stored as links\n"
    "(never followed; a dangling one too).\n"
    "\n"
    "  -0 ... -5          compression level: 0 stores, 1 is the fastest, 5 the\n"
    "                     smallest, 3 the default; files (and the comment) that\n"
    "                     would not get smaller are stored\n"
    "  --filter=FILTER    how data is prepared for levels 1 to 5: auto (the default:\n"
    "                     executables and fixed-size records are detected, from\n"
    "                     level 3 on), off, x86 (call and jump addresses) or\n"
    "                     delta:N (byte deltas over N channels, 1..32)\n"
    "  --method=METHOD    lz, ppm (context modelling: smaller text, far slower to\n"
    "                     extract) or auto (each part of a file, about 1 MiB, goes\n"
    "                     ppm only where the bytes saved would take longer to\n"
    "                     download at 1 MB/s than ppm takes longer to extract; the\n"
    "                     default at levels 4 and 5, lz otherwise)\n"
    "  --ppm[=ORDER[:MB]] use ppm with model order ORDER (2..64, default 16) and MB\n"
    "                     megabytes of model memory (1..256, default 64)\n"
    "  --solid            make a solid archive\n"
    "  -T N, --threads=N  pack on N threads (1..64; default: one per processor);\n"
    "                     the archive is the same whatever N is. Files of a solid\n"
    "                     archive are packed one after the other; at level 5 the\n"
    "                     search for matches runs beside the parse\n"
    "  --exclude=PATTERN  leave out what PATTERN matches (repeatable; ignoring case):\n"
    "                     with a '/' a path in the archive (an entry, or a folder\n"
    "                     with everything in it), without one a file or folder name\n"
    "                     anywhere ('*.o', 'build'); as zuk x --exclude\n"
    "  --comment=FILE     store FILE as the archive comment (the installer script)\n"
    "  --comment-utf16    store the comment as UTF-16 text\n"
    "  --names=FORM       how non-ASCII names are stored: auto (default: the compact\n"
    "                     wide form when the name has an OEM rendering, else UTF-8),\n"
    "                     compact or utf8\n"
    "  --sfx[=MODULE]     make an installer: the self-extracting module, then the\n"
    "                     archive. MODULE is linux (zuksfx beside zuk or in\n"
    "                     ../lib/zuk), windows (zuksfx.exe beside zuk, in\n"
    "                     ../share/zuk or in build/mingw/bin; the default) or a\n"
    "                     module's path\n"
    "  --translation=FILE put the translation FILE between the module and the\n"
    "                     archive (needs --sfx; see zuk translation-template)\n"
    "  -pPASSWORD, --password=PASSWORD\n"
    "                     encrypt the files' data with PASSWORD (at most 127 bytes)\n"
    "  -p                 ask for the password without echo (or read a line from\n"
    "                     standard input when it is not a terminal)\n"
    "  --encrypt-headers  encrypt the names and the comment as well (needs a password)\n"
    "  --volume=SIZE      split the archive into volumes of at most SIZE bytes (k, m\n"
    "                     and g multiply by 1024, 1024^2, 1024^3): ARCHIVE.part1.zuk,\n"
    "                     ARCHIVE.part2.zuk ... (the first one is the installer with\n"
    "                     --sfx)\n"
    "  --old-volume-names name volumes ARCHIVE.zuk, ARCHIVE.z00, ARCHIVE.z01 ...\n"
    "  --stream=ENTRY:NAME=FILE\n"
    "                     give the entry ENTRY (its name in the archive) an alternate\n"
    "                     data stream NAME holding FILE's bytes (Windows restores it\n"
    "                     as ENTRY:NAME, Linux as the extended attribute user.NAME);\n"
    "                     repeat for more streams\n"
    "  --acl=ENTRY=FILE   give ENTRY the security descriptor in FILE (the binary\n"
    "                     self-relative form Windows uses; restored on Windows only)\n"
    "  --verify           test the archive written (as zuk t does) before it\n"
    "                     replaces anything: the default\n"
    "  --no-verify        leave the test out\n"
    "  -q                 print errors only\n"
    "  -v                 list each file once added, with its size, packed size and\n"
    "                     ratio (packed / size); -q wins over it\n"
    "  --help             show this help\n"
    "\n"
    "@LISTFILE adds the paths listed in LISTFILE, one per line (after '--' an argument\n"
    "starting with '@' is a path). On a terminal a progress bar shows the bytes read,\n"
    "the speed and the time left. With SOURCE_DATE_EPOCH set (seconds since 1970),\n"
    "no entry is stamped later than that time, for reproducible installers.\n"
    "\n"
    "Named pipes, devices and sockets are skipped, and so are names holding a '\\'\n"
    "(archives use it between folders); a name that is not UTF-8 is stored with its\n"
    "stray bytes read as Latin-1. A file is read up to its size when listed; one that\n"
    "changed while read is stored as read. Each of these is named on standard error.\n"
    "Two inputs giving one entry name (a/conf b/conf) stop the run: nothing is written.\n"
    "\n"
    "The archive is written to a temporary file beside ARCHIVE that takes its place\n"
    "once complete and tested (volumes: once all are): on an error, a failed test,\n"
    "Ctrl+C, SIGTERM or SIGHUP an existing ARCHIVE stays as it was and the temporary\n"
    "files are removed.\n"
    "ARCHIVE must be a regular file or a new name: a symbolic link, device or folder\n"
    "is refused, and archives cannot be written to a pipe or standard output.\n"
    "\n"
    "Exit codes: 0 success; 1 some input could not be read, was skipped, changed or\n"
    "got another name (the archive holds the rest); 2 wrong command line, two inputs\n"
    "for one entry, fatal error, or the archive written does not test correctly;\n"
    "5 write error; 6 nothing could be opened; 9 the archive could not be created (or\n"
    "ARCHIVE is not a regular file); 255 cancelled.\n";

// Filled by parseAdd from the command line and copied field by field into the PackRequest by
// runAdd.
struct AddOptions {
  bool solid = false;
  bool quiet = false;
  bool verbose = false;  // each file with its sizes and ratio, once it is packed
  bool commentUtf16 = false;
  int level = kDefaultLzLevel;
  unsigned threads = 0;  // 0: one per processor
  std::string method;    // empty: auto at levels 4 and 5, lz below
  PpmSettings ppm;
  LzFilterChoice filters;
  std::string commentFile;
  std::string sfx;          // the module's kind or path; empty: a plain archive
  std::string translation;  // a translation file for the installer
  NameForm nameForm = NameForm::Auto;
  std::string password;
  bool askPassword = false;
  bool encryptHeaders = false;
  uint64_t volumeSize = 0;  // 0: one archive file
  // Computed by readSourceDateEpoch before any argument is parsed.
  FileTime latestTime = 0;  // SOURCE_DATE_EPOCH: no entry is stamped later; 0: none
  bool oldVolumeNames = false;
  bool verify = true;  // test what was written before it replaces anything
  std::vector<PackAttachment> attachments;
  std::string archive;
  std::vector<std::string> paths;
  std::vector<std::string> excludes;  // engine form (backslashes)
};

bool readComment(const AddOptions& options, std::vector<uint8_t>& text) {
  std::FILE* f = std::fopen(options.commentFile.c_str(), "rb");
  // The name is reported through the error reporter, and runAdd then returns OpenFailed.
  if (!f) {
    setLastSystemError(0);
    errorReporter().reportOpenError(options.commentFile.c_str());
    return false;
  }
  uint8_t buffer[65536];
  size_t n;
  // Reads the whole file in 64 KiB chunks; a comment may be of any length.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.insert(text.end(), buffer, buffer + n);
  std::fclose(f);
  if (options.commentUtf16) {
    std::u16string wide;
    ansiToWideString(std::string(text.begin(), text.end()), wide);
    text.clear();
    // Each UTF-16 unit is stored low byte first: 'A' becomes 0x41, 0x00.
    for (char16_t c : wide) {
      text.push_back(static_cast<uint8_t>(c & 0xFF));
      text.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return true;
}

// The bar on a terminal while files are read: bytes done of all files, speed, time left.
// Redrawn a few times a second; lines printed in between clear it first.
class AddProgress {
 public:
  AddProgress(uint64_t totalBytes, bool enabled)
      : total(totalBytes), on(enabled && totalBytes > 0 && stderrIsTerminal()) {}
  void advance(uint64_t bytes) {
    done += bytes;
    if (!on) return;
    const uint32_t now = tickCount();
    // The first call always draws; after that it redraws at most every 200 ms, except for the
    // final 100 %. Unsigned tick arithmetic keeps the interval right across a wraparound.
    if (drawn && now - lastDraw < 200 && done < total) return;
    drawn = true;
    lastDraw = now;
    // Example: 50 of 200 bytes shows 25. total is never 0 here, since on requires it.
    bar.show(static_cast<int>(done >= total ? 100 : done * 100 / total),
             transferDetail(done, total, now - start));
  }
  void clear() {
    bar.clear();
    // The next advance redraws at once, so the bar returns right after the printed line.
    drawn = false;
  }

 private:
  ProgressBar bar;
  const uint64_t total;
  const bool on;
  uint64_t done = 0;
  const uint32_t start = tickCount();
  uint32_t lastDraw = 0;
  bool drawn = false;
};

// ENTRY:NAME=FILE (a stream) or ENTRY=FILE (a descriptor). The entry ends at the first ':'
// or '=', the file starts after the first '='. A stream name that could name another file
// is refused here as it would be on extraction.
bool parseAttachment(const std::string& value, bool stream, PackAttachment& out) {
  // Example: "dir/f.txt:meta=blob.bin" gives file "blob.bin", stream ":meta" (the colon included)
  // and entry "dir\f.txt".
  const size_t equals = value.find('=');
  // Fails without a '=' or with nothing after it.
  if (equals == std::string::npos || equals + 1 >= value.size()) return false;
  std::string left = value.substr(0, equals);
  out.file = value.substr(equals + 1);
  if (stream) {
    const size_t colon = left.find(':');
    // A ':' at the start would leave the entry empty.
    if (colon == std::string::npos || colon == 0) return false;
    std::string name = left.substr(colon);
    left.resize(colon);
    ansiToWideString(name, out.streamName);
    if (!isSafeStreamName(out.streamName.data(), out.streamName.size())) return false;
  }
  std::replace(left.begin(), left.end(), '/', '\\');
  while (!left.empty() && left.back() == '\\') left.pop_back();
  if (left.empty()) return false;
  out.entry = left;
  return true;
}

// @LISTFILE: one path per line, as if given on the command line (blank lines are skipped,
// a line's carriage return is dropped).
bool readListFile(const std::string& name, std::vector<std::string>& paths) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(name, bytes)) return false;
  std::string line;
  // Running one step past the end flushes a last line without a newline. Example: "a\r\nb" yields
  // "a" and "b".
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\n') {
      line.push_back(static_cast<char>(bytes[i]));
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
    line.clear();
  }
  return true;
}

// SOURCE_DATE_EPOCH, the build time of a reproducible build in seconds since 1970: files
// changed after it are stamped with it, so that a fresh checkout packs to the same bytes.
bool readSourceDateEpoch(FileTime& latest) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  // Unset or empty means no limit, and latest stays 0.
  if (!text || !text[0]) return true;
  const std::string digits = text;
  // At most twelve digits keep stoull from throwing and the sum below within 64 bits. 999999999999
  // s is about 1.0e19 in 100-ns units, below the 64-bit maximum of about 1.8e19.
  if (digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  constexpr FileTime kUnixEpochAsFileTime = 116444736000000000ULL;  // 1970 in 100 ns units
  // Example: "86400" gives 116444736000000000 + 864000000000 = 116445600000000000.
  latest = kUnixEpochAsFileTime + std::stoull(digits) * 10000000ULL;
  return true;
}

// -v: "Adding NAME  SIZE -> PACKED bytes (RATIO%)" for a file (the ratio as zuk l shows it),
// the name alone for a folder.
void printAdded(const std::string& name, bool folder, uint64_t size, uint64_t packed) {
  if (folder) {
    std::fprintf(stderr, "Adding %s/\n", name.c_str());
    return;
  }
  std::fprintf(stderr, "Adding %s  %llu -> %llu bytes", name.c_str(),
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed));
  // The ratio is truncated to a whole percent and left out for empty files. Example: 1000 -> 250
  // prints 25%.
  if (size > 0)
    std::fprintf(stderr, " (%llu%%)", static_cast<unsigned long long>(packed * 100 / size));
  std::fputc('\n', stderr);
}

// Returns 0 to run, -1 after --help (runAdd exits with 0), or the usage-error code. Options and
// paths may be mixed, and the last of repeated options wins.
int parseAdd(int argc, char** argv, AddOptions& options) {
  if (!readSourceDateEpoch(options.latestTime))
    return usageError("a", "SOURCE_DATE_EPOCH is not a number of seconds");
  bool optionsDone = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    // '@' is a list file only after the archive name is known, so the first name never is, and not
    // after "--".
    if (!optionsDone && arg.size() > 1 && arg[0] == '@' && !options.archive.empty()) {
      if (!readListFile(arg.substr(1), options.paths))
        return usageError("a", "cannot read the list file '" + arg.substr(1) + "'");
    } else if (optionsDone || arg.size() < 2 || arg[0] != '-') {
      if (options.archive.empty())
        options.archive = arg;
      else
        options.paths.push_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--help") {
      std::fputs(kAddHelp, stdout);
      return -1;
    } else if (arg.size() == 2 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '5') {
      options.level = arg[1] - '0';
    } else if (optionValue(arg, "filter", value)) {
      if (value == "auto") {
        options.filters = {LzFilterMode::Auto, 0};
      } else if (value == "off") {
        options.filters = {LzFilterMode::Off, 0};
      } else if (value == "x86") {
        options.filters = {LzFilterMode::X86, 0};
      } else if (value.compare(0, 6, "delta:") == 0 && value.size() > 6 && value.size() <= 8 &&
                 value.find_first_not_of("0123456789", 6) == std::string::npos &&
                 std::stoul(value.substr(6)) >= 1 &&
                 std::stoul(value.substr(6)) <= kPackDeltaMaxChannels) {
        options.filters = {LzFilterMode::Delta, static_cast<uint32_t>(std::stoul(value.substr(6)))};
      } else {
        return usageError("a", "unknown filter '" + value + "'");
      }
    } else if (arg == "--ppm" || optionValue(arg, "ppm", value)) {
      // A bare --ppm passes an empty value. A later --method still replaces the method set here.
      if (!parsePpmOption(value, options.ppm))
        return usageError("a", "bad PPM setting '" + value + "' (ORDER 2..64, MB 1..256)");
      options.method = "ppm";
    } else if (optionValue(arg, "method", value)) {
      if (value != "lz" && value != "ppm" && value != "auto")
        return usageError("a", "unknown method '" + value + "'");
      options.method = value;
    } else if (optionValue(arg, "exclude", value)) {
      std::string pattern = toEnginePath(value);
      while (pattern.size() > 1 && pattern.back() == '\\') pattern.pop_back();
      if (pattern.empty()) return usageError("a", "--exclude needs a pattern");
      options.excludes.push_back(pattern);
    } else if (arg == "--solid") {
      options.solid = true;
    } else if (arg == "-T" || arg.compare(0, 2, "-T") == 0 || optionValue(arg, "threads", value)) {
      if (arg == "-T")
        value = i + 1 < argc ? argv[++i] : "";
      else if (arg.compare(0, 2, "-T") == 0)
        value = arg.substr(2);
      // At most two digits, so stoul cannot fail before the 1..64 check.
      if (value.empty() || value.size() > 2 ||
          value.find_first_not_of("0123456789") != std::string::npos || std::stoul(value) < 1 ||
          std::stoul(value) > 64)
        return usageError("a", "bad thread count '" + value + "' (1..64)");
      options.threads = static_cast<unsigned>(std::stoul(value));
    } else if (arg == "-q") {
      options.quiet = true;
    } else if (arg == "-v") {
      options.verbose = true;
    } else if (optionValue(arg, "password", value)) {
      options.password = value;
    } else if (arg == "-p") {
      options.askPassword = true;
    } else if (arg.compare(0, 2, "-p") == 0) {
      options.password = arg.substr(2);
    } else if (arg == "--encrypt-headers") {
      options.encryptHeaders = true;
    } else if (arg == "--verify") {
      options.verify = true;
    } else if (arg == "--no-verify") {
      options.verify = false;
    } else if (optionValue(arg, "volume", value)) {
      if (!parseVolumeSize(value, options.volumeSize))
        return usageError("a", "bad volume size '" + value + "'");
    } else if (optionValue(arg, "stream", value)) {
      PackAttachment a;
      if (!parseAttachment(value, true, a))
        return usageError("a", "bad stream '" + value + "' (ENTRY:NAME=FILE)");
      options.attachments.push_back(a);
    } else if (optionValue(arg, "acl", value)) {
      PackAttachment a;
      if (!parseAttachment(value, false, a))
        return usageError("a", "bad descriptor '" + value + "' (ENTRY=FILE)");
      options.attachments.push_back(a);
    } else if (arg == "--old-volume-names") {
      options.oldVolumeNames = true;
    } else if (arg == "--sfx") {
      options.sfx = "windows";
    } else if (optionValue(arg, "sfx", value)) {
      // "--sfx=" with no value also picks the Windows module.
      options.sfx = value.empty() ? std::string("windows") : value;
    } else if (optionValue(arg, "translation", value)) {
      options.translation = value;
    } else if (arg == "--comment-utf16") {
      options.commentUtf16 = true;
    } else if (optionValue(arg, "comment", value)) {
      options.commentFile = value;
    } else if (optionValue(arg, "names", value)) {
      if (value == "auto")
        options.nameForm = NameForm::Auto;
      else if (value == "compact")
        options.nameForm = NameForm::Compact;
      else if (value == "utf8")
        options.nameForm = NameForm::Utf8;
      else
        return usageError("a", "unknown name form '" + value + "'");
    } else {
      return usageError("a", "unknown option '" + arg + "'");
    }
  }
  if (options.archive.empty()) return usageError("a", "no archive name given");
  if (options.paths.empty()) return usageError("a", "nothing to add");
  if (options.commentUtf16 && options.commentFile.empty())
    return usageError("a", "--comment-utf16 needs --comment=FILE");
  // The prompt waits until all options are parsed. Without a terminal, one line is read from
  // standard input.
  if (options.askPassword && options.password.empty()) {
    bool ok = stdinIsTerminal() ? readPassword("Enter password: ", options.password)
                                : readLine(options.password);
    if (!ok || options.password.empty()) return usageError("a", "no password given");
  }
  // The length must stay below kPasswordCapacity.
  if (options.password.size() >= static_cast<size_t>(kPasswordCapacity))
    return usageError("a", "the password is longer than 127 characters");
  if (options.encryptHeaders && options.password.empty())
    return usageError("a", "--encrypt-headers needs a password");
  if (!options.translation.empty() && options.sfx.empty())
    return usageError("a", "--translation needs --sfx");
  if (options.oldVolumeNames && options.volumeSize == 0)
    return usageError("a", "--old-volume-names needs --volume=SIZE");
  return 0;
}

// The module file for --sfx: the named kinds live beside this program in a build tree, in
// ../lib/zuk/ (zuksfx) and ../share/zuk/ (zuksfx.exe) of an installed one. The Windows
// module is built by the mingw preset, so a zuk of another build tree (build/<preset>/bin)
// also finds it in build/mingw/bin.
bool findModule(const std::string& kind, std::string& path) {
  // Any other kind is a module path used as given; it is not checked here.
  if (kind != "linux" && kind != "windows") {
    path = kind;
    return true;
  }
  char self[4096];
  // If the program's path is unknown, folder is empty and the candidates are relative to the
  // current directory.
  std::string folder = executablePath(self, sizeof self) ? std::string(self) : std::string();
  // Either separator, as everywhere in the engine: Windows writes '\\'.
  folder = folder.substr(0, folder.find_last_of("/\\") + 1);
  std::vector<std::string> candidates;
  if (kind == "linux") {
    candidates = {folder + "zuksfx", folder + "../lib/zuk/zuksfx"};
  } else {
    candidates = {folder + "zuksfx.exe", folder + "../share/zuk/zuksfx.exe",
                  folder + "../../mingw/bin/zuksfx.exe"};
  }
  std::error_code ec;
  for (const std::string& candidate : candidates) {
    // The error_code keeps failures from throwing; a candidate that cannot be checked counts as
    // missing.
    if (std::filesystem::is_regular_file(candidate, ec)) {
      path = candidate;
      return true;
    }
  }
  if (kind == "windows")
    std::fprintf(stderr,
                 "zuk: the Windows module zuksfx.exe is neither beside zuk, nor in "
                 "../share/zuk, nor in build/mingw/bin; build the mingw preset\n");
  else
    std::fprintf(stderr, "zuk: the Linux module %s is missing; build the zuksfx target\n",
                 candidates.front().c_str());
  return false;
}

// zuk a's lines on standard error, as the run reports them: -q keeps the errors only, -v
// lists each entry once added instead of before; the progress bar is cleared before a line.
class AddPrinter : public PackObserver {
 public:
  // Keeps a reference to the options, so they must outlive the printer.
  explicit AddPrinter(const AddOptions& addOptions) : options(addOptions) {}

  void inputSkipped(const std::string& shownName, const char* why) override {
    std::fprintf(stderr, "zuk: skipped %s: %s\n", shownName.c_str(), why);
  }
  void inputRenamed(const std::string& shownName, const std::string& storedName) override {
    std::fprintf(stderr, "zuk: %s: the name is not UTF-8; stored as %s\n", shownName.c_str(),
                 storedName.c_str());
  }
  void entryClash(const std::string& entry, const std::string& first,
                  const std::string& second) override {
    std::fprintf(stderr, "zuk: two inputs give the entry %s: %s and %s\n", entry.c_str(),
                 first.c_str(), second.c_str());
  }
  // Refused requests are reported in the same form as command-line errors.
  void requestRefused(const std::string& why) override { usageError("a", why); }
  void filesStarting(uint64_t totalBytes) override {
    // progress exists only from here on: entryStarting, dataPacked, entryAdded and filesDone
    // dereference it, so they rely on filesStarting coming first.
    progress = std::make_unique<AddProgress>(totalBytes, !options.quiet);
  }
  void entryStarting(const std::string& entry) override {
    // With -q nothing is printed; with -v the entry is printed by entryAdded after packing
    // instead.
    if (options.quiet || options.verbose) return;
    progress->clear();
    std::fprintf(stderr, "Adding %s\n", entry.c_str());
  }
  void dataPacked(uint64_t bytes) override { progress->advance(bytes); }
  void fileChanged(const std::string& shownPath, uint64_t stored) override {
    std::fprintf(stderr, "zuk: %s changed while it was read; %llu of its bytes are stored\n",
                 shownPath.c_str(), static_cast<unsigned long long>(stored));
  }
  void entryAdded(const std::string& entry, bool folder, uint64_t size,
                  uint64_t packed) override {
    if (!options.verbose || options.quiet) return;
    progress->clear();
    printAdded(entry, folder, size, packed);
  }
  void filesDone() override { progress->clear(); }
  void failed(const std::string& why) override { std::fprintf(stderr, "zuk: %s\n", why.c_str()); }
  void targetRefused(const std::string& shownName) override {
    std::fprintf(stderr,
                 "zuk: %s is not a regular file (a symbolic link, device or folder): not "
                 "replaced; archives are written to regular files only\n",
                 shownName.c_str());
  }
  void interrupted(const std::string& shownArchive) override {
    std::fprintf(stderr, "zuk: interrupted; %s is left as it was\n", shownArchive.c_str());
  }
  void volumeWritten(const std::string& shownName) override {
    if (!options.quiet) std::fprintf(stderr, "Volume %s\n", shownName.c_str());
  }
  bool testWritten(const std::vector<std::string>& temporaries,
                   const std::vector<std::string>& finals, const std::string& password,
                   const std::string& archiveName) override {
    // Passes the temporary and final names to the same test zuk t runs; false stops them from
    // taking the archive's place.
    return verifyWrittenArchive(temporaries, finals, password, archiveName);
  }

 private:
  const AddOptions& options;
  std::unique_ptr<AddProgress> progress;
};

}  // namespace

int runAdd(int argc, char** argv) {
  AddOptions options;
  PackRequest request;
  // The passwords leave no copy behind.
  CommandSecrets secrets{&options.password, &request.password};
  int parsed = parseAdd(argc, argv, options);
  // -1 means help was shown, which is a success.
  if (parsed != 0) return parsed < 0 ? 0 : parsed;

  AddPrinter printer(options);
  // The module and translation are resolved before the target is checked or anything is read.
  if (!options.sfx.empty() && !findModule(options.sfx, request.modulePath)) return FatalError;
  if (!options.translation.empty()) {
    std::string why;
    if (!makeTranslationBlock(options.translation, request.translation, why)) {
      std::fprintf(stderr, "zuk: %s\n", why.c_str());
      return FatalError;
    }
  }
  request.archive = toEnginePath(options.archive);
  // The target is checked before interrupts are caught and before any input is read; a refusal
  // returns the reporter's exit code.
  if (!replaceableTarget(request.archive, printer)) return errorReporter().exitCode;
  // Ctrl+C leaves the old archive as it was: the run stops and removes its temporary file.
  catchInterrupt();

  // Failing to read the comment ends the run before packing starts.
  if (!options.commentFile.empty() && !readComment(options, request.comment)) return OpenFailed;
  // Paths are turned into engine form here; the exclude patterns were already converted by
  // parseAdd.
  for (const std::string& path : options.paths) request.paths.push_back(toEnginePath(path));
  request.excludes = options.excludes;
  request.level = options.level;
  request.method = options.method;
  request.ppm = options.ppm;
  request.filters = options.filters;
  request.solid = options.solid;
  request.threads = options.threads;
  request.password = options.password;
  request.encryptHeaders = options.encryptHeaders;
  request.commentUtf16 = options.commentUtf16;
  request.nameForm = options.nameForm;
  request.latestTime = options.latestTime;
  request.volumeSize = options.volumeSize;
  request.oldVolumeNames = options.oldVolumeNames;
  request.verify = options.verify;
  request.attachments = options.attachments;
  // The exit code comes from the pack run, which reports through printer.
  return runPack(request, printer).exitCode;
}

}  // namespace zuk::cli
