// POSIX runtime backend: the C heap and ASCII-only case rules.
//
// ANSI is UTF-8 here, so only ASCII letters have a case the byte-wise helpers can change;
// bytes from 0x80 up (parts of multi-byte characters) are compared and returned as they are.
// The OEM form (CP437) shares ASCII with UTF-8, so oemCharUpper follows the same rule.
#include <cstdlib>

#include "platform/runtime.h"
#include "platform/system.h"

namespace zuk {

// malloc(0) and realloc(p, 0) may answer null, which callers would take for a failure.
void* memAlloc(size_t size) { return malloc(size ? size : 1); }

void* memAllocLarge(size_t size) {
  constexpr size_t kLargePage = size_t(2) << 20;
  if (size < kLargePage) return memAlloc(size);
  void* block = nullptr;
  if (posix_memalign(&block, kLargePage, size) != 0) return nullptr;
  adviseLargePages(block, size);
  return block;
}

void memFree(void* block) { free(block); }

void* memRealloc(void* block, size_t size) { return realloc(block, size ? size : 1); }

static unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

static int compareFolded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = foldAscii(static_cast<unsigned char>(a[i]));
    unsigned char cb = foldAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int strCompareNoCase(const char* a, const char* b) { return compareFolded(a, b, SIZE_MAX); }

int strCompareNoCaseN(const char* a, const char* b, size_t n) { return compareFolded(a, b, n); }

unsigned char ansiCharUpper(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - ('a' - 'A')) : ch;
}

unsigned char oemCharUpper(unsigned char ch) { return ansiCharUpper(ch); }

}  // namespace zuk
