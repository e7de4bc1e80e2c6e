#include "pack/spill_buffer.h"

namespace zuk {

SpillBuffer::~SpillBuffer() { Clear(); }

bool SpillBuffer::Spill() {
  if (!file) file = std::tmpfile();
  return file != nullptr;
}

bool SpillBuffer::Append(const uint8_t* data, size_t size) {
  if (!file || memory.size() + size <= limit) {
    memory.insert(memory.end(), data, data + size);
    return true;
  }
  const size_t room = memory.size() < limit ? limit - memory.size() : 0;
  memory.insert(memory.end(), data, data + room);
  const size_t rest = size - room;
  if (std::fwrite(data + room, 1, rest, file) != rest) return false;
  fileSize += rest;
  return true;
}

bool SpillBuffer::WriteTo(ByteSink& out) {
  if (!memory.empty() && !out.Write(memory.data(), memory.size())) return false;
  if (!file || fileSize == 0) return true;
  if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  std::vector<uint8_t> chunk(1 << 20);
  for (uint64_t left = fileSize; left > 0;) {
    const size_t n = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
    if (std::fread(chunk.data(), 1, n, file) != n || !out.Write(chunk.data(), n)) return false;
    left -= n;
  }
  return true;
}

void SpillBuffer::Clear() {
  memory.clear();
  if (file) std::fclose(file);  // an unnamed temporary file goes with its stream
  file = nullptr;
  fileSize = 0;
}

}  // namespace zuk
