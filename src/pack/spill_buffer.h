// Bytes held for a decision that comes later: in memory up to a limit, then in an unnamed
// temporary file, so that an entry of any size can wait for its end without holding all
// of itself in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pack/byte_sink.h"

namespace zuk {

class SpillBuffer {
 public:
  explicit SpillBuffer(size_t memoryLimit) : limit(memoryLimit) {}
  ~SpillBuffer();
  SpillBuffer(const SpillBuffer&) = delete;
  SpillBuffer& operator=(const SpillBuffer&) = delete;

  void Reserve(size_t size) { memory.reserve(size < limit ? size : limit); }
  // May go past the memory limit only when Spill has been called; false when the
  // temporary file fails.
  bool Append(const uint8_t* data, size_t size);
  // From now on bytes past the limit go to a temporary file; false when none can be made.
  bool Spill();
  uint64_t Size() const { return memory.size() + fileSize; }
  // Everything held, in order.
  bool WriteTo(ByteSink& out);
  // Reads everything held, in order, a piece at a time: StartReading, then ReadNext until
  // it gives 0 (-1 when the temporary file fails). No Append in between.
  bool StartReading();
  int64_t ReadNext(uint8_t* data, size_t size);
  // Empty again; the memory's capacity stays, the file goes.
  void Clear();

 private:
  size_t limit;
  std::vector<uint8_t> memory;
  std::FILE* file = nullptr;
  uint64_t fileSize = 0;
  uint64_t readAt = 0;
};

}  // namespace zuk
