#include "pack/lz_match_finder.h"

namespace zuk {

void BinaryTreeFinder::init(uint32_t hashBits) {
  shift = 32 - hashBits;
  heads.assign(size_t(1) << hashBits, 0);
  heads2.assign(size_t(1) << 16, 0);
  heads3.assign(size_t(1) << 16, 0);
  son.assign(size_t(2) * kWindowSize, 0);
}

// Walks the tree of p's hash, reporting every match longer than bestLen; when linking, re-links
// the tree so that p becomes its root (the strings stay sorted below it).
template <bool kLink>
uint32_t BinaryTreeFinder::walk(const LzSpan& s, uint32_t p, uint32_t maxLen, uint32_t depth,
                                LzMatch* out, uint32_t bestLen) {
  const uint8_t* cur = s.at(p);
  const uint32_t reach = s.reach(p);
  const uint32_t h = hash4(cur);
  uint32_t cand = heads[h];
  if (kLink) heads[h] = p;
  uint32_t* smaller = &son[2 * (p & kWindowMask)];
  uint32_t* larger = smaller + 1;
  uint32_t lenSmaller = 0, lenLarger = 0;
  uint32_t count = 0;
  for (;;) {
    uint32_t d = p - cand;
    if (depth-- == 0 || d == 0 || d > reach) {
      if (kLink) *smaller = *larger = p - kWindowSize;  // out of reach for every later position
      break;
    }
    uint32_t* pair = &son[2 * (cand & kWindowMask)];
    const uint8_t* m = s.at(cand);
    uint32_t len = lenSmaller < lenLarger ? lenSmaller : lenLarger;
    if (m[len] == cur[len]) {
      len += 1 + matchLength(cur + len + 1, m + len + 1, maxLen - len - 1);
      if (len > bestLen && out && sendableMatch(len, d)) {
        bestLen = len;
        out[count++] = {len, d};
      }
      if (len >= maxLen) {
        if (kLink) {
          *smaller = pair[0];
          *larger = pair[1];
        }
        break;
      }
    }
    if (m[len] < cur[len]) {
      if (kLink) *smaller = cand;
      smaller = pair + 1;
      cand = *smaller;
      lenSmaller = len;
    } else {
      if (kLink) *larger = cand;
      larger = pair;
      cand = *larger;
      lenLarger = len;
    }
  }
  return count;
}

void BinaryTreeFinder::linkWaiting(const LzSpan& s, uint32_t p, uint32_t depth) {
  if (!waiting) return;
  // After a fresh window (a non-solid entry) the positions before it are of no use.
  if (p - firstWaiting > p - s.windowStart) firstWaiting = s.windowStart;
  // Positions nearer the end have less data after them: the first that lacks it stops.
  for (; firstWaiting != p && s.end - firstWaiting >= kEncMaxMatch; ++firstWaiting)
    walk<true>(s, firstWaiting, kEncMaxMatch, depth, nullptr, 0);
  if (firstWaiting == p) waiting = false;
}

bool BinaryTreeFinder::linkNow(uint32_t p, uint32_t maxLen) {
  if (maxLen >= kEncMaxMatch) return true;
  if (!waiting) {
    waiting = true;
    firstWaiting = p;
  }
  return false;
}

// The position after p is searched or recorded next: its tree's root and the data there
// start loading while p is walked (the walks wait on memory more than they compute).
void BinaryTreeFinder::prefetchNext(const LzSpan& s, uint32_t p, uint32_t maxLen) const {
  if (maxLen < 5) return;
  const uint32_t next = heads[hash4(s.at(p) + 1)];
  if (p - next - 1 >= s.reach(p)) return;
  prefetchRead(&son[2 * (next & kWindowMask)]);
  prefetchRead(s.at(next));
}

uint32_t BinaryTreeFinder::findAndInsert(const LzSpan& s, uint32_t p, uint32_t maxLen,
                                         uint32_t depth, LzMatch* out) {
  linkWaiting(s, p, depth);
  prefetchNext(s, p, maxLen);
  const uint8_t* cur = s.at(p);
  const uint32_t reach = s.reach(p);
  uint32_t count = 0;
  uint32_t best = 1;
  // Length 2 only pays as a short match, length 3 only below the first length bonus.
  const uint32_t h2 = hash2(cur), h3 = hash3(cur);
  const uint32_t c2 = heads2[h2], c3 = heads3[h3];
  heads2[h2] = p;
  heads3[h3] = p;
  uint32_t d2 = p - c2;
  if (d2 != 0 && d2 <= 256 && d2 <= reach) {
    uint32_t n = matchLength(cur, s.at(c2), maxLen);
    if (n >= 2) {
      out[count++] = {2, d2};
      best = 2;
      if (n >= 3 && sendableMatch(n, d2)) {
        out[count++] = {n, d2};
        best = n;
      }
    }
  }
  uint32_t d3 = p - c3;
  if (d3 != 0 && d3 < kLengthBonusDistance1 && d3 <= reach) {
    uint32_t n = matchLength(cur, s.at(c3), maxLen);
    if (n > best && n >= 3) {
      out[count++] = {n, d3};
      best = n;
    }
  }
  if (!linkNow(p, maxLen)) {
    if (maxLen >= 4 && best < maxLen) count += walk<false>(s, p, maxLen, depth, out + count, best);
    return count;
  }
  if (best >= maxLen) {
    walk<true>(s, p, maxLen, depth, nullptr, best);
    return count;
  }
  uint32_t more = walk<true>(s, p, maxLen, depth, out + count, best);
  return count + more;
}

void BinaryTreeFinder::skip(const LzSpan& s, uint32_t p, uint32_t maxLen, uint32_t depth) {
  linkWaiting(s, p, depth);
  prefetchNext(s, p, maxLen);
  const uint8_t* cur = s.at(p);
  heads2[hash2(cur)] = p;
  heads3[hash3(cur)] = p;
  if (linkNow(p, maxLen)) walk<true>(s, p, maxLen, depth, nullptr, 0);
}

void BinaryTreeFinder::rebase(uint32_t delta) {
  rebasePositions(heads.data(), heads.size(), delta);
  rebasePositions(heads2.data(), heads2.size(), delta);
  rebasePositions(heads3.data(), heads3.size(), delta);
  rebasePositions(son.data(), son.size(), delta);
  // Waiting positions lie within the last longest match of the data, far above delta.
  if (waiting) firstWaiting -= delta;
}

}  // namespace zuk
