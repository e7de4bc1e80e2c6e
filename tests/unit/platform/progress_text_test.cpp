// The words beside zuk a's progress bar: units switch at 1024, the speed and the time left
// appear once enough time has passed, the time left is rounded up.
#include "platform/progress_text.h"

#include <gtest/gtest.h>

namespace zuk {
namespace {

TEST(ProgressText, SizesSwitchUnitsAt1024) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {5ULL << 30, "5.0 GiB"},
      {3ULL << 40, "3072.0 GiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;
}

TEST(ProgressText, SpeedAndTimeLeft) {
  const uint64_t mib = 1 << 20;
  const struct {
    uint64_t done, total, elapsedMs;
    const char* text;
  } cases[] = {
      // Too early to tell a speed.
      {mib, 30 * mib, 100, "1.0 MiB / 30.0 MiB"},
      {0, 30 * mib, 5000, "0 B / 30.0 MiB"},
      {12 * mib, 30 * mib, 3000, "12.0 MiB / 30.0 MiB, 4.0 MiB/s, 0:05 left"},
      // 1 MiB left at 3 MiB/s is one second when rounded up, not none.
      {30 * mib, 31 * mib, 10000, "30.0 MiB / 31.0 MiB, 3.0 MiB/s, 0:01 left"},
      {mib, 4000 * mib, 1000, "1.0 MiB / 3.9 GiB, 1.0 MiB/s, 1:06:39 left"},
      // Done: no time left is shown.
      {30 * mib, 30 * mib, 3000, "30.0 MiB / 30.0 MiB, 10.0 MiB/s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(transferDetail(c.done, c.total, c.elapsedMs), c.text) << c.done << "/" << c.total;
}

}  // namespace
}  // namespace zuk
