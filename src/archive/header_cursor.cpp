/*
 * Fetches one block header from a DiskFile into a growing buffer and hands out its bytes as
 * little-endian fields. Read appends bytes, GetByte and its wider forms walk them with readPos,
 * and HeaderCrc covers what was delivered. Init resets all of this for the next header, and a
 * decryptor set afterwards makes Read work in 16-byte units. SavedFilePosition records a file
 * offset together with the file's close count.
 */
#include "archive/header_cursor.h"

#include "platform/crc32.h"

namespace zuk {

// Starts a new header on f: earlier bytes are dropped, position and short-read state are reset,
// and any decryptor is removed, so SetDecryptor must be called again after each Init when headers
// are encrypted.
void HeaderCursor::Init(DiskFile& f) {
  buffer.resetBuffer();
  file = &f;
  dataSize = 0;
  readPos = 0;
  cutShort = false;
  decryptor = nullptr;
}

void HeaderCursor::Read(int32_t n) {
  if (n <= 0) return;
  if (!decryptor) {
    // count keeps every byte requested; the bytes land right after those delivered.
    // Without memory (the run is stopped then) the header counts as cut short.
    if (!buffer.addElements(n)) {
      // Nothing is added to dataSize, so the getters keep returning zeros for the bytes that were
      // asked for.
      cutShort = true;
      return;
    }
    int32_t got = file->Read(buffer.items + dataSize, static_cast<uint32_t>(n));
    // A negative result from the file is treated like no bytes at all.
    if (got > 0) dataSize += got;
    if (got < n) cutShort = true;
    return;
  }
  // Bytes decrypted by an earlier call but not yet delivered.
  int32_t spare = buffer.count - dataSize;
  if (n - spare <= 0) {
    dataSize += n;
    return;
  }
  // Rounds the missing bytes up to whole 16-byte units. Example: from an empty buffer, Read(7)
  // fetches 16 and leaves 9 spare; a following Read(20) needs 11 more, fetches 16 again, and
  // dataSize becomes 27 of 32 bytes fetched.
  int32_t k = (n - spare + 15) & ~15;
  int32_t start = buffer.count;
  if (!buffer.addElements(k)) {
    cutShort = true;
    return;
  }
  int32_t got = file->Read(buffer.items + start, static_cast<uint32_t>(k));
  if (got < 0) got = 0;
  if (got < k) cutShort = true;
  // Zero-fills what the file did not deliver, so the decryptor always gets whole units.
  if (got < k) memFill(buffer.items + start + got, 0, static_cast<size_t>(k - got));
  decryptor->decryptInPlace(buffer.items + start, static_cast<size_t>(k));
  if (got != 0) dataSize += n;
}

uint8_t HeaderCursor::GetByte() {
  uint8_t v = readPos >= 0 && readPos < dataSize ? buffer.items[readPos] : 0;
  // readPos still advances past the end, so ReadPos can exceed DataSize and later reads stay zero.
  readPos++;
  return v;
}

uint16_t HeaderCursor::GetWord() {
  uint16_t lo = GetByte();
  return static_cast<uint16_t>(lo | (GetByte() << 8));
}

uint32_t HeaderCursor::GetDword() {
  uint32_t lo = GetWord();
  return lo | (static_cast<uint32_t>(GetWord()) << 16);
}

void HeaderCursor::GetBytes(void* dest, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(dest);
  for (int32_t i = 0; i < n; ++i) d[i] = GetByte();
}

uint32_t HeaderCursor::HeaderCrc(bool partial) const {
  // Bytes 0 and 1 hold the stored CRC field itself, so at least one byte must follow them.
  if (dataSize < 3) return 0xFFFFFFFFu;
  int32_t end = partial ? readPos : dataSize;
  if (end > dataSize) end = dataSize;  // never past the delivered bytes
  if (end <= 2) return 0xFFFFFFFFu;
  return crc32Update(0xFFFFFFFFu, buffer.items + 2, static_cast<size_t>(end - 2));
}

void SavedFilePosition::Save(DiskFile& f) {
  file = &f;
  position = f.Tell();
  closeCount = f.closeCount;
}

void SavedFilePosition::Restore() {
  // A file closed since Save may not be the same stream any more, so the seek is skipped. Without
  // a Save, file is null and nothing happens.
  if (file && file->closeCount == closeCount) file->Seek(position, SeekFrom::Begin);
}

}  // namespace zuk
