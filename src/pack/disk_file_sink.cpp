#include "pack/disk_file_sink.h"

namespace zuk {

bool DiskFileSink::Create(const char* name, const WideChar* nameW) {
  position = 0;
  return file.CreateOrReport(name, nameW);
}

bool DiskFileSink::Write(const void* data, size_t size) {
  if (!file.IsOpen()) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // DiskFile writes 32-bit counts; a failure it cannot retry ends the process there.
  while (size > 0) {
    uint32_t chunk = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
    file.Write(p, chunk);
    p += chunk;
    size -= chunk;
    position += chunk;
  }
  return true;
}

bool DiskFileSink::Patch(uint64_t offset, const void* data, size_t size) {
  if (!file.IsOpen() || offset > position || size > position - offset) return false;
  file.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
  file.Write(data, static_cast<uint32_t>(size));
  file.Seek(static_cast<int64_t>(position), SeekFrom::Begin);
  return true;
}

}  // namespace zuk
