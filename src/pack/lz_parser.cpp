#include "pack/lz_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pack/huffman_builder.h"

namespace zuk {

namespace {

// Fast levels: hashBits, recent distances checked (depth), nice, lazy, then shortBytes, ways,
// longBits, skipShift (and insertStep, 1 unless given).
constexpr LzLevelParams kLevels[5] = {
    {16, 2, 32, 1, false, true, 5, 1, 16, 7, 2},  // 1: fastest
    {16, 4, 32, 1, false, true, 4, 2, 17, 7},     // 2
    {16, 4, 48, 1, false, true, 4, 4, 17, 7},     // 3: default
    {18, 32, 128, 2, false, false, 0, 0, 0, 0},   // 4
    {20, 40, 128, 0, true, false, 0, 0, 0, 0},    // 5: smallest
};

// Rough costs in bits for the lazy levels' choices.
constexpr uint32_t kLiteralBits = 7;

uint32_t newMatchBits(uint32_t len, uint32_t dist) {
  if (len == 2) return 6 + kShortBits[shortCodeFor(dist - 1)];
  uint32_t coded = len - lengthBonus(dist);
  uint32_t k = fastLengthCode(coded - kMatchLengthMin);
  uint32_t dc = fastDistanceCode(dist - 1);
  return 6 + kLengthBits[k] + 5 + kDistanceBits[dc];
}

uint32_t recentMatchBits(uint32_t len, uint32_t index) {
  uint32_t k = fastLengthCode(len - kRecentLengthMin);
  return 5 + index + 3 + kLengthBits[k];
}

int32_t gainOf(uint32_t len, uint32_t bits) {
  return static_cast<int32_t>(len * kLiteralBits) - static_cast<int32_t>(bits);
}

// The fast levels' widest step through data without matches.
constexpr uint32_t kMaxSkip = 32;

// Optimal parse: positions priced per segment before the path is chosen.
constexpr uint32_t kOptimalSpan = 4096;
// Longest stretch parsed twice: its first pass's matches are kept until the second.
constexpr uint32_t kPassSpan = 1u << 16;
// Fewer positions than this are not worth starting the finder thread for.
constexpr uint32_t kAheadMin = 1u << 12;
// The second pass pays where the stretch's own codes would save at least this many
// thousandths of its bits under the prices of the blocks before.
constexpr uint64_t kSecondPassGain = 20;
// Farthest distance of a match of length 2.
constexpr uint32_t kShortDistanceMax = 256;
constexpr uint32_t kInfinity = 0xFFFFFFFFu;

}  // namespace

const LzLevelParams& lzLevelParams(int level) {
  if (level < 1) level = 1;
  if (level > 5) level = 5;
  return kLevels[level - 1];
}

void LzParser::init(const LzLevelParams& p) {
  params = p;
  if (p.optimal) {
    tree.init(p.hashBits);
    nodes.resize(kOptimalSpan + kEncMaxMatch + 2);
    // Room for the matches of most stretches (text finds about three per position).
    recorded.reserve(size_t(kPassSpan) * 4);
    recordedStart.reserve(size_t(kPassSpan) + kEncMaxMatch + 1);
    resetPrices();
  } else if (p.fast) {
    fast.init(p.hashBits, p.shortBytes, p.ways, p.longBits);
  } else {
    buckets.init(p.hashBits, p.depth);
  }
  haveCached = false;
}

void LzParser::resetPrices() {
  // Until a block has been coded: literals a byte, other symbols middling.
  std::fill(mainPrice, mainPrice + kMainSymbols, 8);
  for (uint32_t i = kSymbolEndOfBlock; i < kMainSymbols; ++i) mainPrice[i] = 9;
  mainPrice[kSymbolRecentFirst] = 6;
  std::fill(distPrice, distPrice + kDistanceSymbols, 6);
  std::fill(lowPrice, lowPrice + kLowDistanceSymbols, 4);
  std::fill(repLenPrice, repLenPrice + kRepeatLengthSymbols, 4);
  buildPriceTables();
}

void LzParser::setStats(const LzSymbolStats& stats) {
  // Every symbol stays possible: counts plus one.
  auto price = [](const uint32_t* freq, uint32_t n, uint8_t* out) {
    uint32_t f[kMainSymbols];
    for (uint32_t i = 0; i < n; ++i) f[i] = freq[i] * 2 + 1;
    buildCodeLengths(f, n, kMaxCodeLength, out);
  };
  price(stats.main, kMainSymbols, mainPrice);
  price(stats.distance, kDistanceSymbols, distPrice);
  price(stats.lowDistance, kLowDistanceSymbols, lowPrice);
  price(stats.repeatLength, kRepeatLengthSymbols, repLenPrice);
  buildPriceTables();
}

void LzParser::parse(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                     std::vector<LzOp>& ops) {
  if (params.optimal)
    parseOptimal(s, pos, target, recent, ops);
  else if (params.fast)
    parseFast(s, pos, target, recent, ops);
  else
    parseLazy(s, pos, target, recent, ops);
}

// ---- Lazy parse over hash buckets ------------------------------------------------------

namespace {

struct Choice {
  uint32_t len = 0;
  uint32_t dist = 0;  // distance, or the recent index
  bool recent = false;
  int32_t gain = 0;
};

}  // namespace

void LzParser::parseLazy(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                         std::vector<LzOp>& ops) {
  uint32_t inserted = pos;  // positions below this are in the finder
  auto insert = [&](uint32_t p) {
    if (s.end - p < 4) return;
    buckets.insert(s, p);
  };
  auto best = [&](uint32_t p) {
    Choice c;
    uint32_t avail = s.end - p;
    if (avail < 2) return c;
    uint32_t maxLen = std::min<uint32_t>(kEncMaxMatch, avail);
    const uint8_t* cur = s.at(p);
    const uint32_t reach = s.reach(p);
    for (uint32_t k = 0; k < kRecentDistances; ++k) {
      uint32_t d = recent.dist[k];
      if (d == 0 || d > reach) continue;
      const uint8_t* m = cur - d;
      if (m[0] != cur[0] || m[1] != cur[1]) continue;
      uint32_t n = matchLength(cur, m, maxLen);
      int32_t g = gainOf(n, recentMatchBits(n, k));
      if (g > c.gain) c = {n, k, true, g};
    }
    if (avail >= 4 && p >= inserted) {
      uint32_t dist = 0;
      uint32_t n = buckets.findAndInsert(s, p, maxLen, params.nice, dist);
      inserted = p + 1;
      if (n >= 2) {
        int32_t g = gainOf(n, newMatchBits(n, dist));
        if (g > c.gain) c = {n, dist, false, g};
      }
    }
    return c;
  };

  Choice cur = best(pos);
  while (pos < target) {
    if (cur.len == 0) {
      ops.push_back({0, 1, OpLiteral, *s.at(pos)});
      ++pos;
      cur = best(pos);
      continue;
    }
    // Look ahead: a clearly better match one or two bytes on is worth a literal.
    bool deferred = false;
    if (cur.len < params.nice / 2) {
      for (uint32_t ahead = 1; ahead <= params.lazy && pos + ahead < s.end; ++ahead) {
        // The buckets must hold every position before the one searched.
        while (inserted < pos + ahead) {
          insert(inserted);
          ++inserted;
        }
        Choice next = best(pos + ahead);
        if (next.gain > cur.gain + static_cast<int32_t>(ahead * kLiteralBits) - 1) {
          for (uint32_t i = 0; i < ahead; ++i) {
            ops.push_back({0, 1, OpLiteral, *s.at(pos)});
            ++pos;
          }
          cur = next;
          deferred = true;
          break;
        }
      }
    }
    if (deferred) continue;
    LzOp op;
    op.len = static_cast<uint16_t>(cur.len);
    if (cur.recent) {
      op = {0, static_cast<uint16_t>(cur.len), OpRecent, static_cast<uint8_t>(cur.dist)};
    } else {
      op = {cur.dist, static_cast<uint16_t>(cur.len), OpMatch, 0};
    }
    ops.push_back(op);
    recent.apply(op);
    uint32_t next = pos + cur.len;
    if (inserted < pos + 1) inserted = pos + 1;
    // Inside a long match only its end is worth finding again: repeats of such length are
    // met through the positions that were recorded.
    if (cur.len >= params.nice && next - 8 > inserted) inserted = next - 8;
    while (inserted < next) {
      insert(inserted);
      ++inserted;
    }
    pos = next;
    cur = best(pos);
  }
}

// ---- Lazy parse over a few candidates per hash -------------------------------------------

namespace {

// A literal op made in a register. Filled field by field, it went through memory, and its
// 8-byte copy into the vector waited for the four narrow stores to merge (a tenth of the
// parse's time at level 1, where most bytes are literals).
ZUK_FORCE_INLINE LzOp literalOp(uint8_t byte) {
#if ZUK_LITTLE_ENDIAN
  static_assert(sizeof(LzOp) == 8 && offsetof(LzOp, len) == 4 && offsetof(LzOp, kind) == 6 &&
                    offsetof(LzOp, aux) == 7,
                "LzOp layout");
  static_assert(OpLiteral == 0, "a literal's kind is 0");
  const uint64_t v = (uint64_t(1) << 32) | (uint64_t(byte) << 56);
  LzOp op;
  std::memcpy(&op, &v, sizeof op);
  return op;
#else
  return {0, 1, OpLiteral, byte};
#endif
}

}  // namespace

void LzParser::parseFast(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                         std::vector<LzOp>& ops) {
  const uint32_t recentChecked = params.depth;
  const bool useLong = fast.hasLong();
  const uint32_t ways = fast.shortWays();
  // The best choice at q, which needs 8 bytes of data; records q.
  auto search = [&](uint32_t q) ZUK_FORCE_INLINE_LAMBDA {
    Choice c;
    const uint8_t* cur = s.at(q);
    const uint32_t maxLen = std::min<uint32_t>(kEncMaxMatch, s.end - q);
    const uint32_t reach = s.reach(q);
    const uint32_t head = loadLe32(cur);
    for (uint32_t k = 0; k < recentChecked; ++k) {
      const uint32_t d = recent.dist[k];
      if (d - 1 >= reach || loadLe32(cur - d) != head) continue;
      const uint32_t n = 4 + matchLength(cur + 4, cur - d + 4, maxLen - 4);
      const int32_t g = gainOf(n, recentMatchBits(n, k));
      if (g > c.gain) c = {n, k, true, g};
    }
    FastHashFinder::Slot shortCands[4], longCand{0, 0};
    fast.findAndInsert(cur, q, shortCands, longCand);
    auto consider = [&](const FastHashFinder::Slot& cand) {
      const uint32_t d = q - cand.pos;
      // The window is read only when the recorded bytes agree; it has the last word (a
      // position recorded a wrap of the counter ago holds other bytes now).
      if (cand.head != head || d - 1 >= reach || loadLe32(cur - d) != head) return;
      const uint32_t n = 4 + matchLength(cur + 4, cur - d + 4, maxLen - 4);
      if (n <= c.len || !sendableMatch(n, d)) return;
      const int32_t g = gainOf(n, newMatchBits(n, d));
      if (g > c.gain) c = {n, d, false, g};
    };
    if (useLong) consider(longCand);
    for (uint32_t k = 0; k < ways; ++k) consider(shortCands[k]);
    return c;
  };

  uint32_t p = pos;
  uint32_t anchor = p;  // where the literals since the last match began
  while (p < target) {
    if (s.end - p < 8) {
      ops.push_back(literalOp(*s.at(p)));
      ++p;
      continue;
    }
    Choice c = search(p);
    if (c.gain <= 0) {
      // Long stretches without a match are most likely noise: search ever more sparsely, but
      // not so sparsely that a copy of earlier noise (a file packed twice) goes unnoticed:
      // copy and original are both searched at most every kMaxSkip bytes.
      const uint32_t step = std::min(1 + ((p - anchor) >> params.skipShift), kMaxSkip);
      const uint32_t stop = std::min(p + step, target);
      for (; p < stop; ++p) ops.push_back(literalOp(*s.at(p)));
      continue;
    }
    // A clearly better match one byte on is worth a literal.
    while (params.lazy && c.len < params.nice && p + 1 < target && s.end - (p + 1) >= 8) {
      const Choice next = search(p + 1);
      if (next.gain <= c.gain + static_cast<int32_t>(kLiteralBits)) break;
      ops.push_back(literalOp(*s.at(p)));
      ++p;
      c = next;
    }
    const LzOp op =
        c.recent ? LzOp{0, static_cast<uint16_t>(c.len), OpRecent, static_cast<uint8_t>(c.dist)}
                 : LzOp{c.dist, static_cast<uint16_t>(c.len), OpMatch, 0};
    ops.push_back(op);
    recent.apply(op);
    const uint32_t end = p + c.len;
    const uint32_t last = std::min(end, s.end - 7);  // positions with 8 bytes of data
    // The match's end is searched next: its slots arrive while the match is recorded.
    if (s.end - end >= 8) fast.prefetch(s.at(end));
    // Positions inside a match are recorded: matches found there spare searches later.
    // Inside a long match only its end is worth finding again.
    uint32_t q = p + 1;
    if (c.len >= params.nice && end - 8 > q) q = end - 8;
    // The rest every insertStep bytes, and the last two, which the next search may meet.
    for (; q + 2 < last; q += params.insertStep) fast.insert(s.at(q), q);
    if (last >= 2 && last - 2 > q) q = last - 2;
    for (; q < last; ++q) fast.insert(s.at(q), q);
    p = end;
    anchor = p;
  }
  pos = p;
}

// ---- Cost-based parse over a binary tree -----------------------------------------------

namespace {

// Symbol counts of ops as the block coder will make them (without the low-distance repeat).
void countSymbols(const LzOp* ops, size_t count, const LzRecentState& recent, LzSymbolStats& freq) {
  std::fill(&freq.main[0], &freq.main[0] + sizeof freq / sizeof(uint32_t), 0u);
  uint32_t lastLength = recent.lastLength;
  for (size_t i = 0; i < count; ++i) {
    const LzOp& op = ops[i];
    if (op.kind == OpLiteral) {
      ++freq.main[op.aux];
      continue;
    }
    if (op.kind == OpRecent) {
      if (op.aux == 0 && op.len == lastLength) {
        ++freq.main[kSymbolRepeatLast];
        continue;
      }
      ++freq.main[kSymbolRecentFirst + op.aux];
      ++freq.repeatLength[fastLengthCode(op.len - kRecentLengthMin)];
    } else if (op.len == kShortMatchLength) {
      ++freq.main[kSymbolShortFirst + shortCodeFor(op.dist - 1)];
    } else {
      const uint32_t coded = op.len - lengthBonus(op.dist);
      ++freq.main[kSymbolLengthFirst + fastLengthCode(coded - kMatchLengthMin)];
      const uint32_t v = op.dist - 1;
      const uint32_t dc = fastDistanceCode(v);
      ++freq.distance[dc];
      if (dc >= kFirstLowDistanceCode) ++freq.lowDistance[(v - kDistanceBase[dc]) & 15];
    }
    lastLength = op.len;
  }
  freq.main[kSymbolEndOfBlock] += 1;
}

}  // namespace

// Prices by length, so that the parse's inner loops only add.
void LzParser::buildPriceTables() {
  for (uint32_t bonus = 0; bonus < 3; ++bonus) {
    for (uint32_t l = 0; l <= kEncMaxMatch; ++l) {
      if (l < kMatchLengthMin + bonus) {
        lenPrice[bonus][l] = 0;  // never read: such lengths cannot be sent
        continue;
      }
      const uint32_t k = fastLengthCode(l - bonus - kMatchLengthMin);
      lenPrice[bonus][l] = mainPrice[kSymbolLengthFirst + k] + kLengthBits[k];
    }
  }
  for (uint32_t d = 1; d <= kShortDistanceMax; ++d) {
    const uint32_t i = shortCodeFor(d - 1);
    shortPrice[d] = mainPrice[kSymbolShortFirst + i] + kShortBits[i];
  }
  repLenPriceOf[0] = repLenPriceOf[1] = 0;
  for (uint32_t l = kRecentLengthMin; l <= kEncMaxMatch; ++l) {
    const uint32_t k = fastLengthCode(l - kRecentLengthMin);
    repLenPriceOf[l] = repLenPrice[k] + kLengthBits[k];
  }
}

uint32_t LzParser::findMatches(const LzSpan& s, uint32_t p, LzMatch* out) {
  if (source == MatchSource::Replay && p - recordBase < recordEnd - recordBase) {
    // Found in the first pass (none where it skipped the position).
    const uint32_t at = p - recordBase;
    const uint32_t first = recordedStart[at], last = recordedStart[at + 1];
    for (uint32_t j = first; j < last; ++j) out[j - first] = LzMatch::unpack(recorded[j]);
    return last - first;
  }
  uint32_t count;
  if (haveCached && cachedPos == p) {
    haveCached = false;
    std::copy(cached.begin(), cached.end(), out);
    count = static_cast<uint32_t>(cached.size());
  } else if (finderAhead.covers(p)) {
    count = finderAhead.matchesAt(p, out);
  } else {
    finderAhead.join();
    const uint32_t avail = s.end - p;
    if (avail < 4) {
      count = 0;
    } else {
      const uint32_t maxLen = std::min<uint32_t>(kEncMaxMatch, avail);
      count = tree.findAndInsert(s, p, maxLen, params.depth, out);
    }
  }
  if (source == MatchSource::Record && p - recordBase >= recordedStart.size()) {
    // Positions skipped since the last one recorded have no matches.
    while (recordedStart.size() <= p - recordBase)
      recordedStart.push_back(static_cast<uint32_t>(recorded.size()));
    for (uint32_t j = 0; j < count; ++j) recorded.push_back(out[j].packed());
  }
  return count;
}

void LzParser::insertOnly(const LzSpan& s, uint32_t from, uint32_t to) {
  haveCached = false;
  finderAhead.join();
  for (uint32_t p = from; p != to; ++p) {
    const uint32_t avail = s.end - p;
    if (avail < (params.fast ? 8u : 4u)) continue;
    if (params.optimal)
      tree.skip(s, p, std::min<uint32_t>(kEncMaxMatch, avail), params.depth);
    else if (params.fast)
      fast.insert(s.at(p), p);
    else
      buckets.insert(s, p);
  }
}

void LzParser::rebase(uint32_t delta) {
  // The finder thread holds the tree until joined; its range is forgotten at the end of
  // every parse call, so nothing else keeps a position across calls.
  finderAhead.join();
  finderAhead.clear();
  if (haveCached) cachedPos -= delta;
  if (params.optimal)
    tree.rebase(delta);
  else if (params.fast)
    fast.rebase(delta);
  else
    buckets.rebase(delta);
}

void LzParser::skipPositions(const LzSpan& s, uint32_t from, uint32_t to) {
  // The second pass goes over positions the tree holds already.
  if (source == MatchSource::Replay && from - recordBase < recordEnd - recordBase) from = recordEnd;
  for (uint32_t p = from; p < to; ++p) {
    if (haveCached && cachedPos == p) {
      haveCached = false;
      continue;
    }
    if (finderAhead.covers(p)) continue;  // searched ahead, so in the tree already
    finderAhead.join();
    uint32_t avail = s.end - p;
    if (avail < 4) continue;
    tree.skip(s, p, std::min<uint32_t>(kEncMaxMatch, avail), params.depth);
  }
}

uint32_t LzParser::distancePrice(uint32_t dist) const {
  uint32_t v = dist - 1;
  uint32_t dc = fastDistanceCode(v);
  uint32_t bits = kDistanceBits[dc];
  if (dc >= kFirstLowDistanceCode)
    return distPrice[dc] + (bits - 4) + lowPrice[(v - kDistanceBase[dc]) & 15];
  return distPrice[dc] + bits;
}

// Bits of symbols with these counts under the prices in force.
uint64_t LzParser::pricedBits(const LzSymbolStats& st) const {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < kMainSymbols; ++i) bits += uint64_t(st.main[i]) * mainPrice[i];
  for (uint32_t i = 0; i < kDistanceSymbols; ++i) bits += uint64_t(st.distance[i]) * distPrice[i];
  for (uint32_t i = 0; i < kLowDistanceSymbols; ++i)
    bits += uint64_t(st.lowDistance[i]) * lowPrice[i];
  for (uint32_t i = 0; i < kRepeatLengthSymbols; ++i)
    bits += uint64_t(st.repeatLength[i]) * repLenPrice[i];
  return bits;
}

