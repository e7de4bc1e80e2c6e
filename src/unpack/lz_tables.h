// Constant tables and symbol layout of the LZ stream (unpack versions 29 and 36). The decoder
// and the encoder in pack/ both use these, so the two sides cannot drift apart.
#pragma once

#include <cassert>

#include "platform/types.h"

namespace zuk {

// The cyclic window; every window index is taken modulo its size.
constexpr uint32_t kWindowSize = 0x400000;
constexpr uint32_t kWindowMask = kWindowSize - 1;

// Alphabet sizes of the five Huffman tables.
constexpr uint32_t kMainSymbols = 299;
constexpr uint32_t kDistanceSymbols = 60;
constexpr uint32_t kLowDistanceSymbols = 17;
constexpr uint32_t kRepeatLengthSymbols = 28;
constexpr uint32_t kLengthCodeSymbols = 20;  // the alphabet that codes the code lengths

// A table block sends 404 code lengths in this order: main, distance, low distance, repeat length.
constexpr uint32_t kMainTableOffset = 0;
constexpr uint32_t kDistanceTableOffset = kMainTableOffset + kMainSymbols;                    // 299
constexpr uint32_t kLowDistanceTableOffset = kDistanceTableOffset + kDistanceSymbols;         // 359
constexpr uint32_t kRepeatLengthTableOffset = kLowDistanceTableOffset + kLowDistanceSymbols;  // 376
constexpr uint32_t kTableListSize = kRepeatLengthTableOffset + kRepeatLengthSymbols;          // 404

// Code lengths are 4-bit: 0 = no code, 1..15 = length in bits.
constexpr uint32_t kMaxCodeLength = 15;

// Main symbols.
constexpr uint32_t kSymbolEndOfBlock = 256;   // followed by the end-of-block bits
constexpr uint32_t kSymbolFilter = 257;       // a filter definition follows
constexpr uint32_t kSymbolRepeatLast = 258;   // previous match again (length and distance)
constexpr uint32_t kSymbolRecentFirst = 259;  // 259..262: match at recent distance 0..3
constexpr uint32_t kSymbolShortFirst = 263;   // 263..270: length 2 with a short distance
constexpr uint32_t kSymbolLengthFirst = 271;  // 271..298: length code 0..27, then a distance
constexpr uint32_t kRecentDistances = 4;
constexpr uint32_t kShortCodes = 8;
constexpr uint32_t kLengthCodes = 28;

// Length-code symbols (alphabet of kLengthCodeSymbols) used inside the 404-entry list.
constexpr uint32_t kLengthSymbolRepeatShort = 16;  // previous length, readBits(3) + 3 times
constexpr uint32_t kLengthSymbolRepeatLong = 17;   // previous length, readBits(7) + 11 times
constexpr uint32_t kLengthSymbolZerosShort = 18;   // zeros, readBits(3) + 3 times
constexpr uint32_t kLengthSymbolZerosLong = 19;    // zeros, readBits(7) + 11 times
// In the 20 nibbles of the length code itself, 15 is an escape: 15 then 0 is length 15,
// 15 then z (z > 0) is z + 2 zero lengths.
constexpr uint32_t kLengthCodeEscape = 15;

// Low-distance symbol 16: the next 15 long distances reuse the last low 4 bits.
constexpr uint32_t kLowDistanceRepeatSymbol = 16;
constexpr uint32_t kLowDistanceRepeatCount = 15;
// Distance codes from this one on send their low 4 bits through the low-distance table
// (when they have more than 0 extra bits).
constexpr uint32_t kFirstLowDistanceCode = 10;

// Length bonuses of matches with a length code: +1 from this distance on, +1 more from the next.
constexpr uint32_t kLengthBonusDistance1 = 0x2000;
constexpr uint32_t kLengthBonusDistance2 = 0x40000;

// Match lengths: length code k gives kLengthBase[k] + 3 (+ bonus), a recent-distance match
// kLengthBase[k] + 2; both plus readBits(kLengthBits[k]).
constexpr uint32_t kMatchLengthMin = 3;
constexpr uint32_t kRecentLengthMin = 2;
constexpr uint32_t kShortMatchLength = 2;
constexpr uint32_t kMaxMatchLength =
    260;  // longest LZ match: length code 27 with all extra bits and both bonuses

// PPM blocks: the escape byte (kPpmInitialEscape at the start of a non-solid entry, until a
// block header names another) is followed by one of these codes.
constexpr uint8_t kPpmInitialEscape = 2;
constexpr uint8_t kPpmNewTables = 0;      // a table block follows
constexpr uint8_t kPpmLiteralEscape = 1;  // the escape byte as a literal (so are 6..255)
constexpr uint8_t kPpmEndOfEntry = 2;
constexpr uint8_t kPpmFilter = 3;  // a filter definition in PPM bytes
constexpr uint8_t kPpmMatch = 4;   // three distance bytes, then a length byte
constexpr uint8_t kPpmRun = 5;     // a length byte; distance 1
// What the bytes after kPpmMatch and kPpmRun count from.
constexpr uint32_t kPpmMatchDistanceMin = 2;
constexpr uint32_t kPpmMatchLengthMin = 32;
constexpr uint32_t kPpmRunLengthMin = 4;

inline constexpr uint8_t kLengthBase[kLengthCodes] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                      12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                      64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Short matches (symbols 263..270): distance = kShortBase[i] + 1 + readBits(kShortBits[i]).
inline constexpr uint8_t kShortBase[kShortCodes] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortBits[kShortCodes] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance code d: distance = kDistanceBase[d] + 1 + extra bits (kDistanceBits[d] of them).
inline constexpr uint32_t kDistanceBase[kDistanceSymbols] = {
    0x0,      0x1,      0x2,      0x3,      0x4,      0x6,      0x8,      0xC,      0x10,
    0x18,     0x20,     0x30,     0x40,     0x60,     0x80,     0xC0,     0x100,    0x180,
    0x200,    0x300,    0x400,    0x600,    0x800,    0xC00,    0x1000,   0x1800,   0x2000,
    0x3000,   0x4000,   0x6000,   0x8000,   0xC000,   0x10000,  0x18000,  0x20000,  0x30000,
    0x40000,  0x50000,  0x60000,  0x70000,  0x80000,  0x90000,  0xA0000,  0xB0000,  0xC0000,
    0xD0000,  0xE0000,  0xF0000,  0x100000, 0x140000, 0x180000, 0x1C0000, 0x200000, 0x240000,
    0x280000, 0x2C0000, 0x300000, 0x340000, 0x380000, 0x3C0000};
inline constexpr uint8_t kDistanceBits[kDistanceSymbols] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,
    9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16,
    16, 16, 16, 16, 16, 16, 16, 16, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18};

