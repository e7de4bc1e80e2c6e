// The top level's binary-tree match finder: every match it reports must be in the data,
// however the data arrived.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pack/lz_match_finder.h"
#include "support/test_random.h"

namespace zuk {
namespace {

// The data arrives in pieces, as the entries of a solid archive do: the positions close to
// the end of a piece are searched before the bytes after them exist. Every match reported
// then or later, when they do, must be in the data.
// With moveDown, positions start high and are moved down halfway (as the encoder does
// before they would wrap), between two pieces: positions waiting for their data move too.
TEST(BinaryTreeFinderTest, MatchesAreRealWhenDataArrivesInPieces) {
  for (const bool moveDown : {false, true}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(std::to_string(seed) + (moveDown ? " moved down" : ""));
      const std::vector<uint8_t> data = test::wordLines(200000, seed);
      BinaryTreeFinder tree;
      tree.init(16);
      // Stream position of data[0]; the byte at position p is data[p - origin].
      uint32_t origin = moveDown ? 0x40000000u : 0;
      LzSpan s;
      s.buf = data.data();
      s.base = origin;
      s.windowStart = origin;
      uint32_t pieceSeed = seed * 77;
      LzMatch found[kEncMaxMatch * 2 + 8];
      uint32_t bad = 0;
      bool moved = !moveDown;
      for (uint32_t i = 0; i < data.size();) {
        if (!moved && i >= data.size() / 2) {
          const uint32_t delta = origin - kStreamOrigin;
          tree.rebase(delta);
          origin -= delta;
          s.base = s.windowStart = origin;
          moved = true;
        }
        // Pieces of 1 byte up to 2 KiB, so that some lie wholly within a longest match.
        const uint32_t endIndex = std::min<uint32_t>(static_cast<uint32_t>(data.size()),
                                                     i + 1 + test::nextRandom(pieceSeed) % 2048);
        s.end = origin + endIndex;
        for (; i < endIndex; ++i) {
          // As the parse calls it: nothing at the last three positions of the data.
          const uint32_t p = origin + i;
          const uint32_t avail = s.end - p;
          if (avail < 4) continue;
          const uint32_t maxLen = std::min(kEncMaxMatch, avail);
          const uint32_t count = tree.findAndInsert(s, p, maxLen, 40, found);
          for (uint32_t j = 0; j < count; ++j) {
            const LzMatch& m = found[j];
            const bool real = m.dist >= 1 && m.dist <= i && m.len <= maxLen &&
                              matchLength(s.at(p), s.at(p) - m.dist, m.len) == m.len;
            if (!real && bad++ < 5)
              ADD_FAILURE() << "at " << i << ": length " << m.len << " at distance " << m.dist;
          }
        }
      }
      EXPECT_EQ(bad, 0u);
    }
  }
}

}  // namespace
}  // namespace zuk
