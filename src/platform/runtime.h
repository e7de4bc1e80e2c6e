// The small runtime everything is written against: heap blocks, byte-string and memory
// primitives with exact results, formatted output and decimal parsing.
#pragma once

#include <cstdarg>

#include "platform/types.h"

namespace zuk {

// Heap. Failure is reported only by null; nothing is zero-filled.
void* memAlloc(size_t size);
void memFree(void* block);
void* memRealloc(void* block, size_t size);
// A block of many megabytes that is written through: where the system grants large pages on
// request it is aligned to them and asks for them, so it costs a few page faults instead of
// thousands. Freed by memFree.
void* memAllocLarge(size_t size);

void* memFill(void* dest, int value, size_t count);
void* memCopy(void* dest, const void* src, size_t count);
// Overlapping ranges are safe.
void* memMove(void* dest, const void* src, size_t count);
// True when the count bytes are the same: tells equality only, never order.
bool memEqual(const void* a, const void* b, size_t count);

size_t strLength(const char* s);
// Copies including the terminator; returns the position of the terminator written.
char* strCopy(char* dest, const char* src);
// Copies at most n bytes, stopping after the terminator; adds none when n bytes held no
// terminator. Returns the position after the last byte written.
char* strCopyN(char* dest, const char* src, size_t n);
// Copies as much of src as a buffer of capacity bytes (at least 1) holds, and always ends
// it with a terminator: a longer source is cut.
void copyBounded(char* dest, const char* src, size_t capacity);
char* strAppend(char* dest, const char* src);
// Searching for 0 yields null, never the terminator.
char* strFindChar(const char* s, int ch);
char* strFindLastChar(const char* s, int ch);
char* strFindAny(const char* s, const char* set);
// True when identical (strEqualN: in the first n bytes, or up to a terminator both share).
bool strEqual(const char* a, const char* b);
bool strEqualN(const char* a, const char* b, size_t n);
// Case-insensitive comparison in the user's locale: -1, 0, 1 (-2 when the system call fails).
int strCompareNoCase(const char* a, const char* b);
int strCompareNoCaseN(const char* a, const char* b, size_t n);

// Formats into dest (at most kFormatLimit bytes including the terminator) and returns
// the length of the result. Understands %s, %d, %u, %c, %x with width and zero padding,
// and %.*s.
constexpr size_t kFormatLimit = 1024;
size_t formatText(char* dest, const char* format, ...);
size_t formatTextV(char* dest, const char* format, va_list args);

bool isDecimalDigit(int ch);
// Leading decimal digits only; no sign, no blanks; wraps on overflow; 0 for none.
uint32_t parseDecimal(const char* s);

// Upper case of one ANSI character in the ANSI code page.
unsigned char ansiCharUpper(unsigned char ch);
// Upper case of one OEM character: through the ANSI code page and back.
unsigned char oemCharUpper(unsigned char ch);

}  // namespace zuk
