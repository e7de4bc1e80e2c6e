// POSIX code-page conversions: ANSI is UTF-8 (single-byte walks are safe on it, since no
// byte of a multi-byte sequence is ASCII), wide is UTF-16, OEM is CP437 through iconv.
#include <errno.h>
#include <iconv.h>

#include "platform/encodings.h"
#include "platform/runtime.h"

namespace zuk {

void buildLeadByteTable() {
  leadByteTable.multiByte = false;
  for (bool& lead : leadByteTable.isLead) lead = false;
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Bytes of the UTF-8 form of a code point that is not a surrogate.
size_t utf8Length(uint32_t code) {
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  if (code < 0x10000) return 3;
  return 4;
}

void putUtf8(uint32_t code, char* out) {
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  switch (utf8Length(code)) {
    case 1:
      o[0] = static_cast<unsigned char>(code);
      break;
    case 2:
      o[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
      o[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      break;
    case 3:
      o[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
      o[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      break;
    default:
      o[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
      o[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      o[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      break;
  }
}

// Decodes one UTF-8 character at s (not at the terminator) and returns the bytes it used.
// Overlong forms, encoded surrogates, values above 0x10FFFF, stray continuation bytes and
// cut sequences are invalid: they give U+FFFD and consume a single byte, so decoding goes
// on with the next byte and never reads past the terminator.
size_t decodeUtf8(const unsigned char* s, uint32_t* code) {
  uint32_t b0 = s[0];
  if (b0 < 0x80) {
    *code = b0;
    return 1;
  }
  size_t length;
  uint32_t value;
  uint32_t minimum;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    value = b0 & 0x1F;
    minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    value = b0 & 0x0F;
    minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    value = b0 & 0x07;
    minimum = 0x10000;
  } else {
    *code = kReplacement;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) {  // also stops at the terminator
      *code = kReplacement;
      return 1;
    }
    value = value << 6 | (s[i] & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *code = kReplacement;
    return 1;
  }
  *code = value;
  return length;
}

}  // namespace

// A lone surrogate (a high one not followed by a low one, or a stray low one) becomes
// U+FFFD. On failure the destination holds an empty string (when it has any room).
bool wideToAnsi(const WideChar* src, char* dest, size_t destSize) {
  if (destSize == 0) return false;
  size_t used = 0;
  for (const WideChar* p = src; *p; ++p) {
    uint32_t code = *p;
    if (isHighSurrogate(code) && isLowSurrogate(p[1])) {
      code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00u);
      ++p;
    } else if (isHighSurrogate(code) || isLowSurrogate(code)) {
      code = kReplacement;
    }
    size_t length = utf8Length(code);
    if (used + length >= destSize) {  // keep a byte for the terminator
      dest[0] = 0;
      return false;
    }
    putUtf8(code, dest + used);
    used += length;
  }
  dest[used] = 0;
  return true;
}

// Invalid UTF-8 gives U+FFFD per bad byte (see decodeUtf8).
bool ansiToWide(const char* src, WideChar* dest, size_t destSize) {
  if (destSize == 0) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  size_t used = 0;
  while (*s) {
    uint32_t code;
    s += decodeUtf8(s, &code);
    size_t units = code > 0xFFFF ? 2 : 1;
    if (used + units >= destSize) {
      dest[0] = 0;
      return false;
    }
    if (units == 2) {
      dest[used++] = static_cast<WideChar>(0xD800 + ((code - 0x10000) >> 10));
      dest[used++] = static_cast<WideChar>(0xDC00 + (code & 0x3FF));
    } else {
      dest[used++] = static_cast<WideChar>(code);
    }
  }
  dest[used] = 0;
  return true;
}

namespace {

// Converts src through iconv into out (at most kNameCapacity - 1 bytes plus terminator).
// Input beyond what fits is dropped at a character boundary. Input the target cannot
// express, or that is malformed, becomes '?' for one source character.
void convertName(const char* fromCode, const char* toCode, const char* src, char* out,
                 bool sourceIsUtf8) {
  static iconv_t cached[2] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
  static bool opened[2] = {false, false};
  const int which = sourceIsUtf8 ? 1 : 0;
  if (!opened[which]) {
    cached[which] = iconv_open(toCode, fromCode);
    opened[which] = true;
  }
  iconv_t cd = cached[which];

  size_t inLeft = strLength(src);
  char* in = const_cast<char*>(src);
  char* o = out;
  size_t outLeft = kNameCapacity - 1;

  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter on this system: ASCII passes, everything else is unknown.
    for (; inLeft && outLeft; --inLeft, --outLeft, ++in) {
      unsigned char c = static_cast<unsigned char>(*in);
      *o++ = c < 0x80 ? static_cast<char>(c) : '?';
      if (sourceIsUtf8 && c >= 0x80) {
        uint32_t code;
        size_t used = decodeUtf8(reinterpret_cast<unsigned char*>(in), &code);
        in += used - 1;
        inLeft -= used - 1;
      }
    }
    *o = 0;
    return;
  }

  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0 && outLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // EILSEQ or EINVAL: one character cannot be converted.
    size_t skip = 1;
    if (sourceIsUtf8) {
      uint32_t code;
      skip = decodeUtf8(reinterpret_cast<unsigned char*>(in), &code);
    }
    if (skip > inLeft) skip = inLeft;
    in += skip;
    inLeft -= skip;
    *o++ = '?';
    --outLeft;
  }
  *o = 0;
}

}  // namespace

// CP437 maps every byte, so an OEM name always converts; the UTF-8 result can be up to
// three times longer and is cut at the name limit.
void oemToAnsi(const char* src, char* dest) {
  char converted[kNameCapacity];
  convertName("CP437", "UTF-8", src, converted, false);
  strCopy(dest, converted);
}

void ansiToOem(const char* src, char* dest) {
  char converted[kNameCapacity];
  convertName("UTF-8", "CP437", src, converted, true);
  strCopy(dest, converted);
}

}  // namespace zuk
