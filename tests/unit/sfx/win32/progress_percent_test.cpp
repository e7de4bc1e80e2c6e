#include "sfx/win32/progress_percent.h"

#include <gtest/gtest.h>

namespace zuk {
namespace {

TEST(ProgressPercent, FollowsTheLow32BitsWithoutOverflow) {
  struct Case {
    uint64_t total, done;
    int percent;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 5, 0},  // no total yet
      {200, 50, 25},
      {100, 150, 100},  // done past the total
      {999999, 999999, 100},
      {4000000000u, 3000000000u, 75},  // done * 100 would overflow 32 bits
      {4000000000u, 1000001, 0},       // both shifted: 15625000 and 3906
      {(1ull << 32) + 200, 50, 25},    // the high halves do not count
      {(1ull << 33) + 4000000000u, 3000000000u, 75},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progressPercent(c.total, c.done), c.percent) << c.total << " " << c.done;
}

}  // namespace
}  // namespace zuk
