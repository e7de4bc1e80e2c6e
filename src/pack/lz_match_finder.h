// Match finders of the LZ encoder. Positions are 32-bit stream positions; the byte at
// position p lives at buf[p - base]. Every candidate is checked against the data and
// against the window the decoder holds, so stale entries from earlier entries cost time,
// never correctness.
//
// The positions never wrap: the parse compares them with `<` against targets a chunk ahead.
// Before the stream's end would pass kRebaseAt, the encoder moves every position it and
// its finders hold down by the same multiple of the window (rebase(delta), the finder
// thread joined). A stored position p becomes p - delta, or 0 (empty) when p < delta: such
// a position lies below the oldest byte kept, out of every later search's reach, and 0
// stays out of reach because every position searched is at least kStreamOrigin, which is
// more than the farthest distance. Positions at or above delta keep their distances, and
// the son slots (position & kWindowMask) their places, so the matches found, and the
// coded bytes, are the same as without the move.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/portability.h"
#include "unpack/lz_tables.h"

namespace zuk {

// Longest match the encoder emits (a recent-distance match reaches 257).
constexpr uint32_t kEncMaxMatch = 257;
// Farthest distance the encoder emits: the decoder keeps 4 MiB of history, a little margin
// keeps every reference well inside it.
constexpr uint32_t kEncMaxDistance = kWindowSize - 0x100;
// Stream positions start here so that empty finder slots (0) lie out of reach.
constexpr uint32_t kStreamOrigin = 2 * kWindowSize;
// The stream's end stays below this: past it, positions are moved down (see above).
constexpr uint32_t kRebaseAt = 0xC0000000u;
static_assert(kStreamOrigin > kEncMaxDistance && kRebaseAt % kWindowSize == 0,
              "empty slots lie out of reach");

// Moves n stored positions down by delta (a multiple of the window); those below it
// become empty.
void rebasePositions(uint32_t* positions, size_t n, uint32_t delta);

struct LzSpan {
  const uint8_t* buf = nullptr;
  uint32_t base = 0;         // stream position of buf[0]
  uint32_t windowStart = 0;  // first position the decoder can refer back to
  uint32_t end = 0;          // first position without data
  const uint8_t* at(uint32_t p) const { return buf + (p - base); }
  // Farthest usable distance from p.
  uint32_t reach(uint32_t p) const {
    uint32_t r = p - windowStart;
    return r < kEncMaxDistance ? r : kEncMaxDistance;
  }
};

struct LzMatch {
  uint32_t len;
  uint32_t dist;

