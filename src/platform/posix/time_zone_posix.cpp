// The shift is the zone's offset at the instant converted (daylight saving included), as
// Unix tools show times; the Win32 backend uses the system's current bias instead.
#include <ctime>

#include "platform/posix/posix_time.h"
#include "platform/time_zone.h"

namespace zuk {

namespace {

// Seconds east of UTC in force at the UTC instant t.
int64_t offsetAt(FileTime t) {
  const time_t secs = static_cast<time_t>(unixSecondsFromFileTime(t));
  tm parts;
  if (!localtime_r(&secs, &parts)) return 0;
  return parts.tm_gmtoff;
}

FileTime shifted(FileTime t, int64_t seconds) {
  const int64_t delta = seconds * kFileTimeUnitsPerSecond;
  if (delta < 0 && t < static_cast<FileTime>(-delta)) return 0;
  return t + static_cast<FileTime>(delta);
}

}  // namespace

FileTime localFromUtc(FileTime utc) { return shifted(utc, offsetAt(utc)); }

FileTime utcFromLocal(FileTime local) {
  // The offset of the instant itself: guess with the offset at the local reading, then
  // take the offset in force at the guessed instant.
  const FileTime guess = shifted(local, -offsetAt(local));
  return shifted(local, -offsetAt(guess));
}

}  // namespace zuk
