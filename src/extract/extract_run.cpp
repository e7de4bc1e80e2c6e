#include "extract/extract_run.h"

#include "extract/link_target.h"
#include "extract/output_file.h"
#include "extract/security_streams.h"
#include "extract/volume_switch.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/wildcards.h"
#include "format/format_constants.h"

namespace zuk {

namespace {

// fullPackSize * 2048 > fullUnpSize, without overflow.
bool plausibleRatio(uint64_t packSize, uint64_t unpSize) { return packSize > unpSize / 2048; }

const WideChar* wideOrNull(const WideChar* s) { return s && s[0] ? s : nullptr; }

// A name that names no file: for a file, its last part is empty, "." or ".."; for a folder,
// every part is. Creating it would open the destination itself or a folder above.
template <typename Ch>
bool namesNothing(const Ch* name, bool folder) {
  bool allDots = true;
  bool lastDots = true;
  const Ch* part = name;
  for (const Ch* p = name;; ++p) {
    if (*p == 0 || isSeparator(*p)) {
      const size_t n = static_cast<size_t>(p - part);
      lastDots =
          n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.');
      allDots = allDots && lastDots;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return folder ? allDots : lastDots;
}

// The folders an extraction path names (non-empty parts): the user chose them, and a link
// among them is theirs to follow.
size_t folderCount(const char* path) {
  size_t count = 0;
  for (const char* p = path; *p; ++p)
    if (!isSeparator(*p) && (isSeparator(p[1]) || p[1] == 0)) ++count;
  return count;
}

// The longest link target made; longer ones are refused.
constexpr uint32_t kLinkTargetCapacity = 4096;

}  // namespace

ExtractRun::ExtractRun() : decoder(AsUnpackIo()) { registerSecret(password, sizeof password); }

ExtractRun::~ExtractRun() {
  secureWipe(password, sizeof password);
  unregisterSecret(password);
}

int ExtractRun::RunExtraction(ExtractOptions& opts) {
  options = &opts;
  opts.archiveNames.rewind();
  ErrorReporter& reporter = errorReporter();
  while (!reporter.stopped() && opts.archiveNames.copyNextString(arcName, arcNameW, kNameCapacity))
    ExtractArchive();
  if (reporter.stopped()) return reporter.stopCode;
  // Nothing extracted is worth a warning (the notice itself has no text here).
  if (fileCount == 0) reporter.setExitCode(Warning);
  return Ok;
}

void ExtractRun::ExtractArchive() {
  ServiceDataReader archive(options->password);
  if (!archive.OpenOrReport(arcName, wideOrNull(arcNameW))) {
    errorReporter().setExitCode(OpenFailed);
    return;
  }
  if (!archive.IsArchive(true)) {
    if (extensionEquals(arcName, "zuk")) errorReporter().setExitCode(Warning);
    return;
  }
  if (!archive.IsOpen()) return;

  reader = &archive;
  archiveSize = archive.Length();
  matchedCount = 0;
  if (options->password[0]) copyBounded(password, options->password, sizeof(password));
  lastEntryOk = false;
  stopAtNextFile = false;
  continuesInNextVolume = false;
  allMatchesExact = true;
  while (ExtractEntry(archive.ReadHeader())) {
  }
  if (archive.cutShort) archiveCutShort = true;
  // The pipe must not keep pointers to the reader or an output past this archive.
  srcArchive = nullptr;
  destFile = nullptr;
  reader = nullptr;
}

bool ExtractRun::ExtractEntry(int32_t headerSize) {
  if (errorReporter().stopped()) return false;
  if (headerSize <= 0) {
    if (!continuesInNextVolume) {
      if (reader->atEndOfFile) endBlockMissing = true;
      return false;
    }
    if (!SwitchToNextVolume(*reader, nullptr)) {
      errorReporter().setExitCode(Warning);
      return false;
    }
    stopAtNextFile = false;
  }
  if (reader->lastType != File) return HandleOtherBlock();
  return ExtractFileEntry();
}

bool ExtractRun::HandleOtherBlock() {
  switch (reader->lastType) {
    case AvBlock:
    case SignBlock:
      stopAtNextFile = true;
      break;
    case Service:
      if (strEqual(reader->serviceBlock.fileName, "AV")) stopAtNextFile = true;
      if (lastEntryOk) ApplyServiceBlock(*options, destName, *reader, wideOrNull(destNameW));
      break;
    case End:
      if (!(reader->endBlock.flags & EndNextVolume)) return false;
      if (!SwitchToNextVolume(*reader, nullptr)) {
        errorReporter().setExitCode(Warning);
        return false;
      }
      stopAtNextFile = false;
      // The loop reads the block the switch has just read once more.
      reader->Seek(reader->curBlockPos, SeekFrom::Begin);
      return true;
    default:
      break;
  }
  reader->SeekToNext();
  return true;
}

bool ExtractRun::MakeFolder(const FileEntryBlock& entry, bool unixEntry, uint32_t unixMode) {
  ++fileCount;
  const WideChar* nameW = wideOrNull(destNameW);
  bool made = createFolder(destName, nameW, entry.fileAttr) == 0;
  if (!made) {
    // A file or a link in the folder's place: the user decides whether it goes.
    if (isSymbolicLink(destName, nameW) ||
        (fileExists(destName, nameW) && !isFolderAttribute(getAttributes(destName, nameW)))) {
      CreateOutputFile(nullptr, destName, destNameW, entry.fileTime, entry.fullUnpSize, nullptr,
                       options->overwriteMode);
      if (errorReporter().stopped()) return false;
    }
    createPath(destName, nameW, true);
    made = createFolder(destName, nameW, entry.fileAttr) == 0;
  }
  // A link left in place is not a folder of this run: nothing is set through it.
  const bool folderThere = made || (!isSymbolicLink(destName, nameW) &&
                                    isFolderAttribute(getAttributes(destName, nameW)));
  if (folderThere) {
    if (unixEntry)
      setUnixPermissions(destName, nameW, unixMode);
    else if (!made)
      setAttributes(destName, nameW, entry.fileAttr);
    lastEntryOk = true;
  } else {
    engineHooks().reportEngineMessage(arcName, loadMessage(MsgCannotCreateFolder), destName);
    errorReporter().setExitCode(CreateFailed);
  }
  if (lastEntryOk) setTimesByName(destName, nameW, &entry.mtime, nullptr, nullptr);
  return true;
}

bool ExtractRun::OpenOutput(DiskFile& output, const FileEntryBlock& entry) {
  bool declined = false;
  if (CreateOutputFile(&output, destName, destNameW, entry.fileTime, entry.fullUnpSize, &declined,
                       options->overwriteMode))
    return true;
  if (declined || errorReporter().stopped()) return false;
  ErrorReporter& reporter = errorReporter();
  reporter.reportCreateError(destName);
  reporter.setExitCode(CreateFailed);
  if (isAcceptableName(destName)) return false;
  // A name the system refuses gets a second chance with its bad characters replaced.
  replaceBadChars(destName, true);
  destNameW[0] = 0;
  // The new name's folders are other folders: they may hold a link as well.
  if (RefuseThroughLink(destName)) return false;
  createPath(destName, nullptr, true);
  if (CreateOutputFile(&output, destName, nullptr, entry.fileTime, entry.fullUnpSize, nullptr,
                       options->overwriteMode))
    return true;
  reporter.reportCreateError(destName);
  return false;
}

UnpackResult ExtractRun::UnpackEntry(const FileEntryBlock& entry, DiskFile& output, bool test,
                                     bool skipping, uint8_t* memory, uint32_t memorySize) {
  packedRead = 0;
  unpackedWritten = 0;
  unpackedCrc = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
  const bool encrypted = (entry.flags & FileEncrypted) != 0;
  SetDecryption(password, encrypted ? entry.unpVersion : 0,
                entry.unpVersion >= kUnpackVersionNewKeys,
                (entry.flags & FileHasSalt) ? entry.salt : nullptr);
  packedLeft = static_cast<int64_t>(entry.fullPackSize);
  srcArchive = reader;
  destFile = output.IsOpen() ? &output : nullptr;
  toMemory = false;
  testMode = test;
  skipUnpackedCrc = skipping;
  if (memory) SetMemoryOutput(memory, memorySize);

  if (!test && output.IsOpen() && !reader->brokenHeader &&
      plausibleRatio(entry.fullPackSize, entry.fullUnpSize) &&
      (entry.fullUnpSize < 100000000 ||
       static_cast<uint64_t>(reader->Length()) > entry.fullPackSize))
    output.SetLength(static_cast<int64_t>(entry.fullUnpSize));

  UnpackResult result = UnpackResult::Done;
  if (!(entry.flags & FileSplitBefore)) {
    if (entry.method == kMethodStored) {
      if (!CopyStored(static_cast<int64_t>(entry.fullUnpSize))) result = UnpackResult::Stopped;
    } else {
      decoder.expectedSize = static_cast<int64_t>(entry.fullUnpSize);
      result = decoder.unpack(entry.unpVersion, (entry.flags & FileSolid) != 0);
    }
  }
  destFile = nullptr;
  toMemory = false;
  // The decoder only says it could not get memory; saying so to the user stops the run.
  if (result == UnpackResult::OutOfMemory) errorReporter().reportMemoryError();
  return result;
}

// Every existing folder between the destination and the output is looked at without
// following it (lstat per part, in the platform layer) just before the output is made: a
// link there, left by an earlier entry of this archive or by an earlier run, refuses the
// entry. Below the first missing folder everything is made afresh by this run. Outputs
// themselves never follow a link either: one in their place is replaced (CreateOutputFile).
bool ExtractRun::RefuseThroughLink(const char* entryName) {
  if (!leadsThroughLink(destName, wideOrNull(destNameW), folderCount(options->extractPath)))
    return false;
  ++fileCount;
  setLastSystemError(kErrorThroughLink);
  errorReporter().reportCreateError(entryName);
  errorReporter().setExitCode(CreateFailed);
  return true;
}

void ExtractRun::MakeLink(const FileEntryBlock& entry, const char* entryName) {
  ++fileCount;
  byteCount += entry.fullUnpSize;
  char target[kLinkTargetCapacity];
  DiskFile none;
  const uint32_t room = sizeof(target) - 1;
  const UnpackResult result =
      UnpackEntry(entry, none, false, false, reinterpret_cast<uint8_t*>(target), room);
  if (errorReporter().stopped()) return;
  if (reader->IsOpen()) reader->SeekToNext();
  if (result == UnpackResult::BadData || entry.fileCrc != ~unpackedCrc) {
    const int message = (entry.flags & FileEncrypted) ? MsgEncryptedCrcFailed : MsgCrcFailed;
    engineHooks().reportEngineMessage(arcName, loadMessage(message), entryName);
    errorReporter().setExitCode(DataCorrupt);
    return;
  }
  const int64_t kept = room - memLeft;
  target[kept] = 0;
  if (kept != unpackedWritten || strLength(target) != static_cast<size_t>(kept) ||
      !linkTargetStaysInside(entryName, target)) {
    // A target that could lead anywhere: the link is left out, named, and the run warns.
    setLastSystemError(kErrorLinkLeavesFolder);
    errorReporter().reportCreateError(entryName);
    errorReporter().setExitCode(Warning);
    return;
  }
  const WideChar* nameW = wideOrNull(destNameW);
  if (isSymbolicLink(destName, nameW) || fileExists(destName, nameW)) {
    bool declined = false;
    CreateOutputFile(nullptr, destName, destNameW, entry.fileTime, entry.fullUnpSize, &declined,
                     options->overwriteMode);
    if (errorReporter().stopped()) return;
    if (declined) {
      // Kept, as a file would be: nothing was made.
      --fileCount;
      byteCount -= entry.fullUnpSize;
      return;
    }
  }
  createPath(destName, wideOrNull(destNameW), true);
  if (!createSymbolicLink(target, destName, wideOrNull(destNameW))) {
    errorReporter().reportCreateError(entryName);
    errorReporter().setExitCode(CreateFailed);
  } else if (options->setModificationTime) {
    setLinkTime(destName, wideOrNull(destNameW), entry.mtime);
  }
  // Service blocks that follow are not applied: they would act on the link's target.
}

bool ExtractRun::ExtractFileEntry() {
  FileEntryBlock& entry = reader->fileBlock;
  lastEntryOk = false;
  if (stopAtNextFile) return false;
  const uint32_t maskCount = options->fileMasks.size() ? options->fileMasks.size() : 1;
  if (matchedCount >= maskCount && allMatchesExact) return false;

  oemToAnsi(entry.fileName, entry.fileName);
  char entryName[kNameCapacity];
  WideChar entryNameW[kNameCapacity];
  copyBounded(entryName, entry.fileName, sizeof(entryName));
  entryNameW[0] = 0;

  // Selection by mask; no masks at all means every entry.
  bool selected = false;
  bool exact = false;
  options->fileMasks.rewind();
  const char* mask = nullptr;
  bool haveMask = options->fileMasks.nextString(&mask);
  if (!haveMask) mask = "*";
  while (mask) {
    if (matchMask(mask, entryName, MatchInTreeIfWild)) {
      selected = true;
      exact = strCompareNoCase(mask, entryName) == 0;
      break;
    }
    if (!haveMask || !options->fileMasks.nextString(&mask)) break;
  }
  if (selected) {
    options->excludeMasks.rewind();
    const char* excluded = nullptr;
    while (selected && options->excludeMasks.nextString(&excluded))
      if (matchExcludeMask(excluded, entryName)) selected = false;
  }
  if (selected && !exact) allMatchesExact = false;

  const bool hasWide = (entry.flags & FileUnicodeName) != 0;
  if (hasWide) {
    stripUnsafePrefixW(entry.fileNameW, entryNameW);
    char converted[kNameCapacity];
    if (wideToAnsi(entryNameW, converted, sizeof(converted)) && isAcceptableName(converted))
      strCopy(entryName, converted);
  }
  stripUnsafePrefix(entryName, entryName);

  if (entry.IsVolumeLabel()) {
    reader->SeekToNext();
    return true;
  }
  if (entry.flags & FileVersioned) selected = false;

  // Entries made on a POSIX system keep their mode where this system has modes too.
  const bool unixEntry = entry.hostOs == kHostUnix && systemHasUnixModes();
  const uint32_t unixMode = entry.fileAttr;
  const bool link = unixEntry && (unixMode & kUnixTypeMask) == kUnixLink && !entry.IsDirectory();
  convertAttributesForExtraction(entry);
  continuesInNextVolume = (entry.flags & FileSplitAfter) != 0;
  volumeSwitchFailed = false;
  reader->Seek(reader->nextBlockPos - static_cast<int64_t>(entry.fullPackSize), SeekFrom::Begin);

  bool create = false;
  if (selected || reader->solid) {
    const bool skipping = !selected;
    if (!engineHooks().announceEntry(entryName, skipping)) return false;

    if ((entry.flags & FileEncrypted) && password[0] == 0 &&
        !engineHooks().askPassword(entryName, password)) {
      password[0] = 0;
      // A front end that cannot go on without one has stopped the run and said why.
      if (errorReporter().stopped()) return false;
      engineHooks().logError(nullptr);
      engineHooks().logError(loadMessage(MsgWrongPassword), entryName);
      passwordCancelled = true;
      return false;
    }

    // Output names: the extraction path, then the entry's name.
    destName[0] = 0;
    if (options->extractPath[0]) {
      copyBounded(destName, options->extractPath, sizeof(destName));
      if (!isSeparator(*findLastChar(destName))) strAppend(destName, "\\");
    }
    const size_t prefix = strLength(destName);
    copyBounded(destName + prefix, entryName, sizeof(destName) - prefix);
    destNameW[0] = 0;
    if (hasWide && entryNameW[0]) {
      if (options->extractPathW[0]) {
        copyBounded(destNameW, options->extractPathW, kNameCapacity);
      } else if (!ansiToWide(options->extractPath, destNameW, kNameCapacity)) {
        destNameW[0] = 0;
      }
      if (destNameW[0] && !isSeparator(destNameW[wideLength(destNameW) - 1])) {
        const WideChar sep[2] = {u'\\', 0};
        wideAppend(destNameW, sep);
      }
      const size_t used = wideLength(destNameW);
      if (used + wideLength(entryNameW) < kNameCapacity)
        wideAppend(destNameW, entryNameW);
      else
        destNameW[0] = 0;
    }

    bool test = options->testMode;
    create = !skipping && !(entry.flags & FileSplitBefore);
    if (!isDecodableVersion(entry.unpVersion) && entry.method != kMethodStored) {
      engineHooks().reportEngineMessage(arcName, loadMessage(MsgUnknownMethod), entryName);
      create = false;
      errorReporter().setExitCode(Warning);
    }
    if (create && !test &&
        (namesNothing(entryName, entry.IsDirectory()) ||
         (destNameW[0] && namesNothing(entryNameW, entry.IsDirectory())))) {
      // Nothing can be made under such a name: its data would be lost without a word.
      ++fileCount;
      setLastSystemError(0);  // no system call failed: no reason to give
      errorReporter().reportCreateError(entry.fileName);
      errorReporter().setExitCode(CreateFailed);
      create = false;
    }

    if (create && !test && RefuseThroughLink(entryName)) create = false;

    if (entry.IsDirectory()) {
      if (create && !test) MakeFolder(entry, unixEntry, unixMode);
      reader->SeekToNext();
      return true;
    }
    if (link && create && !test) {
      MakeLink(entry, entryName);
      if (errorReporter().stopped()) return false;
      if (selected) ++matchedCount;
      return !volumeSwitchFailed && reader->IsOpen();
    }

    DiskFile output;
    if (create && !test && !OpenOutput(output, entry)) create = false;
    if (errorReporter().stopped()) return false;
    bool skip = skipping;
    if (!create && reader->solid) {
      // Later entries of a solid archive need this one decoded, even without output.
      skip = true;
      test = true;
      create = true;
    }
    if (create) {
      if (!skip) {
        if (output.IsOpen() && output.IsDevice()) {
          errorReporter().reportWriteError(destName);
          return false;
        }
        ++fileCount;
        byteCount += entry.fullUnpSize;
      }
      const UnpackResult result = UnpackEntry(entry, output, test, skip);
      // The output, still open, is deleted with its object on the way out.
      if (errorReporter().stopped()) return false;
      if (reader->IsOpen()) reader->SeekToNext();
      bool crcOk = true;
      if (!skip && (result == UnpackResult::BadData || entry.fileCrc != ~unpackedCrc)) {
        crcOk = false;
        const int message = (entry.flags & FileEncrypted) ? MsgEncryptedCrcFailed : MsgCrcFailed;
        engineHooks().reportEngineMessage(arcName, loadMessage(message), entryName);
        errorReporter().setExitCode(DataCorrupt);
      }
      if (!test && crcOk) {
        output.SetTimes(options->setModificationTime ? &entry.mtime : nullptr,
                        options->setCreationTime ? &entry.ctime : nullptr,
                        options->setAccessTime ? &entry.atime : nullptr);
        if (unixEntry) output.SetUnixPermissions(unixMode);
        output.Close();
        if (!unixEntry) output.SetAttributesByName(entry.fileAttr);
        lastEntryOk = true;
      }
    }
    // An output still open here failed its check and is deleted with the object.
  }

  if (selected) ++matchedCount;
  if (volumeSwitchFailed || !reader->IsOpen()) return false;
  if (!create) reader->SeekToNext();
  return true;
}

}  // namespace zuk
