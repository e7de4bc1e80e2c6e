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
  Flush();
  return file.Close();
}

// DiskFile writes 32-bit counts; a failure it cannot retry ends the process there.
void DiskFileSink::WriteThrough(const uint8_t* data, size_t size) {
  while (size > 0) {
    const uint32_t chunk = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
    file.Write(data, chunk);
    data += chunk;
    size -= chunk;
  }
}

void DiskFileSink::Flush() {
  if (pending.empty() || !file.IsOpen()) return;
  WriteThrough(pending.data(), pending.size());
  pending.clear();
}

bool DiskFileSink::Write(const void* data, size_t size) {
  if (!file.IsOpen()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (pending.size() + size > kBufferSize) {
    Flush();
    // Large pieces go straight out.
    if (size >= kBufferSize) {
      WriteThrough(p, size);
      position += size;
      return true;
    }
  }
  pending.insert(pending.end(), p, p + size);
  position += size;
  return true;
}

bool DiskFileSink::Patch(uint64_t offset, const void* data, size_t size) {
  assert(!file.IsOpen() || (offset <= position && size <= position - offset));
  if (!file.IsOpen() || offset > position || size > position - offset) return false;
  const uint64_t buffered = position - pending.size();  // file offset of pending[0]
  if (offset >= buffered) {
    std::memcpy(pending.data() + (offset - buffered), data, size);
    return true;
  }
  Flush();
  file.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
  WriteThrough(static_cast<const uint8_t*>(data), size);
  file.Seek(static_cast<int64_t>(position), SeekFrom::Begin);
  return true;
}

}  // namespace zuk
