/*
 * Checks that searching a string for the zero character, forwards or backwards, returns null.
 */
#include <gtest/gtest.h>

#include "platform/runtime.h"

namespace zuk {
namespace {

TEST(RuntimeStrings, FindCharForZeroIsNull) {
  const char* s = "abc";
  EXPECT_EQ(strFindChar(s, 0), nullptr);
  EXPECT_EQ(strFindLastChar(s, 0), nullptr);
}

}  // namespace
}  // namespace zuk