// Length code k for a length offset v (length minus its minimum), the largest k with
// kLengthBase[k] <= v; v must be below 256.
inline uint32_t lengthCodeFor(uint32_t v) {
  assert(v < 256);
  uint32_t k = 0;
  while (k + 1 < kLengthCodes && kLengthBase[k + 1] <= v) ++k;
  return k;
}

// Distance code d for a distance offset v (distance minus 1, below kWindowSize), the largest
// d with kDistanceBase[d] <= v.
inline uint32_t distanceCodeFor(uint32_t v) {
  assert(v < kWindowSize);
  uint32_t lo = 0, hi = kDistanceSymbols - 1;
  while (lo < hi) {
    uint32_t mid = (lo + hi + 1) / 2;
    if (kDistanceBase[mid] <= v)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Short-match code i for a distance offset v (distance minus 1, below 256).
inline uint32_t shortCodeFor(uint32_t v) {
  uint32_t i = 0;
  while (i + 1 < kShortCodes && kShortBase[i + 1] <= v) ++i;
  return i;
}

// Canonical code assignment, exactly as the decoder's table build reads it: codes are
// handed out by increasing length, and within one length by increasing symbol value, the
// first code of each length following the last code of the shorter lengths. lengths[i] & 15
// is the length of symbol i (0 = no code). codes[i] receives the code of symbol i, to be sent
// most significant bit first in lengths[i] bits (0 when the symbol has no code). The lengths
// must satisfy the Kraft inequality for the codes to be decodable.
void assignCanonicalCodes(const uint8_t* lengths, uint32_t count, uint16_t* codes);

}  // namespace zuk
