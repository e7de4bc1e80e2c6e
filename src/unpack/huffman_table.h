// Canonical Huffman decode tables and the delta-coded code-length list of LZ table blocks.
// Codes up to kQuickBits long decode through a direct lookup; longer ones (and inputs that
// fit no code) through the limit search, with the same result as the search alone.
#pragma once

#include "platform/portability.h"
#include "platform/types.h"
#include "unpack/bit_reader.h"
#include "unpack/bit_window.h"
#include "unpack/lz_tables.h"

namespace zuk {

class HuffmanTable {
 public:
  static constexpr uint32_t kMaxSymbols = kMainSymbols;
  static constexpr uint32_t kQuickBits = 10;

  // Builds the table for count symbols (count <= kMaxSymbols) from their code lengths
  // (taken modulo 16). Over-full and incomplete codes are accepted: decoding stays in range.
  void build(const uint8_t* lengths, uint32_t count);

  // Decodes and consumes one code; the window holds at least kMaxCodeLength bits.
  ZUK_FORCE_INLINE uint32_t decode(BitWindow& in) const {
    const uint32_t v = in.peek16();
    const uint32_t e = quick[v >> (16 - kQuickBits)];
    if (ZUK_LIKELY(e >= kQuickLengthUnit)) {
      in.skip(e >> kQuickLengthShift);
      return e & kQuickSymbolMask;
    }
    uint32_t n;
    const uint32_t s = decodeLong(v, n);
    in.skip(n);
    return s;
  }
  // The same at a reader's position.
  uint32_t decode(BitReader& in) const {
    BitWindow w = in.window();
    w.ensure(kMaxCodeLength);
    const uint32_t s = decode(w);
    in.advance(w);
    return s;
  }

  // The symbol for the 16 bits v whose code is longer than kQuickBits (or matches no code);
  // n receives the number of bits to consume.
  uint32_t decodeLong(uint32_t v, uint32_t& n) const;

  // Quick entries: symbol in the low 12 bits, code length above; 0 = use decodeLong.
  static constexpr uint32_t kQuickLengthShift = 12;
  static constexpr uint32_t kQuickLengthUnit = 1u << kQuickLengthShift;
  static constexpr uint32_t kQuickSymbolMask = kQuickLengthUnit - 1;

  uint32_t symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  uint16_t symbols[kMaxSymbols] = {};
  uint16_t quick[1u << kQuickBits] = {};
};

// Reads the 20-entry length code and the 404 code lengths of an LZ table block into
// newLengths, as differences modulo 16 against oldLengths. lengthCodeTable is the decoder's
// table for the length code. False when the input runs out.
bool readCodeLengths(BitReader& in, HuffmanTable& lengthCodeTable, const uint8_t* oldLengths,
                     uint8_t* newLengths);

}  // namespace zuk
