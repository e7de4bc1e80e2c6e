/*
 * Checks the time conversions: packing and unpacking the DOS date-time word, leap years,
 * conversion between FileTime counts and civil dates with their week day, and the FileStamp round
 * trip, ordering and unset state. The expected values come from hand-built DOS words and fixed
 * instants. The cases show that FileTime counts 100-nanosecond units from 1601-01-01, that week
 * day 0 is Sunday, and that year day 0 is January 1. The comparisons show that weekDay and yearDay
 * never affect equality or order.
 */
#include <gtest/gtest.h>

#include "platform/file_times.h"
#include "support/file_stamps.h"

namespace zuk {
namespace {

using test::makeStamp;

uint32_t dosOf(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
               uint32_t second) {
  // The DOS word packs years since 1980 from bit 25, month from bit 21, day from bit 16, hour from
  // bit 11, minute from bit 5, and halved seconds in the low five bits. For example, second 6 is
  // stored as 3.
  return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
}

TEST(FileTimesDos, FromDosFillsFieldsAndKeepsDayCounters) {
  FileStamp s;
  // The preset fields show what stampFromDos touches: subSecond goes back to 0, while weekDay and
  // yearDay keep their old values.
  s.subSecond = 77;
  s.weekDay = 5;
  s.yearDay = 200;
  stampFromDos(s, dosOf(2001, 2, 3, 4, 5, 6));
  EXPECT_EQ(2001u, s.year);
  EXPECT_EQ(2u, s.month);
  EXPECT_EQ(3u, s.day);
  EXPECT_EQ(4u, s.hour);
  EXPECT_EQ(5u, s.minute);
  EXPECT_EQ(6u, s.second);
  EXPECT_EQ(0u, s.subSecond);
  EXPECT_EQ(5u, s.weekDay);
  EXPECT_EQ(200u, s.yearDay);
}

TEST(FileTimesDos, RoundTrips) {
  // The words cover the lowest DOS year 1980, the top year 2107 (1980 plus 127) with the last even
  // second, and a leap day.
  const uint32_t values[] = {
      dosOf(1980, 1, 1, 0, 0, 0),
      dosOf(2001, 2, 3, 4, 5, 6),
      dosOf(2107, 12, 31, 23, 59, 58),
      dosOf(2024, 2, 29, 13, 37, 42),
  };
  for (uint32_t dos : values) {
    FileStamp s;
    stampFromDos(s, dos);
    EXPECT_EQ(dos, stampToDos(s)) << std::hex << dos;
  }
}

TEST(FileTimesDos, OddSecondAndSubSecondAreDropped) {
  FileStamp s = makeStamp(2010, 6, 7, 8, 9, 7, 9999999);
  // Second 7 halves to 3 in the low five bits, so unpacking gives 6 and the sub-second part is
  // lost.
  EXPECT_EQ(3u, stampToDos(s) & 0x1F);
  FileStamp back;
  stampFromDos(back, stampToDos(s));
  EXPECT_EQ(6u, back.second);
  EXPECT_EQ(0u, back.subSecond);
}

TEST(FileTimesCalendar, LeapYears) {
  const struct {
    uint32_t year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true},  {2003, false},
               {2004, true},  {2100, false}, {2400, true}};
  // Years divisible by 100 are leap only when also divisible by 400: 1900 and 2100 are not, 2000
  // and 2400 are.
  for (const auto& c : cases) EXPECT_EQ(c.leap, isLeapYear(c.year)) << c.year;
}

TEST(FileTimesCalendar, KnownInstants) {
  const struct {
    FileTime t;
    CivilTime civil;
  } cases[] = {
      {0, {1601, 1, 1, 0, 0, 0, 0, 1}},                          // a Monday
      {116444736000000000ull, {1970, 1, 1, 0, 0, 0, 0, 4}},      // a Thursday
      {126227808000000000ull, {2001, 1, 1, 0, 0, 0, 0, 1}},      // a Monday
      {127224992001234567ull, {2004, 2, 29, 3, 33, 20, 123, 0}}  // a Sunday
  };
  for (const auto& c : cases) {
    CivilTime got;
    ASSERT_TRUE(fileTimeToCivil(c.t, got));
    EXPECT_EQ(c.civil.year, got.year);
    EXPECT_EQ(c.civil.month, got.month);
    EXPECT_EQ(c.civil.day, got.day);
    EXPECT_EQ(c.civil.hour, got.hour);
    EXPECT_EQ(c.civil.minute, got.minute);
    EXPECT_EQ(c.civil.second, got.second);
    EXPECT_EQ(c.civil.milliseconds, got.milliseconds);
    EXPECT_EQ(c.civil.weekDay, got.weekDay) << c.civil.year;
    // back is preset to 1 so the check shows civilToFileTime actually wrote the result.
    FileTime back = 1;
    ASSERT_TRUE(civilToFileTime(got, back));
    // For example, 127224992001234567 loses its last 4567 units, leaving exactly 123 milliseconds.
    EXPECT_EQ(c.t / 10000 * 10000, back);  // below the millisecond is not held
  }
}

TEST(FileTimesCalendar, RejectsFieldsOutOfRange) {
  // Each case breaks one field: a year before 1601, February 29 in 2003, month 13 or 0, April 31,
  // day 0, hour 24, minute 60, second 60, 1000 milliseconds, or year 30828.
  const CivilTime bad[] = {
      {1600, 12, 31, 0, 0, 0, 0, 0},  {2003, 2, 29, 0, 0, 0, 0, 0}, {2004, 13, 1, 0, 0, 0, 0, 0},
      {2004, 0, 1, 0, 0, 0, 0, 0},    {2004, 4, 31, 0, 0, 0, 0, 0}, {2004, 1, 0, 0, 0, 0, 0, 0},
      {2004, 1, 1, 24, 0, 0, 0, 0},   {2004, 1, 1, 0, 60, 0, 0, 0}, {2004, 1, 1, 0, 0, 60, 0, 0},
      {2004, 1, 1, 0, 0, 0, 1000, 0}, {30828, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const CivilTime& c : bad) {
    FileTime t;
    EXPECT_FALSE(civilToFileTime(c, t)) << c.year << "-" << c.month << "-" << c.day;
  }
  CivilTime out;
  // A count with the top bit set has no civil date.
  EXPECT_FALSE(fileTimeToCivil(0x8000000000000000ull, out));
  // Week day 6 is wrong for this Sunday, yet conversion still succeeds, so weekDay is not checked.
  CivilTime weekDayIgnored = {2004, 2, 29, 0, 0, 0, 0, 6};
  FileTime t;
  EXPECT_TRUE(civilToFileTime(weekDayIgnored, t));
}

TEST(FileTimesStamp, LocalRoundTripKeepsEveryField) {
  const FileStamp cases[] = {
      makeStamp(2004, 3, 1, 12, 30, 45, 1234567),
      makeStamp(1999, 12, 31, 23, 59, 59, 9999999),
      makeStamp(2021, 1, 15, 0, 0, 0, 0),
  };
  for (const FileStamp& s : cases) {
    FileStamp back;
    // Each stamp goes to a FileTime and back, and every field except the derived day counters must
    // match.
    stampFromFileTime(back, stampToFileTime(s));
    EXPECT_TRUE(stampsEqual(s, back))
        << s.year << " " << back.hour << ":" << back.minute << " " << back.subSecond;
  }
}

TEST(FileTimesStamp, YearDayAndWeekDay) {
  const struct {
    FileStamp stamp;
    uint32_t yearDay;
    uint32_t weekDay;
  } cases[] = {
      {makeStamp(2004, 3, 1), 60, 1},  // leap year: Monday
      {makeStamp(2003, 3, 1), 59, 6},  // Saturday
      {makeStamp(2000, 3, 1), 60, 3},  // leap by the 400 rule: Wednesday
      {makeStamp(1900, 3, 1), 59, 4},  // not leap: Thursday
      {makeStamp(2004, 12, 31), 365, 5}, {makeStamp(2004, 1, 1), 0, 4},
      {makeStamp(2004, 2, 29), 59, 0},
  };
  for (const auto& c : cases) {
    FileStamp s;
    // The round trip is what fills yearDay and weekDay, derived from the date alone.
    stampFromFileTime(s, stampToFileTime(c.stamp));
    EXPECT_EQ(c.yearDay, s.yearDay) << c.stamp.year << "-" << c.stamp.month << "-" << c.stamp.day;
    EXPECT_EQ(c.weekDay, s.weekDay) << c.stamp.year << "-" << c.stamp.month << "-" << c.stamp.day;
  }
}

TEST(FileTimesStamp, UnsetStampHasValueZeroAndIsEarliest) {
  FileStamp unset = makeStamp(2004, 3, 1);
  clearStamp(unset);
  // An unset stamp has value 0, so any set stamp, even one on 1601-01-02, compares as later.
  EXPECT_FALSE(stampIsSet(unset));
  EXPECT_EQ(0u, stampValue(unset));
  const FileStamp early = makeStamp(1601, 1, 2, 0);
  EXPECT_TRUE(stampIsLater(early, unset));
  EXPECT_FALSE(stampIsLater(unset, early));
}

TEST(FileTimesStamp, Comparisons) {
  FileStamp a = makeStamp(2010, 5, 6, 7, 8, 9, 100);
  // b differs from a only in weekDay and yearDay, and the two still compare equal.
  FileStamp b = a;
  b.weekDay = 3;
  b.yearDay = 17;
  EXPECT_TRUE(stampsEqual(a, b));
  EXPECT_FALSE(stampIsLater(a, b));
  EXPECT_TRUE(stampIsLaterOrEqual(a, b));

  b.subSecond = 101;
  EXPECT_FALSE(stampsEqual(a, b));
  EXPECT_TRUE(stampIsLater(b, a));
  EXPECT_FALSE(stampIsLater(a, b));
  EXPECT_TRUE(stampIsLaterOrEqual(b, a));
  EXPECT_FALSE(stampIsLaterOrEqual(a, b));
  // One more subSecond adds exactly 1 to stampValue, so the sub-second is the value's smallest
  // unit.
  EXPECT_EQ(stampValue(a) + 1, stampValue(b));
}

TEST(FileTimesStamp, InvalidDateHasNoInstant) {
  // An invalid date such as February 29 in 2003, or month 13, converts to 0, the same value an
  // unset stamp gives.
  EXPECT_EQ(0u, stampToFileTime(makeStamp(2003, 2, 29)));
  EXPECT_EQ(0u, stampToFileTime(makeStamp(2003, 13, 1)));
}

}  // namespace
}  // namespace zuk
