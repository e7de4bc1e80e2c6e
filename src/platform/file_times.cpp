/*
 * Converts between FileTime counts (100-nanosecond units from 1601-01-01, as the 10000 units per
 * millisecond show), calendar fields, the local FileStamp and the packed DOS date-time. The
 * calendar arithmetic counts days from 0000-03-01, so the leap day falls at the end of each
 * counted year. stampFromFileTime shifts UTC to local time before splitting it into fields, and
 * stampToFileTime shifts back; both keep the part below a second in subSecond. Comparisons go
 * through stampValue, where year 0 means no time.
 */
#include "platform/file_times.h"

#include "platform/time_zone.h"

namespace zuk {

namespace {

constexpr uint64_t kUnitsPerMs = 10000;
constexpr uint64_t kMsPerDay = 86400000;
// Days from 0000-03-01 (proleptic Gregorian) to 1601-01-01.
constexpr int64_t kDaysTo1601 = 584694;

// February's 29th day is added by daysInMonth and by stampFromFileTime.
const uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint32_t daysInMonth(uint32_t year, uint32_t month) {
  if (month == 2 && isLeapYear(year)) return 29;
  return kMonthDays[month - 1];
}

// Day number counted from 0000-03-01, so that the leap day ends each four-year cycle.
int64_t daysFromCivil(int64_t y, uint32_t m, uint32_t d) {
  // January and February count as the last two months of the year before.
  if (m <= 2) y -= 1;
  const int64_t era = y / 400;  // y >= 1600 here, never negative
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;  // March = 0
  // (153*mp+2)/5 gives the days before month mp: mp 1 (April) gives 31, mp 11 (February) gives
  // 337.
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1601-01-01, y becomes 1600, era 4, yoe 0, mp 10 and doy 306, so the result is 4*146097+306
  // = 584694, which is kDaysTo1601; that date is therefore FileTime day 0.
  return era * 146097 + doe;
}

void civilFromDays(int64_t z, uint32_t& y, uint32_t& m, uint32_t& d) {
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  // The three corrections remove the leap days of the 4-, 100- and 400-year cycles, so one
  // division by 365 gives the year within the era, 0 to 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  // mp 10 and 11 are January and February, which belong to the next year; that is why 1 is added
  // to y below.
  m = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<uint32_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

bool isLeapYear(uint32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

bool fileTimeToCivil(FileTime t, CivilTime& out) {
  // Larger values are refused, so the day count stays non-negative once it is cast to int64_t.
  if (t > 0x7FFFFFFFFFFFFFFFull) return false;
  const uint64_t ms = t / kUnitsPerMs;
  const uint64_t days = ms / kMsPerDay;
  uint32_t msOfDay = static_cast<uint32_t>(ms % kMsPerDay);
  civilFromDays(static_cast<int64_t>(days) + kDaysTo1601, out.year, out.month, out.day);
  out.milliseconds = msOfDay % 1000;
  msOfDay /= 1000;
  out.second = msOfDay % 60;
  msOfDay /= 60;
  out.minute = msOfDay % 60;
  out.hour = msOfDay / 60;
  // Day 0 gives 1 (Monday), which counts Sunday as 0.
  out.weekDay = static_cast<uint32_t>((days + 1) % 7);  // 1601-01-01 was a Monday
  return true;
}

bool civilToFileTime(const CivilTime& c, FileTime& out) {
  // Year 1601 keeps the day count non-negative; every field is checked against its calendar range,
  // and February 29 passes only in leap years.
  if (c.year < 1601 || c.year > 30827 || c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > daysInMonth(c.year, c.month) || c.hour > 23 || c.minute > 59 || c.second > 59 ||
      c.milliseconds > 999)
    return false;
  const uint64_t days = static_cast<uint64_t>(daysFromCivil(c.year, c.month, c.day) - kDaysTo1601);
  const uint64_t ms = days * kMsPerDay +
                      ((c.hour * 60ull + c.minute) * 60ull + c.second) * 1000ull + c.milliseconds;
  out = ms * kUnitsPerMs;
  return true;
}

void stampFromFileTime(FileStamp& stamp, FileTime utc) {
  const FileTime local = localFromUtc(utc);
  CivilTime c;
  if (!fileTimeToCivil(local, c)) {
    clearStamp(stamp);
    return;
  }
  stamp.year = c.year;
  stamp.month = c.month;
  stamp.day = c.day;
  stamp.hour = c.hour;
  stamp.minute = c.minute;
  stamp.second = c.second;
  stamp.weekDay = c.weekDay;

  // Day of the year counted from 0: March 1 in a leap year gives 0 + 31 + 28 + 1 = 60.
  uint32_t yearDay = c.day - 1;
  for (uint32_t m = 1; m < c.month; ++m) yearDay += kMonthDays[m - 1];
  if (c.month > 2 && isLeapYear(c.year)) ++yearDay;
  stamp.yearDay = yearDay;

  // Encoding the same fields without milliseconds gives the start of the second; the difference,
  // always under 10,000,000 units, is subSecond.
  c.milliseconds = 0;
  FileTime whole = 0;
  civilToFileTime(c, whole);
  stamp.subSecond = static_cast<uint32_t>(local - whole);
}

FileTime stampToFileTime(const FileStamp& stamp) {
  CivilTime c;
  c.year = stamp.year;
  c.month = stamp.month;
  c.day = stamp.day;
  c.hour = stamp.hour;
  c.minute = stamp.minute;
  c.second = stamp.second;
  c.milliseconds = 0;
  c.weekDay = 0;
  FileTime local = 0;
  // A stamp that names no valid date has no instant; 0 keeps it out of every comparison.
  if (!civilToFileTime(c, local)) return 0;
  // subSecond is added in local time, before the shift to UTC, mirroring stampFromFileTime.
  local += stamp.subSecond;
  return utcFromLocal(local);
}

uint64_t stampValue(const FileStamp& s) {
  // A stamp with year 0 has no time and compares as 0.
  if (s.year == 0) return 0;
  return stampToFileTime(s);
}

// Compares the fields themselves, leaving out weekDay and yearDay, so two stamps that name no
// valid date can still be equal.
bool stampsEqual(const FileStamp& a, const FileStamp& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.subSecond == b.subSecond;
}

bool stampIsLater(const FileStamp& a, const FileStamp& b) {
  return static_cast<int64_t>(stampValue(a)) > static_cast<int64_t>(stampValue(b));
}

bool stampIsLaterOrEqual(const FileStamp& a, const FileStamp& b) {
  return stampIsLater(a, b) || stampsEqual(a, b);
}

// Packs year-1980 into bits 25-31, month into 21-24, day 16-20, hour 11-15, minute 5-10 and
// seconds/2 into 0-4; odd seconds round down, so 7 seconds are stored as 3.
uint32_t stampToDos(const FileStamp& s) {
  return ((s.year - 1980) & 0x7F) << 25 | (s.month & 0x0F) << 21 | (s.day & 0x1F) << 16 |
         (s.hour & 0x1F) << 11 | (s.minute & 0x3F) << 5 | ((s.second / 2) & 0x1F);
}

// The inverse of stampToDos apart from the halved seconds; weekDay and yearDay keep their old
// values.
void stampFromDos(FileStamp& s, uint32_t dos) {
  s.second = (dos & 0x1F) * 2;
  s.minute = (dos >> 5) & 0x3F;
  s.hour = (dos >> 11) & 0x1F;
  s.day = (dos >> 16) & 0x1F;
  s.month = (dos >> 21) & 0x0F;
  s.year = 1980 + (dos >> 25);
  s.subSecond = 0;
}

}  // namespace zuk
