// Portable part of the runtime: memory and byte-string primitives, formatting, parsing.
// Heap blocks, case-insensitive comparison and upper-casing live in the backends.
#include "platform/runtime.h"

#include <cstdio>
#include <cstring>

namespace zuk {

void* memFill(void* dest, int value, size_t count) { return std::memset(dest, value, count); }

// Forward, byte after byte, as callers may rely on for overlapping ranges; ranges that do
// not overlap take the library's wide copy, which gives the same bytes.
void* memCopy(void* dest, const void* src, size_t count) {
  unsigned char* d = static_cast<unsigned char*>(dest);
  const unsigned char* s = static_cast<const unsigned char*>(src);
  if (d + count <= s || s + count <= d) return std::memcpy(dest, src, count);
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
  return dest;
}

// Overlapping ranges are safe: the library's memmove has exactly this contract.
void* memMove(void* dest, const void* src, size_t count) { return std::memmove(dest, src, count); }

bool memEqual(const void* a, const void* b, size_t count) {
  const unsigned char* pa = static_cast<const unsigned char*>(a);
  const unsigned char* pb = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i)
    if (pa[i] != pb[i]) return false;
  return true;
}

size_t strLength(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

char* strCopy(char* dest, const char* src) {
  while ((*dest = *src) != 0) {
    ++dest;
    ++src;
  }
  return dest;
}

char* strCopyN(char* dest, const char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = src[i];
    *dest++ = c;
    if (c == 0) break;
  }
  return dest;
}

void copyBounded(char* dest, const char* src, size_t capacity) {
  strCopyN(dest, src, capacity - 1);
  dest[capacity - 1] = 0;
}

char* strAppend(char* dest, const char* src) {
  strCopy(dest + strLength(dest), src);
  return dest;
}

char* strFindChar(const char* s, int ch) {
  const char c = static_cast<char>(ch);
  if (c == 0) return nullptr;
  for (; *s; ++s)
    if (*s == c) return const_cast<char*>(s);
  return nullptr;
}

char* strFindLastChar(const char* s, int ch) {
  const char c = static_cast<char>(ch);
  if (c == 0) return nullptr;
  for (const char* p = s + strLength(s); p != s;) {
    --p;
    if (*p == c) return const_cast<char*>(p);
  }
  return nullptr;
}

char* strFindAny(const char* s, const char* set) {
  for (; *s; ++s)
    for (const char* t = set; *t; ++t)
      if (*s == *t) return const_cast<char*>(s);
  return nullptr;
}

bool strEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

bool strEqualN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

size_t formatTextV(char* dest, const char* format, va_list args) {
  int written = vsnprintf(dest, kFormatLimit, format, args);
  // Some C runtimes answer -1 for a cut result and leave it unterminated.
  if (written < 0 || static_cast<size_t>(written) >= kFormatLimit) dest[kFormatLimit - 1] = 0;
  return strLength(dest);
}

size_t formatText(char* dest, const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t length = formatTextV(dest, format, args);
  va_end(args);
  return length;
}

bool isDecimalDigit(int ch) { return ch >= '0' && ch <= '9'; }

uint32_t parseDecimal(const char* s) {
  uint32_t value = 0;
  for (; isDecimalDigit(static_cast<unsigned char>(*s)); ++s)
    value = value * 10 + static_cast<uint32_t>(*s - '0');
  return value;
}

}  // namespace zuk
