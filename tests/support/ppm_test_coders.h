// Coders for PPM tests: a byte source over a buffer, and a decoding range coder of the other
// common kind (with carries on the encoder's side, a plain 32-bit code and a range kept at
// or above 2^24 here) so that our model can be run over streams an independent program made.
#pragma once

#include <cstdint>
#include <vector>

#include "unpack/ppm_range_decoder.h"

namespace zuk::test {

class BufferByteSource : public PpmByteSource {
 public:
  explicit BufferByteSource(const std::vector<uint8_t>& bytes) : data(bytes) {}
  uint32_t readByte() override { return pos < data.size() ? data[pos++] : (++pos, 0u); }
  size_t position() const { return pos; }

 private:
  const std::vector<uint8_t>& data;
  size_t pos = 0;
};

class CarryRangeDecoder {
 public:
  // The stream starts with a zero byte, then four bytes of code.
  void init(PpmByteSource& source) {
    input = &source;
    range = 0xFFFFFFFFu;
    code = 0;
    input->readByte();
    for (int i = 0; i < 4; ++i) code = (code << 8) | input->readByte();
  }
  uint32_t threshold(uint32_t total) {
    range /= total;
    return range ? code / range : 0xFFFFFFFFu;
  }
  void consume(uint32_t low, uint32_t high) {
    code -= low * range;
    range *= high - low;
    normalize();
  }
  bool decodeBit(uint32_t weight) {
    const uint32_t bound = (range >> 14) * weight;
    bool hit;
    if (code < bound) {
      range = bound;
      hit = true;
    } else {
      code -= bound;
      range -= bound;
      hit = false;
    }
    normalize();
    return hit;
  }

 private:
  void normalize() {
    while (range < (1u << 24)) {
      code = (code << 8) | input->readByte();
      range <<= 8;
    }
  }
  PpmByteSource* input = nullptr;
  uint32_t range = 0;
  uint32_t code = 0;
};

// Deterministic inputs for PPM tests.
std::vector<uint8_t> ppmTextSample(size_t size, uint32_t seed = 1);
std::vector<uint8_t> ppmBinarySample(size_t size, uint32_t seed = 2);
std::vector<uint8_t> ppmRandomSample(size_t size, uint32_t seed = 3);

}  // namespace zuk::test
