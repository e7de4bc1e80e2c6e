// FILETIME <-> Unix time for the POSIX backend.
#pragma once

#include <ctime>

#include "platform/types.h"

namespace zuk {

// 100-ns units from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

// Whole seconds rounded down, so that times before 1970 keep a positive remainder.
inline int64_t unixSecondsFromFileTime(FileTime t) {
  int64_t units = static_cast<int64_t>(t) - kUnixEpochAsFileTime;
  int64_t secs = units / kFileTimeUnitsPerSecond;
  if (units % kFileTimeUnitsPerSecond < 0) --secs;
  return secs;
}

inline timespec timespecFromFileTime(FileTime t) {
  const int64_t secs = unixSecondsFromFileTime(t);
  const int64_t units =
      static_cast<int64_t>(t) - kUnixEpochAsFileTime - secs * kFileTimeUnitsPerSecond;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(secs);
  ts.tv_nsec = static_cast<long>(units * 100);
  return ts;
}

inline FileTime fileTimeFromTimespec(const timespec& ts) {
  return static_cast<FileTime>(static_cast<int64_t>(ts.tv_sec) * kFileTimeUnitsPerSecond +
                               ts.tv_nsec / 100 + kUnixEpochAsFileTime);
}

}  // namespace zuk
