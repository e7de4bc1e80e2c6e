// zuk a: packs files and folders into a new archive the way a Windows archiver records
// them: DOS time plus the precise modification time, read-only and folder attributes,
// host OS 2, names relative to the folder that holds each argument. On a POSIX system
// entries record host 3 and their mode instead, and symbolic links are stored as links.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/archive_verify.h"
#include "cli/cli_common.h"
#include "crypt/key_derivation.h"
#include "extract/extract_options.h"
#include "extract/stream_name.h"
#include "pack/archive_writer.h"
#include "pack/disk_file_sink.h"
#include "pack/installer.h"
#include "pack/lz_encoder.h"
#include "pack/method_chooser.h"
#include "pack/parallel_packer.h"
#include "pack/pe_checksum.h"
#include "pack/translation_block.h"
#include "pack/volume_writer.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "platform/file_times.h"
#include "platform/messages.h"
#include "platform/progress_text.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/wildcards.h"

namespace zuk::cli {

namespace {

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

// A stream or a security descriptor to store after an entry.
struct Attachment {
  std::string entry;          // the entry's name in the archive, '\\' separated
  std::u16string streamName;  // ":NAME"; empty for a descriptor
  std::string file;
};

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
  FileTime latestTime = 0;  // SOURCE_DATE_EPOCH: no entry is stamped later; 0: none
  bool oldVolumeNames = false;
  bool verify = true;  // test what was written before it replaces anything
  std::vector<Attachment> attachments;
  std::string archive;
  std::vector<std::string> paths;
  std::vector<std::string> excludes;  // engine form (backslashes)
};

// What is kept of a file found on disk. A FoundEntry carries its names in buffers of a few
// kilobytes, which a long list of files would copy (and fault in) again and again.
struct FoundFacts {
  uint64_t fileSize = 0;
  uint32_t attributes = 0;
  bool isFolder = false;
  FileStamp modifiedStamp;
  FileTime writeTime = 0;
  FoundFacts() = default;
  explicit FoundFacts(const FoundEntry& e)
      : fileSize(e.fileSize),
        attributes(e.attributes),
        isFolder(e.isFolder),
        modifiedStamp(e.modifiedStamp),
        writeTime(e.writeTime) {}
};

// One thing to pack: its engine path on disk and its name in the archive. Below a folder
// whose search gave wide names, both have a wide form too: on Windows the narrow one may
// have lost the characters outside the ANSI code page.
struct Item {
  std::string diskPath;
  std::string archiveName;
  FoundFacts found;
  std::u16string diskPathW = u"";  // empty: the narrow path names the file
  std::u16string archiveNameW = u"";
  bool hasUnixMode = false;  // packed as a POSIX entry: unixMode is its mode
  uint32_t unixMode = 0;
  // The disk path is bytes that are no text (a POSIX name that is not UTF-8 on the way):
  // only they name the file, so neither it nor anything below it gets a wide form.
  bool rawDiskPath = false;
  bool IsLink() const { return hasUnixMode && (unixMode & kUnixTypeMask) == kUnixLink; }
  const WideChar* DiskPathW() const { return diskPathW.empty() ? nullptr : diskPathW.c_str(); }
};

// The wide form of a narrow path when there is no wide one yet.
std::u16string widened(const std::u16string& wide, const std::string& narrow) {
  if (!wide.empty()) return wide;
  std::u16string w;
  ansiToWideString(narrow, w);
  return w;
}

// Where the system has Unix modes, the entry records the mode of the name itself: a
// symbolic link becomes a link entry (its target as data), never followed.
void readUnixMode(Item& item) {
  item.hasUnixMode = unixModeOf(item.diskPath.c_str(), item.DiskPathW(), item.unixMode);
  if (!item.IsLink()) return;
  item.found.isFolder = false;
  getLinkTime(item.diskPath.c_str(), item.DiskPathW(), item.found.modifiedStamp);
}

// An input that is not packed, told by name with the reason; the run goes on and ends
// with exit code 1.
void skipInput(const std::string& shownName, const char* why) {
  std::fprintf(stderr, "zuk: skipped %s: %s\n", shownName.c_str(), why);
  errorReporter().setExitCode(Warning);
}

// What a special file is, for its message; null for the kinds that are packed (files,
// folders, links). Their entries could only come back as empty files, and reading a pipe
// or a device waits for a writer or never ends, so they are left out.
const char* specialKind(const Item& item) {
  if (!item.hasUnixMode) return nullptr;
  switch (item.unixMode & kUnixTypeMask) {
    case kUnixFifo:
      return "a named pipe (FIFO) is not a regular file";
    case kUnixCharDevice:
      return "a character device is not a regular file";
    case kUnixBlockDevice:
      return "a block device is not a regular file";
    case kUnixSocket:
      return "a socket is not a regular file";
    default:
      return nullptr;
  }
}

// A name of bytes that are not UTF-8 cannot be stored as it is: its stray bytes are taken
// for Latin-1 characters, and the user is told. False (reported) when that is too long.
bool textForRawName(const std::string& diskPath, std::string& name) {
  char text[kNameCapacity];
  if (!utf8WithStrayBytesAsLatin1(name.c_str(), text, sizeof text)) {
    skipInput(displayPath(diskPath), "the name is not UTF-8 and too long to be stored");
    return false;
  }
  name = text;
  return true;
}

void tellRawName(const Item& item) {
  std::fprintf(stderr, "zuk: %s: the name is not UTF-8; stored as %s\n",
               displayPath(item.diskPath).c_str(), displayPath(item.archiveName).c_str());
  errorReporter().setExitCode(Warning);
}

// Folders come after their contents: extracting the files first would otherwise change
// the folder's time again, and a read-only folder could not receive them.
bool excluded(const std::string& archiveName, const std::vector<std::string>& excludes) {
  for (const std::string& pattern : excludes)
    if (matchExcludeMask(pattern.c_str(), archiveName.c_str())) return true;
  return false;
}

// folder is the Item of the folder searched (its disk path empty for the current folder).
void collectFolder(const Item& folder, std::vector<Item>& items,
                   const std::vector<std::string>& excludes, int depth) {
  // A deque: a growing vector would copy the large entries again and again.
  std::deque<FoundEntry> children;
  {
    FileFinder finder;
    const std::string mask = folder.diskPath.empty() ? std::string("*") : folder.diskPath + "\\*";
    const std::u16string maskW = folder.diskPathW.empty() ? u"" : folder.diskPathW + u"\\*";
    finder.setMask(mask.c_str(), maskW.empty() ? nullptr : maskW.c_str());
    FoundEntry e;
    while (finder.nextEntry(e)) children.push_back(e);
  }
  // By name; the entries themselves are large, so their order is sorted.
  std::vector<size_t> order(children.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::strcmp(children[a].fullName, children[b].fullName) < 0;
  });
  const std::string& prefix = folder.archiveName;
  for (size_t index : order) {
    const FoundEntry& child = children[index];
    if (child.nameTrouble == NameTrouble::HoldsBackslash) {
      // Its path would be read as one folder deeper: what is in it could not be found.
      const size_t at = folder.diskPath.empty() ? 0 : folder.diskPath.size() + 1;
      std::string shown = displayPath(folder.diskPath);
      shown += (shown.empty() ? "" : "/") + std::string(child.fullName + at);
      skipInput(shown, child.isFolder
                           ? "the name holds a backslash, which archives use between folders "
                             "(nothing in this folder is added)"
                           : "the name holds a backslash, which archives use between folders");
      continue;
    }
    const char* slash = std::strrchr(child.fullName, '\\');
    std::string name = slash ? slash + 1 : child.fullName;
    const bool rawName = child.nameTrouble == NameTrouble::NotUtf8;
    if (rawName && !textForRawName(child.fullName, name)) continue;
    Item item{child.fullName, prefix.empty() ? name : prefix + "\\" + name, FoundFacts(child)};
    item.rawDiskPath =
        folder.rawDiskPath || (child.wideName[0] == 0 && !isPlainAscii(child.fullName));
    if (!item.rawDiskPath && (child.wideName[0] != 0 || !folder.archiveNameW.empty())) {
      item.diskPathW = widened(child.wideName, child.fullName);
      const size_t at = item.diskPathW.rfind(u'\\');
      const std::u16string nameW =
          at == std::u16string::npos ? item.diskPathW : item.diskPathW.substr(at + 1);
      item.archiveNameW =
          prefix.empty() ? nameW : widened(folder.archiveNameW, prefix) + u"\\" + nameW;
    }
    readUnixMode(item);
    // An excluded folder is left out with everything in it.
    if (excluded(item.archiveName, excludes)) continue;
    if (const char* why = specialKind(item)) {
      skipInput(displayPath(item.diskPath), why);
      continue;
    }
    if (rawName) tellRawName(item);
    // Links to folders are recorded as folders but not followed: they may loop.
    if (child.isFolder && depth < 256 && !isSymbolicLink(item.diskPath.c_str(), item.DiskPathW()))
      collectFolder(item, items, excludes, depth + 1);
    items.push_back(std::move(item));
  }
}

