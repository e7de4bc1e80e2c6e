// StringList: ANSI strings with optional wide forms, read back in insertion order.
#pragma once

#include "platform/grow_buffer.h"

namespace zuk {

class StringList {
 public:
  StringList();

  // Returns the offset of the new string. An empty wide string stores no wide form.
  uint32_t addString(const char* s, const WideChar* wide = nullptr);
  // False (and a null ANSI result) when no string is left. The wide result is null for
  // a string without a wide form.
  bool nextString(const char** s, const WideChar** wide = nullptr);
  // Copies at most maxLength - 1 characters and terminates; a wide destination gets an
  // empty string when the string has no wide form.
  bool copyNextString(char* dest, WideChar* destW, size_t maxLength);
  void rewind();
  void clearList();
  uint32_t size() const { return stringCount; }

 private:
  GrowBuffer<char> strings;
  uint32_t readOffset = 0;
  GrowBuffer<WideChar> wideStrings;
  int32_t wideReadOffset = 0;
  GrowBuffer<uint32_t> wideOwners;
  uint32_t wideOwnerPos = 0;
  uint32_t stringCount = 0;
};

}  // namespace zuk
