// zuk l: lists the entries of an archive with the reader alone, as text or as JSON.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/terminal_hooks.h"
#include "crypt/key_derivation.h"
#include "extract/service_data_reader.h"
#include "extract/volume_switch.h"
#include "pack/name_encoder.h"
#include "platform/encodings.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/terminal.h"
#include "format/format_constants.h"

namespace zuk::cli {

namespace {

// Printed to standard output by --help, after which runList returns 0 at once, before the archive
// is looked at or any later argument is checked.
const char kListHelp[] =
    "Usage: zuk l [--json] [-pPASSWORD] ARCHIVE\n"
    "Lists the archive's entries: name, size, packed size, ratio, modification time,\n"
    "attributes (R read-only, H hidden, S system, D folder, A archive; entries\n"
    "packed on a POSIX system show their mode instead: type l link, d folder, - file,\n"
    "then read, write and run for owner, group and others; a link's target follows\n"
    "its name), method (m0\n"
    "stored, m1-m5 compressed), flags (S solid, E encrypted, < continued from the\n"
    "previous volume, > continued in the next), CRC-32; and the archive comment.\n"
    "An entry's alternate data streams and security descriptor follow it on lines of\n"
    "their own. A set of volumes is listed whole, each entry once, from its first\n"
    "volume (looked for beside a later volume given).\n"
    "\n"
    "  --json    print one JSON object instead of the table\n"
    "  -pPASSWORD, --password=PASSWORD, -p\n"
    "            the password of an archive with encrypted headers (-p asks for it);\n"
    "            without one it is asked on the terminal when needed\n"
    "  --help    show this help\n"
    "\n"
    "Exit codes: 0 success; 1 a damaged entry header or a missing volume; 2 wrong\n"
    "command line, not an archive, a later volume whose first volume is not there, or\n"
    "encrypted headers and no password given nor a terminal to ask on; 3 a damaged\n"
    "header, a wrong password, or an archive cut short (\"Unexpected end of\n"
    "archive\"); 6 the archive could not be opened; 255 cancelled at the password\n"
    "prompt.\n";

// A stream or descriptor stored after an entry.
struct Attached {
  std::string stream;  // the stream's name; empty for a security descriptor
  // The service block's full unpacked size, shown in bytes in both output forms.
  uint64_t size;
};

// One row of the listing: the parts of an entry split across volumes are merged into one row by
// runList, and linkTarget counts only while hasLinkTarget is set.
struct Listed {
  std::string name;
  bool folder;
  // size comes from the entry's first part; packed grows by each later part's packed size as the
  // parts are merged.
  uint64_t size, packed;
  FileStamp mtime;
  // attributes hold the POSIX mode when hostOs is kHostUnix and attribute bits otherwise; crc is
  // replaced by each later part's, so the last part's value is shown.
  uint32_t attributes, crc;
  uint8_t method, unpVersion, hostOs;
  uint16_t flags;
  std::vector<Attached> attached;
  bool hasLinkTarget;
  std::string linkTarget;
};

// The Unicode name is used only when its flag is set, its first unit is nonzero and the conversion
// succeeds; otherwise the OEM name is converted. Both paths end in slash form, so runList's name
// comparison for split parts compares like with like.
std::string entryName(const FileEntryBlock& e) {
  std::string name;
  if ((e.flags & FileUnicodeName) && e.fileNameW[0] && wideToAnsiString(e.fileNameW, name))
    return toSlashPath(name);
  return toSlashPath(oemToAnsiShared(e.fileName));
}

// Zero-padded, fixed width; subSecond takes seven digits, so a value of 5 prints as 0000005.
std::string timeText(const FileStamp& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%07u", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.subSecond);
  return text;
}

// The mode of an entry packed on a POSIX system, as ls shows it.
std::string modeText(uint32_t mode, bool folder) {
  std::string out;
  const uint32_t type = mode & kUnixTypeMask;
  // The folder flag wins over the type bits, so a folder reads 'd' whatever its mode says.
  out.push_back(folder || type == kUnixFolder ? 'd' : type == kUnixLink ? 'l' : '-');
  const char rwx[] = "rwx";
  // Bits 8 down to 0 cycle through r, w, x: an octal mode of 755 (binary 111101101) gives
  // rwxr-xr-x. Bits above 8 are not shown.
  for (int bit = 8; bit >= 0; --bit) out.push_back(((mode >> bit) & 1) ? rwx[(8 - bit) % 3] : '-');
  return out;
}

// Chooses mode text over attribute letters, widens the text column, and fills the JSON mode field
// instead of null.
bool hasMode(const Listed& e) { return e.hostOs == kHostUnix; }

std::string attributeText(const Listed& e) {
  if (hasMode(e)) return modeText(e.attributes, e.folder);
  const uint32_t a = e.attributes;
  // Letters pair with bits by index; bit 0x08 has no letter. Attributes 0x21 give R...A.
  const char letters[] = "RHSDA";
  const uint32_t bits[] = {0x01, 0x02, 0x04, 0x10, 0x20};
  std::string out;
  for (int i = 0; i < 5; ++i) out.push_back((a & bits[i]) ? letters[i] : '.');
  return out;
}

// Four fixed positions, a dot where a flag is clear, so the Flags column is always four characters
// wide.
std::string flagText(uint16_t f) {
  std::string out;
  out.push_back((f & FileSolid) ? 'S' : '.');
  out.push_back((f & FileEncrypted) ? 'E' : '.');
  out.push_back((f & FileSplitBefore) ? '<' : '.');
  out.push_back((f & FileSplitAfter) ? '>' : '.');
  return out;
}

// Known methods are numbered from kMethodStored, so stored prints as m0; any other byte prints in
// hex, e.g. 0x7F, which fits the 8-byte buffer with its terminator.
std::string methodText(uint8_t method) {
  char text[8];
  if (isKnownMethod(method))
    std::snprintf(text, sizeof text, "m%d", method - kMethodStored);
  else
    std::snprintf(text, sizeof text, "0x%02X", method);
  return text;
}

unsigned ratio(uint64_t packed, uint64_t size) {
  // A zero size gives 0 rather than dividing by zero; the result can pass 100, e.g. packed 120 of
  // size 100 gives 120.
  return size == 0 ? 0 : static_cast<unsigned>(packed * 100 / size);
}

std::string json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// A link packed on a POSIX system shows its target when reading it is cheap: stored in
// this volume as plain bytes.
void readLinkTarget(ServiceDataReader& reader, Listed& listed) {
  const FileEntryBlock& e = reader.fileBlock;
  // Only an unencrypted, stored, unsplit link whose packed and unpacked sizes match and stay under
  // 4096 bytes is read; any other entry keeps hasLinkTarget false.
  if (e.hostOs != kHostUnix || (e.fileAttr & kUnixTypeMask) != kUnixLink || e.IsDirectory() ||
      e.method != kMethodStored || (e.flags & (FileEncrypted | FileSplitBefore | FileSplitAfter)) ||
      e.fullPackSize != e.fullUnpSize || e.fullUnpSize >= 4096)
    return;
  std::string target(static_cast<size_t>(e.fullUnpSize), '\0');
  // The stored data ends at nextBlockPos, so stepping back fullPackSize from there lands on its
  // first byte; runList calls SeekToNext afterwards, so the loop goes on from the next block.
  reader.Seek(reader.nextBlockPos - static_cast<int64_t>(e.fullPackSize), SeekFrom::Begin);
  // A short read returns with no target shown; an empty target skips the read and is shown as an
  // empty string.
  if (!target.empty() && reader.Read(&target[0], static_cast<uint32_t>(target.size())) !=
                             static_cast<int32_t>(target.size()))
    return;
  listed.hasLinkTarget = true;
  listed.linkTarget = target;
}

void printText(const std::string& archive, const ArchiveReader& reader, const std::string& comment,
               bool hasComment, const std::vector<Listed>& entries) {
  // The archive name is printed as passed in, which runList sets to the first volume's name when
  // it differs from the one typed.
  std::printf("Archive: %s%s\n", archive.c_str(), reader.solid ? " (solid)" : "");
  if (hasComment)
    std::printf("Comment:\n%s%s", comment.c_str(),
                comment.empty() || comment.back() != '\n' ? "\n" : "");
  // The column widens for modes only when an entry has one.
  const bool modes = std::any_of(entries.begin(), entries.end(), hasMode);
  // Ten characters fit modeText's output, five fit the attribute letters.
  const int width = modes ? 10 : 5;
  std::printf(
      "\n%-*s         Size       Packed Ratio Modified                      CRC32    "
      "Meth Flags Name\n",
      width, "Attr");
  uint64_t total = 0, packed = 0;
  unsigned files = 0, folders = 0;
  for (const Listed& e : entries) {
    // A link's target is appended to its name after an arrow.
    std::printf("%-*s %12llu %12llu %4u%% %s %08X %-4s %-5s %s\n", width, attributeText(e).c_str(),
                static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.packed),
                ratio(e.packed, e.size), timeText(e.mtime).c_str(), e.crc,
                methodText(e.method).c_str(), flagText(e.flags).c_str(),
                (e.name + (e.hasLinkTarget ? " -> " + e.linkTarget : std::string())).c_str());
    for (const Attached& a : e.attached) {
      // An empty stream name marks a security descriptor; streams and descriptors each get an
      // indented line under their entry.
      if (a.stream.empty())
        std::printf("  security descriptor, %llu bytes\n", static_cast<unsigned long long>(a.size));
      else
        std::printf("  stream %s, %llu bytes\n", a.stream.c_str(),
                    static_cast<unsigned long long>(a.size));
    }
    (e.folder ? folders : files) += 1;
    // Totals add every row's sizes, folders included, and the summary ratio is computed from these
    // sums.
    total += e.size;
    packed += e.packed;
  }
  std::printf("%u file%s, %u folder%s, %llu bytes, packed %llu (%u%%)\n", files,
              files == 1 ? "" : "s", folders, folders == 1 ? "" : "s",
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(packed),
              ratio(packed, total));
}

void printJson(const std::string& archive, const ArchiveReader& reader, const std::string& comment,
               bool hasComment, const std::vector<Listed>& entries) {
  // The comment is null when the archive has none and a JSON string otherwise, even an empty one.
  std::printf("{\"archive\":%s,\"solid\":%s,\"comment\":%s,\"entries\":[", json(archive).c_str(),
              reader.solid ? "true" : "false", hasComment ? json(comment).c_str() : "null");
  // Each entry object after the first starts with a comma, so the array never ends with a trailing
  // one.
  for (size_t i = 0; i < entries.size(); ++i) {
    const Listed& e = entries[i];
    char crc[12];
    // Eight hex digits and the terminator fit the 12-byte buffer; the CRC goes out as a JSON
    // string.
    std::snprintf(crc, sizeof crc, "%08X", e.crc);
    std::printf(
        "%s\n{\"name\":%s,\"folder\":%s,\"size\":%llu,\"packed\":%llu,\"ratio\":%u,"
        "\"mtime\":%s,\"attributes\":%u,\"attributesText\":%s,\"hostOs\":%u,"
        "\"method\":%u,\"unpVersion\":%u,\"crc\":%s,\"solid\":%s,\"encrypted\":%s,"
        "\"splitBefore\":%s,\"splitAfter\":%s,\"unicodeName\":%s",
        i ? "," : "", json(e.name).c_str(), e.folder ? "true" : "false",
        static_cast<unsigned long long>(e.size), static_cast<unsigned long long>(e.packed),
        ratio(e.packed, e.size), json(timeText(e.mtime)).c_str(), e.attributes,
        json(attributeText(e)).c_str(), e.hostOs, e.method, e.unpVersion, json(crc).c_str(),
        (e.flags & FileSolid) ? "true" : "false", (e.flags & FileEncrypted) ? "true" : "false",
        (e.flags & FileSplitBefore) ? "true" : "false",
        (e.flags & FileSplitAfter) ? "true" : "false",
        (e.flags & FileUnicodeName) ? "true" : "false");
    // acl stays null unless a descriptor is attached; with several, the last one's size is kept.
    std::string streams, acl = "null";
    for (const Attached& a : e.attached) {
      if (a.stream.empty()) {
        acl = "{\"size\":" + std::to_string(a.size) + "}";
      } else {
        if (!streams.empty()) streams += ",";
        streams += "{\"name\":" + json(a.stream) + ",\"size\":" + std::to_string(a.size) + "}";
      }
    }
    // The mode is written as a decimal number, and only for entries from a POSIX host.
    const std::string mode = hasMode(e) ? std::to_string(e.attributes) : std::string("null");
    const std::string target = e.hasLinkTarget ? json(e.linkTarget) : std::string("null");
    std::printf(",\"mode\":%s,\"linkTarget\":%s,\"streams\":[%s],\"acl\":%s}", mode.c_str(),
                target.c_str(), streams.c_str(), acl.c_str());
  }
  std::printf("\n]}\n");
}

}  // namespace