bool collect(const std::string& argument, std::vector<Item>& items,
             const std::vector<std::string>& excludes) {
  std::string path = enginePath(argument);
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  size_t slash = path.rfind('\\');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last == "." || last == ".." || path == "\\") {
    Item folder;
    folder.diskPath = path == "." ? std::string() : path;
    collectFolder(folder, items, excludes, 0);
    return true;
  }
  if (excluded(last, excludes)) return true;
  FoundEntry found;
  if (!lookupSingleFile(path.c_str(), nullptr, found)) {
    // The reason shown is the one a plain look at the name gives.
    if (getAttributes(path.c_str(), nullptr) != kInvalidAttributes) setLastSystemError(0);
    errorReporter().reportOpenError(displayPath(path).c_str());
    errorReporter().setExitCode(Warning);
    return false;
  }
  const bool rawName = found.nameTrouble == NameTrouble::NotUtf8;
  if (rawName && !textForRawName(path, last)) return false;
  Item item{path, last, FoundFacts(found)};
  if (rawName && excluded(item.archiveName, excludes)) return true;
  item.rawDiskPath = found.wideName[0] == 0 && !isPlainAscii(found.fullName);
  readUnixMode(item);
  if (const char* why = specialKind(item)) {
    skipInput(displayPath(path), why);
    return false;
  }
  if (rawName) tellRawName(item);
  if (item.found.isFolder) collectFolder(item, items, excludes, 0);
  items.push_back(std::move(item));
  return true;
}

