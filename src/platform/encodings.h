// Text encodings: ANSI (the system code page; UTF-8 on POSIX), OEM (CP437 on POSIX),
// UTF-16 wide strings, UTF-16LE byte runs and UTF-8, plus character-wise walks over ANSI
// text in multi-byte code pages and the wide-string primitives.
#pragma once

#include "platform/types.h"

namespace zuk {

struct LeadByteTable {
  bool isLead[256];
  bool multiByte;
};
// The one process-wide table; filled by buildLeadByteTable before any string is walked.
extern LeadByteTable leadByteTable;
void buildLeadByteTable();

// Conversions through the system. Sizes are of the destination (bytes for ANSI, units for
// wide); the whole string including its terminator is converted.
bool wideToAnsi(const WideChar* src, char* dest, size_t destSize);
bool ansiToWide(const char* src, WideChar* dest, size_t destSize);
// Source and destination may be the same buffer. The ANSI form can be longer than the OEM
// one where ANSI is UTF-8: give oemToAnsi a destination of kNameCapacity bytes (the result
// is cut there at a character boundary).
void oemToAnsi(const char* src, char* dest);
void ansiToOem(const char* src, char* dest);
// oemToAnsi into one shared 1024-byte buffer; the next call overwrites it.
const char* oemToAnsiShared(const char* src);

// At most n units, low byte first; stops after writing a 0 unit.
uint8_t* wideToBytesLE(const WideChar* src, uint8_t* dest, size_t n);
// At most n units; stops after writing a 0 unit; no terminator is added otherwise.
WideChar* bytesLEToWide(const uint8_t* src, WideChar* dest, size_t n);
// Decodes NUL-terminated UTF-8; stops at the first malformed byte or when full.
void utf8ToWide(const char* src, WideChar* dest, size_t destSize);
bool isPlainAscii(const char* s);
bool isPlainAsciiW(const WideChar* s);
// Whether s is valid UTF-8 (no stray or cut sequence, overlong form or surrogate).
bool isUtf8Text(const char* s);
// Text for the bytes of a name that is not UTF-8 (a POSIX name can be any bytes): valid
// sequences are kept, every other byte becomes the Latin-1 character of its value, in
// UTF-8 ("caf\xe9" gives "caf\xc3\xa9"); false when the text does not fit in destSize bytes.
bool utf8WithStrayBytesAsLatin1(const char* src, char* dest, size_t destSize);

// Character-wise walks (meaningful when leadByteTable.multiByte is set).
const char* nextCharPos(const char* pos);
char* nextCharPos(char* pos);
const char* findCharMb(const char* s, int ch);
const char* findLastCharMb(const char* s, int ch);
// Byte-wise in single-byte code pages, character-wise otherwise.
const char* findCharAnsi(const char* s, int ch);
const char* findLastCharAnsi(const char* s, int ch);

// Wide-string primitives.
size_t wideLength(const WideChar* s);
WideChar* wideCopy(WideChar* dest, const WideChar* src);
// Copies until a 0 unit or n units; at least one unit is always copied.
WideChar* wideCopyN(WideChar* dest, const WideChar* src, size_t n);
// copyBounded (platform/runtime.h) for wide strings: capacity in units, at least 1.
void copyBounded(WideChar* dest, const WideChar* src, size_t capacity);
void wideAppend(WideChar* dest, const WideChar* src);
WideChar* wideFindChar(const WideChar* s, WideChar ch);
WideChar* wideFindLastChar(const WideChar* s, WideChar ch);
WideChar* wideFindAny(const WideChar* s, const WideChar* set);
uint32_t wideParseDecimal(const WideChar* s);
const WideChar* wideOrEmpty(const WideChar* s);

}  // namespace zuk
