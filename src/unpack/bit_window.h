// BitWindow: the one place where packed bytes become bits. The LZ fast loop keeps one in
// locals for a whole run of symbols; BitReader opens one for each field it reads; Huffman
// decoding is written once, against it.
//
// Positions. The input is a byte buffer read most significant bit first. Bit position p is
// bit p & 7 of byte p >> 3, counted from that byte's top; multi-bit fields are big-endian in
// bit order. BitReader keeps its place as readPos and bitPos (p = readPos * 8 + bitPos); a
// window keeps one bit count (as where its loaded bits end, less the bits not yet consumed).
//
// The window. `bits` holds the input from the window's position on, left-justified: bit 63
// is the next unread bit. Only the top `avail` bits are input; below them are zeros, which
// are not input and must not be consumed as such.
//
// Loading. A load reads the eight bytes at byte pos >> 3 as one big-endian number and shifts
// out the pos & 7 bits already consumed, so avail is 57..64 after it. It always reads those
// eight bytes, however few bits are wanted, and it is the only thing that reads the buffer.
// ensure(n) loads when fewer than n bits (n <= 57) are left, reload() always; a new window
// holds none.
// skip and take only shift. Callers ensure once for a group of fields: decode() needs
// kMaxCodeLength bits (the lowest of the 16 it looks at never decides the result), take(n)
// needs n, peek16() 16.
//
// Reading past the input. The window does not know where the valid bytes end, and a load
// near the end reads past them: what lies in the buffer between its owner's inputEnd and
// kBufferSize are bytes of earlier fills (zeros in a new buffer), and the kPadding bytes
// behind kBufferSize are always zero. Those bytes decode like any others. The buffer's owner
// stops that at its next refill check (BitReader's position against inputBorder or
// inputEnd), and keeps every load inside the allocation: the fast loop checks after every
// symbol, which reads at most a few bytes, and a BitReader opens its windows no further than
// kMaxWindowPos whatever its position.
#pragma once

#include <cassert>

#include "platform/portability.h"
#include "platform/types.h"

namespace zuk {

class BitWindow {
 public:
  // The most bits one ensure() can promise: a load may start 7 bits into its first byte.
  static constexpr uint32_t kMaxEnsure = 57;
  // Bytes one load reads, from the byte of the position on.
  static constexpr int32_t kLoadBytes = 8;

  // A window on buffer at bit position bitPos. It holds no bits until the first ensure().
  ZUK_FORCE_INLINE BitWindow(const uint8_t* buffer, int32_t bitPos) : in(buffer), end(bitPos) {}

  // At least n bits (n <= kMaxEnsure) in the window.
  ZUK_FORCE_INLINE void ensure(uint32_t n) {
    assert(n <= kMaxEnsure);  // n is a constant at every call: this folds away
    if (avail < static_cast<int32_t>(n)) load();
  }
  // Loads whatever is left: at least kMaxEnsure bits, without a branch. For places where a
  // load is nearly always due.
  ZUK_FORCE_INLINE void reload() { load(); }
  // The next 16 bits, not consumed.
  ZUK_FORCE_INLINE uint32_t peek16() const { return static_cast<uint32_t>(bits >> 48); }
  // The next n bits (n in 1..16), not consumed.
  ZUK_FORCE_INLINE uint32_t peek(uint32_t n) const {
    return static_cast<uint32_t>(bits >> (64 - n));
  }
  // n in 0..16.
  ZUK_FORCE_INLINE void skip(uint32_t n) {
    bits <<= n;
    avail -= static_cast<int32_t>(n);
  }
  // The next n bits (n in 0..16; 0 reads nothing), consumed.
  ZUK_FORCE_INLINE uint32_t take(uint32_t n) {
    const uint32_t v = peek16() >> (16 - n);
    skip(n);
    return v;
  }

  int32_t position() const { return end - avail; }

 private:
  ZUK_FORCE_INLINE void load() {
    const int32_t pos = position();  // never negative: windows open at a reader's position
    const int32_t offset = pos & 7;
    bits = loadBe64(in + (static_cast<uint32_t>(pos) >> 3)) << offset;
    avail = 64 - offset;
    end = pos + avail;
  }

  const uint8_t* in;
  int32_t end;  // position() + avail: consuming bits changes avail alone
  uint64_t bits = 0;
  int32_t avail = 0;
};

}  // namespace zuk
