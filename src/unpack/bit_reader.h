// Packed input from a 32 KiB buffer refilled from the entry's UnpackIo. Its bit operations
// go through a BitWindow opened at its position (bit_window.h says how bits are read and
// what a read past the input sees). The PPM model reads whole bytes from the same buffer;
// filter definitions and bytecode use the bit operations over a buffer they fill themselves
// (no source).
#pragma once

#include <cassert>

#include "platform/types.h"
#include "unpack/bit_window.h"
#include "unpack/unpack_io.h"

namespace zuk {

class BitReader {
 public:
  static constexpr int32_t kBufferSize = 0x8000;
  // Zero bytes after the buffer that loads just past its end may touch.
  static constexpr int32_t kPadding = 64;
  // The furthest byte a window is opened at: its load ends at the last padding byte.
  static constexpr int32_t kMaxWindowPos = kBufferSize + kPadding - BitWindow::kLoadBytes;
  // The refill moves unread bytes to the front only when more than this has been consumed.
  static constexpr int32_t kMoveThreshold = 0x4000;
  // The main loop refills once readPos passes inputEnd minus this.
  static constexpr int32_t kBorderMargin = 30;

  // Clears the buffer. source may be null for a reader over a buffer that its owner fills.
  explicit BitReader(UnpackIo* source);
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Position, bit offset and fill level back to 0; the buffer keeps its bytes.
  void resetPosition() { readPos = bitPos = inputEnd = inputBorder = 0; }

  // A window on the bits at the reader's position, to be ensured before use. A reader that
  // ran far past its bytes (only damaged input gets there) sees the last padding bytes
  // rather than leaving the buffer; its position still moves on by what it consumes.
  BitWindow window() const { return BitWindow(buffer, windowPosition()); }
  // Moves on by the bits consumed from a window that window() opened, with the reader
  // unchanged since.
  void advance(const BitWindow& w) {
    skipBits(static_cast<uint32_t>(w.position() - windowPosition()));
  }

  // The next 16 bits, not consumed.
  uint32_t peek16() const {
    BitWindow w = window();
    w.ensure(16);
    return w.peek16();
  }
  void skipBits(uint32_t n) {
    const uint32_t b = static_cast<uint32_t>(bitPos) + n;
    readPos += static_cast<int32_t>(b >> 3);
    bitPos = static_cast<int32_t>(b & 7);
  }
  // n in 1..16.
  uint32_t readBits(uint32_t n) {
    assert(n >= 1 && n <= 16);
    BitWindow w = window();
    w.ensure(n);
    const uint32_t v = w.take(n);
    skipBits(n);
    return v;
  }
  void alignToByte() { skipBits((8 - bitPos) & 7); }
  // Byte-wise read for PPM blocks; ignores bitPos. Past the buffer's end without a successful
  // refill it yields 0 and stays put.
  uint32_t readByte();
  // Reads more packed bytes; false when the reader has run past its valid bytes or the
  // source failed (sourceFailed then tells). A source with no more data still counts as
  // success.
  bool refill();

  // A member, not an allocation: a reader is always ready, and nothing can fail to make it.
  alignas(16) uint8_t buffer[kBufferSize + kPadding];
  int32_t readPos = 0;
  int32_t bitPos = 0;
  int32_t inputEnd = 0;
  int32_t inputBorder = 0;
  UnpackIo* source;
  // The source answered -1 (its failure, or the end of the run): not damaged data.
  bool sourceFailed = false;

 private:
  // The bit position window() opens at.
  int32_t windowPosition() const {
    return (readPos <= kMaxWindowPos ? readPos : kMaxWindowPos) * 8 + bitPos;
  }
};

}  // namespace zuk
