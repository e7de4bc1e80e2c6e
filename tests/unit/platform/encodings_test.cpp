#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/runtime.h"
#include "support/platform_probe.h"

namespace zuk {
namespace {

std::u16string wideText(const WideChar* s) { return std::u16string(s, wideLength(s)); }

TEST(EncodingsUtf8, DecodesAndStopsAtTheFirstBadByte) {
  struct Case {
    const char* utf8;
    std::u16string expected;
  } cases[] = {
      {"A\xE2\x82\xAC", u"A\u20AC"},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
      {"A\x80"
       "B",
       u"A"},           // continuation byte where a character starts
      {"A\xC3", u"A"},  // cut before the terminator
      {"A\xE2\x82", u"A"},
      {"A\xF8\x80\x80\x80\x80", u"A"},
      {"\xC3\xBC"
       "x",
       u"\u00FCx"},
      {"\xED\xA0\x80", {0xD800}},  // encoded surrogates are not checked
      {"a\xC0\x80"
       "b",
       u"a"},                     // the overlong zero ends the wide string
      {"\xF4\x90\x80\x80", u""},  // above 0x10FFFF
      {"", u""},
  };
  for (const Case& c : cases) {
    WideChar out[16];
    utf8ToWide(c.utf8, out, 16);
    EXPECT_EQ(wideText(out), c.expected) << c.utf8;
  }
}

TEST(EncodingsUtf8, CountsRoomBeforeTheTerminator) {
  WideChar out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
  utf8ToWide("abc", out, 3);
  EXPECT_EQ(wideText(out), u"ab");
  EXPECT_EQ(out[3], 0x7777);

  utf8ToWide("\xF0\x9F\x98\x80", out, 2);  // a pair needs two units
  EXPECT_EQ(wideText(out), u"");
  utf8ToWide("\xF0\x9F\x98\x80", out, 3);
  EXPECT_EQ(wideText(out), (std::u16string{0xD83D, 0xDE00}));
  utf8ToWide("abc", out, 1);
  EXPECT_EQ(out[0], 0);
}

TEST(EncodingsBytes, Utf16LittleEndianRuns) {
  const WideChar wide[] = {0x0041, 0x20AC, 0, 0x1234};
  uint8_t bytes[8];
  memFill(bytes, 0xEE, sizeof bytes);
  EXPECT_EQ(wideToBytesLE(wide, bytes, 4), bytes);
  const uint8_t expected[] = {0x41, 0x00, 0xAC, 0x20, 0x00, 0x00, 0xEE, 0xEE};
  EXPECT_TRUE(memEqual(bytes, expected, sizeof bytes));  // stops after the 0 unit

  WideChar back[4] = {0x7777, 0x7777, 0x7777, 0x7777};
  bytesLEToWide(bytes, back, 4);
  EXPECT_EQ(back[0], 0x0041);
  EXPECT_EQ(back[1], 0x20AC);
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(back[3], 0x7777);

  const uint8_t noZero[] = {0x61, 0x00, 0x62, 0x00};
  WideChar cut[3] = {0x7777, 0x7777, 0x7777};
  bytesLEToWide(noZero, cut, 2);
  EXPECT_EQ(cut[1], u'b');
  EXPECT_EQ(cut[2], 0x7777);  // no terminator of its own
}

TEST(EncodingsPlainAscii, Range0x20To0x7F) {
  EXPECT_TRUE(isPlainAscii(""));
  EXPECT_TRUE(isPlainAscii("Setup ~x.exe\x7F"));
  EXPECT_FALSE(isPlainAscii("a\tb"));
  EXPECT_FALSE(isPlainAscii("caf\xE9"));
  EXPECT_TRUE(isPlainAsciiW(u""));
  EXPECT_TRUE(isPlainAsciiW(u"readme.txt"));
  EXPECT_FALSE(isPlainAsciiW(u"a\tb"));
  EXPECT_FALSE(isPlainAsciiW(u"caf\u00E9"));
  EXPECT_FALSE(isPlainAsciiW(u"\u0141"));  // low byte 0x41 must not pass
}

TEST(EncodingsWide, Primitives) {
  WideChar buf[32];
  WideChar* end = wideCopy(buf, u"ab");
  EXPECT_EQ(end, buf + 3);  // past the copied terminator
  wideAppend(buf, u"\\cd");
  EXPECT_EQ(wideText(buf), u"ab\\cd");
  EXPECT_EQ(wideLength(buf), 5u);

  EXPECT_EQ(wideFindChar(buf, u'\\'), buf + 2);
  EXPECT_EQ(wideFindChar(buf, 0), nullptr);
  EXPECT_EQ(wideFindLastChar(buf, u'd'), buf + 4);
  EXPECT_EQ(wideFindLastChar(buf, 0), nullptr);
  EXPECT_EQ(wideFindLastChar(buf, u'x'), nullptr);
  EXPECT_EQ(wideFindAny(buf, u"dc"), buf + 3);
  EXPECT_EQ(wideFindAny(buf, u"xy"), nullptr);

  EXPECT_EQ(wideParseDecimal(u"123x"), 123u);
  EXPECT_EQ(wideParseDecimal(u"-1"), 0u);
  EXPECT_EQ(wideParseDecimal(u"\uFF11"), 0u);  // fullwidth digit is not a digit
  EXPECT_EQ(wideParseDecimal(u"4294967296"), 0u);

  EXPECT_EQ(wideLength(wideOrEmpty(nullptr)), 0u);
  EXPECT_EQ(wideOrEmpty(buf), buf);
}

TEST(EncodingsWide, CopyNAlwaysCopiesOneUnit) {
  WideChar buf[4] = {0x7777, 0x7777, 0x7777, 0x7777};
  EXPECT_EQ(wideCopyN(buf, u"xyz", 0), buf + 1);
  EXPECT_EQ(buf[0], u'x');
  EXPECT_EQ(buf[1], 0x7777);

  EXPECT_EQ(wideCopyN(buf, u"xyz", 2), buf + 2);  // no terminator added
  EXPECT_EQ(buf[2], 0x7777);
  EXPECT_EQ(wideCopyN(buf, u"q", 4), buf + 2);  // stops after the 0 unit
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 0x7777);
}

// Fills the shared lead-byte table for a test and puts the old one back afterwards.
class EncodingsWalk : public ::testing::Test {
 protected:
  LeadByteTable saved;
  void SetUp() override { saved = leadByteTable; }
  void TearDown() override { leadByteTable = saved; }
  void useDoubleByteTable() {
    // Lead bytes as in the Japanese code page: 0x81..0x9F and 0xE0..0xFC.
    for (int b = 0; b < 256; ++b)
      leadByteTable.isLead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    leadByteTable.multiByte = true;
  }
  void useSingleByteTable() {
    for (bool& lead : leadByteTable.isLead) lead = false;
    leadByteTable.multiByte = false;
  }
};

TEST_F(EncodingsWalk, TrailBytesThatLookLikeSeparatorsAreNotSplit) {
  useDoubleByteTable();
  // "\x83\x5C" is one character whose trail byte is a backslash; the real one follows.
  const char* name = "dir\x83\x5C\\file\x81\x2E.txt";
  EXPECT_EQ(findCharAnsi(name, '\\'), name + 5);
  EXPECT_EQ(findLastCharAnsi(name, '\\'), name + 5);
  EXPECT_EQ(findCharAnsi(name, '.'), name + 12);
  EXPECT_EQ(findLastCharMb(name, '.'), name + 12);
  EXPECT_EQ(findCharMb(name, 0), nullptr);

  useSingleByteTable();
  EXPECT_EQ(findCharAnsi(name, '\\'), name + 4);
  EXPECT_EQ(findCharAnsi(name, '.'), name + 11);
}

TEST_F(EncodingsWalk, LeadByteAtTheEndIsOneCharacter) {
  useDoubleByteTable();
  const char* s = "a\x83";
  const char* p = nextCharPos(s);
  EXPECT_EQ(p, s + 1);
  p = nextCharPos(p);
  EXPECT_EQ(p, s + 2);           // the lead byte alone; the walk reaches the terminator
  EXPECT_EQ(nextCharPos(p), p);  // and never steps over it
  EXPECT_EQ(findLastCharMb(s, 0x83), s + 1);

  char text[] = "\x83\x41x";
  EXPECT_EQ(nextCharPos(text), text + 2);
  EXPECT_EQ(findCharMb(text, 'A'), nullptr);  // a trail byte never matches
}

TEST_F(EncodingsWalk, BuiltTableIsConsistent) {
  buildLeadByteTable();
  if (!leadByteTable.multiByte) {
    for (bool lead : leadByteTable.isLead) EXPECT_FALSE(lead);
  }
  if (!runningOnWindows()) {
    EXPECT_FALSE(leadByteTable.multiByte);
  }
}

TEST(EncodingsCodePage, WideAnsiRoundTripAndSizes) {
  char ansi[kNameCapacity];
  WideChar wide[kNameCapacity];
  ASSERT_TRUE(wideToAnsi(u"Setup\\readme.txt", ansi, sizeof ansi));
  EXPECT_STREQ(ansi, "Setup\\readme.txt");
  ASSERT_TRUE(ansiToWide(ansi, wide, kNameCapacity));
  EXPECT_EQ(wideText(wide), u"Setup\\readme.txt");

  EXPECT_FALSE(wideToAnsi(u"abcdef", ansi, 4));
  EXPECT_FALSE(ansiToWide("abcdef", wide, 4));
  EXPECT_TRUE(wideToAnsi(u"abc", ansi, 4));  // exactly fits with the terminator
  EXPECT_TRUE(ansiToWide("abc", wide, 4));
}

TEST(EncodingsCodePage, NonAsciiCharacters) {
  char ansi[kNameCapacity];
  WideChar wide[kNameCapacity];
  if (runningOnWindows()) {
    // ANSI 1252 and OEM 437 on the test host.
    ASSERT_TRUE(wideToAnsi(u"\u00FC\u20AC", ansi, sizeof ansi));
    EXPECT_STREQ(ansi, "\xFC\x80");
    ASSERT_TRUE(ansiToWide("\xE9\x80", wide, kNameCapacity));
    EXPECT_EQ(wideText(wide), u"\u00E9\u20AC");
  } else {
    ASSERT_TRUE(wideToAnsi(u"\u00FC\u20AC\U0001F600", ansi, sizeof ansi));
    EXPECT_STREQ(ansi, "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80");
    ASSERT_TRUE(ansiToWide(ansi, wide, kNameCapacity));
    EXPECT_EQ(wideText(wide), u"\u00FC\u20AC\U0001F600");

    // Lone surrogates and bad UTF-8 become U+FFFD instead of failing or reading on.
    const WideChar lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
    ASSERT_TRUE(wideToAnsi(lone, ansi, sizeof ansi));
    EXPECT_STREQ(ansi,
                 "a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD");
    ASSERT_TRUE(ansiToWide("a\xC3(\xE2\x82", wide, kNameCapacity));
    EXPECT_EQ(wideText(wide), u"a\uFFFD(\uFFFD\uFFFD");
    ASSERT_TRUE(ansiToWide("\xC0\x80", wide, kNameCapacity));  // overlong
    EXPECT_EQ(wideText(wide), u"\uFFFD\uFFFD");

    // A character that does not fit whole is not cut in half.
    EXPECT_FALSE(wideToAnsi(u"a\u20AC", ansi, 4));
    EXPECT_EQ(ansi[0], 0);
    EXPECT_FALSE(ansiToWide("a\xF0\x9F\x98\x80", wide, 3));
  }
}

TEST(EncodingsCodePage, OemAnsi) {
  struct Case {
    const char* oem;
    const char* ansi;
  } cases[2][3] = {
      // Windows: OEM 437 -> ANSI 1252.
      {{"\x81", "\xFC"},
       {"\x9A"
        "ber.txt",
        "\xDC"
        "ber.txt"},
       {"plain", "plain"}},
      // POSIX: CP437 -> UTF-8.
      {{"\x81", "\xC3\xBC"},
       {"\x9A"
        "ber.txt",
        "\xC3\x9C"
        "ber.txt"},
       {"plain", "plain"}},
  };
  const Case* table = cases[runningOnWindows() ? 0 : 1];
  for (int i = 0; i < 3; ++i) {
    char out[kNameCapacity];
    oemToAnsi(table[i].oem, out);
    EXPECT_STREQ(out, table[i].ansi);
    EXPECT_STREQ(oemToAnsiShared(table[i].oem), table[i].ansi);
    ansiToOem(table[i].ansi, out);
    EXPECT_STREQ(out, table[i].oem);
  }

  char inPlace[kNameCapacity] =
      "\x81"
      "x";
  oemToAnsi(inPlace, inPlace);
  EXPECT_STREQ(inPlace, table[0].ansi[0] == '\xFC' ? "\xFC"
                                                     "x"
                                                   : "\xC3\xBC"
                                                     "x");
  ansiToOem(inPlace, inPlace);
  EXPECT_STREQ(inPlace,
               "\x81"
               "x");
}

TEST(EncodingsCodePage, PosixOemLimits) {
  if (runningOnWindows()) GTEST_SKIP() << "the system code pages decide there";
  char out[kNameCapacity + 64];
  ansiToOem(
      "\xE2\x82\xAC"
      "a\xFF"
      "b",
      out);  // no euro sign in CP437; 0xFF is not UTF-8
  EXPECT_STREQ(out, "?a?b");

  // 1023 OEM bytes grow to twice as many UTF-8 bytes: the result stops at the name limit,
  // on a character boundary.
  std::string oem(kNameCapacity - 1, '\x81');
  memFill(out, 'x', sizeof out);
  oemToAnsi(oem.c_str(), out);
  size_t length = strLength(out);
  EXPECT_LE(length, static_cast<size_t>(kNameCapacity - 1));
  EXPECT_EQ(length % 2, 0u);
  EXPECT_EQ(out[kNameCapacity], 'x');

  std::string longAnsi(3000, 'a');
  std::vector<char> big(3001, 'x');
  ansiToOem(longAnsi.c_str(), big.data());
  EXPECT_EQ(strLength(big.data()), static_cast<size_t>(kNameCapacity - 1));
}

}  // namespace
}  // namespace zuk
