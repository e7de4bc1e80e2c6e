/*
 * Sets up FastHashFinder's tables and moves stored positions down on a rebase. Positions below
 * delta become 0 rather than wrapping. rebasePositions does the same for plain arrays and requires
 * delta to be a whole number of windows.
 */
#include "pack/lz_match_finder.h"

#include <cassert>

namespace zuk {

void FastHashFinder::init(uint32_t shortBits, uint32_t shortBytes, uint32_t w, uint32_t longBits) {
  shortShift = 64 - shortBits;
  keep = 64 - 8 * shortBytes;
  ways = w;
  shortTable.assign((size_t(1) << shortBits) * ways, Slot{0, 0});
  // longBits 0 leaves the long table empty.
  longShift = longBits ? 64 - longBits : 0;
  longTable.assign(longBits ? size_t(1) << longBits : 0, Slot{0, 0});
}

void FastHashFinder::rebase(uint32_t delta) {
  for (Slot& slot : shortTable) slot.pos = slot.pos >= delta ? slot.pos - delta : 0;
  for (Slot& slot : longTable) slot.pos = slot.pos >= delta ? slot.pos - delta : 0;
}

void rebasePositions(uint32_t* positions, size_t n, uint32_t delta) {
  assert(delta % kWindowSize == 0);
  for (size_t i = 0; i < n; ++i) positions[i] = positions[i] >= delta ? positions[i] - delta : 0;
}

}  // namespace zuk
