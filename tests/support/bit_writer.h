// Hand-made LZ streams for decoder tests: a most-significant-bit-first bit writer and a stream
// builder that emits table blocks and symbols with fixed, simple code lengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/lz_tables.h"

namespace zuk {
namespace test {

class BitWriter {
 public:
  void put(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i > 0; --i) {
      acc = (acc << 1) | ((value >> (i - 1)) & 1);
      if (++fill == 8) {
        bytes.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        fill = 0;
      }
    }
  }
  void align() {
    if (fill) put(0, 8 - fill);
  }
  // The bytes so far, the last one padded with zeros, plus trailing zero bytes.
  std::vector<uint8_t> finish(size_t trailing = 0) {
    align();
    std::vector<uint8_t> out = bytes;
    out.insert(out.end(), trailing, 0);
    return out;
  }
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  uint32_t fill = 0;
};

// Emits LZ streams. Code lengths: literals 9 bits, other main symbols 12 bits (so both the
// quick and the long decode paths run), distance codes 6, low-distance and repeat-length
// codes 5. The length code gives every one of its 20 symbols 5 bits.
class LzStreamBuilder {
 public:
  LzStreamBuilder() {
    for (uint32_t i = 0; i < kMainSymbols; ++i) lengths[kMainTableOffset + i] = i < 256 ? 9 : 12;
    for (uint32_t i = 0; i < kDistanceSymbols; ++i) lengths[kDistanceTableOffset + i] = 6;
    for (uint32_t i = 0; i < kLowDistanceSymbols; ++i) lengths[kLowDistanceTableOffset + i] = 5;
    for (uint32_t i = 0; i < kRepeatLengthSymbols; ++i) lengths[kRepeatLengthTableOffset + i] = 5;
    assignCanonicalCodes(lengths + kMainTableOffset, kMainSymbols, mainCodes);
  }

  // A table block; delta sends the lengths as differences to sentLengths.
  void tableBlock(bool delta = false) {
    w.align();
    w.put(0, 1);
    w.put(delta ? 1 : 0, 1);
    for (uint32_t i = 0; i < kLengthCodeSymbols; ++i) w.put(5, 4);
    for (uint32_t i = 0; i < kTableListSize; ++i) {
      const uint32_t old = delta ? sentLengths[i] : 0;
      w.put((lengths[i] - old) & 15, 5);  // length-code symbol s has code s
    }
    std::memcpy(sentLengths, lengths, sizeof lengths);
    lowRepeat = 0;
  }

  void mainSymbol(uint32_t s) { w.put(mainCodes[s], lengths[kMainTableOffset + s]); }
  void distanceSymbol(uint32_t d) { w.put(d, 6); }
  void lowSymbol(uint32_t t) { w.put(t, 5); }
  void repeatLengthSymbol(uint32_t k) { w.put(k, 5); }

  void literal(uint8_t b) { mainSymbol(b); }
  // A match with a length code at distance. length is what is copied (bonus included);
  // lowRepeatSymbol sends low-distance symbol 16 instead of the low bits.
  void match(uint32_t length, uint32_t distance, bool lowRepeatSymbol = false) {
    uint32_t coded = length;
    if (distance >= kLengthBonusDistance1) --coded;
    if (distance >= kLengthBonusDistance2) --coded;
    const uint32_t v = coded - kMatchLengthMin;
    const uint32_t k = lengthCodeFor(v);
    mainSymbol(kSymbolLengthFirst + k);
    w.put(v - kLengthBase[k], kLengthBits[k]);
    const uint32_t dv = distance - 1;
    const uint32_t d = distanceCodeFor(dv);
    distanceSymbol(d);
    const uint32_t extra = dv - kDistanceBase[d];
    if (d < kFirstLowDistanceCode) {
      w.put(extra, kDistanceBits[d]);
    } else {
      w.put(extra >> 4, kDistanceBits[d] - 4);
      if (lowRepeat > 0) {
        --lowRepeat;
      } else if (lowRepeatSymbol) {
        lowSymbol(kLowDistanceRepeatSymbol);
        lowRepeat = kLowDistanceRepeatCount;
      } else {
        lowSymbol(extra & 15);
      }
    }
  }
  // Symbols 259..262: recent distance i, length 2..257.
  void recent(uint32_t i, uint32_t length) {
    mainSymbol(kSymbolRecentFirst + i);
    const uint32_t v = length - kRecentLengthMin;
    const uint32_t k = lengthCodeFor(v);
    repeatLengthSymbol(k);
    w.put(v - kLengthBase[k], kLengthBits[k]);
  }
  void shortMatch(uint32_t distance) {
    const uint32_t v = distance - 1;
    const uint32_t i = shortCodeFor(v);
    mainSymbol(kSymbolShortFirst + i);
    w.put(v - kShortBase[i], kShortBits[i]);
  }
  void repeatLast() { mainSymbol(kSymbolRepeatLast); }
  // Symbol 256 ending the entry; nextNewTables: the next solid entry starts with a table block.
  void endOfEntry(bool nextNewTables) {
    mainSymbol(kSymbolEndOfBlock);
    w.put(0, 1);
    w.put(nextNewTables ? 1 : 0, 1);
  }
  // Symbol 256 announcing a table block in this entry (which the caller then writes).
  void newTablesFollow() {
    mainSymbol(kSymbolEndOfBlock);
    w.put(1, 1);
  }
  std::vector<uint8_t> finish(size_t trailing = 8) {
    std::vector<uint8_t> out = w.finish(trailing);
    w = BitWriter();
    return out;
  }

  BitWriter w;
  uint8_t lengths[kTableListSize] = {};
  uint8_t sentLengths[kTableListSize] = {};
  uint16_t mainCodes[kMainSymbols] = {};
  uint32_t lowRepeat = 0;
};

}  // namespace test
}  // namespace zuk
