#include "pack/lz_block_coder.h"

#include <algorithm>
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

// The symbols of every op, their counts (without the end-of-block symbol) and the list of
// the ops that send low distance bits.
void LzBlockCoder::symbolize(const LzOp* ops, size_t count, const LzRecentState& recent,
                             LzSymbolStats& freq) {
  std::memset(&freq, 0, sizeof freq);
  // Grown only: every symbol used is written below, and a shrink would have the next
  // larger chunk clear the tail again.
  if (symbols.size() < count) symbols.resize(count);
  longOps.clear();
  uint32_t lastLength = recent.lastLength;
  for (size_t i = 0; i < count; ++i) {
    const LzOp& op = ops[i];
    OpSymbols& s = symbols[i];
    s.second = kNone;
    s.low = kNone;
    if (op.kind == OpLiteral) {
      s.main = op.aux;
      ++freq.main[op.aux];
      continue;
    }
    if (op.kind == OpFilter) {
      s.main = kSymbolFilter;
      ++freq.main[kSymbolFilter];
      continue;
    }
    if (op.kind == OpRecent) {
      if (op.aux == 0 && op.len == lastLength) {
        s.main = kSymbolRepeatLast;
        ++freq.main[kSymbolRepeatLast];
        continue;  // lastLength stays
      }
      s.main = static_cast<uint16_t>(kSymbolRecentFirst + op.aux);
      s.second = static_cast<uint8_t>(fastLengthCode(op.len - kRecentLengthMin));
      ++freq.repeatLength[s.second];
    } else if (op.len == kShortMatchLength) {
      s.main = static_cast<uint16_t>(kSymbolShortFirst + shortCodeFor(op.dist - 1));
    } else {
      uint32_t coded = op.len - lengthBonus(op.dist);
      s.main = static_cast<uint16_t>(kSymbolLengthFirst + fastLengthCode(coded - kMatchLengthMin));
      uint32_t v = op.dist - 1;
      uint32_t dc = fastDistanceCode(v);
      s.second = static_cast<uint8_t>(dc);
      ++freq.distance[dc];
      if (dc >= kFirstLowDistanceCode) {
        s.low = static_cast<uint8_t>((v - kDistanceBase[dc]) & 15);
        ++freq.lowDistance[s.low];
        longOps.push_back(static_cast<uint32_t>(i));
      }
    }
    ++freq.main[s.main];
    lastLength = op.len;
  }
}

// Counts the symbols of ops [lo, hi), without the end-of-block symbol.
void LzBlockCoder::countRange(size_t lo, size_t hi, LzSymbolStats& freq) const {
  std::memset(&freq, 0, sizeof freq);
  const OpSymbols* sym = symbols.data();
  for (size_t i = lo; i < hi; ++i) {
    const OpSymbols& s = sym[i];
    ++freq.main[s.main];
    if (s.second != kNone) {
      if (s.main >= kSymbolLengthFirst)
        ++freq.distance[s.second];
      else
        ++freq.repeatLength[s.second];
    }
    if (s.low != kNone) ++freq.lowDistance[s.low];
  }
}

namespace {

constexpr size_t kStatsCounts = sizeof(LzSymbolStats) / sizeof(uint32_t);
static_assert(sizeof(LzSymbolStats) == kStatsCounts * sizeof(uint32_t), "stats are plain counts");

void addStats(LzSymbolStats& to, const LzSymbolStats& from) {
  uint32_t* a = &to.main[0];
  const uint32_t* b = &from.main[0];
  for (size_t i = 0; i < kStatsCounts; ++i) a[i] += b[i];
}

}  // namespace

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

// Bits of a block with these counts (the end-of-block symbol not yet counted) under fresh
// tables, the table block included.
uint64_t LzBlockCoder::estimateBits(const LzSymbolStats& counts) const {
  LzSymbolStats freq = counts;
  freq.main[kSymbolEndOfBlock] += 1;
  uint8_t lengths[kTableListSize];
  makeLengths(freq, lengths);
  static const uint8_t zeros[kTableListSize] = {};
  return dataBits(freq, lengths) + tableBlockBits(lengths, zeros, false);
}

