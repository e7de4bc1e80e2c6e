// Portable text helpers: character walks over ANSI text, UTF-16LE byte runs, UTF-8 decoding
// and the wide-string primitives. Code-page conversions live in the backends.
#include "platform/encodings.h"

#include "platform/runtime.h"

namespace zuk {

// It starts zero-initialized, so until it is filled no byte counts as a lead byte and multiByte is
// off: the walks take one byte per character.
LeadByteTable leadByteTable = {};

namespace {
// Large enough for any name; the next oemToAnsiShared call overwrites it.
char sharedAnsiName[kNameCapacity];
// wideOrEmpty returns this for a null pointer, so callers always get a terminated string.
const WideChar kEmptyWide[1] = {0};
}  // namespace

const char* oemToAnsiShared(const char* src) {
  oemToAnsi(src, sharedAnsiName);
  return sharedAnsiName;
}

// Writes at most n units as little-endian byte pairs and stops after writing a terminator, so dest
// needs 2n bytes; the unit 0x0041 becomes the bytes 41 00.
uint8_t* wideToBytesLE(const WideChar* src, uint8_t* dest, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WideChar unit = src[i];
    dest[2 * i] = static_cast<uint8_t>(unit & 0xFF);
    dest[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    if (unit == 0) break;
  }
  return dest;
}

// The reverse of wideToBytesLE: two bytes per unit, low byte first, up to n units or through the
// terminator.
WideChar* bytesLEToWide(const uint8_t* src, WideChar* dest, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    WideChar unit = static_cast<WideChar>(src[2 * i] | (src[2 * i + 1] << 8));
    dest[i] = unit;
    if (unit == 0) break;
  }
  return dest;
}

static bool isContinuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

