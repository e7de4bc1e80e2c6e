// The carry-less range decoder of PPM blocks. It reads whole bytes from a PpmByteSource
// (the LZ decoder's bit reader in practice) and turns the model's frequency intervals back
// into decisions. All arithmetic is unsigned 32-bit with wrap-around.
#pragma once

#include "platform/types.h"

namespace zuk {

class PpmByteSource {
 public:
  virtual ~PpmByteSource() = default;
  virtual uint32_t readByte() = 0;
};

class RangeDecoder {
 public:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  // Reads the four bytes that follow a PPM block header.
  void init(PpmByteSource& source);

  // The count of the next symbol out of total (the range shrinks to one step of total).
  // A total beyond the range (only damaged data gets there) yields a count past it.
  uint32_t currentCount(uint32_t total) {
    range /= total;
    if (range == 0) return 0xFFFFFFFFu;
    return (code - low) / range;
  }
  // The same for a total of 2^shift.
  uint32_t currentShiftCount(uint32_t shift) {
    range >>= shift;
    return (code - low) / range;
  }
  void removeSubrange(uint32_t lowCount, uint32_t highCount) {
    low += range * lowCount;
    range *= highCount - lowCount;
  }
  void normalize() {
    for (;;) {
      if ((low ^ (low + range)) >= kTop) {
        if (range >= kBottom) return;
        range = (0u - low) & (kBottom - 1);
      }
      code = (code << 8) | input->readByte();
      range <<= 8;
      low <<= 8;
    }
  }

  // The model's coder interface (shared with the test coders and the encoder's mirror).
  uint32_t threshold(uint32_t total) { return currentCount(total); }
  void consume(uint32_t lowCount, uint32_t highCount) {
    removeSubrange(lowCount, highCount);
    normalize();
  }
  // A binary context: true when the byte with probability weight / 2^14 came.
  bool decodeBit(uint32_t weight) {
    const bool hit = currentShiftCount(14) < weight;
    if (hit)
      removeSubrange(0, weight);
    else
      removeSubrange(weight, 1u << 14);
    normalize();
    return hit;
  }

  uint32_t low = 0;
  uint32_t code = 0;
  uint32_t range = 0;
  PpmByteSource* input = nullptr;
};

}  // namespace zuk
