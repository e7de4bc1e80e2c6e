/*
 * Finds the longest match at a position with a hash chain. heads holds the newest position of each
 * 4-byte hash, and prev links each window slot to the earlier position with the same hash.
 * findAndInsert links p in first and tries the three-byte candidate. It then walks the chain for
 * at most depth steps, keeping the longest sendable match and stopping early once it reaches nice.
 */
#include "pack/lz_match_finder.h"

namespace zuk {

void HashChainFinder::init(uint32_t hashBits) {
  shift = 32 - hashBits;
  heads.assign(size_t(1) << hashBits, 0);
  heads3.assign(size_t(1) << 14, 0);
  prev.assign(kWindowSize, 0);
}

uint32_t HashChainFinder::findAndInsert(const LzSpan& s, uint32_t p, uint32_t maxLen,
                                        uint32_t depth, uint32_t nice, uint32_t& dist) {
  const uint8_t* cur = s.at(p);
  const uint32_t reach = s.reach(p);
  const uint32_t h = hash4(cur);
  uint32_t cand = heads[h];
  prev[p & kWindowMask] = cand;
  heads[h] = p;
  const uint32_t h3 = hash3(cur);
  const uint32_t cand3 = heads3[h3];
  heads3[h3] = p;

  uint32_t best = 0;
  // A three-byte match pays only near (no length bonus yet).
  uint32_t d3 = p - cand3;
  if (d3 != 0 && d3 < kLengthBonusDistance1 && d3 <= reach && maxLen >= 3) {
    uint32_t n = matchLength(cur, s.at(cand3), maxLen);
    if (n >= 3) {
      best = n;
      dist = d3;
    }
  }
  uint32_t lastDist = 0;
  while (depth-- > 0) {
    uint32_t d = p - cand;
    // Distances must grow along the chain. A slot reused by a newer position breaks that, and the
    // walk ends there.
    if (d == 0 || d > reach || d <= lastDist) break;
    lastDist = d;
    const uint8_t* m = s.at(cand);
    if (best < maxLen && m[best] == cur[best] && loadLe32(m) == loadLe32(cur)) {
      uint32_t n = matchLength(cur, m, maxLen);
      if (n > best && sendableMatch(n, d)) {
        best = n;
        dist = d;
        if (n >= nice) break;
      }
    }
    cand = prev[cand & kWindowMask];
  }
  return best;
}

}  // namespace zuk