void utf8ToWide(const char* src, WideChar* dest, size_t destSize) {
  if (destSize == 0) return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  // Units still free before the terminator.
  int64_t room = static_cast<int64_t>(destSize) - 1;
  WideChar* out = dest;
  // Decoding stops at the first byte that starts no known sequence or lacks its continuation
  // bytes, and keeps what was decoded so far.
  while (*s != 0) {
    uint32_t b0 = *s++;
    uint32_t code;
    if (b0 < 0x80) {
      code = b0;
    } else if (b0 >= 0xC0 && b0 <= 0xDF) {
      if (!isContinuation(s[0])) break;
      code = (b0 & 0x1F) << 6 | (s[0] & 0x3Fu);
      s += 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      // The checks run in order, so a terminator stops the read before the next byte.
      if (!isContinuation(s[0]) || !isContinuation(s[1])) break;
      code = (b0 & 0x0F) << 12 | (s[0] & 0x3Fu) << 6 | (s[1] & 0x3Fu);
      s += 2;
    } else if (b0 >= 0xF0 && b0 <= 0xF7) {
      if (!isContinuation(s[0]) || !isContinuation(s[1]) || !isContinuation(s[2])) break;
      code = (b0 & 0x07) << 18 | (s[0] & 0x3Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
      s += 3;
    } else {
      break;
    }
    // A code point up to 0xFFFF takes one unit of room and a larger one takes two: U+1F600 gives
    // 0x1F600 - 0x10000 = 0xF600, written as D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (--room < 0) break;
    if (code <= 0xFFFF) {
      *out++ = static_cast<WideChar>(code);
    } else {
      if (--room < 0 || code > 0x10FFFF) break;
      *out++ = static_cast<WideChar>(0xD800 + ((code - 0x10000) >> 10));
      *out++ = static_cast<WideChar>(0xDC00 + (code & 0x3FF));
    }
  }
  *out = 0;
}

bool isPlainAscii(const char* s) {
  for (; *s; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    // Control characters are refused, but 0x7F is accepted.
    if (c < 0x20 || c > 0x7F) return false;
  }
  return true;
}

namespace {

// The length of the valid UTF-8 sequence at s, 0 when none starts there.
size_t utf8SequenceLength(const unsigned char* s) {
  const uint32_t b0 = s[0];
  if (b0 < 0x80) return 1;
  size_t length;
  uint32_t value;
  uint32_t minimum;
  // Lead bytes C0 and C1 and those above F4 are refused at once, since they can only begin
  // overlong or out-of-range sequences.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (!isContinuation(s[i])) return 0;  // also stops at the terminator
    value = value << 6 | (s[i] & 0x3Fu);
  }
  // Overlong forms, values above 0x10FFFF and surrogates are refused: E0 80 80 decodes to 0, below
  // the 0x800 minimum, and gives 0, while E2 82 AC gives 0x20AC and length 3.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool isUtf8Text(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    const size_t length = utf8SequenceLength(p);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

// Copies valid UTF-8 unchanged and turns each stray byte into the two-byte UTF-8 form of the
// Latin-1 character with that value: 0xE9 becomes C3 A9.
bool utf8WithStrayBytesAsLatin1(const char* src, char* dest, size_t destSize) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  size_t used = 0;
  while (*p) {
    size_t length = utf8SequenceLength(p);
    const bool stray = length == 0;
    // The >= keeps one byte free for the terminator; when the output would not fit, dest is left
    // empty and the result is false.
    if (used + (stray ? 2 : length) >= destSize) {
      if (destSize > 0) dest[0] = 0;
      return false;
    }
    if (stray) {
      dest[used++] = static_cast<char>(0xC0 | (*p >> 6));
      dest[used++] = static_cast<char>(0x80 | (*p & 0x3F));
      length = 1;
    } else {
      for (size_t i = 0; i < length; ++i) dest[used++] = static_cast<char>(p[i]);
    }
    p += length;
  }
  dest[used] = 0;
  return true;
}

bool isPlainAsciiW(const WideChar* s) {
  for (; *s; ++s)
    if (*s < 0x20 || *s > 0x7F) return false;
  return true;
}

const char* nextCharPos(const char* pos) {
  if (*pos == 0) return pos;  // never past the terminator
  // A lead byte whose trail position holds the terminator counts as a single byte.
  if (leadByteTable.isLead[static_cast<unsigned char>(*pos)] && pos[1] != 0) return pos + 2;
  return pos + 1;
}

char* nextCharPos(char* pos) {
  return const_cast<char*>(nextCharPos(static_cast<const char*>(pos)));
}

const char* findCharMb(const char* s, int ch) {
  const char c = static_cast<char>(ch);
  if (c == 0) return nullptr;
  // Only character starts are compared, so a trail byte equal to c is no match; a c of zero finds
  // nothing rather than the terminator.
  for (const char* p = s; *p; p = nextCharPos(p))
    if (*p == c) return p;
  return nullptr;
}

const char* findLastCharMb(const char* s, int ch) {
  const char c = static_cast<char>(ch);
  if (c == 0) return nullptr;
  const char* found = nullptr;
  for (const char* p = s; *p; p = nextCharPos(p))
    if (*p == c) found = p;
  return found;
}

const char* findCharAnsi(const char* s, int ch) {
  // Without a multibyte code page every byte is one character, so the plain byte search is used.
  return leadByteTable.multiByte ? findCharMb(s, ch) : strFindChar(s, ch);
}

const char* findLastCharAnsi(const char* s, int ch) {
  return leadByteTable.multiByte ? findLastCharMb(s, ch) : strFindLastChar(s, ch);
}

size_t wideLength(const WideChar* s) {
  const WideChar* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

// Returns the position just past the copied terminator, not dest.
WideChar* wideCopy(WideChar* dest, const WideChar* src) {
  while ((*dest++ = *src++) != 0) {
  }
  return dest;
}

void copyBounded(WideChar* dest, const WideChar* src, size_t capacity) {
  // capacity must be at least 1: with 1, only the terminator is written; otherwise up to
  // capacity-1 units are copied, and the last slot is terminated in every case.
  if (capacity > 1) wideCopyN(dest, src, capacity - 1);
  dest[capacity - 1] = 0;
}

// For n of at least 1, copies up to n units and stops after a terminator; when the n units run out
// first, no terminator is added. Returns the position after the last unit written.
WideChar* wideCopyN(WideChar* dest, const WideChar* src, size_t n) {
  size_t i = 0;
  do {
    WideChar unit = src[i];
    *dest++ = unit;
    ++i;
    if (unit == 0) break;
  } while (i < n);
  return dest;
}

void wideAppend(WideChar* dest, const WideChar* src) { wideCopy(dest + wideLength(dest), src); }

WideChar* wideFindChar(const WideChar* s, WideChar ch) {
  if (ch == 0) return nullptr;
  for (; *s; ++s)
    if (*s == ch) return const_cast<WideChar*>(s);
  return nullptr;
}

WideChar* wideFindLastChar(const WideChar* s, WideChar ch) {
  if (ch == 0) return nullptr;
  // Scans back from the end, so the first match found is the last one in the string.
  for (const WideChar* p = s + wideLength(s); p != s;) {
    --p;
    if (*p == ch) return const_cast<WideChar*>(p);
  }
  return nullptr;
}

WideChar* wideFindAny(const WideChar* s, const WideChar* set) {
  for (; *s; ++s)
    for (const WideChar* t = set; *t; ++t)
      if (*s == *t) return const_cast<WideChar*>(s);
  return nullptr;
}

uint32_t wideParseDecimal(const WideChar* s) {
  uint32_t value = 0;
  // Reads leading digits only; a string that starts with any other character gives 0.
  for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + static_cast<uint32_t>(*s - '0');
  return value;
}

const WideChar* wideOrEmpty(const WideChar* s) { return s ? s : kEmptyWide; }

}  // namespace zuk
