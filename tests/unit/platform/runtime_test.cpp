/*
 * Tests the runtime layer: memory, string, format and parse helpers against fixed inputs, the
 * GrowBuffer growth rule, the system version and tick queries, the user-break poll and the process
 * end. The RuntimeUserBreak fixture routes pollUserBreak to a hand-moved clock and resets its poll
 * state around each test. In those tests a RecordingHooks supplies the run state and counts each
 * pump, and a requested cancel stops the run through errorReporter. The test that overrides the NT
 * version and the one that stops the error reporter put that state back before returning.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/grow_buffer.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "support/platform_probe.h"
#include "support/recording_hooks.h"

namespace zuk {
namespace {

// memEqual answers only equal or not: swapping the arguments still gives false, and a length that
// excludes the differing byte gives true.
TEST(RuntimeMemory, FillCopyAndEqual) {
  unsigned char a[8];
  memFill(a, 0xAB, sizeof a);
  for (unsigned char c : a) EXPECT_EQ(c, 0xAB);
  unsigned char b[8];
  memCopy(b, a, sizeof b);
  EXPECT_TRUE(memEqual(a, b, sizeof a));
  b[7] = 0x01;  // smaller than a's byte
  EXPECT_FALSE(memEqual(a, b, sizeof a));
  EXPECT_FALSE(memEqual(b, a, sizeof a));  // equality only, never order
  EXPECT_TRUE(memEqual(a, b, 7));
}

// memMove copies as if through a temporary, so shifting abcd up by two and shifting cdef down by
// two both keep their source bytes intact.
TEST(RuntimeMemory, MoveHandlesOverlapBothWays) {
  char up[] = "abcdef";
  memMove(up + 2, up, 4);
  EXPECT_STREQ(up, "ababcd");
  char down[] = "abcdef";
  memMove(down, down + 2, 4);
  EXPECT_STREQ(down, "cdefef");
}

// memRealloc keeps the old contents when growing and allocates a new block for null; memFree
// accepts null.
TEST(RuntimeMemory, HeapBlocksGrowAndKeepContents) {
  char* block = static_cast<char*>(memRealloc(nullptr, 4));  // null block: a new one
  ASSERT_NE(block, nullptr);
  memCopy(block, "abc", 4);
  block = static_cast<char*>(memRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc");
  memFree(block);
  memFree(nullptr);  // ignored
}

// Searching for the terminator returns null, unlike strchr, which would return a pointer to it.
TEST(RuntimeStrings, FindCharForZeroIsNull) {
  const char* s = "abc";
  EXPECT_EQ(strFindChar(s, 0), nullptr);
  EXPECT_EQ(strFindLastChar(s, 0), nullptr);
}

// The character is passed as an int, and bytes above 0x7F still match, so 0xE4 is found in x\xE4y.
TEST(RuntimeStrings, Searches) {
  const char* s = "a\\b\\c";
  EXPECT_EQ(strFindChar(s, '\\'), s + 1);
  EXPECT_EQ(strFindLastChar(s, '\\'), s + 3);
  EXPECT_EQ(strFindChar(s, 'x'), nullptr);
  EXPECT_EQ(strFindLastChar(s, 'a'), s);
  const char* high = "x\xE4y";
  EXPECT_EQ(strFindChar(high, 0xE4), high + 1);  // an int byte value above 0x7F
}

// strFindAny returns the earliest position in s holding any character of the set: the dot at 4
// wins over the slash listed first. An empty set never matches.
TEST(RuntimeStrings, FindAnyReturnsFirstMatchOfSet) {
  const char* s = "name.ext/x";
  EXPECT_EQ(strFindAny(s, "/."), s + 4);
  EXPECT_EQ(strFindAny(s, "?*"), nullptr);
  EXPECT_EQ(strFindAny(s, ""), nullptr);
}

// strCopy returns a pointer to the terminator it wrote so that copies can be chained, while
// strAppend returns the destination.
TEST(RuntimeStrings, CopyAndAppend) {
  char buf[16];
  char* end = strCopy(buf, "abc");
  EXPECT_EQ(end, buf + 3);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(strAppend(buf, "de"), buf);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(strLength(buf), 5u);
  EXPECT_EQ(strLength(""), 0u);
}

// strCopyN writes at most n bytes, stops after the terminator without padding, and returns the
// position after the last byte written.
TEST(RuntimeStrings, CopyNStopsAfterTerminatorOrLeavesNone) {
  char buf[8];
  memFill(buf, 'x', sizeof buf);
  EXPECT_EQ(strCopyN(buf, "ab", 5), buf + 3);  // a, b, terminator; no padding
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(buf[3], 'x');

  memFill(buf, 'x', sizeof buf);
  // Three bytes fill n exactly, so buf[3] keeps its x and the result has no terminator.
  EXPECT_EQ(strCopyN(buf, "abcdef", 3), buf + 3);
  EXPECT_EQ(std::string(buf, 4), "abcx");  // no terminator added

  EXPECT_EQ(strCopyN(buf, "abc", 0), buf);
}

// strEqual compares bytes exactly, high bytes included. strEqualN compares at most n bytes and
// counts strings that both end earlier as equal, and n of 0 gives true.
TEST(RuntimeStrings, EqualityIsTrueOnlyWhenIdentical) {
  struct Case {
    const char* a;
    const char* b;
    bool expected;
  } cases[] = {
      {"", "", true},     {"a", "a", true},   {"a", "b", false},    {"b", "a", false},
      {"ab", "a", false}, {"a", "ab", false}, {"\xE4", "a", false}, {"a", "\xE4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(strEqual(c.a, c.b), c.expected) << c.a << " / " << c.b;

  EXPECT_TRUE(strEqualN("abcX", "abcY", 3));
  EXPECT_FALSE(strEqualN("abcX", "abcY", 4));
  EXPECT_TRUE(strEqualN("ab", "ab", 10));  // both end before n
  EXPECT_FALSE(strEqualN("ab", "abc", 10));
  EXPECT_TRUE(strEqualN("x", "y", 0));
}

// Only ASCII case is folded, and the result is -1, 0 or 1 rather than a byte difference; a string
// that is a prefix of the other sorts first.
TEST(RuntimeStrings, CompareNoCaseAscii) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0}, {"Setup.EXE", "setup.exe", 0},
      {"a", "B", -1},    {"B", "a", 1},
      {"ab", "AB", 0},   {"ab", "abc", -1},
      {"abc", "AB", 1},  {"", "", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(strCompareNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;

  EXPECT_EQ(strCompareNoCaseN("abcX", "ABCy", 3), 0);
  EXPECT_EQ(strCompareNoCaseN("abcX", "ABCy", 4), -1);
  // n beyond both strings compares the strings, not what follows them.
  EXPECT_EQ(strCompareNoCaseN("abc", "ABC", 100), 0);
  EXPECT_EQ(strCompareNoCaseN("ab", "ABC", 100), -1);
}

// Case mapping depends on the platform: on Windows the ANSI and OEM code pages raise high letters,
// elsewhere only ASCII letters change.
TEST(RuntimeStrings, UpperCase) {
  EXPECT_EQ(ansiCharUpper('a'), 'A');
  EXPECT_EQ(ansiCharUpper('z'), 'Z');
  EXPECT_EQ(ansiCharUpper('A'), 'A');
  EXPECT_EQ(ansiCharUpper('1'), '1');
  EXPECT_EQ(oemCharUpper('q'), 'Q');
  if (runningOnWindows()) {
    // Code page 1252: a-umlaut; OEM 437: u-umlaut 0x81 -> U-umlaut 0x9A.
    EXPECT_EQ(ansiCharUpper(0xE4), 0xC4);
    EXPECT_EQ(oemCharUpper(0x81), 0x9A);
  } else {
    // UTF-8 bytes have no case of their own.
    EXPECT_EQ(ansiCharUpper(0xE4), 0xE4);
    EXPECT_EQ(oemCharUpper(0x81), 0x81);
  }
}

// formatText returns the length it wrote, 17 for Cannot open a.txt, and handles the width, left
// alignment, zero padding, precision and hex forms shown.
TEST(RuntimeFormat, ConversionsUsedByTheEngine) {
  char buf[kFormatLimit];
  EXPECT_EQ(formatText(buf, "Cannot open %s", "a.txt"), 17u);
  EXPECT_STREQ(buf, "Cannot open a.txt");
  formatText(buf, "%d|%u|%c|%08x|%x", -12, 4000000000u, 'Z', 0xBEEFu, 255u);
  EXPECT_STREQ(buf, "-12|4000000000|Z|0000beef|ff");
  formatText(buf, "[%.*s]", 3, "abcdef");
  EXPECT_STREQ(buf, "[abc]");
  formatText(buf, "%5d|%-3s|", 42, "a");
  EXPECT_STREQ(buf, "   42|a  |");
}

// Output longer than the limit is cut to kFormatLimit - 1 characters and terminated inside the
// limit; the x bytes past it show nothing more was written.
TEST(RuntimeFormat, ResultIsCappedAtTheLimit) {
  std::string longText(3000, 'q');
  char buf[kFormatLimit + 16];
  memFill(buf, 'x', sizeof buf);
  size_t length = formatText(buf, "%s", longText.c_str());
  EXPECT_EQ(length, kFormatLimit - 1);
  EXPECT_EQ(buf[kFormatLimit - 1], 0);
  EXPECT_EQ(buf[kFormatLimit], 'x');  // nothing written beyond the limit
}

// parseDecimal reads leading ASCII digits only, so a sign, space or letter first gives 0. Overflow
// wraps modulo 2^32, so 4294967306 gives 10.
TEST(RuntimeParse, DecimalDigitsOnly) {
  struct Case {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"12ab", 12},
      {"-5", 0},
      {" 7", 0},
      {"", 0},
      {"x1", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", 0},  // wraps silently
      {"4294967306", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDecimal(c.text), c.expected) << c.text;

  // Only '0' to '9' are digits; their neighbours / and : and the high byte 0xB2 are rejected.
  EXPECT_TRUE(isDecimalDigit('0'));
  EXPECT_TRUE(isDecimalDigit('9'));
  EXPECT_FALSE(isDecimalDigit('/'));
  EXPECT_FALSE(isDecimalDigit(':'));
  EXPECT_FALSE(isDecimalDigit(0xB2));  // superscript two in code page 1252
}

// Adding zero elements to an empty buffer allocates nothing, and the first growth reserves 32
// elements. One more element on a full buffer of 100 grows it to 157, while adding 200 to it gives
// exactly the 300 needed.
TEST(RuntimeGrowBuffer, GrowthRule) {
  GrowBuffer<uint8_t> empty;
  ASSERT_TRUE(empty.addElements(0));
  EXPECT_EQ(empty.items, nullptr);
  EXPECT_EQ(empty.capacity, 0);

  GrowBuffer<uint8_t> one;
  ASSERT_TRUE(one.addElements(1));
  EXPECT_NE(one.items, nullptr);
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(one.capacity, 32);

  GrowBuffer<uint32_t> full(100);
  EXPECT_EQ(full.capacity, 100);
  ASSERT_TRUE(full.addElements(1));
  EXPECT_EQ(full.count, 101);
  EXPECT_EQ(full.capacity, 157);

  GrowBuffer<uint32_t> big(100);
  ASSERT_TRUE(big.addElements(200));
  EXPECT_EQ(big.capacity, 300);

  // A capacity of 0 at construction allocates nothing.
  GrowBuffer<uint16_t> none(0);
  EXPECT_EQ(none.items, nullptr);
  EXPECT_EQ(none.count, 0);
}

// Lowering the count keeps storage, capacity and the elements past the new count, so raising it
// again within the capacity brings the old values back.
TEST(RuntimeGrowBuffer, SetCountBelowKeepsStorageAndContents) {
  GrowBuffer<int32_t> buf;
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(buf.pushElement(i * 3));
  int32_t* storage = buf.items;
  int32_t capacity = buf.capacity;
  ASSERT_TRUE(buf.setCount(5));
  EXPECT_EQ(buf.count, 5);
  EXPECT_EQ(buf.items, storage);
  EXPECT_EQ(buf.capacity, capacity);
  ASSERT_TRUE(buf.setCount(40));  // within the capacity: the old elements are still there
  EXPECT_EQ(buf.items, storage);
  EXPECT_EQ(buf[39], 39 * 3);

  // assignFrom copies the elements; resetBuffer frees the storage and zeroes items, count and
  // capacity.
  GrowBuffer<int32_t> copy;
  ASSERT_TRUE(copy.assignFrom(buf));
  ASSERT_EQ(copy.count, 40);
  EXPECT_EQ(copy[10], 30);
  copy.resetBuffer();
  EXPECT_EQ(copy.items, nullptr);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(copy.capacity, 0);
}

// Off Windows ntMajorVersion reports 10 and ntStreamsAndSecurity is false. An override of 0 makes
// it false on any host, and the original value is restored for later tests.
TEST(RuntimeSystem, VersionAnswerAndOverride) {
  const unsigned original = ntMajorVersion();
  if (runningOnWindows()) {
    EXPECT_GE(original, 5u);  // the test host is of the NT family
    EXPECT_TRUE(ntStreamsAndSecurity());
  } else {
    EXPECT_EQ(original, 10u);
    EXPECT_FALSE(ntStreamsAndSecurity());
  }
  overrideNtMajorVersion(0);
  EXPECT_EQ(ntMajorVersion(), 0u);
  EXPECT_FALSE(ntStreamsAndSecurity());
  overrideNtMajorVersion(original);
  EXPECT_EQ(ntMajorVersion(), original);
}

// Reads the tick up to 200 million times until it changes; the signed difference still comes out
// positive if the 32-bit counter wraps between reads.
TEST(RuntimeSystem, TickCountAdvances) {
  uint32_t first = tickCount();
  uint32_t later = first;
  for (int i = 0; i < 200000000 && later == first; ++i) later = tickCount();
  EXPECT_GT(static_cast<int32_t>(later - first), 0);
}

// A clock the test moves by hand.
uint32_t fakeNow = 0;
// Tick source the fixture installs, so each test decides the time every poll sees.
uint32_t fakeTicks() { return fakeNow; }

class RuntimeUserBreak : public ::testing::Test {
 protected:
  // Installs the fake clock and clears the poll's remembered start, so the next poll in each test
  // sets a new start time.
  void SetUp() override {
    setUserBreakTickSource(fakeTicks);
    resetUserBreakPoll();
  }
  // A null tick source restores the real clock for later tests.
  void TearDown() override {
    setUserBreakTickSource(nullptr);
    resetUserBreakPoll();
  }
};

// Up to 100 ms after the first poll, pollUserBreak returns false without pumping or reading the
// run state, so even a pending cancel is not noticed. From 101 ms on it pumps on every call. The
// start near 0xFFFFFFFF makes the clock wrap to 0x24 at the second poll without restarting the
// quiet period.
TEST_F(RuntimeUserBreak, QuietForTheFirst100MsThenPumps) {
  RecordingHooks hooks;
  errorReporter().resetErrors();
  hooks.state = RunState::CancelRequested;
  fakeNow = 0xFFFFFFC0u;  // the difference is taken as signed: a wrap changes nothing
  EXPECT_FALSE(pollUserBreak());
  fakeNow += 100;
  EXPECT_FALSE(pollUserBreak());  // still quiet: the cancel is not noticed
  EXPECT_EQ(hooks.pumpCount, 0);

  hooks.state = RunState::Running;
  fakeNow += 1;
  EXPECT_FALSE(pollUserBreak());
  EXPECT_FALSE(pollUserBreak());
  EXPECT_EQ(hooks.pumpCount, 2);
  // Pumping while the run state is Running leaves the error reporter unstopped.
  EXPECT_FALSE(errorReporter().stopped());
}

// The quiet period is measured from the first call, not the previous one: 1150 is 60 after 1090
// but 150 after 1000, so one pump happens.
TEST_F(RuntimeUserBreak, StartTimeIsTheFirstCallOnly) {
  RecordingHooks hooks;
  fakeNow = 1000;
  EXPECT_FALSE(pollUserBreak());
  fakeNow = 1090;
  EXPECT_FALSE(pollUserBreak());
  fakeNow = 1150;  // 150 after the first call, 60 after the last
  EXPECT_FALSE(pollUserBreak());
  EXPECT_EQ(hooks.pumpCount, 1);
}

// Past the quiet period a requested cancel makes pollUserBreak return true and stops the error
// reporter with UserCancelled as both stop code and exit code. resetErrors afterwards clears that
// for other tests.
TEST_F(RuntimeUserBreak, CancelStopsTheRunWith255) {
  RecordingHooks hooks;
  errorReporter().resetErrors();
  fakeNow = 5000;
  EXPECT_FALSE(pollUserBreak());
  hooks.state = RunState::CancelRequested;
  fakeNow = 5101;
  EXPECT_TRUE(pollUserBreak());
  EXPECT_TRUE(errorReporter().stopped());
  EXPECT_EQ(UserCancelled, errorReporter().stopCode);
  EXPECT_EQ(UserCancelled, errorReporter().exitCode);
  errorReporter().resetErrors();
}

// End handler that prints to stderr and flushes, so the death test can match its text before the
// process exits.
void announceEnd(int code) {
  fprintf(stderr, "end handler %d\n", code);
  fflush(stderr);
}

// endProcess calls the installed handler with the code, then exits with that code. The threadsafe
// style re-runs the test binary for each child process.
TEST(RuntimeSystemDeathTest, EndProcessCallsTheHandlerThenExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setProcessEndHandler(announceEnd);
        endProcess(7);
      },
      ::testing::ExitedWithCode(7), "end handler 7");
  // With an empty pattern only the exit code is checked; no handler was installed in this child.
  EXPECT_EXIT(endProcess(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace zuk
