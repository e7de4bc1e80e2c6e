// Win32 runtime backend: the process heap and the user's locale.
#include <windows.h>

#include "platform/runtime.h"

namespace zuk {

void* memAlloc(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

// Large pages need a privilege an installer does not hold: the heap serves.
void* memAllocLarge(size_t size) { return memAlloc(size); }

void memFree(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

void* memRealloc(void* block, size_t size) {
  if (!block) return memAlloc(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size);
}

// CompareStringA answers 1, 2 or 3 (0 on failure); minus 2 gives -1, 0, 1 (or -2).
static const LCID kUserDefaultLocale = 0x0400;
static const DWORD kIgnoreCaseStringSort = 0x1001;

int strCompareNoCase(const char* a, const char* b) {
  return CompareStringA(kUserDefaultLocale, kIgnoreCaseStringSort, a, -1, b, -1) - 2;
}

// The count must not run past a terminator: CompareStringA would read beyond the string.
static int boundedLength(const char* s, size_t n) {
  size_t length = 0;
  while (length < n && s[length]) ++length;
  return length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
}

int strCompareNoCaseN(const char* a, const char* b, size_t n) {
  return CompareStringA(kUserDefaultLocale, kIgnoreCaseStringSort, a, boundedLength(a, n), b,
                        boundedLength(b, n)) -
         2;
}

unsigned char ansiCharUpper(unsigned char ch) {
  char c = static_cast<char>(ch);
  CharUpperBuffA(&c, 1);
  return static_cast<unsigned char>(c);
}

unsigned char oemCharUpper(unsigned char ch) {
  char c = static_cast<char>(ch);
  OemToCharBuffA(&c, &c, 1);
  CharUpperBuffA(&c, 1);
  CharToOemBuffA(&c, &c, 1);
  return static_cast<unsigned char>(c);
}

}  // namespace zuk
