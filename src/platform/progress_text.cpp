/*
 * Turns byte counts into the text beside a progress bar: formatSize scales one count to B, KiB,
 * MiB or GiB, and transferDetail joins two sizes and, once enough time has passed, adds a speed
 * and a time left derived from the elapsed milliseconds.
 */
#include "platform/progress_text.h"

#include <cstdio>

namespace zuk {

namespace {

// Below this the speed says more about start-up than about the work.
constexpr uint64_t kMinElapsedMs = 500;

}  // namespace

std::string formatSize(uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB"};
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%u B", static_cast<unsigned>(bytes));
    return text;
  }
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // GiB is the largest unit, so 2 TiB prints as 2048.0 GiB.
  while (value >= 1024 && unit < 2) {
    value /= 1024;
    ++unit;
  }
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string transferDetail(uint64_t done, uint64_t total, uint64_t elapsedMs) {
  std::string text = formatSize(done) + " / " + formatSize(total);
  if (elapsedMs < kMinElapsedMs || done == 0) return text;
  const uint64_t perSecond = done * 1000 / elapsedMs;
  text += ", " + formatSize(perSecond) + "/s";
  if (done < total && perSecond > 0) {
    // Rounded up so a partial second still counts: 18 MiB left at 4 MiB/s gives (18 + 4 - 1) / 4 =
    // 5, printed 0:05.
    const uint64_t left = (total - done + perSecond - 1) / perSecond;
    char clock[32];
    // An hour or more gains an hours field: 3725 s prints 1:02:05.
    if (left >= 3600)
      std::snprintf(clock, sizeof clock, "%u:%02u:%02u", static_cast<unsigned>(left / 3600),
                    static_cast<unsigned>(left / 60 % 60), static_cast<unsigned>(left % 60));
    else
      std::snprintf(clock, sizeof clock, "%u:%02u", static_cast<unsigned>(left / 60),
                    static_cast<unsigned>(left % 60));
    text += ", " + std::string(clock) + " left";
  }
  return text;
}

}  // namespace zuk
