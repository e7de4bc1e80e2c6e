#include "archive/archive_reader.h"

#include "crypt/decryptor_factory.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "format/format_constants.h"

namespace zuk {

namespace {

constexpr char kUnknownName[] = "???";
constexpr char kDamagedSuffix[] = "- ???";

uint16_t low16(uint32_t crcRegister) { return static_cast<uint16_t>(~crcRegister & 0xFFFF); }

void appendBounded(char* dest, const char* tail) {
  size_t length = strLength(dest);
  while (*tail && length < kNameCapacity - 1) dest[length++] = *tail++;
  dest[length] = 0;
}

// A self-extracting module that carried the marker among its constants would find it in
// itself before the archive appended to it. The image holds only the complement; the
// volatile mask keeps the compiler from folding the marker back into the code.
constexpr uint8_t kMarkerComplement[kMarkerSize] = {
    static_cast<uint8_t>(~kMarker[0]), static_cast<uint8_t>(~kMarker[1]),
    static_cast<uint8_t>(~kMarker[2]), static_cast<uint8_t>(~kMarker[3]),
    static_cast<uint8_t>(~kMarker[4]), static_cast<uint8_t>(~kMarker[5]),
    static_cast<uint8_t>(~kMarker[6])};
volatile uint8_t markerMask = 0xFF;

struct MarkerBytes {
  uint8_t bytes[kMarkerSize];
  MarkerBytes() {
    for (int i = 0; i < kMarkerSize; ++i)
      bytes[i] = static_cast<uint8_t>(kMarkerComplement[i] ^ markerMask);
  }
};

}  // namespace

ArchiveReader::ArchiveReader(char* passwordBuffer)
    : password(passwordBuffer ? passwordBuffer : ownPassword) {
  if (password == ownPassword) registerSecret(ownPassword, sizeof ownPassword);
}

ArchiveReader::~ArchiveReader() {
  delete headerDecryptor;
  if (password != ownPassword) return;
  secureWipe(ownPassword, sizeof ownPassword);
  unregisterSecret(ownPassword);
}

bool ArchiveReader::FindMarker() {
  const uint32_t start = static_cast<uint32_t>(Tell());
  const MarkerBytes marker;
  GrowBuffer<uint8_t> buffer(static_cast<int32_t>(kMarkerSearchSize));
  if (!buffer.items) return false;
  int32_t got = Read(buffer.items, kMarkerSearchSize - 16);
  for (int32_t i = 0; i + kMarkerSize <= got; ++i) {
    if (buffer[i] != marker.bytes[0] || !memEqual(buffer.items + i, marker.bytes, kMarkerSize))
      continue;
    markerPos = start + static_cast<uint32_t>(i);
    Seek(markerPos, SeekFrom::Begin);
    uint8_t again[kMarkerSize];
    Read(again, kMarkerSize);
    break;
  }
  return markerPos != 0;
}

bool ArchiveReader::IsArchive(bool enableBroken) {
  encryptedHeaders = false;
  uint8_t head[kMarkerSize];
  if (Read(head, kMarkerSize) < kMarkerSize) return false;
  markerPos = 0;
  if (!memEqual(head, MarkerBytes().bytes, kMarkerSize) && !FindMarker()) return false;

  // A marker followed by anything but a main block is no archive we can use.
  if (ReadHeader() == 0) return false;
  SeekToNext();
  if (lastType != Main) {
    engineHooks().reportEngineMessage(name, loadMessage(MsgArchiveHeaderCorrupt));
    return false;
  }
  if (calcHeadCrc != mainBlock.headCrc) {
    engineHooks().reportEngineMessage(name, loadMessage(MsgArchiveHeaderCorrupt));
    if (!enableBroken) return false;
  }
  solid = (mainBlock.flags & MainSolid) != 0;
  hasComment = (mainBlock.flags & MainOldComment) != 0;
  encryptedHeaders = (mainBlock.flags & MainEncryptedHeaders) != 0;
  if (mainBlock.encryptVersion > kUnpackVersionNewKeys) {
    errorReporter().setExitCode(Warning);
    return false;
  }

  // Look ahead over the service blocks after the main block for a comment.
  SavedFilePosition saved(*this);
  const int64_t savedCur = curBlockPos;
  const int64_t savedNext = nextBlockPos;
  while (ReadHeader() != 0 && lastType == Service) {
    if (strEqual(serviceBlock.fileName, "CMT")) hasComment = true;
    SeekToNext();
  }
  curBlockPos = savedCur;
  nextBlockPos = savedNext;
  saved.Restore();
  return true;
}

bool ArchiveReader::StartsWithMainBlock() {
  encryptedHeaders = false;
  uint8_t head[kMarkerSize];
  if (Read(head, kMarkerSize) < kMarkerSize) return false;
  markerPos = 0;
  if (!memEqual(head, MarkerBytes().bytes, kMarkerSize) && !FindMarker()) return false;
  return ReadHeader() != 0 && lastType == Main;
}

bool ArchiveReader::OpenChecked(const char* fileName, const WideChar* fileNameW) {
  if (!OpenOrReport(fileName, fileNameW)) return false;
  if (IsArchive(false)) return true;
  engineHooks().reportEngineMessage(name, loadMessage(MsgUnknownFormat));
  Close();
  return false;
}

bool ArchiveReader::CheckOrStop(bool enableBroken) {
  if (IsArchive(enableBroken)) return true;
  // A read that failed on the way has said why already.
  if (errorReporter().stopped()) return false;
  engineHooks().reportEngineMessage(name, loadMessage(MsgUnknownFormat));
  errorReporter().stopRun(FatalError);
  return false;
}

void ArchiveReader::ReportCorruptHeader(const char* entryName) {
  engineHooks().reportEngineMessage(name, loadMessage(MsgFileHeaderCorrupt), entryName);
}

// Asks for the password when none is known and keys the header decryptor from it and the
// salt just read. No way back: without a password (or without decryption in this build)
// the run stops as cancelled.
bool ArchiveReader::PrepareHeaderDecryption() {
  if (password[0] == 0 && !engineHooks().askPassword(name, password)) password[0] = 0;
  if (password[0] != 0) {
    delete headerDecryptor;
    headerDecryptor =
        makeDecryptor(password, headerSalt, mainBlock.encryptVersion >= kUnpackVersionNewKeys);
  }
  if (password[0] == 0 || !headerDecryptor) {
    Close();
    errorReporter().stopRun(UserCancelled);
    return false;
  }
  return true;
}

// An encrypted end block with reserved space may fail its CRC when its stored form ends
// in seven zero bytes.
bool ArchiveReader::AcceptEncryptedEnd() {
  if (lastType != End || !(endBlock.flags & EndReservedSpace)) return false;
  SavedFilePosition saved(*this);
  Seek(Tell() - 7, SeekFrom::Begin);
  bool zeros = true;
  for (int i = 0; i < 7; ++i)
    if (GetByte() != 0) zeros = false;
  saved.Restore();
  return zeros;
}

int32_t ArchiveReader::ReadHeader() {
  if (errorReporter().stopped()) return 0;
  curBlockPos = Tell();
  const int64_t previousNext = nextBlockPos;
  HeaderCursor cursor(*this);

  atEndOfFile = false;
  // Nothing at all where a block would start: the end of the archive, unless the previous
  // block said its data went further.
  auto nothingRead = [&]() -> int32_t {
    const int64_t length = Length();
    if (curBlockPos > length || previousNext > length) return ReportCutShort();
    atEndOfFile = true;
    return 0;
  };

  const bool encrypted =
      encryptedHeaders && curBlockPos >= static_cast<int64_t>(markerPos) + kFirstEncryptedOffset;
  if (encrypted) {
    const int32_t got = Read(headerSalt, 8);
    if (got <= 0) return nothingRead();
    if (got < 8) return ReportCutShort();
    if (!PrepareHeaderDecryption()) return 0;
    cursor.SetDecryptor(headerDecryptor);
  }

  cursor.Read(kCommonHeaderSize);
  if (cursor.DataSize() == 0) return nothingRead();
  // A header the file ends inside is not parsed: its missing bytes would read as zeros and
  // pass for a corrupt header with no name.
  if (cursor.CutShort()) return ReportCutShort();

  parseCommonHeader(cursor, lastHeader);
  // An encrypted header that fails its check is reported once, as such (most often the
  // password is wrong, and what it decrypts to is noise): not as a file header with a name
  // made of that noise, nor as a header too short to be one.
  if (encrypted && lastHeader.headSize < kCommonHeaderSize) return RejectEncryptedHeader();
  if (lastHeader.headSize < kCommonHeaderSize) {
    ReportCorruptHeader(kUnknownName);
    brokenHeader = true;
    errorReporter().setExitCode(DataCorrupt);
    return 0;
  }
  const uint8_t kind = lastHeader.headType;
  if (kind == OldComment || (kind == Main && (lastHeader.flags & MainOldComment)))
    cursor.Read(6);
  else
    cursor.Read(lastHeader.headSize - kCommonHeaderSize);
  // An encrypted size that runs past the end is most often noise from a wrong password.
  if (cursor.CutShort()) return encrypted ? RejectEncryptedHeader() : ReportCutShort();

  nextBlockPos = curBlockPos + lastHeader.headSize;
  switch (kind) {
    case Main:
      static_cast<BlockHeader&>(mainBlock) = lastHeader;
      parseMainBlock(cursor, mainBlock);
      break;
    case File:
    case Service: {
      const bool service = kind == Service;
      FileEntryBlock& entry = service ? serviceBlock : fileBlock;
      static_cast<BlockHeader&>(entry) = lastHeader;
      parseEntryBlock(cursor, entry, service);
      nextBlockPos += static_cast<int64_t>(entry.fullPackSize);
      const uint16_t crc = low16(cursor.HeaderCrc((entry.flags & FileOldComment) != 0));
      const bool rejectedBelow = encrypted && low16(cursor.HeaderCrc(false)) != entry.headCrc;
      if (crc != entry.headCrc && !rejectedBelow) {
        // A damaged service block must not be taken for the one its name claims.
        if (service) appendBounded(entry.fileName, kDamagedSuffix);
        brokenHeader = true;
        errorReporter().setExitCode(Warning);
        ReportCorruptHeader(oemToAnsiShared(entry.fileName));
      }
      break;
    }
    case End:
      static_cast<BlockHeader&>(endBlock) = lastHeader;
      parseEndBlock(cursor, endBlock);
      break;
    default:
      if (lastHeader.flags & kLongBlock) nextBlockPos += cursor.GetDword();
      break;
  }

  calcHeadCrc = low16(cursor.HeaderCrc(false));
  lastType = kind;

  if (encrypted) {
    nextBlockPos += cursor.BytesFetched() - cursor.DataSize() + 8;
    if (lastHeader.headCrc != calcHeadCrc && !AcceptEncryptedEnd()) return RejectEncryptedHeader();
  }

  if (nextBlockPos <= curBlockPos) {
    ReportCorruptHeader(kUnknownName);
    brokenHeader = true;
    errorReporter().setExitCode(DataCorrupt);
    return 0;
  }
  return cursor.DataSize();
}

int32_t ArchiveReader::ReportCutShort() {
  // A read that failed, or memory, stopped the run: that is the report, not a short file.
  if (errorReporter().stopped()) return 0;
  if (!cutShort) engineHooks().reportEngineMessage(name, loadMessage(MsgUnexpectedEnd));
  cutShort = true;
  errorReporter().setExitCode(Warning);
  return 0;
}

int32_t ArchiveReader::RejectEncryptedHeader() {
  if (errorReporter().stopped()) return 0;
  engineHooks().reportEngineMessage(name, loadMessage(MsgEncryptedCrcFailed), name);
  Close();
  brokenHeader = true;
  errorReporter().setExitCode(DataCorrupt);
  return 0;
}

void ArchiveReader::SeekToNext() { Seek(nextBlockPos, SeekFrom::Begin); }

int32_t ArchiveReader::SearchBlock(uint8_t kind) {
  for (uint32_t count = 1;; ++count) {
    const int32_t size = ReadHeader();
    if (size == 0) return 0;
    if (kind != End && lastType == End) return 0;
    if (count % 128 == 0 && pollUserBreak()) return 0;
    if (lastType == kind) return size;
    SeekToNext();
  }
}

int32_t ArchiveReader::SearchService(const char* serviceName) {
  for (;;) {
    const int32_t size = ReadHeader();
    if (size == 0 || lastType == End) return 0;
    if (lastType == Service && strEqual(serviceBlock.fileName, serviceName)) return size;
    SeekToNext();
  }
}

}  // namespace zuk
