// Names in both of the engine's forms for tests: the ANSI code page and UTF-16.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/encodings.h"
#include "platform/types.h"

namespace zuk::test {

// Plain ASCII, widened character by character without the code page.
inline std::u16string widenAscii(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Through the engine's own conversions.
inline std::u16string wideFromAnsi(const std::string& ansi) {
  WideChar buffer[kNameCapacity];
  EXPECT_TRUE(ansiToWide(ansi.c_str(), buffer, kNameCapacity));
  return buffer;
}

inline std::string ansiFromWide(const std::u16string& wide) {
  char buffer[kNameCapacity];
  EXPECT_TRUE(wideToAnsi(wide.c_str(), buffer, kNameCapacity));
  return buffer;
}

}  // namespace zuk::test
