#include "pack/ppm_match_finder.h"

#include <cassert>
#include <cstring>

#include "pack/lz_match_finder.h"  // matchLength

namespace zuk {

namespace {
// Stream positions start here so that empty table slots (0) are out of reach.
constexpr uint32_t kOrigin = 0x1000000;
// History kept behind the current position; the buffer is compacted when it holds three
// times that.
constexpr uint32_t kHistory = PpmMatchFinder::kWindow;
}  // namespace

PpmMatchFinder::PpmMatchFinder() : table(size_t(kWays) << kHashBits, 0) {
  base = windowStart = pos = streamEnd = kOrigin;
}

void PpmMatchFinder::startStream() {
  buffer.clear();
  base = windowStart = pos = streamEnd;
}

uint32_t PpmMatchFinder::hashAt(uint32_t p) const {
  return static_cast<uint32_t>((loadLe64(at(p)) * kHashMultiplier64) >> (64 - kHashBits));
}

void PpmMatchFinder::append(const uint8_t* data, size_t size) {
  const uint32_t keepFrom = pos - base > kHistory ? pos - kHistory : base;
  if (keepFrom != base && buffer.size() + size > 3 * size_t(kHistory)) {
    buffer.erase(buffer.begin(), buffer.begin() + (keepFrom - base));
    base = keepFrom;
  }
  buffer.insert(buffer.end(), data, data + size);
  streamEnd += static_cast<uint32_t>(size);
}

void PpmMatchFinder::passTo(uint32_t to) {
  assert(to - pos <= streamEnd - pos);  // pos <= to <= streamEnd
  // Positions whose 8 hashed bytes are all here go into the table.
  for (; pos != to; ++pos) {
    if (streamEnd - pos < 8) continue;
    uint32_t* slot = &table[size_t(hashAt(pos)) * kWays];
    std::memmove(slot + 1, slot, (kWays - 1) * sizeof(uint32_t));
    slot[0] = pos;
  }
}

uint32_t PpmMatchFinder::lengthAt(uint32_t candidate, uint32_t limit) const {
  return matchLength(at(pos), at(candidate), limit);
}

bool PpmMatchFinder::hasByteBefore() const { return pos != windowStart; }

uint32_t PpmMatchFinder::find(uint32_t preferred, uint32_t minElsewhere, uint32_t& distance) const {
  const uint32_t limit = streamEnd - pos < kMaxLength ? streamEnd - pos : kMaxLength;
  if (limit < kMinLength) return 0;
  uint32_t reach = pos - windowStart;
  if (reach > kMaxDistance) reach = kMaxDistance;
  uint32_t best = 0;
  if (preferred >= 2 && preferred <= reach) {
    const uint32_t n = lengthAt(pos - preferred, limit);
    if (n >= kMinLength) {
      best = n;
      distance = preferred;
      if (best == limit) return best;
    }
  }
  // Elsewhere a match must be longer than the best so far and at least minElsewhere: a
  // candidate that differs at that length is passed over without a full comparison.
  uint32_t need = best + 1 > minElsewhere ? best + 1 : minElsewhere;
  if (need > limit) return best;
  const uint8_t* here = at(pos);
  const uint32_t* slot = &table[size_t(hashAt(pos)) * kWays];
  for (uint32_t w = 0; w < kWays; ++w) {
    const uint32_t d = pos - slot[w];
    if (d < 2 || d > reach || at(slot[w])[need - 1] != here[need - 1]) continue;
    const uint32_t n = lengthAt(slot[w], limit);
    if (n >= need) {
      best = n;
      distance = d;
      if (n == limit) break;
      need = n + 1;
    }
  }
  return best;
}

}  // namespace zuk