// Cuts [lo, hi), whose symbols counts holds, where coding the parts separately beats one
// block; cuts receives the ends and the counts of the blocks. The candidate cuts are the
// quarter points, so the counts of the four quarters give every estimate.
void LzBlockCoder::split(size_t lo, size_t hi, const LzSymbolStats& counts, uint32_t depth,
                         std::vector<Cut>& cuts) const {
  if (depth > 0 && hi - lo >= 2 * kMinBlockOps) {
    size_t at[5];
    for (int q = 0; q <= 4; ++q) at[q] = lo + (hi - lo) * q / 4;
    LzSymbolStats quarter[4];
    for (int q = 0; q < 3; ++q) countRange(at[q], at[q + 1], quarter[q]);
    // The last quarter is what the first three leave of the whole.
    uint32_t* last = &quarter[3].main[0];
    for (size_t i = 0; i < kStatsCounts; ++i)
      last[i] = (&counts.main[0])[i] - (&quarter[0].main[0])[i] - (&quarter[1].main[0])[i] -
                (&quarter[2].main[0])[i];
    uint64_t best = estimateBits(counts);
    size_t bestCut = 0;
    LzSymbolStats bestLeft{}, bestRight{};
    for (int q = 1; q <= 3; ++q) {
      size_t cut = at[q];
      if (cut - lo < kMinBlockOps || hi - cut < kMinBlockOps) continue;
      LzSymbolStats left = quarter[0], right = quarter[3];
      for (int k = 1; k < q; ++k) addStats(left, quarter[k]);
      for (int k = q; k < 3; ++k) addStats(right, quarter[k]);
      uint64_t parts = estimateBits(left) + estimateBits(right) + 8;
      if (parts < best) {
        best = parts;
        bestCut = cut;
        bestLeft = left;
        bestRight = right;
      }
    }
    if (bestCut != 0) {
      split(lo, bestCut, bestLeft, depth - 1, cuts);
      split(bestCut, hi, bestRight, depth - 1, cuts);
      return;
    }
  }
  cuts.push_back({hi, counts});
}

// Low-distance symbols of the block whose long distances are longOps[a..b): symbol 16 where
// the next 16 long distances all repeat the last low bits, so no repeat reaches past the
// block. lowOut[j - a] receives the symbol of the j-th, lowFreq their counts.
void LzBlockCoder::planLowDistances(size_t a, size_t b, uint32_t lastLow,
                                    std::vector<uint8_t>& lowOut, uint32_t* lowFreq) {
  std::memset(lowFreq, 0, sizeof(uint32_t) * kLowDistanceSymbols);
  const size_t n = b - a;
  lowOut.resize(n);
  // runs[j]: how many long distances from the j-th on share its low bits.
  runs.resize(n);
  for (size_t j = n; j-- > 0;) {
    runs[j] = 1;
    if (j + 1 < n && symbols[longOps[a + j + 1]].low == symbols[longOps[a + j]].low)
      runs[j] += runs[j + 1];
  }
  for (size_t j = 0; j < n;) {
    uint8_t low = symbols[longOps[a + j]].low;
    if (low == lastLow && runs[j] >= 1 + kLowDistanceRepeatCount) {
      lowOut[j] = kLowDistanceRepeatSymbol;
      ++lowFreq[kLowDistanceRepeatSymbol];
      for (uint32_t k = 1; k <= kLowDistanceRepeatCount; ++k) lowOut[j + k] = kCoveredByRepeat;
      j += 1 + kLowDistanceRepeatCount;
      continue;
    }
    lowOut[j] = low;
    ++lowFreq[low];
    lastLow = low;
    ++j;
  }
}

