#include "pack/lz_block_coder.h"

#include <cstring>

#include "pack/huffman_builder.h"
#include "pack/lz_table_writer.h"

namespace zuk {

namespace {

constexpr uint8_t kNone = 0xFF;
constexpr uint8_t kCoveredByRepeat = 0xFE;  // low bits the decoder takes from its repeat
constexpr size_t kMinBlockOps = 4096;

// The last low-distance symbol a plan of count operations sends (the decoder's lastLowBits
// after them), or fallback when it sends none.
uint32_t lastLowSymbol(const std::vector<uint8_t>& plan, size_t count, uint32_t fallback) {
  for (size_t i = count; i-- > 0;) {
    const uint8_t l = plan[i];
    if (l != kNone && l != kCoveredByRepeat && l != kLowDistanceRepeatSymbol) return l;
  }
  return fallback;
}

}  // namespace

void LzBlockCoder::resetForEntry() {
  std::memset(&current, 0, sizeof current);
  tablesValid = false;
  entryStart = true;
  lastLowBits = 0;
}

void LzBlockCoder::symbolize(const LzOp* ops, size_t count, const LzRecentState& recent) {
  symbols.resize(count);
  uint32_t lastLength = recent.lastLength;
  for (size_t i = 0; i < count; ++i) {
    const LzOp& op = ops[i];
    OpSymbols& s = symbols[i];
    s.second = kNone;
    s.low = kNone;
    if (op.kind == OpLiteral) {
      s.main = op.aux;
      continue;
    }
    if (op.kind == OpFilter) {
      s.main = kSymbolFilter;
      continue;
    }
    if (op.kind == OpRecent) {
      if (op.aux == 0 && op.len == lastLength) {
        s.main = kSymbolRepeatLast;
        continue;  // lastLength stays
      }
      s.main = static_cast<uint16_t>(kSymbolRecentFirst + op.aux);
      s.second = static_cast<uint8_t>(fastLengthCode(op.len - kRecentLengthMin));
    } else if (op.len == kShortMatchLength) {
      s.main = static_cast<uint16_t>(kSymbolShortFirst + shortCodeFor(op.dist - 1));
    } else {
      uint32_t coded = op.len - lengthBonus(op.dist);
      s.main = static_cast<uint16_t>(kSymbolLengthFirst + fastLengthCode(coded - kMatchLengthMin));
      uint32_t v = op.dist - 1;
      uint32_t dc = fastDistanceCode(v);
      s.second = static_cast<uint8_t>(dc);
      if (dc >= kFirstLowDistanceCode) s.low = static_cast<uint8_t>((v - kDistanceBase[dc]) & 15);
    }
    lastLength = op.len;
  }
}

void LzBlockCoder::countRange(size_t lo, size_t hi, LzSymbolStats& freq) const {
  std::memset(&freq, 0, sizeof freq);
  for (size_t i = lo; i < hi; ++i) {
    const OpSymbols& s = symbols[i];
    ++freq.main[s.main];
    if (s.second != kNone) {
      if (s.main >= kSymbolLengthFirst)
        ++freq.distance[s.second];
      else
        ++freq.repeatLength[s.second];
    }
    if (s.low != kNone) ++freq.lowDistance[s.low];
  }
  freq.main[kSymbolEndOfBlock] += 1;
}

void LzBlockCoder::makeLengths(const LzSymbolStats& freq, uint8_t* lengths) const {
  buildCodeLengths(freq.main, kMainSymbols, kMaxCodeLength, lengths + kMainTableOffset);
  buildCodeLengths(freq.distance, kDistanceSymbols, kMaxCodeLength, lengths + kDistanceTableOffset);
  buildCodeLengths(freq.lowDistance, kLowDistanceSymbols, kMaxCodeLength,
                   lengths + kLowDistanceTableOffset);
  buildCodeLengths(freq.repeatLength, kRepeatLengthSymbols, kMaxCodeLength,
                   lengths + kRepeatLengthTableOffset);
}

// Bits of the counted symbols under these lengths; a symbol without a code makes it unusable.
uint64_t LzBlockCoder::dataBits(const LzSymbolStats& freq, const uint8_t* lengths) {
  const uint32_t* all[4] = {freq.main, freq.distance, freq.lowDistance, freq.repeatLength};
  const uint32_t sizes[4] = {kMainSymbols, kDistanceSymbols, kLowDistanceSymbols,
                             kRepeatLengthSymbols};
  const uint32_t offsets[4] = {kMainTableOffset, kDistanceTableOffset, kLowDistanceTableOffset,
                               kRepeatLengthTableOffset};
  uint64_t bits = 0;
  for (int t = 0; t < 4; ++t) {
    for (uint32_t i = 0; i < sizes[t]; ++i) {
      if (all[t][i] == 0) continue;
      uint8_t l = lengths[offsets[t] + i];
      if (l == 0) return ~uint64_t(0) >> 2;
      bits += static_cast<uint64_t>(all[t][i]) * l;
    }
  }
  return bits;
}

uint64_t LzBlockCoder::estimateBits(size_t lo, size_t hi) const {
  LzSymbolStats freq;
  countRange(lo, hi, freq);
  uint8_t lengths[kTableListSize];
  makeLengths(freq, lengths);
  static const uint8_t zeros[kTableListSize] = {};
  return dataBits(freq, lengths) + tableBlockBits(lengths, zeros, false);
}

// Cuts [lo, hi) where coding the parts separately beats one block; cuts receives the ends.
void LzBlockCoder::split(size_t lo, size_t hi, uint32_t depth, std::vector<size_t>& cuts) const {
  if (depth > 0 && hi - lo >= 2 * kMinBlockOps) {
    uint64_t whole = estimateBits(lo, hi);
    uint64_t best = whole;
    size_t bestCut = 0;
    for (int q = 1; q <= 3; ++q) {
      size_t cut = lo + (hi - lo) * q / 4;
      if (cut - lo < kMinBlockOps || hi - cut < kMinBlockOps) continue;
      uint64_t parts = estimateBits(lo, cut) + estimateBits(cut, hi) + 8;
      if (parts < best) {
        best = parts;
        bestCut = cut;
      }
    }
    if (bestCut != 0) {
      split(lo, bestCut, depth - 1, cuts);
      split(bestCut, hi, depth - 1, cuts);
      return;
    }
  }
  cuts.push_back(hi);
}

// Low-distance symbols of a block: symbol 16 where the next 16 long distances all repeat
// the last low bits, so no repeat reaches past the block.
void LzBlockCoder::planLowDistances(size_t lo, size_t hi, uint32_t lastLow,
                                    std::vector<uint8_t>& lowOut) const {
  lowOut.assign(hi - lo, kNone);
  std::vector<uint32_t> longOps;
  for (size_t i = lo; i < hi; ++i)
    if (symbols[i].low != kNone) longOps.push_back(static_cast<uint32_t>(i));
  // run[j]: how many long distances from the j-th on share its low bits.
  std::vector<uint32_t> run(longOps.size());
  for (size_t j = longOps.size(); j-- > 0;) {
    run[j] = 1;
    if (j + 1 < longOps.size() && symbols[longOps[j + 1]].low == symbols[longOps[j]].low)
      run[j] += run[j + 1];
  }
  for (size_t j = 0; j < longOps.size();) {
    uint8_t low = symbols[longOps[j]].low;
    if (low == lastLow && run[j] >= 1 + kLowDistanceRepeatCount) {
      lowOut[longOps[j] - lo] = kLowDistanceRepeatSymbol;
      for (uint32_t k = 1; k <= kLowDistanceRepeatCount; ++k)
        lowOut[longOps[j + k] - lo] = kCoveredByRepeat;
      j += 1 + kLowDistanceRepeatCount;
      continue;
    }
    lowOut[longOps[j] - lo] = low;
    lastLow = low;
    ++j;
  }
}

void LzBlockCoder::countExact(size_t lo, size_t hi, const std::vector<uint8_t>& lowOut,
                              LzSymbolStats& freq) const {
  countRange(lo, hi, freq);
  std::memset(freq.lowDistance, 0, sizeof freq.lowDistance);
  for (size_t i = lo; i < hi; ++i) {
    uint8_t l = lowOut[i - lo];
    if (l != kNone && l != kCoveredByRepeat) ++freq.lowDistance[l];
  }
}

void LzBlockCoder::writeSymbols(const LzOp* ops, size_t lo, size_t hi,
                                const std::vector<uint8_t>& lowOut, LzBitWriter& out) const {
  const uint8_t* len = current.lengths;
  const uint16_t* code = current.codes;
  for (size_t i = lo; i < hi; ++i) {
    const OpSymbols& s = symbols[i];
    const LzOp& op = ops[i];
    out.put(code[s.main], len[s.main]);
    if (s.main == kSymbolFilter) {
      // Flags with the body length in bits 0..2, longer lengths in a byte or a word.
      const LzFilterDefinition& d = (*filterDefinitions)[op.dist];
      const uint32_t n = static_cast<uint32_t>(d.body.size());
      if (n <= 6) {
        out.put(d.flags | (n - 1), 8);
      } else if (n < 7 + 256) {
        out.put(d.flags | 6, 8);
        out.put(n - 7, 8);
      } else {
        out.put(d.flags | 7, 8);
        out.put(n, 16);
      }
      for (uint8_t b : d.body) out.put(b, 8);
      continue;
    }
    if (s.main < kSymbolEndOfBlock || s.main == kSymbolRepeatLast) continue;
    if (s.main < kSymbolShortFirst) {  // recent distance: the length
      uint32_t v = op.len - kRecentLengthMin;
      uint32_t k = s.second;
      out.put(code[kRepeatLengthTableOffset + k], len[kRepeatLengthTableOffset + k]);
      out.put(v - kLengthBase[k], kLengthBits[k]);
    } else if (s.main < kSymbolLengthFirst) {  // short match: the distance bits
      uint32_t i8 = s.main - kSymbolShortFirst;
      out.put(op.dist - 1 - kShortBase[i8], kShortBits[i8]);
    } else {
      uint32_t k = s.main - kSymbolLengthFirst;
      uint32_t coded = op.len - lengthBonus(op.dist);
      out.put(coded - kMatchLengthMin - kLengthBase[k], kLengthBits[k]);
      uint32_t dc = s.second;
      out.put(code[kDistanceTableOffset + dc], len[kDistanceTableOffset + dc]);
      uint32_t v = op.dist - 1 - kDistanceBase[dc];
      uint32_t n = kDistanceBits[dc];
      if (dc < kFirstLowDistanceCode) {
        out.put(v, n);
      } else {
        if (n > 4) out.put(v >> 4, n - 4);
        uint8_t l = lowOut[i - lo];
        if (l != kCoveredByRepeat)
          out.put(code[kLowDistanceTableOffset + l], len[kLowDistanceTableOffset + l]);
      }
    }
  }
}

void LzBlockCoder::emitBlock(const LzOp* ops, size_t lo, size_t hi, LzBitWriter& out) {
  // Cost of new tables.
  planLowDistances(lo, hi, 0, lowPlan);
  LzSymbolStats freq;
  countExact(lo, hi, lowPlan, freq);
  uint8_t fresh[kTableListSize];
  makeLengths(freq, fresh);
  uint64_t newBits =
      dataBits(freq, fresh) + std::min(tableBlockBits(fresh, current.lengths, true),
                                       tableBlockBits(fresh, current.lengths, false));
  const bool mustSend = entryStart && !tablesValid;
  if (!mustSend) newBits += current.lengths[kSymbolEndOfBlock] + 1 + 4;

  if (tablesValid) {
    planLowDistances(lo, hi, lastLowBits, lowPlanOld);
    LzSymbolStats oldFreq;
    countExact(lo, hi, lowPlanOld, oldFreq);
    uint64_t oldBits = dataBits(oldFreq, current.lengths);
    if (oldBits <= newBits) {
      writeSymbols(ops, lo, hi, lowPlanOld, out);
      lastLowBits = lastLowSymbol(lowPlanOld, hi - lo, lastLowBits);
      entryStart = false;
      return;
    }
  }
  announceTableBlock(out);
  writeTableBlock(out, fresh, current.lengths);
  std::memcpy(current.lengths, fresh, kTableListSize);
  assignCanonicalCodes(current.lengths + kMainTableOffset, kMainSymbols,
                       current.codes + kMainTableOffset);
  assignCanonicalCodes(current.lengths + kDistanceTableOffset, kDistanceSymbols,
                       current.codes + kDistanceTableOffset);
  assignCanonicalCodes(current.lengths + kLowDistanceTableOffset, kLowDistanceSymbols,
                       current.codes + kLowDistanceTableOffset);
  assignCanonicalCodes(current.lengths + kRepeatLengthTableOffset, kRepeatLengthSymbols,
                       current.codes + kRepeatLengthTableOffset);
  tablesValid = true;
  entryStart = false;
  lastLowBits = 0;
  writeSymbols(ops, lo, hi, lowPlan, out);
  lastLowBits = lastLowSymbol(lowPlan, hi - lo, lastLowBits);
}

void LzBlockCoder::code(const LzOp* ops, size_t count, const LzRecentState& recent,
                        uint32_t splitDepth, LzBitWriter& out) {
  symbolize(ops, count, recent);
  countRange(0, count, chunkStats);
  std::vector<size_t> cuts;
  split(0, count, splitDepth, cuts);
  size_t lo = 0;
  for (size_t hi : cuts) {
    if (hi > lo) emitBlock(ops, lo, hi, out);
    lo = hi;
  }
}

// Where tables are in force, symbol 256 and a set bit: a table block follows in this
// entry. Otherwise (an entry's start) the decoder reads one anyway.
void LzBlockCoder::announceTableBlock(LzBitWriter& out) const {
  if (tablesValid) {
    out.put(current.codes[kSymbolEndOfBlock], current.lengths[kSymbolEndOfBlock]);
    out.put(1, 1);
  }
  out.alignToByte();
}

void LzBlockCoder::handOver(LzBitWriter& out) {
  announceTableBlock(out);
  tablesValid = false;
  entryStart = true;
}

void LzBlockCoder::endEntry(LzBitWriter& out) {
  if (!tablesValid) {
    // Nothing was coded: tables that know the end symbol only.
    LzSymbolStats freq;
    std::memset(&freq, 0, sizeof freq);
    freq.main[kSymbolEndOfBlock] = 1;
    uint8_t lengths[kTableListSize];
    makeLengths(freq, lengths);
    out.alignToByte();
    writeTableBlock(out, lengths, current.lengths);
    std::memcpy(current.lengths, lengths, kTableListSize);
    assignCanonicalCodes(current.lengths, kMainSymbols, current.codes);
    tablesValid = true;
    lastLowBits = 0;
  }
  out.put(current.codes[kSymbolEndOfBlock], current.lengths[kSymbolEndOfBlock]);
  out.put(0, 2);  // the entry ends; the next one keeps these tables
  out.alignToByte();
  entryStart = true;
}

}  // namespace zuk
