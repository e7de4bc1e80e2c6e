/*
 * Unpacks the data that follows a service block, either into a memory buffer or into an open file,
 * through the reader's own pipe, and checks it against the block's header CRC and data CRC.
 * GetComment saves the read position, seeks to the first block after the main header, looks for a
 * "CMT" block and restores the position whatever it found. ReadCommentText turns a UTF-16LE
 * comment into ANSI and leaves a terminator after the counted bytes.
 */
#include "extract/service_data_reader.h"

#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/runtime.h"
#include "format/format_constants.h"
#include "unpack/lz_decoder.h"

namespace zuk {

ServiceDataReader::~ServiceDataReader() = default;

bool ServiceDataReader::ReadCommentText(GrowBuffer<uint8_t>& text) {
  // A comment whose data cannot be read is treated as empty, so the function then returns false.
  if (!ReadServiceData(&text, nullptr)) text.count = 0;
  if (serviceBlock.fileAttr & 1) {
    // UTF-16LE; an odd last byte is dropped.
    const int32_t units = text.count / 2;
    GrowBuffer<WideChar> wide(units + 1);
    if (!wide.items) return false;
    bytesLEToWide(text.items, wide.items, static_cast<size_t>(units));
    wide[units] = 0;
    // Up to four ANSI bytes per UTF-16 unit plus a terminator: 3 units give a 13-byte buffer.
    const size_t ansiSize = static_cast<size_t>(units) * 4 + 1;
    GrowBuffer<char> ansi(static_cast<int32_t>(ansiSize));
    if (!ansi.items) return false;
    int32_t length = 0;
    if (wideToAnsi(wide.items, ansi.items, ansiSize))
      length = static_cast<int32_t>(strLength(ansi.items));
    text.count = length;  // never more than the bytes it had
    if (length) memCopy(text.items, ansi.items, static_cast<size_t>(length));
  }
  // A terminator after the text (not counted) lets callers treat it as a C string.
  if (!text.pushElement(0)) return false;
  // The pushed zero stays in the buffer past count, so an empty comment still yields a valid C
  // string and returns false.
  text.count--;
  return text.count != 0;
}

bool ServiceDataReader::GetComment(GrowBuffer<uint8_t>& text) {
  if (!hasComment) return false;
  SavedFilePosition saved(*this);
  bool found = false;
  if (mainBlock.flags & MainOldComment) {
    // Old-style comments are not shown; the block is only read.
    Seek(static_cast<int64_t>(markerPos) + kFirstEncryptedOffset, SeekFrom::Begin);
    ReadHeader();
  } else {
    // The comment block is searched from just past the marker and the main header, where it must
    // precede the entries.
    Seek(static_cast<int64_t>(markerPos) + mainBlock.headSize + kMarkerSize, SeekFrom::Begin);
    if (SearchService("CMT") != 0) found = ReadCommentText(text);
  }
  saved.Restore();
  return found;
}

bool ServiceDataReader::ReadServiceData(GrowBuffer<uint8_t>* buffer, DiskFile* output) {
  ErrorReporter& reporter = errorReporter();
  FileEntryBlock& block = serviceBlock;
  if (calcHeadCrc != block.headCrc) {
    reporter.setExitCode(DataCorrupt);
    return false;
  }
  // An unknown method or a version above 36 fails without setting an exit code.
  if (!isKnownMethod(block.method) || block.unpVersion > kUnpackVersionNewKeys) return false;
  if (!buffer && !output) return false;
  // No packed bytes and no continuation means empty data, which counts as success.
  if (block.packSize == 0 && !(block.flags & FileSplitAfter)) {
    if (buffer) buffer->count = 0;
    return true;
  }
  // Memory output is indexed with 32-bit signed counts.
  if (!output && block.unpSize > 0x7FFFFFFFu) {
    reporter.setExitCode(DataCorrupt);
    return false;
  }

  servicePipe.ResetPipe();
  if (!output) {
    // The buffer is sized to exactly unpSize, and the memory output is bounded by it.
    if (!buffer->setCount(static_cast<int32_t>(block.unpSize))) return false;
    servicePipe.SetMemoryOutput(buffer->items, block.unpSize);
  }
  if (block.flags & FileEncrypted) {
    if (Password()[0] == 0) return false;
    servicePipe.SetDecryption(Password(), block.unpVersion,
                              block.unpVersion >= kUnpackVersionNewKeys,
                              (block.flags & FileHasSalt) ? block.salt : nullptr);
  }
  servicePipe.packedLeft = block.packSize;
  servicePipe.progressOn = false;
  servicePipe.AttachFiles(this, output);
  // With the split flag set, the pipe moves on into the next volume when this part's packed bytes
  // run out.
  servicePipe.continuesInNextVolume = (block.flags & FileSplitAfter) != 0;
  servicePipe.splitHeader = &serviceBlock;

  UnpackResult result = UnpackResult::Done;
  if (block.method == kMethodStored) {
    if (!servicePipe.CopyStored(block.unpSize)) result = UnpackResult::Stopped;
  } else {
    LzDecoder decoder(servicePipe.AsUnpackIo());
    decoder.expectedSize = block.unpSize;
    result = decoder.unpack(block.unpVersion, false);
  }
  if (result == UnpackResult::OutOfMemory) reporter.reportMemoryError();
  if (reporter.stopped()) {
    if (buffer) buffer->count = 0;
    return false;
  }

  // The pipe's CRC runs from 0xFFFFFFFF, so its complement is compared with the stored value; a
  // mismatch empties the buffer.
  if (result == UnpackResult::BadData || ~servicePipe.unpackedCrc != block.fileCrc) {
    reporter.setExitCode(DataCorrupt);
    if (buffer) buffer->count = 0;
    return false;
  }
  return true;
}

}  // namespace zuk