bool readComment(const AddOptions& options, std::vector<uint8_t>& text) {
  std::FILE* f = std::fopen(options.commentFile.c_str(), "rb");
  if (!f) {
    setLastSystemError(0);
    errorReporter().reportOpenError(options.commentFile.c_str());
    return false;
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    text.insert(text.end(), buffer, buffer + n);
  std::fclose(f);
  if (options.commentUtf16) {
    std::u16string wide;
    ansiToWideString(std::string(text.begin(), text.end()), wide);
    text.clear();
    for (char16_t c : wide) {
      text.push_back(static_cast<uint8_t>(c & 0xFF));
      text.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return true;
}

EntryInfo entryInfo(const Item& item, const AddOptions& options) {
  EntryInfo info;
  info.name = widened(item.archiveNameW, item.archiveName);
  info.folder = item.found.isFolder;
  info.attributes =
      (item.found.attributes & kAttrReadOnly) | (info.folder ? kAttrFolder : kAttrArchive);
  info.mtime = item.found.modifiedStamp;
  if (item.hasUnixMode) {
    info.hostOs = kHostUnix;
    info.attributes = item.unixMode;
  }
  if (options.latestTime != 0 && item.found.writeTime > options.latestTime)
    stampFromFileTime(info.mtime, options.latestTime);
  info.nameForm = options.nameForm;
  return info;
}

// Files up to this size are read whole and packed on the worker threads.
constexpr uint64_t kParallelFileMax = 16u << 20;
// Bytes of the files queued and not yet written, at most (besides the file count): each
// is held packed until its turn.
constexpr uint64_t kReadAheadMax = 128u << 20;
// Files queued ahead per thread. The writer takes them in archive order: while it waits
// for a large file, the other workers go on with the small ones behind it, as far as this.
constexpr size_t kReadAheadFilesPerThread = 16;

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
    if (drawn && now - lastDraw < 200 && done < total) return;
    drawn = true;
    lastDraw = now;
    bar.show(static_cast<int>(done >= total ? 100 : done * 100 / total),
             transferDetail(done, total, now - start));
  }
  void clear() {
    bar.clear();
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

// A file whose size is not the one listed when it was read: its entry holds what was read
// (at most the listed size), consistent with its size and CRC, and the user is told.
void tellChanged(const Item& item, uint64_t stored) {
  std::fprintf(stderr, "zuk: %s changed while it was read; %llu of its bytes are stored\n",
               displayPath(item.diskPath).c_str(), static_cast<unsigned long long>(stored));
  errorReporter().setExitCode(Warning);
}

// Streams one file into the archive; false when writing failed (a file that could not be
// opened is reported and left out).
bool addFile(ArchiveWriter& writer, const Item& item, const EntryInfo& info, EntryEncoder* encoder,
             AddProgress& progress) {
  DiskFile in;
  if (!in.OpenInput(item.diskPath.c_str(), item.DiskPathW())) {
    errorReporter().reportOpenError(displayPath(item.diskPath).c_str());
    errorReporter().setExitCode(Warning);
    return true;
  }
  if (!writer.BeginFile(info, item.found.fileSize, encoder)) return false;
  // The size listed and no more: a file that keeps growing would otherwise be read for
  // ever, and could outgrow the size fields chosen for it. Workers read the same way.
  constexpr uint32_t kPiece = 1 << 16;
  // Not cleared: only what was read is used.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece]);
  uint64_t left = item.found.fileSize;
  while (left > 0) {
    const int32_t n = in.Read(buffer.get(), left < kPiece ? static_cast<uint32_t>(left) : kPiece);
    if (n <= 0) break;
    if (interruptRequested()) return false;
    if (!writer.WriteData(buffer.get(), static_cast<size_t>(n))) return false;
    progress.advance(static_cast<uint64_t>(n));
    left -= static_cast<uint64_t>(n);
  }
  uint8_t beyond;
  if (left > 0 || in.Read(&beyond, 1) > 0) tellChanged(item, item.found.fileSize - left);
  return writer.EndFile();
}

// A symbolic link: its target is the entry's data.
bool addLink(ArchiveWriter& writer, const Item& item, const EntryInfo& info,
             EntryEncoder* encoder) {
  char target[4096];
  const int length = readLinkTarget(item.diskPath.c_str(), item.DiskPathW(), target, sizeof target);
  if (length < 0) {
    errorReporter().reportOpenError(displayPath(item.diskPath).c_str());
    errorReporter().setExitCode(Warning);
    return true;
  }
  return writer.AddFile(info, target, static_cast<size_t>(length), encoder);
}

// ENTRY:NAME=FILE (a stream) or ENTRY=FILE (a descriptor). The entry ends at the first ':'
// or '=', the file starts after the first '='. A stream name that could name another file
// is refused here as it would be on extraction.
bool parseAttachment(const std::string& value, bool stream, Attachment& out) {
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals + 1 >= value.size()) return false;
  std::string left = value.substr(0, equals);
  out.file = value.substr(equals + 1);
  if (stream) {
    const size_t colon = left.find(':');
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

bool readWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The service blocks of one entry, in the order given: descriptors, then streams.
bool addAttachments(ArchiveWriter& writer, const std::vector<Attachment>& attachments,
                    const std::string& entry) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const Attachment& a : attachments) {
      if (a.entry != entry || a.streamName.empty() != (pass == 0)) continue;
      ServiceInfo info;
      info.name = a.streamName.empty() ? "ACL" : "STM";
      for (char16_t c : a.streamName) {
        info.subData.push_back(static_cast<uint8_t>(c & 0xFF));
        info.subData.push_back(static_cast<uint8_t>(c >> 8));
      }
      info.data.clear();
      if (!readWholeFile(a.file, info.data)) {
        errorReporter().reportOpenError(a.file.c_str());
        errorReporter().setExitCode(Warning);
        continue;
      }
      if (!writer.AddService(info)) return false;
    }
  }
  return true;
}

// @LISTFILE: one path per line, as if given on the command line (blank lines are skipped,
// a line's carriage return is dropped).
bool readListFile(const std::string& name, std::vector<std::string>& paths) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(name, bytes)) return false;
  std::string line;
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
  if (!text || !text[0]) return true;
  const std::string digits = text;
  if (digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  constexpr FileTime kUnixEpochAsFileTime = 116444736000000000ULL;  // 1970 in 100 ns units
  latest = kUnixEpochAsFileTime + std::stoull(digits) * 10000000ULL;
  return true;
}

