/*
 * Carries one entry's data from archive to output. ReadPacked reads at most packedLeft bytes,
 * moves on through SwitchToNextVolume when the part is used up, runs the split-part CRC, reports
 * progress and decrypts whole 16-byte blocks in place. WriteUnpacked sends data to memory, a file
 * or nowhere and keeps the unpacked CRC. The decoders reach both through the PipeUnpackIo member;
 * CopyStored is the same loop for stored data.
 */
#include "extract/data_pipe.h"

#include "archive/archive_reader.h"
#include "crypt/decryptor_factory.h"
#include "extract/volume_switch.h"
#include "platform/crc32.h"
#include "platform/engine_hooks.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "format/format_constants.h"

namespace zuk {

namespace {
constexpr int32_t kStoredChunk = 0x10000;
}  // namespace

// decryptor is set before ResetPipe because ResetPipe deletes it.
DataPipe::DataPipe() : decryptor(nullptr) { ResetPipe(); }

DataPipe::~DataPipe() { DropDecryptor(); }

void DataPipe::DropDecryptor() {
  delete decryptor;
  decryptor = nullptr;
}

void DataPipe::ResetPipe() {
  packedLeft = 0;
  progressOn = true;
  testMode = false;
  skipUnpackedCrc = false;
  srcArchive = nullptr;
  destFile = nullptr;
  splitHeader = nullptr;
  decryptVersion = 0;
  DropDecryptor();
  continuesInNextVolume = false;
  volumeSwitchFailed = false;
  archiveSize = 0;
  packedRead = 0;
  unpackedWritten = 0;
  unpackedCrc = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
  toMemory = false;
  memPtr = nullptr;
  memLeft = 0;
}

void DataPipe::AttachFiles(ArchiveReader* archive, DiskFile* output) {
  if (archive) srcArchive = archive;
  if (output) destFile = output;
}

void DataPipe::SetDecryption(const char* password, int version, bool newKeyDerivation,
                             const uint8_t* salt) {
  const bool hasPassword = password && password[0] != 0;
  // A version below kFirstKeyedVersion is still recorded but builds no decryptor, so ReadPacked
  // decrypts nothing.
  decryptVersion = hasPassword ? version : 0;
  DropDecryptor();
  if (hasPassword && version >= kFirstKeyedVersion)
    decryptor = makeDecryptor(password, salt, newKeyDerivation);
}

void DataPipe::SetMemoryOutput(uint8_t* memory, uint32_t size) {
  toMemory = true;
  memPtr = memory;
  memLeft = size;
}

int32_t DataPipe::ReadPacked(uint8_t* buffer, int32_t count) {
  const int32_t requested = count;
  int32_t total = 0;
  int32_t last = 0;
  while (count > 0) {
    int64_t n = packedLeft < count ? packedLeft : count;
    // A negative packedLeft counts as nothing left, giving a read of 0.
    if (n < 0) n = 0;
    if (!srcArchive || !srcArchive->IsOpen()) return -1;
    // At the end of the data the decoder asks again and again near its input border; a
    // read of nothing needs no system call.
    last = n == 0 ? 0 : srcArchive->Read(buffer + total, static_cast<uint32_t>(n));
    if (last < 0) break;
    const FileEntryBlock& split = splitHeader ? *splitHeader : srcArchive->fileBlock;
    if (split.flags & FileSplitAfter) packedCrc = crc32Update(packedCrc, buffer + total, last);
    packedRead += last;
    total += last;
    count -= last;
    packedLeft -= last;
    // Only an empty part leads to the next volume; the loop goes on if the caller still wants
    // bytes, and otherwise a later call reads from the new part.
    if (packedLeft == 0 && continuesInNextVolume) {
      if (!SwitchToNextVolume(*srcArchive, this)) {
        volumeSwitchFailed = true;
        return -1;
      }
      if (count > 0) continue;
    }
    break;
  }
  if (srcArchive && progressOn)
    engineHooks().showProgress(static_cast<uint64_t>(archiveSize),
                               static_cast<uint64_t>(srcArchive->curBlockPos + packedRead));
  if (last != -1 && decryptVersion != 0 && decryptor) {
    // Whole cipher blocks only, and never past the caller's buffer.
    int32_t size = (total + 15) & ~15;
    const int32_t room = requested & ~15;
    if (size > room) size = room;
    if (size > 0) decryptor->decryptInPlace(buffer, static_cast<size_t>(size));
  }
  if (pollUserBreak()) return -1;
  return last == -1 ? -1 : total;
}

bool DataPipe::WriteUnpacked(const uint8_t* data, int32_t count) {
  if (count <= 0) return true;
  const uint32_t size = static_cast<uint32_t>(count);
  if (toMemory) {
    // A chunk larger than the room left is dropped whole, yet still counted and checksummed below.
    if (size <= memLeft) {
      memCopy(memPtr, data, size);
      memPtr += size;
      memLeft -= size;
    }
  } else if (!testMode && destFile && !destFile->Write(data, size)) {
    return false;
  }
  // Counted and checksummed also in test mode and with no output file.
  unpackedWritten += count;
  if (!skipUnpackedCrc) unpackedCrc = crc32Update(unpackedCrc, data, size);
  return !pollUserBreak();
}

bool DataPipe::CopyStored(int64_t size) {
  GrowBuffer<uint8_t> buffer(kStoredChunk);
  if (!buffer.items) return false;
  for (;;) {
    const int32_t got = ReadPacked(buffer.items, kStoredChunk);
    if (got < 0) return false;
    if (got == 0) return true;
    int64_t keep = got;
    // A negative size means no limit; once size reaches 0 the remaining packed bytes are read and
    // discarded through zero-length writes.
    if (size >= 0 && size < keep) keep = size;
    if (!WriteUnpacked(buffer.items, static_cast<int32_t>(keep))) return false;
    if (size >= 0) size -= keep;
  }
}

}  // namespace zuk
