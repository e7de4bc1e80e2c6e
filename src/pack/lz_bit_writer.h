// Bits of the LZ stream, most significant bit first, gathered in a 64-bit accumulator and
// stored four bytes at a time into a byte buffer that the encoder hands to its sink in large
// pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/portability.h"

namespace zuk {

class LzBitWriter {
 public:
  // Appends the low n bits of value (n <= 32), highest first.
  void put(uint32_t value, uint32_t n) {
    acc = (acc << n) | (value & ((uint64_t(1) << n) - 1));
    count += n;
    if (count >= 32) {
      count -= 32;
      const uint32_t w = static_cast<uint32_t>(acc >> count);
      if (bytes.size() - used < 4) grow();
      uint8_t* d = bytes.data() + used;
      d[0] = static_cast<uint8_t>(w >> 24);
      d[1] = static_cast<uint8_t>(w >> 16);
      d[2] = static_cast<uint8_t>(w >> 8);
      d[3] = static_cast<uint8_t>(w);
      used += 4;
    }
  }

  // Pads with zero bits up to the next byte boundary.
  void alignToByte() { put(0, (8 - (count & 7)) & 7); }

  // Moves every whole byte into the buffer; the bits of a partial byte stay pending.
  void flushWholeBytes() {
    while (count >= 8) {
      count -= 8;
      if (bytes.size() == used) grow();
      bytes[used++] = static_cast<uint8_t>(acc >> count);
    }
  }

  // Total bits written so far, pending ones included.
  uint64_t bitCount() const { return (static_cast<uint64_t>(written + used) << 3) + count; }

  // The whole bytes gathered since the last take; the caller writes them out.
  const uint8_t* data() const { return bytes.data(); }
  size_t size() const { return used; }
  void clearBuffer() {
    written += used;
    used = 0;
  }

  void reset() {
    acc = 0;
    count = 0;
    written = 0;
    used = 0;
  }

 private:
  friend class LzBitBurst;
  void grow() { bytes.resize(bytes.size() < 4096 ? 4096 : bytes.size() * 2); }

  uint64_t acc = 0;
  uint32_t count = 0;  // pending bits in acc, below 32 between calls
  uint64_t written = 0;
  std::vector<uint8_t> bytes;  // the first `used` bytes are gathered output
  size_t used = 0;
};

// The same bits as LzBitWriter::put, from a loop that keeps the writer's state in locals:
// through the writer, every store into the byte buffer may alias its fields, which are then
// reloaded for each symbol. room(n) is asked before each stretch of at most n bytes; finish
// hands the state back before the writer is used directly again.
class LzBitBurst {
 public:
  explicit LzBitBurst(LzBitWriter& w) : writer(w), acc(w.acc), count(w.count) { take(); }
  ZUK_FORCE_INLINE void room(size_t n) {
    if (static_cast<size_t>(limit - at) < n) {
      finish();
      while (writer.bytes.size() - writer.used < n) writer.grow();
      take();
    }
  }
  ZUK_FORCE_INLINE void put(uint32_t value, uint32_t n) {
    acc = (acc << n) | (value & ((uint64_t(1) << n) - 1));
    count += n;
    if (count >= 32) {
      count -= 32;
      storeLe32(at, byteSwap32(static_cast<uint32_t>(acc >> count)));
      at += 4;
    }
  }
  // The writer's state taken back after it was used directly.
  void resume() {
    acc = writer.acc;
    count = writer.count;
    take();
  }
  void finish() {
    writer.used = static_cast<size_t>(at - writer.bytes.data());
    writer.acc = acc;
    writer.count = count;
  }

 private:
  void take() {
    at = writer.bytes.data() + writer.used;
    limit = writer.bytes.data() + writer.bytes.size();
  }
  LzBitWriter& writer;
  uint64_t acc;
  uint32_t count;
  uint8_t* at = nullptr;
  uint8_t* limit = nullptr;
};

}  // namespace zuk
