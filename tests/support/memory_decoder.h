// The LZ decoder over memory, for tests that hand it packed bytes: an UnpackIo that reads
// from a vector and collects the output, and a decoder on it that unpacks one entry at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

namespace zuk::test {

// Packed bytes from a vector in reads of at most maxRead bytes; output collected.
class MemoryUnpackIo : public UnpackIo {
 public:
  void setInput(std::vector<uint8_t> data) {
    input = std::move(data);
    readAt = 0;
  }
  int32_t readPacked(uint8_t* buffer, int32_t count) override {
    ++reads;
    if (failReads) return -1;
    const size_t n = std::min<size_t>({static_cast<size_t>(count), input.size() - readAt, maxRead});
    if (n) std::memcpy(buffer, input.data() + readAt, n);
    readAt += n;
    return static_cast<int32_t>(n);
  }
  bool writeUnpacked(const uint8_t* data, int32_t count) override {
    ++writes;
    if (failWrites) return false;
    output.insert(output.end(), data, data + count);
    return true;
  }
  std::vector<uint8_t> input;
  size_t readAt = 0;
  size_t maxRead = 1u << 30;
  bool failReads = false;
  bool failWrites = false;
  int reads = 0;
  int writes = 0;
  std::vector<uint8_t> output;
};

// Entries decoded one after another by the same decoder, so that solid ones see the history.
struct DecoderRun {
  MemoryUnpackIo io;
  LzDecoder decoder{io};
  UnpackResult result = UnpackResult::Done;  // of the last entry
  // Decodes one entry and returns what it wrote.
  std::vector<uint8_t> entry(const std::vector<uint8_t>& packed, int64_t size, bool solid,
                             int version = 29) {
    io.setInput(packed);
    io.output.clear();
    decoder.expectedSize = size;
    result = decoder.unpack(version, solid);
    return io.output;
  }
};

}  // namespace zuk::test