void LzBlockCoder::writeSymbols(const LzOp* ops, size_t lo, size_t hi,
                                const std::vector<uint8_t>& lowOut, LzBitWriter& out) const {
  const uint8_t* len = current.lengths;
  const uint16_t* code = current.codes;
  size_t nextLong = 0;  // index in lowOut of the next long distance
  // No symbol but a filter's writes more than this many bytes.
  constexpr size_t kOpBytesMax = 16;
  LzBitBurst bits(out);
  for (size_t i = lo; i < hi; ++i) {
    const OpSymbols& s = symbols[i];
    const LzOp& op = ops[i];
    bits.room(kOpBytesMax);
    bits.put(code[s.main], len[s.main]);
    if (s.main == kSymbolFilter) {
      bits.finish();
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
      bits.resume();
      continue;
    }
    if (s.main < kSymbolEndOfBlock || s.main == kSymbolRepeatLast) continue;
    if (s.main < kSymbolShortFirst) {  // recent distance: the length
      uint32_t v = op.len - kRecentLengthMin;
      uint32_t k = s.second;
      bits.put(code[kRepeatLengthTableOffset + k], len[kRepeatLengthTableOffset + k]);
      bits.put(v - kLengthBase[k], kLengthBits[k]);
    } else if (s.main < kSymbolLengthFirst) {  // short match: the distance bits
      uint32_t i8 = s.main - kSymbolShortFirst;
      bits.put(op.dist - 1 - kShortBase[i8], kShortBits[i8]);
    } else {
      uint32_t k = s.main - kSymbolLengthFirst;
      uint32_t coded = op.len - lengthBonus(op.dist);
      bits.put(coded - kMatchLengthMin - kLengthBase[k], kLengthBits[k]);
      uint32_t dc = s.second;
      bits.put(code[kDistanceTableOffset + dc], len[kDistanceTableOffset + dc]);
      uint32_t v = op.dist - 1 - kDistanceBase[dc];
      uint32_t n = kDistanceBits[dc];
      if (dc < kFirstLowDistanceCode) {
        bits.put(v, n);
      } else {
        if (n > 4) bits.put(v >> 4, n - 4);
        uint8_t l = lowOut[nextLong++];
        if (l != kCoveredByRepeat)
          bits.put(code[kLowDistanceTableOffset + l], len[kLowDistanceTableOffset + l]);
      }
    }
  }
  bits.finish();
}

void LzBlockCoder::emitBlock(const LzOp* ops, size_t lo, size_t hi, const LzSymbolStats& counts,
                             LzBitWriter& out) {
  // Cost of new tables.
  LzSymbolStats freq = counts;
  freq.main[kSymbolEndOfBlock] += 1;
  // The block's long distances.
  const size_t a = static_cast<size_t>(
      std::lower_bound(longOps.begin(), longOps.end(), static_cast<uint32_t>(lo)) -
      longOps.begin());
  const size_t b = static_cast<size_t>(
      std::lower_bound(longOps.begin() + a, longOps.end(), static_cast<uint32_t>(hi)) -
      longOps.begin());
  planLowDistances(a, b, 0, lowPlan, freq.lowDistance);
  uint8_t fresh[kTableListSize];
  makeLengths(freq, fresh);
  uint64_t newBits =
      dataBits(freq, fresh) + std::min(tableBlockBits(fresh, current.lengths, true),
                                       tableBlockBits(fresh, current.lengths, false));
  const bool mustSend = entryStart && !tablesValid;
  if (!mustSend) newBits += current.lengths[kSymbolEndOfBlock] + 1 + 4;

  if (tablesValid) {
    LzSymbolStats oldFreq = freq;
    planLowDistances(a, b, lastLowBits, lowPlanOld, oldFreq.lowDistance);
    uint64_t oldBits = dataBits(oldFreq, current.lengths);
    if (oldBits <= newBits) {
      writeSymbols(ops, lo, hi, lowPlanOld, out);
      lastLowBits = lastLowSymbol(lowPlanOld, b - a, lastLowBits);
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
  lastLowBits = lastLowSymbol(lowPlan, b - a, lastLowBits);
}

void LzBlockCoder::code(const LzOp* ops, size_t count, const LzRecentState& recent,
                        uint32_t splitDepth, LzBitWriter& out) {
  LzSymbolStats counts;
  symbolize(ops, count, recent, counts);
  blockCuts.clear();
  split(0, count, counts, splitDepth, blockCuts);
  chunkStats = counts;
  chunkStats.main[kSymbolEndOfBlock] += 1;
  size_t lo = 0;
  for (const Cut& c : blockCuts) {
    if (c.end > lo) emitBlock(ops, lo, c.end, c.counts, out);
    lo = c.end;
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
