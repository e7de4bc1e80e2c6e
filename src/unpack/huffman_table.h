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

  // A table not yet built decodes every input by the limit search (as symbol 0).
  HuffmanTable() {
    for (uint16_t& e : quick) e = kLongEntry;
  }

  // Builds the table for count symbols (count <= kMaxSymbols) from their code lengths
  // (taken modulo 16). Over-full and incomplete codes are accepted: decoding stays in range.
  void build(const uint8_t* lengths, uint32_t count);

  // Decodes and consumes one code; the window holds at least kMaxCodeLength bits.
  ZUK_FORCE_INLINE uint32_t decode(BitWindow& in) const { return decodeEntry(in, quickEntry(in)); }
  // The quick entry for the window's next bits; decodeEntry finishes what it starts. The LZ
  // loop looks at the entry first to take literals by one comparison (isQuickBelow).
  ZUK_FORCE_INLINE uint32_t quickEntry(const BitWindow& in) const {
    return quick[in.peek(kQuickBits)];
  }
  ZUK_FORCE_INLINE uint32_t decodeEntry(BitWindow& in, uint32_t e) const {
    if (ZUK_LIKELY(e != kLongEntry)) {
      in.skip(e & kQuickLengthMask);
      return e >> kQuickSymbolShift;
    }
    uint32_t n;
    const uint32_t s = decodeLong(in.peek16(), n);
    in.skip(n);
    return s;
  }
  // True when e is a quick entry of a symbol below limit.
  static ZUK_FORCE_INLINE bool isQuickBelow(uint32_t e, uint32_t limit) {
    return e < (limit << kQuickSymbolShift);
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

  // Quick entries: code length in the low 4 bits, symbol above; kLongEntry = use decodeLong.
  // It lies above every symbol's entries, so that one comparison can tell a quick symbol
  // below a limit (isQuickBelow).
  static constexpr uint32_t kQuickSymbolShift = 4;
  static constexpr uint32_t kQuickLengthMask = (1u << kQuickSymbolShift) - 1;
  static constexpr uint16_t kLongEntry = 0xFFFF;
  static_assert(kQuickBits <= kQuickLengthMask, "quick code lengths fit their field");
  static_assert(((kMaxSymbols - 1) << kQuickSymbolShift | kQuickLengthMask) < kLongEntry,
                "quick entries fit 16 bits below kLongEntry");

  uint32_t symbolCount = 0;
  uint32_t limit[16] = {};
  uint32_t firstIndex[16] = {};
  uint16_t symbols[kMaxSymbols] = {};
  uint16_t quick[1u << kQuickBits];
};

// Reads the 20-entry length code and the 404 code lengths of an LZ table block into
// newLengths, as differences modulo 16 against oldLengths. lengthCodeTable is the decoder's
// table for the length code. False when the input runs out.
bool readCodeLengths(BitReader& in, HuffmanTable& lengthCodeTable, const uint8_t* oldLengths,
                     uint8_t* newLengths);

}  // namespace zuk