  // In 32 bits, for the lists of matches the top level keeps: length << 22 | distance.
  static constexpr uint32_t kPackedDistBits = 22;
  uint32_t packed() const { return len << kPackedDistBits | dist; }
  static LzMatch unpack(uint32_t v) {
    return {v >> kPackedDistBits, v & ((1u << kPackedDistBits) - 1)};
  }
};
static_assert(kEncMaxDistance < (1u << LzMatch::kPackedDistBits) &&
                  kEncMaxMatch < (1u << (32 - LzMatch::kPackedDistBits)),
              "a match packs into 32 bits");

// Multiplicative hashing: the golden-ratio multipliers spread the input bits over the top
// bits of the product, which the finders take as table indexes.
constexpr uint32_t kHashMultiplier32 = 2654435761u;
constexpr uint64_t kHashMultiplier64 = 0x9E3779B97F4A7C15ull;
// The products for the four bytes at p and for the three bytes at p.
inline uint32_t hashProduct4(const uint8_t* p) { return loadLe32(p) * kHashMultiplier32; }
inline uint32_t hashProduct3(const uint8_t* p) { return (loadLe32(p) << 8) * kHashMultiplier32; }

// Common prefix of a and b, at most limit bytes.
inline uint32_t matchLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t n = 0;
  while (n + 8 <= limit) {
    const uint64_t x = loadLe64(a + n) ^ loadLe64(b + n);
    if (x != 0) return n + (lowestBit64(x) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Length bonus the decoder adds to a match with a length code at this distance.
inline uint32_t lengthBonus(uint32_t dist) {
  return (dist >= kLengthBonusDistance1 ? 1u : 0u) + (dist >= kLengthBonusDistance2 ? 1u : 0u);
}

// Distance code for a distance offset v (distance minus 1), as distanceCodeFor gives it,
// from the bit length: two codes per bit count up to 0x40000, then even steps.
inline uint32_t fastDistanceCode(uint32_t v) {
  if (v < 4) return v;
  if (v < 0x40000) {
    const uint32_t top = highestBit32(v);
    return 2 * top + ((v >> (top - 1)) & 1);
  }
  if (v < 0x100000) return 36 + ((v - 0x40000) >> 16);
  return 48 + ((v - 0x100000) >> 18);
}

// Length code for a length offset v below 256, as lengthCodeFor gives it.
inline uint32_t fastLengthCode(uint32_t v) {
  if (v < 8) return v;
  const uint32_t top = highestBit32(v);  // 3..7
  return 4 * top - 4 + ((v >> (top - 2)) & 3);
}

// Whether a match at a new distance can be sent: length 2 only with a short distance,
// longer ones need at least 3 after the bonus is taken off.
inline bool sendableMatch(uint32_t len, uint32_t dist) {
  if (len == 2) return dist <= 256;
  return len >= 3 + lengthBonus(dist);
}

// The fast levels' finder: per hash a bucket of the most recent positions, each with a tag
// of further hash bits, so that one cache line answers most lookups and candidates whose
// tag differs are dismissed without touching the data.
class HashBucketFinder {
 public:
  void init(uint32_t hashBits, uint32_t ways);
  void insert(const LzSpan& s, uint32_t p) {
    const uint32_t v = hashProduct4(s.at(p));
    uint32_t h = v >> shift;
    uint32_t slot = next[h];
    next[h] = static_cast<uint8_t>(slot + 1 == ways ? 0 : slot + 1);
    positions[h * ways + slot] = p;
    tags[h * ways + slot] = static_cast<uint8_t>(v >> (shift - 8));
    heads3[hash3(s.at(p))] = p;
  }
  // The longest sendable match at p of up to maxLen bytes among the bucket's positions,
  // stopping at nice; 0 when none. Records p as well.
  uint32_t findAndInsert(const LzSpan& s, uint32_t p, uint32_t maxLen, uint32_t nice,
                         uint32_t& dist);
  void rebase(uint32_t delta);

 private:
  static uint32_t hash3(const uint8_t* p) { return hashProduct3(p) >> 18; }

  uint32_t shift = 16;
  uint32_t ways = 8;
  std::vector<uint32_t> positions;
  std::vector<uint8_t> tags;
  std::vector<uint8_t> next;
  std::vector<uint32_t> heads3;
};

// The fast levels' finder: the last one, two or four positions per hash of the next four or
// five bytes and, optionally, the last one per hash of the next eight, which finds the long
// matches that the short table has lost. Tables of 2^16 to 2^17 buckets stay close to the
// second-level cache. Each position is kept with its first four bytes: a candidate that
// cannot match is dismissed without reading the window, where most of the time of a search
// went on waiting for memory.
class FastHashFinder {
 public:
  struct Slot {
    uint32_t pos;
    uint32_t head;  // the four bytes at pos when it was recorded
  };
  // ways: positions kept per short hash (1, 2 or 4), newest first.
  void init(uint32_t shortBits, uint32_t shortBytes, uint32_t ways, uint32_t longBits);
  // The candidates at p (maybe stale: ways of them from the short table, one from the long)
  // and p recorded in their place; 8 bytes must be present.
  ZUK_FORCE_INLINE void findAndInsert(const uint8_t* cur, uint32_t p, Slot* shortCands,
                                      Slot& longCand) {
    const uint64_t v = loadLe64(cur);
    const Slot mine{p, static_cast<uint32_t>(v)};
    Slot* bucket = &shortTable[(((v << keep) * kHashMultiplier64) >> shortShift) * ways];
    // Written out for each bucket size: a loop would become calls to memcpy and memmove.
    shortCands[0] = bucket[0];
    if (ways == 4) {
      shortCands[1] = bucket[1];
      shortCands[2] = bucket[2];
      shortCands[3] = bucket[3];
    } else if (ways == 2) {
      shortCands[1] = bucket[1];
    }
    push(bucket, mine);
    if (longShift != 0) {
      const uint32_t hl = static_cast<uint32_t>((v * kHashMultiplier64) >> longShift);
      longCand = longTable[hl];
      longTable[hl] = mine;
    }
  }
  ZUK_FORCE_INLINE void insert(const uint8_t* cur, uint32_t p) {
    const uint64_t v = loadLe64(cur);
    const Slot mine{p, static_cast<uint32_t>(v)};
    Slot* bucket = &shortTable[(((v << keep) * kHashMultiplier64) >> shortShift) * ways];
    push(bucket, mine);
    if (longShift != 0) longTable[(v * kHashMultiplier64) >> longShift] = mine;
  }
  // Asks for the slots of the position at cur ahead of its search.
  ZUK_FORCE_INLINE void prefetch(const uint8_t* cur) const {
    const uint64_t v = loadLe64(cur);
    prefetchRead(&shortTable[(((v << keep) * kHashMultiplier64) >> shortShift) * ways]);
    if (longShift != 0) prefetchRead(&longTable[(v * kHashMultiplier64) >> longShift]);
  }
  bool hasLong() const { return longShift != 0; }
  ZUK_FORCE_INLINE void push(Slot* bucket, Slot s) const {
    if (ways == 4) {
      bucket[3] = bucket[2];
      bucket[2] = bucket[1];
    }
    if (ways >= 2) bucket[1] = bucket[0];
    bucket[0] = s;
  }
  uint32_t shortWays() const { return ways; }
  void rebase(uint32_t delta);

 private:
  uint32_t shortShift = 48;
  uint32_t keep = 24;  // shifts out the bytes that the short hash ignores
  uint32_t ways = 1;
  uint32_t longShift = 0;  // 0: no long table
  std::vector<Slot> shortTable;
  std::vector<Slot> longTable;
};

// Positions are given in order, each once, with maxLen = min(kEncMaxMatch, bytes from p to
// the span's end). The trees are sorted by the next kEncMaxMatch bytes, and a walk skips the
// prefix its bounds share with p, which holds only while that order does: a position whose
// data ends sooner is searched without being linked, and linked once more data has come (a
// later entry of a solid archive). Linked then with the bytes it had, it would stand where
// its later bytes do not belong, and walks through it would report matches that are not there.
class BinaryTreeFinder {
 public:
  void init(uint32_t hashBits);
  // Matches at p by increasing length, each the nearest of its length; the count. Inserts p.
  uint32_t findAndInsert(const LzSpan& s, uint32_t p, uint32_t maxLen, uint32_t depth,
                         LzMatch* out);
  // Inserts p without reporting.
  void skip(const LzSpan& s, uint32_t p, uint32_t maxLen, uint32_t depth);
  void rebase(uint32_t delta);

 private:
  // Walks p's tree, reporting matches longer than bestLen; kLink: p becomes its root.
  template <bool kLink>
  uint32_t walk(const LzSpan& s, uint32_t p, uint32_t maxLen, uint32_t depth, LzMatch* out,
                uint32_t bestLen);
  // Links the positions waiting before p that now have kEncMaxMatch bytes after them.
  void linkWaiting(const LzSpan& s, uint32_t p, uint32_t depth);
  // Whether p goes into the trees now; if not, it waits.
  bool linkNow(uint32_t p, uint32_t maxLen);
  void prefetchNext(const LzSpan& s, uint32_t p, uint32_t maxLen) const;
  uint32_t hash4(const uint8_t* p) const { return hashProduct4(p) >> shift; }
  static uint32_t hash2(const uint8_t* p) { return p[0] | (p[1] << 8); }
  static uint32_t hash3(const uint8_t* p) { return hashProduct3(p) >> 16; }

  uint32_t shift = 12;
  std::vector<uint32_t> heads;
  std::vector<uint32_t> heads2;
  std::vector<uint32_t> heads3;
  std::vector<uint32_t> son;  // two children per window slot
  // Positions from firstWaiting up to the last one given are not linked yet.
  bool waiting = false;
  uint32_t firstWaiting = 0;
};

}  // namespace zuk
