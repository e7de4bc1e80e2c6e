/*
 * Finds one match per position with a set-associative hash table. Each bucket of the 4-byte hash
 * holds `ways` recent positions in a ring, each with an 8-bit tag, and next[h] is the ring's next
 * slot to write. findAndInsert first tries the three-byte candidate from heads3, then scans the
 * bucket newest first, then overwrites the oldest slot with p. rebase moves stored positions down.
 */
#include "pack/lz_match_finder.h"

namespace zuk {

void HashBucketFinder::init(uint32_t hashBits, uint32_t w) {
  shift = 32 - hashBits;
  ways = w;
  positions.assign((size_t(1) << hashBits) * ways, 0);
  tags.assign((size_t(1) << hashBits) * ways, 0);
  next.assign(size_t(1) << hashBits, 0);
  heads3.assign(size_t(1) << 14, 0);
}

uint32_t HashBucketFinder::findAndInsert(const LzSpan& s, uint32_t p, uint32_t maxLen,
                                         uint32_t nice, uint32_t& dist) {
  const uint8_t* cur = s.at(p);
  const uint32_t reach = s.reach(p);
  const uint32_t v = hashProduct4(cur);
  const uint32_t h = v >> shift;
  // The tag is the 8 hash bits just below the bucket index. It screens out most positions that
  // share the bucket but differ in their hash.
  const uint8_t tag = static_cast<uint8_t>(v >> (shift - 8));
  const uint32_t* pos = &positions[h * ways];
  const uint8_t* tg = &tags[h * ways];
  const uint32_t newest = next[h];
  // The next position's bucket is most likely the next one searched: start its cache
  // misses now.
  if (maxLen >= 5) {
    const uint32_t hn = hashProduct4(cur + 1) >> shift;
    prefetchRead(&positions[hn * ways]);
    prefetchRead(&tags[hn * ways]);
    prefetchRead(&next[hn]);
  }

  uint32_t best = 0;
  const uint32_t h3 = hash3(cur);
  const uint32_t d3 = p - heads3[h3];
  heads3[h3] = p;
  if (d3 != 0 && d3 < kLengthBonusDistance1 && d3 <= reach && maxLen >= 3) {
    uint32_t n = matchLength(cur, cur - d3, maxLen);
    if (n >= 3) {
      best = n;
      dist = d3;
    }
  }
  // Newest first, so that equal lengths keep the nearest distance.
  for (uint32_t k = 0; k < ways && best < nice; ++k) {
    // The scan walks backward from the last written slot. With ways 4 and newest 1, k = 0 gives
    // slot 0 and k = 1 wraps to slot 3.
    uint32_t slot = newest >= k + 1 ? newest - k - 1 : newest + ways - k - 1;
    if (tg[slot] != tag) continue;
    uint32_t d = p - pos[slot];
    if (d == 0 || d > reach) continue;
    const uint8_t* m = cur - d;
    // Cheap checks come first. The byte at best must match for n to exceed best, and four equal
    // bytes reject tag collisions.
    if (best >= maxLen || m[best] != cur[best] || loadLe32(m) != loadLe32(cur)) continue;
    uint32_t n = matchLength(cur, m, maxLen);
    if (n > best && sendableMatch(n, d)) {
      best = n;
      dist = d;
    }
  }
  // Record p.
  uint32_t slot = newest;
  // Slot newest holds the oldest entry. The cursor wraps to 0 after ways - 1.
  next[h] = static_cast<uint8_t>(slot + 1 == ways ? 0 : slot + 1);
  positions[h * ways + slot] = p;
  tags[h * ways + slot] = tag;
  return best;
}

void HashBucketFinder::rebase(uint32_t delta) {
  rebasePositions(positions.data(), positions.size(), delta);
  rebasePositions(heads3.data(), heads3.size(), delta);
}

}  // namespace zuk
