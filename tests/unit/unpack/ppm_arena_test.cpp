// The PPM arena's layout and allocators, and the range decoder's normalization.
#include <gtest/gtest.h>

#include <vector>

#include "support/ppm_test_coders.h"
#include "unpack/ppm_arena.h"
#include "unpack/ppm_range_decoder.h"

namespace zuk {
namespace {

TEST(PpmArena, ClassTables) {
  PpmArena arena;
  const uint8_t expectedStart[] = {1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24, 28, 32, 36};
  for (size_t i = 0; i < sizeof expectedStart; ++i)
    EXPECT_EQ(arena.unitsOfIndex[i], expectedStart[i]) << i;
  EXPECT_EQ(arena.unitsOfIndex[PpmArena::kClassCount - 1], 128);
  for (uint32_t k = 1; k <= 128; ++k) {
    const int c = arena.classOfUnits(k);
    EXPECT_GE(arena.unitsOfIndex[c], k);
    if (c > 0) {
      EXPECT_LT(arena.unitsOfIndex[c - 1], k) << "smallest class holding " << k;
    }
  }
}

TEST(PpmArena, OneMegabyteLayout) {
  PpmArena arena;
  ASSERT_TRUE(arena.start(1));
  arena.initialize();
  EXPECT_EQ(arena.arenaSize, 1048576u);
  EXPECT_EQ(arena.heapEnd, 1048572u);
  EXPECT_EQ(arena.unitsStart, 131128u);  // the text area: one eighth, rounded to units
  EXPECT_EQ(arena.hiUnit - arena.loUnit, 917448u);
  EXPECT_EQ(arena.textPos, 0u);
}

TEST(PpmArena, SameSizeKeepsMemoryOtherSizeReplacesIt) {
  PpmArena arena;
  ASSERT_TRUE(arena.start(1));
  uint8_t* first = arena.at(0);
  first[100] = 0x5A;
  ASSERT_TRUE(arena.start(1));
  EXPECT_EQ(arena.at(0), first);
  EXPECT_EQ(arena.at(0)[100], 0x5A);
  ASSERT_TRUE(arena.start(2));
  EXPECT_EQ(arena.arenaSize, 2u << 20);
  arena.release();
  EXPECT_FALSE(arena.exists());
}

TEST(PpmArena, ContextsFromTheTopBlocksFromTheBottom) {
  PpmArena arena;
  ASSERT_TRUE(arena.startBytes(96 * 100));
  arena.initialize();
  const uint32_t lo = arena.loUnit, hi = arena.hiUnit;
  EXPECT_EQ(arena.allocContext(), hi - 12);
  EXPECT_EQ(arena.allocUnits(2), lo);  // three units
  EXPECT_EQ(arena.loUnit, lo + 36);
  // A freed block comes back first.
  arena.freeUnits(lo, 2);
  EXPECT_EQ(arena.allocUnits(2), lo);
}

TEST(PpmArena, ExhaustedGapSplitsLargerBlocksThenTakesTextTop) {
  PpmArena arena;
  ASSERT_TRUE(arena.startBytes(96 * 40));  // 3360 bytes of units, 480 of text
  arena.initialize();
  // The gap holds 280 units: two blocks of 128, then contexts.
  const uint32_t big = arena.allocUnits(37);
  ASSERT_NE(big, 0u);
  ASSERT_NE(arena.allocUnits(37), 0u);
  while (arena.hiUnit != arena.loUnit) arena.allocContext();
  // A freed 128-unit block is split for a one-unit request; the rest goes to the free lists.
  arena.freeUnits(big, 37);
  arena.glueCount = 1;  // skip the merge
  EXPECT_EQ(arena.allocUnits(0), big);
  EXPECT_EQ(arena.allocUnits(36), big + 12);  // 124 units of the tail: 124 = class 36
  // Nothing left: the top of the text area, only while more than the block remains.
  arena.glueCount = 1;
  const uint32_t start = arena.unitsStart;
  EXPECT_EQ(arena.allocUnits(3), start - 48);
  arena.textPos = arena.unitsStart - 49;
  arena.glueCount = 1;
  EXPECT_EQ(arena.allocUnits(3), arena.unitsStart - 48);
  arena.textPos = arena.unitsStart - 48;
  arena.glueCount = 1;
  EXPECT_EQ(arena.allocUnits(3), 0u);
}

TEST(PpmArena, MergeJoinsNeighboursAndRefilesThem) {
  PpmArena arena;
  ASSERT_TRUE(arena.startBytes(96 * 40));
  arena.initialize();
  const uint32_t a = arena.allocUnits(0), b = arena.allocUnits(1), c = arena.allocUnits(0);
  ASSERT_EQ(b, a + 12);
  ASSERT_EQ(c, a + 36);
  while (arena.hiUnit != arena.loUnit) {
    uint8_t* context = arena.at(arena.allocContext());
    context[0] = 1;  // a context with one byte: never taken for a free block
    context[1] = 0;
  }
  arena.freeUnits(a, 0);
  arena.freeUnits(b, 1);
  arena.freeUnits(c, 0);
  // Four free units in a row: the merge (glueCount 0) makes one block of class 3.
  arena.glueCount = 0;
  EXPECT_EQ(arena.allocUnits(3), a);
  EXPECT_EQ(arena.freeLists[0], 0u);
  EXPECT_EQ(arena.freeLists[1], 0u);
}

TEST(PpmArena, ExpandAndShrinkMoveBetweenClasses) {
  PpmArena arena;
  ASSERT_TRUE(arena.startBytes(96 * 100));
  arena.initialize();
  const uint32_t block = arena.allocUnits(arena.classOfUnits(4));
  arena.at(block)[0] = 7;
  arena.at(block)[47] = 9;
  // 4 units and 5 units share no class: the contents move.
  const uint32_t grown = arena.expandUnits(block, 4);
  ASSERT_NE(grown, 0u);
  EXPECT_NE(grown, block);
  EXPECT_EQ(arena.at(grown)[0], 7);
  EXPECT_EQ(arena.at(grown)[47], 9);
  // 5 and 6 units do: nothing moves.
  EXPECT_EQ(arena.expandUnits(grown, 5), grown);
  // Shrinking to 4 units takes the freed 4-unit block back.
  EXPECT_EQ(arena.shrinkUnits(grown, 6, 4), block);
  EXPECT_EQ(arena.at(block)[47], 9);
}

struct NormalizeCase {
  uint32_t low, range;
  uint32_t expectedLow, expectedRange;
  int bytesRead;
};

TEST(PpmRangeDecoder, NormalizeCases) {
  const NormalizeCase cases[] = {
      // Top bytes differ and the range is wide: nothing happens.
      {0x12FF0000, 0x00020000, 0x12FF0000, 0x00020000, 0},
      // Top bytes agree: one byte in.
      {0x12340000, 0x00010000, 0x34000000, 0x01000000, 1},
      // Top bytes differ but the range fell below 2^15: cut to the next 2^15 boundary.
      {0x12FFF000, 0x00004000, 0xFFF00000, 0x00100000, 1},
      // Agreeing for three bytes in a row.
      {0x12345600, 0x00000080, 0x00000000, 0x80000000, 3},
  };
  for (const NormalizeCase& c : cases) {
    std::vector<uint8_t> bytes(16, 0xAB);
    test::BufferByteSource source(bytes);
    RangeDecoder rd;
    rd.init(source);
    rd.low = c.low;
    rd.range = c.range;
    rd.normalize();
    EXPECT_EQ(rd.low, c.expectedLow) << std::hex << c.low;
    EXPECT_EQ(rd.range, c.expectedRange) << std::hex << c.low;
    EXPECT_EQ(static_cast<int>(source.position()) - 4, c.bytesRead) << std::hex << c.low;
  }
}

TEST(PpmRangeDecoder, InitReadsFourBytesBigEndian) {
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
  test::BufferByteSource source(bytes);
  RangeDecoder rd;
  rd.init(source);
  EXPECT_EQ(rd.code, 0x01020304u);
  EXPECT_EQ(rd.low, 0u);
  EXPECT_EQ(rd.range, 0xFFFFFFFFu);
  EXPECT_EQ(rd.currentCount(0x10000), 0x0102u);
}

}  // namespace
}  // namespace zuk
