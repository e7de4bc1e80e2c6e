/*
 * Checks the text helpers behind the installer's prompts: thousands grouping with the user's
 * locale separator, cutting to a small buffer, the size text, the text for a stored DOS time, and
 * the NUL-separated list of a file filter. The expected strings are built at run time from the
 * locale's own separator, so they hold under any user locale.
 */
#include "sfx/win32/prompt_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zuk {
namespace {

// Only the first character of LOCALE_STHOUSAND is used. A locale without a separator gives an
// empty string, and the expected texts become plain digits.
std::string localeSeparator() {
  char text[8] = {};
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text);
  return text[0] ? std::string(1, text[0]) : std::string();
}

TEST(Win32PromptText, SizesAreGroupedByThousandsWithTheLocaleSeparator) {
  const std::string s = localeSeparator();
  const struct {
    uint64_t value;
    std::string expected;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1" + s + "000"},
      {1234567, "1" + s + "234" + s + "567"},
      // Past 2^31 a signed 32-bit print would show a negative size.
      {4294967295u, "4" + s + "294" + s + "967" + s + "295"},
      {5000000000ull, "5" + s + "000" + s + "000" + s + "000"},
  };
  for (const auto& c : cases) {
    char text[kPromptTextCapacity];
    formatGroupedNumber(c.value, text, sizeof text);
    EXPECT_EQ(text, c.expected) << c.value;
  }
  char text[kPromptTextCapacity];
  formatSizeText(1000, text, sizeof text);
  EXPECT_EQ(std::string(text), "1" + s + "000 bytes");
  char small[4];
  formatGroupedNumber(1234567, small, sizeof small);
  // A 4-byte buffer keeps three characters and the terminator. With a comma, 1234567 gives "1,2",
  // and substr(0, 3) gives the same for any one-character separator.
  EXPECT_EQ(std::string(small), ("1" + s + "234").substr(0, 3));
}

TEST(Win32PromptText, DosTimesShowTheStoredClockWithoutZoneShift) {
  // 2021-03-04 05:06:08 as stored in an archive.
  const uint32_t dos = (41u << 25 | 3u << 21 | 4u << 16) | (5u << 11 | 6u << 5 | 4u);
  // The DOS value above packs the years since 1980 at bit 25 (41 gives 2021), the month at bit 21,
  // the day at 16, the hour at 11 and the minute at 5, with seconds halved in the low five bits (4
  // means 8 s). The same moment is built here as a SYSTEMTIME and formatted to give the expected
  // text.
  SYSTEMTIME expectedTime = {};
  expectedTime.wYear = 2021;
  expectedTime.wMonth = 3;
  expectedTime.wDay = 4;
  expectedTime.wDayOfWeek = 4;
  expectedTime.wHour = 5;
  expectedTime.wMinute = 6;
  expectedTime.wSecond = 8;
  char expected[kPromptTextCapacity];
  formatModifiedText(expectedTime, expected, sizeof expected);
  char text[kPromptTextCapacity];
  ASSERT_TRUE(formatDosTimeText(dos, text, sizeof text));
  EXPECT_STREQ(text, expected);
  EXPECT_EQ(std::string(text).rfind("modified on ", 0), 0u) << text;
  EXPECT_NE(std::string(text).find("2021"), std::string::npos) << text;
}

// Strings each followed by its terminator, and the list's closing empty string.
std::string stringList(std::initializer_list<std::string> items) {
  // Each item keeps its own NUL and one more NUL closes the list; std::string holds the embedded
  // NULs, so two items a and b give a NUL b NUL NUL.
  std::string out;
  for (const std::string& item : items) out += item + '\0';
  return out + '\0';
}

TEST(Win32PromptText, FileFilterListsTheVolumeThenAllFiles) {
  const struct {
    const char* name;
    std::string expected;
  } cases[] = {
      {"data.part2.zuk", stringList({"data.part2.zuk", "data.part2.zuk", "All files", "*"})},
      {nullptr, stringList({"All files", "*"})},
      {"", stringList({"All files", "*"})},
  };
  for (const auto& c : cases) {
    char filter[256];
    // The returned length n is used because the filter holds embedded NULs, and as a C string it
    // would stop at the first one. A null or an empty name leaves only the All files pair.
    size_t n = buildFileFilter(c.name, "All files", filter, sizeof filter);
    EXPECT_EQ(std::string(filter, n), c.expected) << (c.name ? c.name : "(none)");
  }
}

}  // namespace
}  // namespace zuk