// Each stretch of a chunk is parsed with the prices of the blocks before it, keeping the
// matches found; where the stretch's own symbols would price it clearly lower, it is parsed
// again over those matches with their prices, which are close to the codes it will be sent
// with.
void LzParser::parseOptimal(const LzSpan& s, uint32_t& pos, uint32_t target, LzRecentState& recent,
                            std::vector<LzOp>& ops) {
  // Every position below target is reached in this call with this span, so the finder
  // thread may search them all ahead (from the first one the tree does not hold yet); the
  // parse itself searches what its last match passes beyond.
  const uint32_t unsearched = haveCached && cachedPos == pos ? pos + 1 : pos;
  if (finderThread && target > unsearched && target - unsearched >= kAheadMin)
    finderAhead.start(tree, s, unsearched, target, params.depth);
  while (pos < target) {
    const uint32_t stop = target - pos > kPassSpan ? pos + kPassSpan : target;
    source = MatchSource::Record;
    recordBase = pos;
    recorded.clear();
    recordedStart.clear();
    const size_t firstOp = ops.size();
    uint32_t firstEnd = pos;
    LzRecentState firstRecent = recent;
    parseOptimalPass(s, firstEnd, stop, firstRecent, ops);
    source = MatchSource::Finder;
    LzSymbolStats own;
    countSymbols(ops.data() + firstOp, ops.size() - firstOp, recent, own);
    const uint64_t before = pricedBits(own);
    setStats(own);
    const uint64_t after = pricedBits(own);
    if (after >= before || (before - after) * 1000 < before * kSecondPassGain) {
      // The prices hardly moved: the first pass stands.
      pos = firstEnd;
      recent = firstRecent;
      continue;
    }
    while (recordedStart.size() <= firstEnd - recordBase)
      recordedStart.push_back(static_cast<uint32_t>(recorded.size()));
    recordEnd = firstEnd;
    ops.resize(firstOp);
    source = MatchSource::Replay;
    parseOptimalPass(s, pos, firstEnd, recent, ops);
    source = MatchSource::Finder;
  }
  finderAhead.join();
  finderAhead.clear();
}

