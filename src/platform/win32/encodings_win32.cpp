// Win32 code-page conversions through the system's ANSI and OEM code pages.
#include <windows.h>

#include "platform/encodings.h"

namespace zuk {

// Sets multiByte only when the ANSI code page can use more than one byte per character, and marks
// in isLead each of the 256 byte values IsDBCSLeadByte reports as a lead byte there.
void buildLeadByteTable() {
  CPINFO info;
  leadByteTable.multiByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
  for (int b = 0; b < 256; ++b) leadByteTable.isLead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
}

// The Win32 conversions take an int buffer size, so a larger size is capped at 0x7FFFFFFF rather
// than turning negative.
static int clampSize(size_t size) {
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

bool wideToAnsi(const WideChar* src, char* dest, size_t destSize) {
  // A source length of -1 converts the terminator too; 0 from the call, such as for a too small
  // dest, gives false.
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(src), -1, dest,
                             clampSize(destSize), nullptr, nullptr) != 0;
}

bool ansiToWide(const char* src, WideChar* dest, size_t destSize) {
  return MultiByteToWideChar(CP_ACP, 0, src, -1, reinterpret_cast<wchar_t*>(dest),
                             clampSize(destSize)) != 0;
}

void oemToAnsi(const char* src, char* dest) { OemToCharA(src, dest); }

void ansiToOem(const char* src, char* dest) { CharToOemA(src, dest); }

}  // namespace zuk
