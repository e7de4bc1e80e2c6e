/*
 * Tests StringList, which keeps narrow strings, each with an optional wide form, and hands them
 * back in insertion order through a read cursor. The tests add strings, then walk the list with
 * nextString or copyNextString. They check that each wide form stays paired with its own narrow
 * string even when a read skips it, that rewind starts the walk over and that clearList empties
 * the list.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/encodings.h"
#include "platform/string_list.h"

namespace zuk {
namespace {

// Turns a wide pointer into a u16string so it can be compared. A null pointer becomes the text
// "<null>", so a missing wide form shows up in the failure message and is never read.
std::u16string wideText(const WideChar* s) {
  return s ? std::u16string(s, wideLength(s)) : u"<null>";
}

TEST(StringList, WideFormsFollowTheirOwnStrings) {
  StringList list;
  // The expected offsets 0, 4 and 8 are running totals of each narrow string's length plus its
  // terminator ("one" takes 4), so wide forms add nothing to them.
  EXPECT_EQ(list.addString("one"), 0u);
  EXPECT_EQ(list.addString("two", u"zwei"), 4u);
  EXPECT_EQ(list.addString("three", u""), 8u);  // an empty wide form is not stored
  EXPECT_EQ(list.size(), 3u);

  // Two passes show that rewind brings back the first string with its wide form in step again.
  for (int pass = 0; pass < 2; ++pass) {
    const char* s;
    const WideChar* w;
    ASSERT_TRUE(list.nextString(&s, &w));
    EXPECT_STREQ(s, "one");
    EXPECT_EQ(w, nullptr);
    ASSERT_TRUE(list.nextString(&s, &w));
    EXPECT_STREQ(s, "two");
    EXPECT_EQ(wideText(w), u"zwei");
    ASSERT_TRUE(list.nextString(&s, &w));
    EXPECT_STREQ(s, "three");
    EXPECT_EQ(w, nullptr);
    // Past the last string nextString returns false and also sets the narrow pointer to null.
    EXPECT_FALSE(list.nextString(&s, &w));
    EXPECT_EQ(s, nullptr);
    list.rewind();
  }
}

TEST(StringList, WideOffsetAdvancesWhenNotAskedFor) {
  StringList list;
  list.addString("a", u"A-wide");
  list.addString("b", u"B-wide");
  const char* s;
  const WideChar* w;
  ASSERT_TRUE(list.nextString(&s));  // wide form of "a" skipped, not lost
  ASSERT_TRUE(list.nextString(&s, &w));
  EXPECT_STREQ(s, "b");
  EXPECT_EQ(wideText(w), u"B-wide");
}

TEST(StringList, CopyNextStringCutsAndTerminates) {
  StringList list;
  list.addString("abcdef", u"ABCDEF");
  list.addString("xy");
  char dest[4];
  WideChar destW[4];
  // The call fails before reading, so the following call still gets "abcdef".
  EXPECT_FALSE(list.copyNextString(nullptr, destW, 4));  // no ANSI destination: nothing read
  // A capacity of 4 leaves room for three characters and the terminator, so both forms are cut to
  // "abc" / "ABC".
  ASSERT_TRUE(list.copyNextString(dest, destW, 4));
  EXPECT_STREQ(dest, "abc");
  EXPECT_EQ(wideText(destW), u"ABC");
  ASSERT_TRUE(list.copyNextString(dest, destW, 4));
  EXPECT_STREQ(dest, "xy");
  EXPECT_EQ(wideText(destW), u"");  // no wide form: an empty one
  EXPECT_FALSE(list.copyNextString(dest, destW, 4));

  list.rewind();
  ASSERT_TRUE(list.copyNextString(dest, nullptr, 4));
  EXPECT_STREQ(dest, "abc");
}

TEST(StringList, ClearListStartsOver) {
  StringList list;
  // After 100 entries and clearList, offsets start again at 0 and no old wide form attaches to
  // "new".
  for (int i = 0; i < 100; ++i) list.addString("mask*.txt", u"mask*.txt");
  list.clearList();
  EXPECT_EQ(list.size(), 0u);
  const char* s;
  EXPECT_FALSE(list.nextString(&s));
  EXPECT_EQ(list.addString("new"), 0u);
  const WideChar* w;
  ASSERT_TRUE(list.nextString(&s, &w));
  EXPECT_STREQ(s, "new");
  EXPECT_EQ(w, nullptr);
}

}  // namespace
}  // namespace zuk