void LzParser::parseOptimalPass(const LzSpan& s, uint32_t& pos, uint32_t target,
                                LzRecentState& recent, std::vector<LzOp>& ops) {
  LzMatch matches[kEncMaxMatch * 2 + 8];
  std::vector<LzOp>& path = pathScratch;

  while (pos < target) {
    Node* n = nodes.data();
    n[0].price = 0;
    n[0].recent = recent;
    uint32_t filled = 0;  // nodes 1..filled have a price
    // Nodes up to t get a price before they are relaxed.
    auto reach = [&](uint32_t t) {
      while (filled < t) n[++filled].price = kInfinity;
    };
    auto relax = [&](uint32_t t, uint32_t price, uint32_t from, uint8_t kind, uint32_t len,
                     uint32_t dist) {
      if (price < n[t].price) {
        n[t].price = price;
        n[t].from = from;
        n[t].kind = kind;
        n[t].len = static_cast<uint16_t>(len);
        n[t].dist = dist;
      }
    };

    uint32_t i = 0;
    bool forced = false;
    LzOp forcedOp{};
    for (;; ++i) {
      uint32_t p = pos + i;
      if (i > 0 && (i >= kOptimalSpan || p >= target)) break;
      uint32_t avail = s.end - p;
      if (avail == 0) break;
      Node& node = n[i];
      if (i > 0) {
        const Node& prev = n[node.from];
        node.recent = prev.recent;
        if (node.kind == OpMatch)
          node.recent.apply({node.dist, node.len, OpMatch, 0});
        else if (node.kind == OpRecent)
          node.recent.apply({0, node.len, OpRecent, static_cast<uint8_t>(node.dist)});
      }
      uint32_t count = findMatches(s, p, matches);
      uint32_t maxLen = std::min<uint32_t>(kEncMaxMatch, avail);
      const uint8_t* cur = s.at(p);
      const uint32_t farthest = s.reach(p);
      uint32_t repLen[kRecentDistances] = {};
      uint32_t bestRep = 0, bestRepLen = 0;
      if (avail >= 2) {
        for (uint32_t k = 0; k < kRecentDistances; ++k) {
          uint32_t d = node.recent.dist[k];
          if (d == 0 || d > farthest) continue;
          const uint8_t* m = cur - d;
          if (m[0] != cur[0] || m[1] != cur[1]) continue;
          repLen[k] = matchLength(cur, m, maxLen);
          if (repLen[k] > bestRepLen) {
            bestRepLen = repLen[k];
            bestRep = k;
          }
        }
      }
      uint32_t longest = count ? matches[count - 1].len : 0;
      if (longest >= params.nice || bestRepLen >= params.nice) {
        if (i > 0) {
          // End the segment here; the next one starts with this position's matches.
          if (source != MatchSource::Replay) {
            cached.assign(matches, matches + count);
            cachedPos = p;
            haveCached = true;
          }
          break;
        }
        if (bestRepLen + 1 >= longest)
          forcedOp = {0, static_cast<uint16_t>(bestRepLen), OpRecent,
                      static_cast<uint8_t>(bestRep)};
        else
          forcedOp = {matches[count - 1].dist, static_cast<uint16_t>(longest), OpMatch, 0};
        forced = true;
        break;
      }

      reach(i + std::max(std::max(longest, bestRepLen), 1u));
      const uint32_t base = node.price;
      relax(i + 1, base + mainPrice[*cur], i, OpLiteral, 1, 0);
      for (uint32_t k = 0; k < kRecentDistances; ++k) {
        const uint32_t len = repLen[k];
        if (len < 2) continue;
        const uint32_t b = base + mainPrice[kSymbolRecentFirst + k];
        for (uint32_t l = 2; l <= len; ++l) relax(i + l, b + repLenPriceOf[l], i, OpRecent, l, k);
        // The previous match again, by its own symbol.
        const uint32_t last = node.recent.lastLength;
        if (k == 0 && last >= 2 && last <= len)
          relax(i + last, base + mainPrice[kSymbolRepeatLast], i, OpRecent, last, 0);
      }
      uint32_t from = 2;
      for (uint32_t j = 0; j < count; ++j) {
        const LzMatch& m = matches[j];
        uint32_t l = from;
        from = m.len + 1;
        if (l == kShortMatchLength) {
          if (m.dist <= kShortDistanceMax)
            relax(i + 2, base + shortPrice[m.dist], i, OpMatch, 2, m.dist);
          l = 3;
        }
        const uint32_t bonus = lengthBonus(m.dist);
        const uint32_t* lp = lenPrice[bonus];
        if (l < kMatchLengthMin + bonus) l = kMatchLengthMin + bonus;
        const uint32_t b = base + distancePrice(m.dist);
        for (; l <= m.len; ++l) relax(i + l, b + lp[l], i, OpMatch, l, m.dist);
      }
    }

    // Walk the cheapest path back from the segment's end.
    path.clear();
    for (uint32_t t = i; t > 0; t = n[t].from) {
      const Node& node = n[t];
      if (node.kind == OpLiteral)
        path.push_back({0, 1, OpLiteral, *s.at(pos + node.from)});
      else if (node.kind == OpMatch)
        path.push_back({node.dist, node.len, OpMatch, 0});
      else
        path.push_back({0, node.len, OpRecent, static_cast<uint8_t>(node.dist)});
    }
    for (size_t j = path.size(); j-- > 0;) {
      ops.push_back(path[j]);
      recent.apply(path[j]);
    }
    pos += i;
    if (forced) {
      ops.push_back(forcedOp);
      recent.apply(forcedOp);
      skipPositions(s, pos + 1, pos + forcedOp.len);
      pos += forcedOp.len;
    }
  }
}

}  // namespace zuk