// -v: "Adding NAME  SIZE -> PACKED bytes (RATIO%)" for a file (the ratio as zuk l shows it),
// the name alone for a folder.
void printAdded(const Item& item, uint64_t packed) {
  const std::string name = displayPath(item.archiveName);
  if (item.found.isFolder) {
    std::fprintf(stderr, "Adding %s/\n", name.c_str());
    return;
  }
  const uint64_t size = item.found.fileSize;
  std::fprintf(stderr, "Adding %s  %llu -> %llu bytes", name.c_str(),
               static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed));
  if (size > 0)
    std::fprintf(stderr, " (%llu%%)", static_cast<unsigned long long>(packed * 100 / size));
  std::fputc('\n', stderr);
}

int parseAdd(int argc, char** argv, AddOptions& options) {
  if (!readSourceDateEpoch(options.latestTime))
    return usageError("a", "SOURCE_DATE_EPOCH is not a number of seconds");
  bool optionsDone = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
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
      if (!parsePpmOption(value, options.ppm))
        return usageError("a", "bad PPM setting '" + value + "' (ORDER 2..64, MB 1..256)");
      options.method = "ppm";
    } else if (optionValue(arg, "method", value)) {
      if (value != "lz" && value != "ppm" && value != "auto")
        return usageError("a", "unknown method '" + value + "'");
      options.method = value;
    } else if (optionValue(arg, "exclude", value)) {
      std::string pattern = enginePath(value);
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
      Attachment a;
      if (!parseAttachment(value, true, a))
        return usageError("a", "bad stream '" + value + "' (ENTRY:NAME=FILE)");
      options.attachments.push_back(a);
    } else if (optionValue(arg, "acl", value)) {
      Attachment a;
      if (!parseAttachment(value, false, a))
        return usageError("a", "bad descriptor '" + value + "' (ENTRY=FILE)");
      options.attachments.push_back(a);
    } else if (arg == "--old-volume-names") {
      options.oldVolumeNames = true;
    } else if (arg == "--sfx") {
      options.sfx = "windows";
    } else if (optionValue(arg, "sfx", value)) {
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
  if (options.askPassword && options.password.empty()) {
    bool ok = stdinIsTerminal() ? readPassword("Enter password: ", options.password)
                                : readLine(options.password);
    if (!ok || options.password.empty()) return usageError("a", "no password given");
  }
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
  if (kind != "linux" && kind != "windows") {
    path = kind;
    return true;
  }
  char self[4096];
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

// The folder part of an engine path, with its trailing backslash (empty for a bare name).
std::string folderOf(const std::string& name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Outputs are written under a temporary name in the target's folder, the target's own name
// with this prefix before it, so that the rename over the target never crosses a file
// system. Letters only: volume numbers are counted in the digits of a name.
std::string temporaryPrefix(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string base = target.substr(folder.size());
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string prefix = std::string(".zuk-tmp-") + c + "-";
    if (pathKind((folder + prefix + base).c_str()) == PathKind::Missing) return prefix;
  }
  return ".zuk-tmp-z-";
}

// The name a temporary output takes once complete: its prefix dropped.
std::string finalName(const std::string& temporary, const std::string& prefix) {
  const std::string folder = folderOf(temporary);
  return folder + temporary.substr(folder.size() + prefix.size());
}

// Only a regular file (or nothing) is replaced: a link, a device or a folder named as the
// archive is left alone.
bool replaceableTarget(const std::string& name) {
  if (pathKind(name.c_str()) != PathKind::Other) return true;
  std::fprintf(stderr,
               "zuk: %s is not a regular file (a symbolic link, device or folder): not "
               "replaced; archives are written to regular files only\n",
               displayPath(name).c_str());
  errorReporter().setExitCode(CreateFailed);
  return false;
}

// Moves a finished output over its target; false (reported) when that fails.
bool putInPlace(const std::string& temporary, const std::string& target) {
  if (!replaceableTarget(target)) return false;
  if (replaceFile(temporary.c_str(), target.c_str())) return true;
  errorReporter().reportCreateError(displayPath(target).c_str());
  errorReporter().setExitCode(CreateFailed);
  return false;
}

// The name an entry is stored and extracted under, as the file system here compares it.
std::u16string collisionKey(const Item& item) {
  std::u16string key = widened(item.archiveNameW, item.archiveName);
  if (fileNamesIgnoreCase())
    for (char16_t& c : key)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return key;
}

// The same file reached twice (an input named twice, or inside another input).
bool sameInput(const Item& a, const Item& b) {
  if (a.diskPath == b.diskPath && a.diskPathW == b.diskPathW) return true;
  if (a.IsLink() || b.IsLink() || a.found.isFolder != b.found.isFolder) return false;
  FileIdentity first, second;
  return fileIdentity(a.diskPath.c_str(), a.DiskPathW(), first) &&
         fileIdentity(b.diskPath.c_str(), b.DiskPathW(), second) && first == second;
}

// Two inputs that give one entry name would be stored twice, and extraction would keep one
// of them: the run stops before anything is written, naming both. The same file reached
// twice is packed once. Names are compared as the file system here compares them: with
// case on POSIX (two files there), without on Windows.
bool entryNamesClash(std::vector<Item>& items) {
  std::unordered_map<std::u16string, size_t> firstWith;
  firstWith.reserve(items.size());
  std::vector<bool> again(items.size(), false);
  std::vector<std::pair<size_t, size_t>> clashes;
  std::unordered_set<std::u16string> clashing;
  for (size_t i = 0; i < items.size(); ++i) {
    std::u16string key = collisionKey(items[i]);
    const auto placed = firstWith.emplace(key, i);
    if (placed.second) continue;
    const size_t first = placed.first->second;
    if (sameInput(items[first], items[i])) {
      again[i] = true;
    } else {
      clashes.emplace_back(first, i);
      clashing.insert(std::move(key));
    }
  }
  // What is in two folders of one name clashes too: the folders are named, not their contents.
  for (const auto& clash : clashes) {
    const Item& item = items[clash.second];
    const std::u16string key = collisionKey(item);
    const size_t slash = key.rfind(u'\\');
    if (slash != std::u16string::npos && clashing.count(key.substr(0, slash))) continue;
    std::fprintf(stderr, "zuk: two inputs give the entry %s: %s and %s\n",
                 displayPath(item.archiveName).c_str(),
                 displayPath(items[clash.first].diskPath).c_str(),
                 displayPath(item.diskPath).c_str());
  }
  if (!clashes.empty()) return true;
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (again[i]) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
  return false;
}

int cancelled(const std::string& archiveName) {
  std::fprintf(stderr, "zuk: interrupted; %s is left as it was\n",
               displayPath(archiveName).c_str());
  errorReporter().setExitCode(UserCancelled);
  return errorReporter().exitCode;
}

// Cuts the whole archive written to wholeName into volumes, each under a temporary name
// until all are written, then removes it.
int splitIntoVolumes(const AddOptions& options, const std::string& archiveName,
                     const std::string& module, const std::vector<uint8_t>& translation,
                     const std::string& wholeName) {
  VolumeSettings settings;
  settings.volumeSize = options.volumeSize;
  settings.oldNames = options.oldVolumeNames;
  settings.password = options.password;
  settings.modulePath = module;
  settings.translation = translation;
  std::vector<std::string> names;
  std::string why;
  const std::string first = firstVolumeName(archiveName, options.oldVolumeNames);
  const std::string prefix = temporaryPrefix(first);
  const std::string folder = folderOf(first);
  const bool ok =
      writeVolumes(wholeName, folder + prefix + first.substr(folder.size()), settings, names, why);
  wipeString(settings.password);
  deleteFileByName(wholeName.c_str(), nullptr);
  if (!ok) {
    std::fprintf(stderr, "zuk: %s\n", why.c_str());
    errorReporter().setExitCode(FatalError);
    return errorReporter().exitCode;
  }
  bool placed = !interruptRequested();
  if (placed && !module.empty() && !names.empty() &&
      !UpdatePeChecksum(displayPath(names.front()), why)) {
    std::fprintf(stderr, "zuk: %s\n", why.c_str());
    errorReporter().setExitCode(WriteFailed);
    placed = false;
  }
  for (const std::string& name : names)
    placed = placed && replaceableTarget(finalName(name, prefix));
  if (placed && options.verify) {
    std::vector<std::string> finals;
    for (const std::string& name : names) finals.push_back(finalName(name, prefix));
    // A failed test has removed the volumes written and said so.
    if (!verifyWrittenArchive(names, finals, options.password, first))
      return errorReporter().exitCode;
  }
  for (std::string& name : names) {
    const std::string target = finalName(name, prefix);
    if (placed) placed = putInPlace(name, target);
    if (!placed) deleteFileByName(name.c_str(), nullptr);
    name = target;
  }
  if (interruptRequested()) return cancelled(archiveName);
  if (!placed) return errorReporter().exitCode;
  if (!module.empty() && isElfModule(module)) makeExecutable(names.front().c_str(), nullptr);
  if (!options.quiet)
    for (const std::string& name : names)
      std::fprintf(stderr, "Volume %s\n", displayPath(name).c_str());
  return errorReporter().exitCode;
}

}  // namespace

