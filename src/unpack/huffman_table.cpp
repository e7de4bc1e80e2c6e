#include "unpack/huffman_table.h"

#include <cassert>
#include <cstring>

namespace zuk {

namespace {

// count copies of e from q on: sixteen entries per step where there are sixteen, then one
// store each for the runs of 8, 4, 2 and 1 that short runs and the rest are made of.
inline void fillEntries(uint16_t* q, uint32_t count, uint16_t e) {
  uint16_t eight[8];
  for (uint16_t& x : eight) x = e;
  uint32_t i = 0;
  for (; i + 16 <= count; i += 16) {
    std::memcpy(q + i, eight, sizeof eight);
    std::memcpy(q + i + 8, eight, sizeof eight);
  }
  if (count & 8) {
    std::memcpy(q + i, eight, 16);
    i += 8;
  }
  if (count & 4) {
    std::memcpy(q + i, eight, 8);
    i += 4;
  }
  if (count & 2) {
    std::memcpy(q + i, eight, 4);
    i += 2;
  }
  if (count & 1) q[i] = e;
}

// runs entries of kStep copies each from q on, for the symbols from index on (those past
// count give symbols[0]); n is their code length.
template <uint32_t kStep>
void fillRuns(uint16_t* q, uint32_t runs, const uint16_t* symbols, uint32_t index, uint32_t count,
              uint32_t n) {
  for (uint32_t r = 0; r < runs; ++r, ++index, q += kStep) {
    const uint32_t symbol = index < count ? symbols[index] : symbols[0];
    const uint16_t e = static_cast<uint16_t>((symbol << HuffmanTable::kQuickSymbolShift) | n);
    if (kStep == 1) {
      q[0] = e;
    } else {
      const uint64_t four = e * 0x0001000100010001ull;
      if (kStep == 2) {
        const uint32_t two = static_cast<uint32_t>(four);
        std::memcpy(q, &two, 4);
      } else {
        for (uint32_t j = 0; j < kStep; j += 4) std::memcpy(q + j, &four, 8);
      }
    }
  }
}

}  // namespace

void HuffmanTable::build(const uint8_t* lengths, uint32_t count) {
  assert(count <= kMaxSymbols);
  if (count > kMaxSymbols) count = kMaxSymbols;
  uint32_t lenCount[16] = {};
  for (uint32_t i = 0; i < count; ++i) lenCount[lengths[i] & 15]++;
  lenCount[0] = 0;
  limit[0] = 0;
  firstIndex[0] = 0;
  std::memset(symbols, 0, count * sizeof symbols[0]);

  uint32_t nextSlot[16] = {};
  uint32_t acc = 0;
  for (uint32_t n = 1; n < 16; ++n) {
    acc = 2 * (acc + lenCount[n]);
    const uint32_t bound = acc << (15 - n);
    limit[n] = bound < 0xFFFF ? bound : 0xFFFF;
    firstIndex[n] = firstIndex[n - 1] + lenCount[n - 1];
    nextSlot[n] = firstIndex[n];
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t len = lengths[i] & 15;
    if (len) symbols[nextSlot[len]++] = static_cast<uint16_t>(i);
  }
  symbolCount = count;

  // For n <= kQuickBits every limit is a multiple of 2^(16 - kQuickBits) or the 0xFFFF cap,
  // so the code length and index depend on the top kQuickBits bits alone. The limits never
  // decrease, so the entries of length n form the range [limit[n - 1], limit[n]), where
  // every index covers 2^(kQuickBits - n) entries, filled as runs.
  constexpr uint32_t kShift = 16 - kQuickBits;
  constexpr uint32_t kEntries = 1u << kQuickBits;
  uint32_t p = 0;
  for (uint32_t n = 1; n <= kQuickBits && p < kEntries; ++n) {
    uint32_t end = (limit[n] + (1u << kShift) - 1) >> kShift;
    if (end > kEntries) end = kEntries;
    if (p >= end) continue;
    const uint32_t step = 1u << (kQuickBits - n);
    uint32_t index = firstIndex[n] + (((p << kShift) - limit[n - 1]) >> (16 - n));
    // Ranges start and end at multiples of the run length (the limits are multiples of
    // 2^(16 - n), or the cap, which ends the table), so whole runs fill them; a part run
    // would be filled as one all the same.
    const uint32_t runs = (end - p) >> (kQuickBits - n);
    uint16_t* q = quick + p;
    switch (kQuickBits - n) {
      case 0:
        fillRuns<1>(q, runs, symbols, index, symbolCount, n);
        break;
      case 1:
        fillRuns<2>(q, runs, symbols, index, symbolCount, n);
        break;
      case 2:
        fillRuns<4>(q, runs, symbols, index, symbolCount, n);
        break;
      case 3:
        fillRuns<8>(q, runs, symbols, index, symbolCount, n);
        break;
      case 4:
        fillRuns<16>(q, runs, symbols, index, symbolCount, n);
        break;
      case 5:
        fillRuns<32>(q, runs, symbols, index, symbolCount, n);
        break;
      case 6:
        fillRuns<64>(q, runs, symbols, index, symbolCount, n);
        break;
      case 7:
        fillRuns<128>(q, runs, symbols, index, symbolCount, n);
        break;
      case 8:
        fillRuns<256>(q, runs, symbols, index, symbolCount, n);
        break;
      default:
        fillRuns<512>(q, runs, symbols, index, symbolCount, n);
        break;
    }
    static_assert(kQuickBits == 10, "one case per run length");
    p += runs * step;
    index += runs;
    if (p < end) {
      const uint32_t symbol = index < symbolCount ? symbols[index] : symbols[0];
      fillEntries(quick + p, end - p, static_cast<uint16_t>((symbol << kQuickSymbolShift) | n));
      p = end;
    }
  }
  static_assert(kLongEntry == 0xFFFF, "memset fills kLongEntry");
  if (p < kEntries) std::memset(quick + p, 0xFF, (kEntries - p) * sizeof quick[0]);
}

uint32_t HuffmanTable::decodeLong(uint32_t v, uint32_t& n) const {
  // v lies past every quick code (the quick entries reach up to limit[kQuickBits]), so the
  // search starts above them.
  v &= 0xFFFE;
  n = kQuickBits + 1;
  while (n < 15 && v >= limit[n]) ++n;
  uint32_t index = firstIndex[n] + ((v - limit[n - 1]) >> (16 - n));
  if (index >= symbolCount) index = 0;
  return symbols[index];
}

bool readCodeLengths(BitReader& in, HuffmanTable& lengthCodeTable, const uint8_t* oldLengths,
                     uint8_t* newLengths) {
  uint8_t preLengths[kLengthCodeSymbols];
  for (uint32_t i = 0; i < kLengthCodeSymbols; ++i) {
    const uint32_t x = in.readBits(4);
    if (x != kLengthCodeEscape) {
      preLengths[i] = static_cast<uint8_t>(x);
      continue;
    }
    const uint32_t z = in.readBits(4);
    if (z == 0) {
      preLengths[i] = 15;
      continue;
    }
    for (uint32_t r = z + 2; r > 0 && i < kLengthCodeSymbols; --r) preLengths[i++] = 0;
    --i;
  }
  lengthCodeTable.build(preLengths, kLengthCodeSymbols);

  for (uint32_t i = 0; i < kTableListSize;) {
    if (in.readPos > in.inputEnd - 5 && !in.refill()) return false;
    // Codes are read through one window for as long as that check would not act before them:
    // up to the last bit of byte inputEnd - 5.
    const int32_t lastBit = (in.inputEnd - 5) * 8 + 7;
    BitWindow w = in.window();
    do {
      w.ensure(kMaxCodeLength + 7);
      const uint32_t s = lengthCodeTable.decode(w);
      if (s < 16) {
        newLengths[i] = static_cast<uint8_t>((s + oldLengths[i]) & 15);
        ++i;
      } else if (s < kLengthSymbolZerosShort) {
        const uint32_t r = s == kLengthSymbolRepeatShort ? w.take(3) + 3 : w.take(7) + 11;
        // A repeat at the very start has no previous length; it repeats a zero length.
        const uint8_t previous = i > 0 ? newLengths[i - 1] : 0;
        const uint32_t n = r < kTableListSize - i ? r : kTableListSize - i;
        std::memset(newLengths + i, previous, n);
        i += n;
      } else {
        const uint32_t r = s == kLengthSymbolZerosShort ? w.take(3) + 3 : w.take(7) + 11;
        const uint32_t n = r < kTableListSize - i ? r : kTableListSize - i;
        std::memset(newLengths + i, 0, n);
        i += n;
      }
    } while (i < kTableListSize && w.position() <= lastBit);
    in.advance(w);
  }
  return true;
}

}  // namespace zuk
