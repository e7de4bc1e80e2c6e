// FileStamp, the one representation of a point in time (broken-down local time with a
// 100-nanosecond remainder), and its conversions to DOS times and FILETIMEs.
#pragma once

#include "platform/types.h"

namespace zuk {

struct FileStamp {
  uint32_t year = 0;  // 0 marks an unset stamp
  uint32_t month = 0;
  uint32_t day = 0;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t subSecond = 0;  // 100 ns units below the second
  uint32_t weekDay = 0;    // 0 = Sunday; set by stampFromFileTime only
  uint32_t yearDay = 0;    // from 0; set by stampFromFileTime only
};

inline void clearStamp(FileStamp& s) { s.year = 0; }
inline bool stampIsSet(const FileStamp& s) { return s.year != 0; }

// UTC FILETIME <-> local broken-down time, with the current time-zone bias.
void stampFromFileTime(FileStamp& stamp, FileTime utc);
FileTime stampToFileTime(const FileStamp& stamp);

uint64_t stampValue(const FileStamp& s);
bool stampsEqual(const FileStamp& a, const FileStamp& b);
bool stampIsLater(const FileStamp& a, const FileStamp& b);
bool stampIsLaterOrEqual(const FileStamp& a, const FileStamp& b);
uint32_t stampToDos(const FileStamp& s);
void stampFromDos(FileStamp& s, uint32_t dos);
bool isLeapYear(uint32_t year);

// The broken-down form of a FILETIME without any zone shift, and back (SYSTEMTIME-like).
struct CivilTime {
  uint32_t year, month, day, hour, minute, second, milliseconds, weekDay;
};
bool fileTimeToCivil(FileTime t, CivilTime& out);
bool civilToFileTime(const CivilTime& c, FileTime& out);

}  // namespace zuk