int runAdd(int argc, char** argv) {
  AddOptions options;
  // The password leaves no copy behind.
  CommandSecrets secrets{&options.password};
  int parsed = parseAdd(argc, argv, options);
  if (parsed != 0) return parsed < 0 ? 0 : parsed;

  std::string module;
  if (!options.sfx.empty() && !findModule(options.sfx, module)) return FatalError;
  std::vector<uint8_t> translation;
  if (!options.translation.empty()) {
    std::string why;
    if (!makeTranslationBlock(options.translation, translation, why)) {
      std::fprintf(stderr, "zuk: %s\n", why.c_str());
      return FatalError;
    }
  }
  const std::string archiveName = enginePath(options.archive);
  if (!replaceableTarget(archiveName)) return errorReporter().exitCode;
  // Ctrl+C leaves the old archive as it was: the run stops and removes its temporary file.
  catchInterrupt();

  std::vector<uint8_t> comment;
  if (!options.commentFile.empty() && !readComment(options, comment)) return OpenFailed;

  std::vector<Item> items;
  for (const std::string& path : options.paths) collect(path, items, options.excludes);
  // The archive is never packed into itself: when it exists already (it is being
  // replaced), it may be among the inputs. The same file on disk: one look per file.
  FileIdentity archiveIdentity;
  if (fileIdentity(archiveName.c_str(), nullptr, archiveIdentity)) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& item) {
                                 FileIdentity identity;
                                 return !item.found.isFolder && !item.IsLink() &&
                                        fileIdentity(item.diskPath.c_str(), item.DiskPathW(),
                                                     identity) &&
                                        identity == archiveIdentity;
                               }),
                items.end());
  }
  if (entryNamesClash(items)) {
    std::fprintf(stderr, "zuk: nothing written: each entry must come from one input\n");
    errorReporter().setExitCode(FatalError);
    return errorReporter().exitCode;
  }
  if (items.empty()) {
    errorReporter().setExitCode(OpenFailed);
    return errorReporter().exitCode;
  }
  for (const Attachment& a : options.attachments) {
    if (std::none_of(items.begin(), items.end(),
                     [&](const Item& item) { return item.archiveName == a.entry; }))
      return usageError("a", "no entry named '" + a.entry + "' for --stream or --acl");
  }

  // Volumes are cut from a whole archive written beside them first; a single archive
  // takes the place of the old one once complete.
  const bool volumes = options.volumeSize > 0;
  const std::string wholeName = folderOf(archiveName) + temporaryPrefix(archiveName) +
                                archiveName.substr(folderOf(archiveName).size());
  DiskFileSink sink;
  if (!sink.Create(wholeName.c_str(), nullptr)) {
    errorReporter().setExitCode(CreateFailed);
    return errorReporter().exitCode;
  }
  if (!module.empty() && !volumes) {
    std::string why;
    if (!writeInstallerModule(module, sink, why, translation)) {
      std::fprintf(stderr, "zuk: %s\n", why.c_str());
      errorReporter().setExitCode(FatalError);
      return errorReporter().exitCode;  // the sink deletes the unfinished installer
    }
  }
  ArchiveWriter writer(sink);
  ArchiveOptions archiveOptions;
  archiveOptions.solid = options.solid;
  archiveOptions.encryption.password = options.password;
  archiveOptions.encryption.headers = options.encryptHeaders;
  bool ok = writer.Start(archiveOptions);
  wipeString(archiveOptions.encryption.password);
  // One encoder runs through all files, so that a solid archive continues it; the comment
  // has its own (readers decode it apart from the entries).
  // The comment always goes LZ: it is short, and installers show it before anything else.
  std::unique_ptr<EntryEncoder> encoder;
  std::unique_ptr<LzEncoder> commentEncoder;
  unsigned threads = options.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Files of a non-solid archive are packed ahead on worker threads, in memory; larger
  // ones, and everything of a solid archive, go through the one encoder here.
  const bool withWorkers = threads > 1 && !options.solid && options.level > 0;
  // Made when first needed: with workers, the files here are only the large ones, links
  // and files a worker could not read, and an encoder's tables are costly to set up. It may
  // keep other threads busy itself (the top level's match finding): all of a solid archive
  // goes through it, and a large file may be the only one there is.
  auto mainEncoder = [&]() -> EntryEncoder* {
    if (options.level > 0 && !encoder) {
      encoder = makeEntryEncoder(options.method, options.level, true, options.ppm, options.solid,
                                 options.filters);
      if (encoder) encoder->setThreads(threads);
    }
    return encoder.get();
  };
  if (options.level > 0 && !comment.empty())
    commentEncoder = std::make_unique<LzEncoder>(options.level, true, options.filters);
  if (ok && !comment.empty())
    ok = writer.AddComment(comment, options.commentUtf16, commentEncoder.get());
  std::unique_ptr<ParallelPacker> workers;
  if (withWorkers) {
    workers = std::make_unique<ParallelPacker>(threads, [&options] {
      return makeEntryEncoder(options.method, options.level, true, options.ppm, false,
                              options.filters);
    });
  }
  // Item index -> job number; read ahead up to a bounded number of files.
  std::vector<size_t> jobOf(items.size(), SIZE_MAX);
  size_t readAhead = 0;
  const size_t window = kReadAheadFilesPerThread * threads;
  auto queueAhead = [&](size_t from) {
    if (!workers) return;
    if (readAhead < from) readAhead = from;
    while (readAhead < items.size() && workers->pending() < window &&
           workers->pendingBytes() < kReadAheadMax) {
      const Item& next = items[readAhead++];
      // A link is stored as its target's text, by the main thread.
      if (next.found.isFolder || next.IsLink() || next.found.fileSize > kParallelFileMax) continue;
      jobOf[readAhead - 1] = workers->queue(next.diskPath, next.diskPathW, next.found.fileSize);
    }
  };
  uint64_t totalBytes = 0;
  for (const Item& item : items)
    if (!item.found.isFolder) totalBytes += item.found.fileSize;
  AddProgress progress(totalBytes, !options.quiet);
  for (size_t i = 0; ok && i < items.size(); ++i) {
    queueAhead(i);
    const Item& item = items[i];
    EntryInfo info = entryInfo(item, options);
    NameField field;
    if (!buildNameField(info.name, info.nameForm, field)) {
      // Too long for the archive's name buffers: left out, like an unreadable file.
      setLastSystemError(206);
      errorReporter().reportOpenError(displayPath(item.diskPath).c_str());
      errorReporter().setExitCode(Warning);
      if (jobOf[i] != SIZE_MAX) {
        uint64_t size;
        uint32_t crc;
        bool changed;
        PrepackedEncoder unused;
        workers->take(jobOf[i], size, crc, unused, changed);
      }
      continue;
    }
    if (interruptRequested()) break;
    if (!options.quiet && !options.verbose) {
      progress.clear();
      std::fprintf(stderr, "Adding %s\n", displayPath(item.archiveName).c_str());
    }
    if (info.folder) {
      ok = writer.AddFolder(info);
    } else if (item.IsLink()) {
      ok = addLink(writer, item, info, mainEncoder());
    } else if (jobOf[i] != SIZE_MAX) {
      uint64_t size = 0;
      uint32_t crc = 0;
      PrepackedEncoder packed;
      bool changed = false;
      switch (workers->take(jobOf[i], size, crc, packed, changed)) {
        case ParallelPacker::Outcome::Packed:
          if (changed) tellChanged(item, size);
          ok = writer.AddPackedFile(info, size, crc, packed);
          if (ok) progress.advance(size);
          workers->recycle(std::move(packed.bytes));
          break;
        // One that could not be read goes the usual way, which reports it.
        case ParallelPacker::Outcome::NotRead:
          ok = addFile(writer, item, info, mainEncoder(), progress);
          break;
        case ParallelPacker::Outcome::Failed:
          ok = false;
          break;
        // The worker kept it for this thread to report: the run ends here.
        case ParallelPacker::Outcome::OutOfMemory:
          errorReporter().reportMemoryError();
          break;
      }
    } else {
      ok = addFile(writer, item, info, mainEncoder(), progress);
    }
    if (ok && options.verbose && !options.quiet) {
      progress.clear();
      printAdded(item, info.folder ? 0 : writer.LastPackedSize());
    }
    if (ok) ok = addAttachments(writer, options.attachments, item.archiveName);
  }
  workers.reset();
  progress.clear();
  // The sink deletes the unfinished temporary file when the run returns early.
  if (interruptRequested()) return cancelled(archiveName);
  if (ok) ok = writer.Finish();
  if (!ok) {
    std::fprintf(stderr, "zuk: %s\n", writer.Error().c_str());
    errorReporter().setExitCode(FatalError);
    return errorReporter().exitCode;  // the sink deletes the unfinished archive
  }
  sink.Close();
  if (volumes) return splitIntoVolumes(options, archiveName, module, translation, wholeName);
  std::string why;
  if (!module.empty() && !UpdatePeChecksum(displayPath(wholeName), why)) {
    std::fprintf(stderr, "zuk: %s\n", why.c_str());
    deleteFileByName(wholeName.c_str(), nullptr);
    errorReporter().setExitCode(WriteFailed);
    return errorReporter().exitCode;
  }
  // A failed test has removed the temporary file and said so.
  if (options.verify && !interruptRequested() &&
      !verifyWrittenArchive({wholeName}, {archiveName}, options.password, archiveName))
    return errorReporter().exitCode;
  if (interruptRequested() || !putInPlace(wholeName, archiveName)) {
    deleteFileByName(wholeName.c_str(), nullptr);
    return interruptRequested() ? cancelled(archiveName) : errorReporter().exitCode;
  }
  if (!module.empty() && isElfModule(module)) makeExecutable(archiveName.c_str(), nullptr);
  return errorReporter().exitCode;
}

}  // namespace zuk::cli
