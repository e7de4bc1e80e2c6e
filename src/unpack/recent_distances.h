// The four most recent match distances of the LZ stream, newest first. The decoder keeps
// them to resolve matches at a recent distance; the encoder's parser keeps them exactly as
// the decoder will, to know which distances such a match can name.
#pragma once

#include "platform/portability.h"
#include "platform/types.h"
#include "unpack/lz_tables.h"

namespace zuk {

struct RecentDistances {
  static_assert(kRecentDistances == 4, "the updates below are written out for four entries");

  uint32_t distance[kRecentDistances] = {};

  uint32_t operator[](uint32_t i) const { return distance[i]; }

  // A match at a new distance: it goes in front, the others move down one place and the
  // oldest drops out.
  ZUK_FORCE_INLINE void push(uint32_t d) {
    distance[3] = distance[2];
    distance[2] = distance[1];
    distance[1] = distance[0];
    distance[0] = d;
  }
  // A match at recent distance i (0..3): that entry moves to the front, the ones before it
  // move down one place, the ones after it stay. Returns the distance.
  ZUK_FORCE_INLINE uint32_t moveToFront(uint32_t i) {
    const uint32_t d = distance[i];
    if (i >= 3) distance[3] = distance[2];
    if (i >= 2) distance[2] = distance[1];
    if (i >= 1) distance[1] = distance[0];
    distance[0] = d;
    return d;
  }
};

}  // namespace zuk