// Parses the options, gets the password, moves to the set's first volume, opens and checks the
// archive, gathers its comment and every entry across volumes, then prints and returns the exit
// code.
int runList(int argc, char** argv) {
  bool asJson = false;
  bool askPassword = false;
  std::string archive;
  TerminalHooks& hooks = terminalHooks();
  // The password leaves no copy behind.
  CommandSecrets secrets{&hooks.password};
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (arg == "--help") {
      std::fputs(kListHelp, stdout);
      return 0;
    } else if (arg == "--json") {
      asJson = true;
    } else if (optionValue(arg, "password", value)) {
      hooks.password = value;
    } else if (arg == "-p") {
      askPassword = true;
    } else if (arg.compare(0, 2, "-p") == 0) {
      hooks.password = arg.substr(2);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("l", "unknown option '" + arg + "'");
    } else if (archive.empty()) {
      archive = arg;
    } else {
      return usageError("l", "one archive at a time");
    }
  }
  if (archive.empty()) return usageError("l", "no archive name given");
  // Prompts only when no password came with the options; an empty line read counts as none.
  if (askPassword && hooks.password.empty()) {
    bool ok = stdinIsTerminal() ? readPassword("Enter password: ", hooks.password)
                                : readLine(hooks.password);
    if (!ok || hooks.password.empty()) return usageError("l", "no password given");
  }
  // Checked after the prompt too, since either source can give a long password.
  if (hooks.password.size() >= static_cast<size_t>(kPasswordCapacity))
    return usageError("l", "the password is longer than 127 characters");

  // Messages other than errors are kept off; the listing itself goes to standard output.
  terminalHooks().quiet = true;
  ServiceDataReader reader;
  std::string name = toEnginePath(archive);
  // Each helper returns a nonzero exit code on failure; startAtFirstVolume can change name to the
  // set's first volume.
  if (int code = probeArchive(name)) return code;
  if (int code = startAtFirstVolume(name, false, false)) return code;
  if (!reader.OpenOrReport(name.c_str(), nullptr)) {
    errorReporter().setExitCode(OpenFailed);
    return errorReporter().exitCode;
  }
  if (!reader.IsArchive(false)) {
    engineHooks().reportEngineMessage(name.c_str(), loadMessage(MsgUnknownFormat));
    errorReporter().setExitCode(FatalError);
    return errorReporter().exitCode;
  }
  // A wrong password for encrypted headers closes the archive (the message is out).
  if (!reader.IsOpen()) return errorReporter().exitCode;

  GrowBuffer<uint8_t> commentBuffer;
  bool hasComment = reader.GetComment(commentBuffer);
  // With no comment the count used is 0, giving an empty string.
  std::string comment(reinterpret_cast<const char*>(commentBuffer.items),
                      static_cast<size_t>(hasComment ? commentBuffer.count : 0));

  std::vector<Listed> entries;
  // The whole set, as extraction follows it.
  VolumeSetWalk walk;
  // Goes on while headers are read, following the set into each next volume as extraction does.
  while (ReadHeaderAcrossVolumes(reader, walk) > 0) {
    if (reader.lastType == File) {
      const FileEntryBlock& e = reader.fileBlock;
      Listed* previous = entries.empty() ? nullptr : &entries.back();
      // A part merges only when it is marked continued, the row before is marked continued after,
      // and both names match; any other part starts a row of its own.
      if ((e.flags & FileSplitBefore) && previous && (previous->flags & FileSplitAfter) &&
          previous->name == entryName(e)) {
        // The part of an entry that continues in this volume: one entry, its packed size
        // that of all its parts, the CRC of the whole in its last part.
        previous->packed += e.fullPackSize;
        previous->crc = e.fileCrc;
        // The row keeps its own split-before bit but takes this part's split-after bit, so a
        // middle part leaves it set and the last part clears it.
        previous->flags = static_cast<uint16_t>((previous->flags & ~FileSplitAfter) |
                                                (e.flags & FileSplitAfter));
        // The loop's own SeekToNext at the bottom is skipped by continue, so it is done here.
        reader.SeekToNext();
        continue;
      }
      // Attached data, link flag and target start empty; readLinkTarget may fill the target next.
      entries.push_back(Listed{entryName(e),
                               e.IsDirectory(),
                               e.fullUnpSize,
                               e.fullPackSize,
                               e.mtime,
                               e.fileAttr,
                               e.fileCrc,
                               e.method,
                               e.unpVersion,
                               e.hostOs,
                               e.flags,
                               {},
                               false,
                               {}});
      readLinkTarget(reader, entries.back());
    } else if (reader.lastType == Service && !entries.empty()) {
      // Service blocks go to the last row listed; any that come before the first entry are
      // dropped.
      const FileEntryBlock& s = reader.serviceBlock;
      if (strEqual(s.fileName, "ACL")) {
        entries.back().attached.push_back(Attached{std::string(), s.fullUnpSize});
      } else if (strEqual(s.fileName, "STM")) {
        // The stream's name is stored as little-endian UTF-16: 10 bytes give 5 units, and an odd
        // last byte is dropped.
        const int32_t units = s.subData.count / 2;
        std::u16string wide(static_cast<size_t>(units), u'\0');
        // An empty name skips the conversion, so &wide[0] is never taken on an empty string.
        if (units) bytesLEToWide(s.subData.items, &wide[0], static_cast<size_t>(units));
        std::string stream;
        wideToAnsiString(wide, stream);
        entries.back().attached.push_back(Attached{stream, s.fullUnpSize});
      }
    }
    reader.SeekToNext();
  }
  // A read error or Ctrl+C: no listing after a fatal error.
  if (errorReporter().stopped()) return errorReporter().stopCode;
  // A missing volume gives exit code 1, yet the entries that were found are still listed.
  if (walk.volumeMissing) errorReporter().setExitCode(Warning);
  // Reaching end of file or being cut short counts as damage only when the walk saw no end block
  // and no volume was missing, so a missing volume is not also reported as a cut-short archive.
  if (!walk.ended && !walk.volumeMissing && (reader.cutShort || reader.atEndOfFile)) {
    // Our archives close with an end block: one that ends before it was cut short.
    if (!reader.cutShort)
      engineHooks().reportEngineMessage(reader.name, loadMessage(MsgUnexpectedEnd));
    errorReporter().setExitCode(DataCorrupt);
  }
  // Read from the set's first volume, the listing names that one.
  const std::string shown = name == toEnginePath(archive) ? archive : toSlashPath(name);
  (asJson ? printJson : printText)(shown, reader, comment, hasComment, entries);
  // A listing that met damage says so in its exit code as well.
  if (errorReporter().exitCode == Ok && terminalHooks().errorCount > 0)
    errorReporter().setExitCode(DataCorrupt);
  // The engine's exit code, raised along the way by a missing volume, a cut-short archive or any
  // reported error.
  return errorReporter().exitCode;
}

}  // namespace zuk::cli
