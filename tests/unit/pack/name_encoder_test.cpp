/*
 * Checks that encodeWideName yields a short byte string from which decodeWideName, given the
 * narrow form, rebuilds the wide name exactly. It also checks how buildNameField chooses a field.
 * An ASCII name gets a plain narrow field. Otherwise the choice is a compact field, which carries
 * a zero byte, or a UTF-8 field. Names that are empty, too long or hold a zero character are
 * refused.
 */
#include "pack/name_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/block_records.h"

namespace zuk {
namespace {

// Lays the field out as narrow bytes, a zero, then the encoded bytes, and points the decoder at
// the part after that zero; the returned string ends at the first zero in out.
std::u16string decode(const std::string& narrow, const std::vector<uint8_t>& encoded) {
  std::vector<uint8_t> field(narrow.begin(), narrow.end());
  field.push_back(0);
  field.insert(field.end(), encoded.begin(), encoded.end());
  WideChar out[kNameCapacity];
  decodeWideName(field.data(), static_cast<int>(field.size()), field.data() + narrow.size() + 1,
                 static_cast<int>(encoded.size()), out, kNameCapacity);
  return std::u16string(out);
}

struct WideCase {
  const char* label;
  std::string narrow;
  std::u16string wide;
  // Checked with EXPECT_LE, so an encoding shorter than this also passes.
  size_t maxEncoded;  // the encoding must be at least this compact
};

TEST(PackNameEncoder, RoundTripsThroughTheDecoder) {
  std::string longAscii(300, 'x');
  std::u16string longWide(longAscii.begin(), longAscii.end());
  // For example, 'a' (0x61) becomes 0x0481.
  std::u16string shifted;  // each character 0x0400 + narrow byte + 0x20: one corrected run
  for (char c : std::string("abcdefgh"))
    shifted.push_back(static_cast<char16_t>(0x0400 + c + 0x20));
  const WideCase cases[] = {
      {"plain copy", "abc", u"abc", 3},
      {"one OEM letter", "dir\\caf\x82.txt", u"dir\\caf\u00e9.txt", 8},
      {"corrected run", "abcdefgh", shifted, 4},
      {"no OEM rendering", "???", u"\u65e5\u672c\u8a9e", 8},
      {"mixed high bytes", "a???b", u"a\u0101\u0202\u0303b", 12},
      {"greek", "????????", u"\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", 11},
      {"long name, several runs", longAscii, longWide, 8},
      {"wide longer than narrow", "ab", u"abcdef", 8},
      {"empty narrow", "", u"xyz", 6},
      {"surrogate pair", "??", u"\U0001F600", 6},
      {"high byte 0xFF", "?", u"\uFFFD", 3},
  };
  for (const WideCase& c : cases) {
    std::vector<uint8_t> encoded = encodeWideName(c.narrow, c.wide);
    EXPECT_EQ(decode(c.narrow, encoded), c.wide) << c.label;
    // For example, "abc" must encode in at most 3 bytes.
    EXPECT_LE(encoded.size(), c.maxEncoded) << c.label;
  }
}

TEST(PackNameEncoder, AsciiNamesNeedNoWideForm) {
  NameField field;
  ASSERT_TRUE(buildNameField(u"dir\\a.txt", NameForm::Auto, field));
  EXPECT_FALSE(field.unicode);
  EXPECT_EQ(std::string(field.bytes.begin(), field.bytes.end()), "dir\\a.txt");
}

TEST(PackNameEncoder, ChoosesCompactWhenOemCanSayItAndUtf8Otherwise) {
  struct Case {
    std::u16string name;
    NameForm form;
    bool compact;
  } cases[] = {
      {u"caf\u00e9", NameForm::Auto, true},
      {u"\u65e5\u672c", NameForm::Auto, false},
      {u"caf\u00e9", NameForm::Utf8, false},
      {u"\u65e5\u672c", NameForm::Compact, true},
  };
  // A compact field holds a zero byte between its narrow and encoded parts. None of these names
  // contains a zero, so a UTF-8 field has no zero byte. Forcing Utf8 or Compact overrides what
  // Auto would pick.
  for (const Case& c : cases) {
    NameField field;
    ASSERT_TRUE(buildNameField(c.name, c.form, field));
    EXPECT_TRUE(field.unicode);
    bool hasZero = false;
    for (uint8_t b : field.bytes) hasZero = hasZero || b == 0;
    EXPECT_EQ(hasZero, c.compact);
  }
}

TEST(PackNameEncoder, RefusesNamesThatDoNotFit) {
  NameField field;
  EXPECT_FALSE(buildNameField(u"", NameForm::Auto, field));
  // 1023 characters fit and 1024 do not, so the limit lies between them.
  EXPECT_FALSE(buildNameField(std::u16string(1024, u'a'), NameForm::Auto, field));
  EXPECT_TRUE(buildNameField(std::u16string(1023, u'a'), NameForm::Auto, field));
  // An embedded zero character is refused even in a short name.
  EXPECT_FALSE(buildNameField(std::u16string(u"a\0b", 3), NameForm::Auto, field));
}

}  // namespace
}  // namespace zuk
