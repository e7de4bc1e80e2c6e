// The encoding mirror of the carry-less range decoder of PPM blocks: the same interval
// arithmetic and the same normalization, emitting the bytes the decoder will read.
#pragma once

#include <cstdint>
#include <vector>

namespace zuk {

class PpmRangeEncoder {
 public:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  void init() {
    low = 0;
    range = 0xFFFFFFFFu;
    failed = false;
  }
  // Codes [lowCount, highCount) out of total.
  void encode(uint32_t lowCount, uint32_t highCount, uint32_t total) {
    range /= total;
    if (range == 0) failed = true;  // a total the decoder could not resolve either
    low += range * lowCount;
    range *= highCount - lowCount;
    normalize();
  }
  void encodeBit(uint32_t weight, bool hit) {
    range >>= 14;
    if (hit) {
      range *= weight;
    } else {
      low += range * weight;
      range *= (1u << 14) - weight;
    }
    normalize();
  }
  // The last four bytes of low: after them the decoder has read exactly what was written.
  void flush() {
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<uint8_t>(low >> 24));
      low <<= 8;
    }
  }

  std::vector<uint8_t> out;
  bool failed = false;

 private:
  void normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) return;
        range = (0u - low) & (kBottom - 1);
      }
      out.push_back(static_cast<uint8_t>(low >> 24));
      range <<= 8;
      low <<= 8;
    }
  }

  uint32_t low = 0;
  uint32_t range = 0xFFFFFFFFu;
};

}  // namespace zuk
