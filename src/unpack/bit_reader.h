// Packed input as bits, most significant bit first, from a 32 KiB buffer refilled from the
// entry's UnpackIo. The PPM model reads whole bytes from the same buffer; filter definitions
// and bytecode use the bit operations over a buffer they fill themselves (no source).
#pragma once

#include "platform/portability.h"
#include "platform/types.h"
#include "unpack/unpack_io.h"

namespace zuk {

class BitReader {
 public:
  static constexpr int32_t kBufferSize = 0x8000;
  // Bytes after the buffer that reads just past its end may touch; wide loads read them.
  static constexpr int32_t kPadding = 64;
  static constexpr int32_t kMaxPeekPos = kBufferSize + kPadding - 4;
  // The refill moves unread bytes to the front only when more than this has been consumed.
  static constexpr int32_t kMoveThreshold = 0x4000;
  // The main loop refills once readPos passes inputEnd minus this.
  static constexpr int32_t kBorderMargin = 30;

  // Allocates the buffer (failure is the out-of-memory exit). source may be null for a
  // reader over a buffer that its owner fills.
  explicit BitReader(UnpackIo* source);
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Position, bit offset and fill level back to 0; the buffer keeps its bytes.
  void resetPosition() { readPos = bitPos = inputEnd = inputBorder = 0; }

  // The next 16 bits, not consumed. A reader that ran far past its bytes keeps reading the
  // last padding bytes rather than leaving the buffer.
  uint32_t peek16() const {
    const int32_t p = readPos <= kMaxPeekPos ? readPos : kMaxPeekPos;
    return (loadBe32(buffer + p) << bitPos) >> 16;
  }
  void skipBits(uint32_t n) {
    const uint32_t b = static_cast<uint32_t>(bitPos) + n;
    readPos += static_cast<int32_t>(b >> 3);
    bitPos = static_cast<int32_t>(b & 7);
  }
  // n in 1..16.
  uint32_t readBits(uint32_t n) {
    const uint32_t v = peek16() >> (16 - n);
    skipBits(n);
    return v;
  }
  void alignToByte() { skipBits((8 - bitPos) & 7); }
  // Byte-wise read for PPM blocks; ignores bitPos. Past the buffer's end without a successful
  // refill it yields 0 and stays put.
  uint32_t readByte();
  // Reads more packed bytes; false when the reader has run past its valid bytes or the
  // source failed. A source with no more data still counts as success.
  bool refill();

  uint8_t* buffer;  // kBufferSize + kPadding bytes
  int32_t readPos = 0;
  int32_t bitPos = 0;
  int32_t inputEnd = 0;
  int32_t inputBorder = 0;
  UnpackIo* source;
};

}  // namespace zuk
