#include "api/archive_handle.h"

#include <cstring>

#include "extract/service_data_reader.h"
#include "extract/volume_switch.h"
#include "pack/name_encoder.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/file_times.h"
#include "platform/messages.h"
#include "format/format_constants.h"

namespace zuk::api {

namespace {

std::string shownName(const FileEntryBlock& e) {
  std::string name;
  if (!((e.flags & FileUnicodeName) && e.fileNameW[0] && wideToAnsiString(e.fileNameW, name)))
    name = oemToAnsiShared(e.fileName);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// 1601 to 1970 in 100 ns units.
constexpr FileTime kUnixEpoch = 116444736000000000ULL;

ListedEntry listed(const FileEntryBlock& e) {
  ListedEntry out;
  out.name = shownName(e);
  char mask[kNameCapacity];
  oemToAnsi(e.fileName, mask);
  out.maskName = mask;
  const bool unixEntry = e.hostOs == kHostUnix;
  const bool link = unixEntry && (e.fileAttr & kUnixTypeMask) == kUnixLink && !e.IsDirectory();
  out.kind = e.IsDirectory() ? ZUK_ENTRY_FOLDER : link ? ZUK_ENTRY_LINK : ZUK_ENTRY_FILE;
  out.size = e.fullUnpSize;
  out.packedSize = e.fullPackSize;
  if (stampIsSet(e.mtime)) {
    const FileTime t = stampToFileTime(e.mtime);
    const int64_t units = static_cast<int64_t>(t) - static_cast<int64_t>(kUnixEpoch);
    // Floor division: times before 1970 keep a positive remainder.
    int64_t seconds = units / 10000000;
    int64_t rest = units % 10000000;
    if (rest < 0) {
      rest += 10000000;
      --seconds;
    }
    out.mtime = seconds;
    out.mtimeNsec = static_cast<uint32_t>(rest) * 100;
  }
  if (unixEntry)
    out.unixMode = e.fileAttr;
  else if (e.hostOs <= kLastWindowsHost)
    out.attributes = e.fileAttr;
  else
    out.attributes = e.IsDirectory() ? kAttrFolder : kAttrArchive;
  out.crc = e.fileCrc;
  out.encrypted = (e.flags & FileEncrypted) != 0;
  out.solid = (e.flags & FileSolid) != 0;
  out.splitAfter = (e.flags & FileSplitAfter) != 0;
  return out;
}

// Whether the archive's headers are encrypted, from its main block alone (nothing reported,
// nothing asked).
bool namesNeedPassword(const char* name) {
  ArchiveReader probe;
  probe.reportErrors = false;
  return probe.Open(name, nullptr) && probe.StartsWithMainBlock() &&
         (probe.mainBlock.flags & MainEncryptedHeaders) != 0;
}

}  // namespace

std::string engineForm(const char* path) {
  std::string out = path ? path : "";
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

int ListEntries(zuk_archive& archive) {
  ErrorReporter& reporter = errorReporter();
  archive.entries.clear();
  char password[kPasswordCapacity];
  std::memcpy(password, archive.hooks.Password(), sizeof password);
  registerSecret(password, sizeof password);
  {
    ServiceDataReader reader(password);
    const char* name = archive.engineName.c_str();
    if (namesNeedPassword(name) && !password[0]) {
      // Nobody can be asked: the reader would have no way on.
      engineHooks().reportEngineMessage(
          name, "the names in the archive are encrypted: a password is needed");
      reporter.setExitCode(FatalError);
    } else if (!reader.OpenOrReport(name, nullptr)) {
      reporter.setExitCode(OpenFailed);
    } else if (!reader.IsArchive(false)) {
      // The marker and the file ending before the main block is whole: cut short.
      if (reader.cutShort || reader.atEndOfFile) {
        if (!reader.cutShort)
          engineHooks().reportEngineMessage(name, loadMessage(MsgUnexpectedEnd));
        reporter.setExitCode(DataCorrupt);
      } else {
        engineHooks().reportEngineMessage(name, loadMessage(MsgUnknownFormat));
        reporter.setExitCode(FatalError);
      }
    } else if (reader.IsOpen()) {
      archive.solid = reader.solid;
      VolumeSetWalk walk;
      while (ReadHeaderAcrossVolumes(reader, walk) > 0) {
        if (reader.lastType == File) {
          const FileEntryBlock& e = reader.fileBlock;
          ListedEntry* previous = archive.entries.empty() ? nullptr : &archive.entries.back();
          if ((e.flags & FileSplitBefore) && previous && previous->splitAfter &&
              previous->name == shownName(e)) {
            // The part of an entry that continues in this volume: one entry, the packed
            // size of all its parts, the CRC of the whole in its last part.
            previous->packedSize += e.fullPackSize;
            previous->crc = e.fileCrc;
            previous->splitAfter = (e.flags & FileSplitAfter) != 0;
          } else if (!e.IsVolumeLabel()) {
            archive.entries.push_back(listed(e));
          }
        }
        reader.SeekToNext();
      }
      if (walk.volumeMissing) reporter.setExitCode(Warning);
      if (!walk.ended && !walk.volumeMissing && (reader.cutShort || reader.atEndOfFile)) {
        // Our archives close with an end block: one that ends before it was cut short.
        if (!reader.cutShort)
          engineHooks().reportEngineMessage(name, loadMessage(MsgUnexpectedEnd));
        reporter.setExitCode(DataCorrupt);
      }
    }
  }
  secureWipe(password, sizeof password);
  unregisterSecret(password);
  return reporter.exitCode;
}

}  // namespace zuk::api
