// Long repeats for the PPM encoder's match escape (a copy of 32..287 bytes from up to
// 4 MiB back). The model codes well-predicted text cheaply, so only long repeats pay; but a
// repeat of many kilobytes becomes a row of matches at one distance, whose escape
// sequences the model soon predicts almost for free.
//
// The finder keeps the stream's recent bytes (whoever coded them: in a solid run LZ entries
// fill the decoder's window too) and a table of 8-byte hashes, a few recent positions each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/lz_tables.h"

namespace zuk {

class PpmMatchFinder {
 public:
  static constexpr uint32_t kMinLength = kPpmMatchLengthMin;
  static constexpr uint32_t kMaxLength = kPpmMatchLengthMin + 255;
  // The decoder's window: history older than this is never referred to.
  static constexpr uint32_t kWindow = kWindowSize;
  static constexpr uint32_t kMaxDistance = kWindow - 0x100;

  PpmMatchFinder();

  // A new stream (non-solid entry): nothing before this point may be referred to.
  void startStream();
  // Bytes that follow in the stream; they are searched once passed.
  void append(const uint8_t* data, size_t size);
  // Marks positions up to `to` as passed (coded): they become match sources.
  void passTo(uint32_t to);

  // The longest match at the current position (all bytes before it passed): at the
  // `preferred` distance at least kMinLength long, elsewhere at least `minElsewhere`;
  // length 0 when there is none.
  uint32_t find(uint32_t preferred, uint32_t minElsewhere, uint32_t& distance) const;

  // Whether the position has a byte of this stream before it (a run repeats that byte).
  bool hasByteBefore() const;
  uint32_t position() const { return pos; }
  uint32_t end() const { return streamEnd; }
  uint8_t byteAt(uint32_t p) const { return buffer[p - base]; }
  const uint8_t* at(uint32_t p) const { return buffer.data() + (p - base); }

 private:
  static constexpr uint32_t kHashBits = 20;
  static constexpr uint32_t kWays = 4;
  uint32_t hashAt(uint32_t p) const;
  uint32_t lengthAt(uint32_t candidate, uint32_t limit) const;

  std::vector<uint8_t> buffer;  // buffer[0] is stream position base
  std::vector<uint32_t> table;  // kWays positions per hash, newest first
  uint32_t base = 0;
  uint32_t windowStart = 0;  // first position a match may copy from
  uint32_t pos = 0;          // positions below are passed
  uint32_t streamEnd = 0;
};

}  // namespace zuk
