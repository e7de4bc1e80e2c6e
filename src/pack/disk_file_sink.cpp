/*
 * Buffers archive bytes in memory and passes them to DiskFile in large writes. position counts
 * every byte accepted, so the file itself holds position minus pending.size() bytes. Patch edits
 * the buffer in place when it can; otherwise it flushes, seeks back, writes and returns to the
 * end.
 */
#include "pack/disk_file_sink.h"

#include <cassert>
#include <cstring>

namespace zuk {

bool DiskFileSink::Create(const char* name, const WideChar* nameW) {
  position = 0;
  pending.clear();
  pending.reserve(kBufferSize);
  return file.CreateOrReport(name, nameW);
}

bool DiskFileSink::Close() {
  // An archive that lost bytes is not finished: it stays open, to be deleted.
  if (!Flush()) return false;
  return file.Close();
}

// DiskFile writes 32-bit counts; a failure it cannot retry stops the run there.
bool DiskFileSink::WriteThrough(const uint8_t* data, size_t size) {
  // After a failed chunk the rest of the data is dropped and failed stays set.
  while (size > 0 && !failed) {
    const uint32_t chunk = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
    if (!file.Write(data, chunk)) failed = true;
    data += chunk;
    size -= chunk;
  }
  return !failed;
}

bool DiskFileSink::Flush() {
  if (failed) return false;
  if (pending.empty() || !file.IsOpen()) return true;
  const bool ok = WriteThrough(pending.data(), pending.size());
  // The buffer is emptied even when the write failed; failed then makes later calls refuse.
  pending.clear();
  return ok;
}

bool DiskFileSink::Write(const void* data, size_t size) {
  if (!file.IsOpen() || failed) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Example: with 900 KiB buffered, a 200 KiB write flushes the 900 KiB and buffers the 200 KiB.
  if (pending.size() + size > kBufferSize) {
    if (!Flush()) return false;
    // Large pieces go straight out.
    if (size >= kBufferSize) {
      if (!WriteThrough(p, size)) return false;
      position += size;
      return true;
    }
  }
  pending.insert(pending.end(), p, p + size);
  position += size;
  return true;
}

bool DiskFileSink::Patch(uint64_t offset, const void* data, size_t size) {
  assert(!file.IsOpen() || failed || (offset <= position && size <= position - offset));
  if (!file.IsOpen() || failed || offset > position || size > position - offset) return false;
  const uint64_t buffered = position - pending.size();  // file offset of pending[0]
  // A range starting at or after the buffer start lies wholly in pending, since it ends by
  // position.
  if (offset >= buffered) {
    std::memcpy(pending.data() + (offset - buffered), data, size);
    return true;
  }
  if (!Flush() || !file.Seek(static_cast<int64_t>(offset), SeekFrom::Begin)) return false;
  if (!WriteThrough(static_cast<const uint8_t*>(data), size)) return false;
  return file.Seek(static_cast<int64_t>(position), SeekFrom::Begin);
}

}  // namespace zuk
