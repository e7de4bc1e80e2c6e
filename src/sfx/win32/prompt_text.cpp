/*
 * Builds the prompts' texts in caller buffers, each cut to destSize and terminated. Numbers are
 * grouped through GetNumberFormatA with the locale's thousands separator, sizes are followed by
 * the loaded bytes message, times are shown in the user's date and time formats, and the file
 * browser's filter list is built as terminated strings.
 */
#include "sfx/win32/prompt_text.h"

#include "platform/messages.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// Appends after the text already in dest, so dest must be terminated and destSize nonzero; one
// byte always stays for the zero.
void appendText(char* dest, size_t destSize, const char* text) {
  size_t n = strLength(dest);
  while (*text && n + 1 < destSize) dest[n++] = *text++;
  dest[n] = 0;
}

// The locale's thousands separator, one character, read once.
const char* thousandsSeparator() {
  // Cached in statics for the process; a failed query leaves the separator empty.
  static char separator[2] = {0, 0};
  static bool known = false;
  if (!known) {
    char text[8] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) > 0)
      separator[0] = text[0];
    known = true;
  }
  return separator;
}

}  // namespace

void formatGroupedNumber(uint64_t value, char* dest, size_t destSize) {
  // Digits written by hand: the sizes of large files do not fit the 32 bits of "%d".
  char digits[24];
  char* p = digits + sizeof digits - 1;
  *p = 0;
  // A do-while, so zero still gives one digit; for example, 1234567 becomes "1234567", grouped to
  // "1,234,567" with a comma separator.
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);

  NUMBERFMTA format = {};
  format.NumDigits = 0;
  format.LeadingZero = 0;
  format.Grouping = 3;
  char decimal[] = ".";
  format.lpDecimalSep = decimal;
  format.lpThousandSep = const_cast<char*>(thousandsSeparator());
  format.NegativeOrder = 0;
  char grouped[48];
  // Without a leading zero some systems turn 0 into an empty text.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, p, &format, grouped, sizeof grouped) > 0 &&
      grouped[0])
    p = grouped;
  if (destSize == 0) return;
  dest[0] = 0;
  appendText(dest, destSize, p);
}

void formatSizeText(uint64_t value, char* dest, size_t destSize) {
  formatGroupedNumber(value, dest, destSize);
  appendText(dest, destSize, " ");
  appendText(dest, destSize, loadMessage(MsgBytes));
}

void formatModifiedText(const SYSTEMTIME& time, char* dest, size_t destSize) {
  char date[80] = {};
  char clock[80] = {};
  // A failed date or time call leaves its zero-initialised buffer empty.
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &time, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof clock);
  if (destSize == 0) return;
  dest[0] = 0;
  appendText(dest, destSize, loadMessage(MsgModifiedOn));
  appendText(dest, destSize, " ");
  appendText(dest, destSize, date);
  appendText(dest, destSize, " ");
  appendText(dest, destSize, clock);
}

bool formatFileTimeText(const FILETIME& utc, char* dest, size_t destSize) {
  FILETIME local;
  SYSTEMTIME time;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) return false;
  formatModifiedText(time, dest, destSize);
  return true;
}

size_t buildFileFilter(const char* filterName, const char* allFilesText, char* dest,
                       size_t destSize) {
  size_t n = 0;
  auto put = [&](const char* text) {
    // Copying stops two bytes short of the end, so this string's zero and the list's closing zero
    // still fit.
    for (; *text && n + 2 < destSize; ++text) dest[n++] = *text;
    if (n + 1 < destSize) dest[n++] = 0;
  };
  if (filterName && filterName[0]) {
    put(filterName);
    put(filterName);
  }
  // For example, "a.rar" and "All files" give "a.rar", "a.rar", "All files", "*" and an empty
  // string: 25 bytes returned.
  put(allFilesText);
  put("*");
  dest[n] = 0;
  return n + 1;
}

bool formatDosTimeText(uint32_t dosTime, char* dest, size_t destSize) {
  FILETIME stamp;
  SYSTEMTIME time;
  // The high half is the date and the low half the time; no local conversion follows.
  if (!DosDateTimeToFileTime(static_cast<WORD>(dosTime >> 16), static_cast<WORD>(dosTime & 0xFFFF),
                             &stamp) ||
      !FileTimeToSystemTime(&stamp, &time))
    return false;
  formatModifiedText(time, dest, destSize);
  return true;
}

}  // namespace zuk
