/*
 * Holds bytes in a vector up to a limit and, once Spill has opened a temporary file, sends what
 * goes past the limit to that file, so the memory part always comes before the file part in stream
 * order. WriteTo and the StartReading and ReadNext pair both hand out the memory part first, then
 * rewind the file and hand out its bytes. Clear closes the file and empties the vector.
 */
#include "pack/spill_buffer.h"

#include <algorithm>
#include <cstring>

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
  // Memory is first topped up to exactly the limit. For example, with a limit of 100, 90 held and
  // 30 appended, 10 bytes go to memory and 20 to the file. Once memory is full, every later byte
  // goes to the file.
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

bool SpillBuffer::StartReading() {
  readAt = 0;
  if (!file || fileSize == 0) return true;
  return std::fflush(file) == 0 && std::fseek(file, 0, SEEK_SET) == 0;
}

int64_t SpillBuffer::ReadNext(uint8_t* data, size_t size) {
  if (readAt < memory.size()) {
    const size_t n = std::min(size, memory.size() - static_cast<size_t>(readAt));
    std::memcpy(data, memory.data() + readAt, n);
    readAt += n;
    return static_cast<int64_t>(n);
  }
  // Memory is served until readAt passes its size, and only then does the file give the rest, from
  // where StartReading's rewind and earlier reads left it.
  const uint64_t left = memory.size() + fileSize - readAt;
  const size_t n = left < size ? static_cast<size_t>(left) : size;
  if (n == 0) return 0;
  if (std::fread(data, 1, n, file) != n) return -1;
  readAt += n;
  return static_cast<int64_t>(n);
}

void SpillBuffer::Clear() {
  memory.clear();
  if (file) std::fclose(file);  // an unnamed temporary file goes with its stream
  file = nullptr;
  fileSize = 0;
}

}  // namespace zuk
