// Broken-down file times for tests; without an hour, noon.
#pragma once

#include <cstdint>

#include "platform/file_times.h"

namespace zuk::test {

inline FileStamp makeStamp(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 12,
                           uint32_t minute = 0, uint32_t second = 0, uint32_t subSecond = 0) {
  FileStamp s;
  s.year = year;
  s.month = month;
  s.day = day;
  s.hour = hour;
  s.minute = minute;
  s.second = second;
  s.subSecond = subSecond;
  return s;
}

}  // namespace zuk::test
