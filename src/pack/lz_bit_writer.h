// Bits of the LZ stream, most significant bit first, gathered in a 64-bit accumulator and
// appended to a byte buffer that the encoder hands to its sink in large pieces.
#pragma once

#include <cstdint>
#include <vector>

namespace zuk {

class LzBitWriter {
 public:
  // Appends the low n bits of value (n <= 32), highest first.
  void put(uint32_t value, uint32_t n) {
    if (n == 0) return;
    acc = (acc << n) | (value & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
    count += n;
    if (count >= 32) {
      count -= 32;
      uint32_t w = static_cast<uint32_t>(acc >> count);
      bytes.push_back(static_cast<uint8_t>(w >> 24));
      bytes.push_back(static_cast<uint8_t>(w >> 16));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
      bytes.push_back(static_cast<uint8_t>(w));
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void alignToByte() { put(0, (8 - (count & 7)) & 7); }

  // Moves every whole byte into the buffer; the bits of a partial byte stay pending.
  void flushWholeBytes() {
    while (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(acc >> count));
    }
  }

  // Total bits written so far, pending ones included.
  uint64_t bitCount() const { return (static_cast<uint64_t>(written + bytes.size()) << 3) + count; }

  // The whole bytes gathered since the last take; the caller writes them out.
  std::vector<uint8_t>& buffer() { return bytes; }
  void clearBuffer() {
    written += bytes.size();
    bytes.clear();
  }

  void reset() {
    acc = 0;
    count = 0;
    written = 0;
    bytes.clear();
  }

 private:
  uint64_t acc = 0;
  uint32_t count = 0;  // pending bits in acc, below 32 between calls
  uint64_t written = 0;
  std::vector<uint8_t> bytes;
};

}  // namespace zuk
