/*
 * Builds and writes the table block of an LZ stream. planList turns the kTableListSize code
 * lengths into a list of length-code symbols: runs of zeros and of repeated lengths become run
 * symbols with extra bits, and any other length is sent as a 4-bit difference to the old length
 * (delta) or to zero. makePlan counts those symbols, builds the length code and adds up the
 * block's bits. tableBlockBits returns that sum. writeTableBlock plans both forms, keeps the
 * smaller one, then writes the header bits, the length code and the list, in that order.
 */
#include "pack/lz_table_writer.h"

#include <cassert>

#include "pack/huffman_builder.h"

namespace zuk {

namespace {

// One symbol of the length list with its extra bits.
struct ListItem {
  uint8_t symbol;
  uint8_t extraBits;
  uint8_t extra;
};

// items must hold kTableListSize entries, since each step adds at most one item and moves i
// forward by at least one. Runs stop at 138 so that run - 11 fits the 7 extra bits (127), and
// short runs of 3..10 fit 3 bits.
uint32_t planList(const uint8_t* newLengths, const uint8_t* oldLengths, bool delta,
                  ListItem* items) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kTableListSize;) {
    uint8_t v = newLengths[i];
    uint32_t run = 1;
    if (v == 0) {
      while (i + run < kTableListSize && newLengths[i + run] == 0 && run < 138) ++run;
      // Unchanged zeros cost one cheap symbol each in a delta list; a run still wins from 3.
      if (run >= 3) {
        // A zero run of 5 becomes the short symbol with extra 2. A run of 40 becomes the long
        // symbol with extra 29.
        if (run <= 10)
          items[n++] = {static_cast<uint8_t>(kLengthSymbolZerosShort), 3,
                        static_cast<uint8_t>(run - 3)};
        else
          items[n++] = {static_cast<uint8_t>(kLengthSymbolZerosLong), 7,
                        static_cast<uint8_t>(run - 11)};
        i += run;
        continue;
      }
    } else if (i > 0 && newLengths[i - 1] == v) {
      while (i + run < kTableListSize && newLengths[i + run] == v && run < 138) ++run;
      // The run counted here starts at i itself, because it repeats the length before i. A run
      // below 3 falls through and codes only position i.
      if (run >= 3) {
        if (run <= 10)
          items[n++] = {static_cast<uint8_t>(kLengthSymbolRepeatShort), 3,
                        static_cast<uint8_t>(run - 3)};
        else
          items[n++] = {static_cast<uint8_t>(kLengthSymbolRepeatLong), 7,
                        static_cast<uint8_t>(run - 11)};
        i += run;
        continue;
      }
    }
    uint8_t old = delta ? oldLengths[i] : 0;
    // Masking keeps the symbol in 0..15: new 3 over old 7 gives (3 - 7) & 15 = 12. In the fresh
    // form old is 0.
    items[n++] = {static_cast<uint8_t>((v - old) & 15), 0, 0};
    ++i;
  }
  return n;
}

// The 20 nibbles of the length code, zero runs folded into the escape.
template <typename Sink>
void sendLengthCode(const uint8_t* preLengths, Sink&& put) {
  for (uint32_t i = 0; i < kLengthCodeSymbols;) {
    uint8_t l = preLengths[i];
    if (l == 0) {
      uint32_t run = 1;
      while (i + run < kLengthCodeSymbols && preLengths[i + run] == 0 && run < 17) ++run;
      // A zero run of 3..17 is sent as the escape and then run - 2 (1..15). For example, 5 zeros
      // give escape, 3.
      if (run >= 3) {
        put(kLengthCodeEscape, 4);
        put(run - 2, 4);
        i += run;
        continue;
      }
      put(0, 4);
    } else if (l == kLengthCodeEscape) {
      // A real length equal to the escape is followed by 0. No zero run yields 0 here, because
      // runs start at 3.
      put(kLengthCodeEscape, 4);
      put(0, 4);
    } else {
      put(l, 4);
    }
    ++i;
  }
}

// One candidate form of the table: its list, the length code's lengths and its total bit count.
struct Plan {
  ListItem items[kTableListSize];
  uint32_t count = 0;
  uint8_t preLengths[kLengthCodeSymbols];
  uint32_t bits = 0;
};

void makePlan(const uint8_t* newLengths, const uint8_t* oldLengths, bool delta, Plan& plan) {
  plan.count = planList(newLengths, oldLengths, delta, plan.items);
  uint32_t freq[kLengthCodeSymbols] = {};
  for (uint32_t i = 0; i < plan.count; ++i) ++freq[plan.items[i].symbol];
  buildCodeLengths(freq, kLengthCodeSymbols, kMaxCodeLength, plan.preLengths);
  // Starts at 2 for the block's two header bits.
  uint32_t bits = 2;
  // Counting through the same sendLengthCode that writes keeps this cost equal to what
  // writeTableBlock puts out.
  sendLengthCode(plan.preLengths, [&](uint32_t, uint32_t n) { bits += n; });
  for (uint32_t i = 0; i < plan.count; ++i)
    bits += plan.preLengths[plan.items[i].symbol] + plan.items[i].extraBits;
  plan.bits = bits;
}

}  // namespace

uint32_t tableBlockBits(const uint8_t* newLengths, const uint8_t* oldLengths, bool delta) {
  Plan plan;
  makePlan(newLengths, oldLengths, delta, plan);
  return plan.bits;
}

void writeTableBlock(LzBitWriter& out, const uint8_t* newLengths, const uint8_t* oldLengths) {
  assert(out.bitCount() % 8 == 0);
  Plan fresh, delta;
  makePlan(newLengths, oldLengths, false, fresh);
  makePlan(newLengths, oldLengths, true, delta);
  // A tie goes to the fresh form.
  const bool useDelta = delta.bits < fresh.bits;
  const Plan& plan = useDelta ? delta : fresh;
  out.put(useDelta ? 1 : 0,
          2);  // bit 15 clear: an LZ block; bit 14: differences to the old lengths
  sendLengthCode(plan.preLengths, [&](uint32_t v, uint32_t n) { out.put(v, n); });
  uint16_t codes[kLengthCodeSymbols];
  // The codes come from the preLengths just sent, so the reader can rebuild them.
  assignCanonicalCodes(plan.preLengths, kLengthCodeSymbols, codes);
  for (uint32_t i = 0; i < plan.count; ++i) {
    const ListItem& item = plan.items[i];
    out.put(codes[item.symbol], plan.preLengths[item.symbol]);
    out.put(item.extra, item.extraBits);
  }
}

}  // namespace zuk
