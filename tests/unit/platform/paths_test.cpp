/*
 * Tests the path helpers, mostly as tables of inputs against expected outputs. Each narrow-string
 * case is also run through the WideChar variant after widenAscii widens the ASCII input. Slash and
 * backslash both count as separators, and a drive colon ends the folder part. Names are sanitised
 * by stripping drive, share and dot-dot prefixes and by replacing characters not allowed in file
 * names. The PathsDoubleByte fixture switches the global leadByteTable to a double-byte code page
 * and restores the saved table afterwards, checking that trail bytes equal to separator, wildcard
 * or colon characters are stepped over.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/encodings.h"
#include "platform/paths.h"
#include "support/wide_names.h"

namespace zuk {
namespace {

using test::widenAscii;

// Pairs an input path with the text expected from the returned pointer on. The helpers return a
// position inside the input, so comparing strings from that position checks the offset.
struct PartCase {
  const char* path;
  const char* expected;  // text from the returned position on
};

// findNamePart returns the position after the last slash, backslash or drive colon. A path ending
// in a separator, or a bare drive, therefore yields an empty name, and a path with none of these
// returns its start.
TEST(PathsNames, FindNamePart) {
  const PartCase cases[] = {
      {"C:\\dir\\file.txt", "file.txt"},
      {"C:", ""},
      {"dir\\", ""},
      {"C:name", "name"},
      {"a/b\\c", "c"},
      {"", ""},
      {"name", "name"},
      {"\\\\srv\\x", "x"},
  };
  for (const PartCase& c : cases) {
    EXPECT_STREQ(findNamePart(c.path), c.expected) << c.path;
    std::u16string w = widenAscii(c.path);
    EXPECT_EQ(std::u16string(findNamePartW(w.c_str())), widenAscii(c.expected)) << c.path;
  }
}

// findLastChar returns a pointer to the final character, or the string itself when it is empty;
// "abc" gives s + 2.
TEST(PathsNames, FindLastChar) {
  const char empty[] = "";
  EXPECT_EQ(findLastChar(empty), empty);
  const char s[] = "abc";
  EXPECT_EQ(findLastChar(s), s + 2);
}

// stripUnsafePrefix removes drive letters, a UNC server and share, leading separators, and every
// dot and dot-dot component, including ones after a normal folder as in dir\..\..\x. Any colon
// prefix, as in a:b, is dropped together with what precedes it. Names that merely start with dots,
// such as .hidden and ..., are kept, while a bare .. leaves nothing.
TEST(PathsNames, StripUnsafePrefixTable) {
  const PartCase cases[] = {
      {"C:\\dir\\file", "dir\\file"},
      {"\\\\server\\share\\dir\\file", "dir\\file"},
      {"..\\..\\file", "file"},
      {"dir\\..\\..\\x", "x"},
      {"./file", "file"},
      {".hidden", ".hidden"},
      {"...", "..."},
      {"..", ""},
      {"a:b", "b"},
      {"\\\\server", "server"},
      {"/x", "x"},
      {"dir\\file", "dir\\file"},
      {"C:..\\x", "x"},
      {"\\..\\.\\..\\y", "y"},
  };
  for (const PartCase& c : cases) {
    // The returned pointer and the copy written to dest must hold the same text.
    char dest[kNameCapacity];
    const char* pos = stripUnsafePrefix(c.path, dest);
    EXPECT_STREQ(pos, c.expected) << c.path;
    EXPECT_STREQ(dest, c.expected) << c.path;

    std::u16string w = widenAscii(c.path);
    WideChar wdest[kNameCapacity];
    const WideChar* wpos = stripUnsafePrefixW(w.c_str(), wdest);
    EXPECT_EQ(std::u16string(wpos), widenAscii(c.expected)) << c.path;
    EXPECT_EQ(std::u16string(wdest), widenAscii(c.expected)) << c.path;
  }
}

// Stripping works in place with dest equal to the source. With a null destination only the
// position is returned; for ..\a that is s + 3, past the dot-dot and its backslash.
TEST(PathsNames, StripUnsafePrefixInPlaceAndWithoutDestination) {
  char name[] = "C:\\..\\dir\\file";
  stripUnsafePrefix(name, name);
  EXPECT_STREQ(name, "dir\\file");
  const char* s = "..\\a";
  EXPECT_EQ(stripUnsafePrefix(s, nullptr), s + 3);
}

// The copy into dest stops after 1023 characters plus a terminator, so a 1500-character name is
// cut short.
TEST(PathsNames, StripUnsafePrefixCopiesAtMost1023Characters) {
  std::string longName(1500, 'a');
  char dest[kNameCapacity];
  stripUnsafePrefix(longName.c_str(), dest);
  EXPECT_EQ(std::strlen(dest), 1023u);
}

// findExtension returns the last dot of the name part, even when nothing follows it or it is the
// first character, and null when the only dot is in a folder. extensionEquals ignores case but
// needs the whole extension to match, so ex does not match exe.
TEST(PathsNames, FindExtensionAndExtensionEquals) {
  const char* p1 = "name.";
  EXPECT_EQ(findExtension(p1), p1 + 4);
  const char* p2 = ".hidden";
  EXPECT_EQ(findExtension(p2), p2);
  EXPECT_EQ(findExtension("dir.d\\file"), nullptr);
  const char* p3 = "a.b.tar";
  EXPECT_EQ(findExtension(p3), p3 + 3);
  EXPECT_TRUE(extensionEquals("SETUP.EXE", "exe"));
  EXPECT_FALSE(extensionEquals("setup", "exe"));
  EXPECT_FALSE(extensionEquals("setup.exe", "ex"));
}

// A non-empty wide name takes precedence over the narrow one. An empty or null wide name falls
// back to the narrow name, and null for both means no wildcards.
TEST(PathsNames, ContainsWildcardsPrefersTheWideName) {
  EXPECT_TRUE(containsWildcards("a*", nullptr));
  EXPECT_TRUE(containsWildcards("a?", u""));
  EXPECT_FALSE(containsWildcards("abc", nullptr));
  EXPECT_FALSE(containsWildcards("a*", u"abc"));
  EXPECT_TRUE(containsWildcards("abc", u"a?c"));
  EXPECT_FALSE(containsWildcards(nullptr, nullptr));
}

// copyFolderPart copies everything up to and including the last separator or drive colon, dropping
// the name but keeping that trailing separator.
TEST(PathsNames, CopyFolderPart) {
  const PartCase cases[] = {
      {"C:\\dir\\file", "C:\\dir\\"}, {"C:file", "C:"}, {"file", ""}, {"a/b", "a/"}};
  for (const PartCase& c : cases) {
    char dest[kNameCapacity];
    copyFolderPart(c.path, dest);
    EXPECT_STREQ(dest, c.expected) << c.path;
  }
}

// cutNamePart removes the name and its separator in place. A root backslash, after a drive or at
// the start, is kept so the result still names the root. A trailing separator alone is also
// removed.
TEST(PathsNames, CutNamePart) {
  const PartCase cases[] = {
      {"C:\\dir\\file", "C:\\dir"},
      {"C:\\file", "C:\\"},
      {"C:file", "C:"},
      {"\\file", "\\"},
      {"a\\b", "a"},
      {"file", ""},
      {"dir\\", "dir"},
  };
  for (const PartCase& c : cases) {
    char path[kNameCapacity];
    std::strcpy(path, c.path);
    cutNamePart(path);
    EXPECT_STREQ(path, c.expected) << c.path;
  }
}

// The result points at the last digit of the volume number, such as the 3 of part03 or the 2 of
// part2of5 rather than the total 5. With no digits it is the start of the name.
TEST(PathsNames, FindVolumeNumberEnd) {
  struct Case {
    const char* name;
    size_t offset;
  };
  const Case cases[] = {
      {"name.part03.zuk", 10},   // the 3
      {"name.part2of5.zuk", 9},  // the 2
      {"name.zuk", 0},          {"a1b.zuk", 1}, {"name.z01", 7}, {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(findVolumeNumberEnd(c.name) - c.name, static_cast<ptrdiff_t>(c.offset)) << c.name;
}

// isAcceptableName rejects empty names, control characters, wildcards, quotes, pipes and a second
// colon. A single colon, as in a drive prefix or a:b, passes.
TEST(PathsNames, IsAcceptableName) {
  struct Case {
    const char* name;
    bool ok;
  };
  const Case cases[] = {
      {"a:b:c", false}, {"con?", false}, {"", false},         {"C:name", true}, {"a\tb", false},
      {"a|b", false},   {"a\"b", false}, {"plain.txt", true}, {"dir\\f", true}, {"a:b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isAcceptableName(c.name), c.ok) << c.name;
}

// Bad characters become underscores. Both modes replace wildcards and colons past a drive prefix.
// Only strict mode also replaces < and > and control bytes, so "a<b?" keeps its < when not strict.
TEST(PathsNames, ReplaceBadChars) {
  struct Case {
    const char* name;
    bool strict;
    const char* expected;
  };
  const Case cases[] = {
      {"a<b>:c", true, "a_b__c"},  {"a*b:c", false, "a_b_c"},       {"a<b?", false, "a<b_"},
      {"C:x\x01y", true, "C:x_y"}, {"C:x\x01y", false, "C:x\x01y"},
  };
  for (const Case& c : cases) {
    char name[64];
    std::strcpy(name, c.name);
    replaceBadChars(name, c.strict);
    EXPECT_STREQ(name, c.expected) << c.name;
  }
}

// toEnginePath turns every slash into a backslash and toSlashPath does the reverse, so a name
// without mixed separators round-trips. An empty string stays empty.
TEST(PathsNames, EngineAndSlashForms) {
  const std::string typed = "dir/sub\\name.txt/";
  EXPECT_EQ(toEnginePath(typed), "dir\\sub\\name.txt\\");
  EXPECT_EQ(toSlashPath(typed), "dir/sub/name.txt/");
  EXPECT_EQ(toSlashPath(toEnginePath("a/b")), "a/b");
  EXPECT_EQ(toEnginePath(std::string()), "");
}

// startsWithDriveLetter needs an ASCII letter followed by a colon. rootOfPath writes the drive
// with its backslash, or a UNC server and share, with a trailing backslash only when one follows
// the share. A lone server or a relative path gives an empty root.
TEST(PathsNames, DriveLetterAndRoot) {
  EXPECT_TRUE(startsWithDriveLetter("c:\\x"));
  EXPECT_TRUE(startsWithDriveLetter("Z:"));
  EXPECT_FALSE(startsWithDriveLetter("1:\\"));
  EXPECT_FALSE(startsWithDriveLetter(""));
  EXPECT_FALSE(startsWithDriveLetter("\\\\s"));

  const PartCase cases[] = {
      {"d:\\x\\y", "d:\\"},
      {"\\\\server\\share\\dir", "\\\\server\\share\\"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server", ""},
      {"\\dir", ""},
      {"dir", ""},
  };
  for (const PartCase& c : cases) {
    // dest starts as junk to prove that rootOfPath writes a terminator even when the root is
    // empty.
    char dest[kNameCapacity] = "junk";
    rootOfPath(c.path, dest);
    EXPECT_STREQ(dest, c.expected) << c.path;
  }
}

// splitVersionSuffix parses the decimal after a semicolon and cuts the name there only when its
// third argument is true. A non-numeric suffix yields 0.
TEST(PathsNames, SplitVersionSuffix) {
  char name[32] = "file.txt;3";
  EXPECT_EQ(splitVersionSuffix(name, nullptr, false), 3u);
  EXPECT_STREQ(name, "file.txt;3");
  EXPECT_EQ(splitVersionSuffix(name, nullptr, true), 3u);
  EXPECT_STREQ(name, "file.txt");

  char bad[32] = "file.txt;x";
  EXPECT_EQ(splitVersionSuffix(bad, nullptr, false), 0u);

  // The wide name supplies the version when the ANSI one has none, and is cut as well.
  char ansi[32] = "file.txt";
  WideChar wide[32] = u"file.txt;12";
  EXPECT_EQ(splitVersionSuffix(ansi, wide, true), 12u);
  EXPECT_EQ(std::u16string(wide), u"file.txt");
}

// The current folder differs between hosts, so only the shape is checked: absolute, backslashes
// only, and ending in \sub\file.txt, with the . and x\.. components resolved away.
TEST(PathsFullPath, RelativeNamesBecomeAbsolute) {
  char dest[kNameCapacity];
  expandToFullPath("sub\\.\\x\\..\\file.txt", dest);
  std::string full = dest;
  // Absolute in engine form, with the components resolved and the current folder in front.
  bool absolute = full.size() > 2 && (full[0] == '\\' || full[1] == ':');
  EXPECT_TRUE(absolute) << full;
  EXPECT_EQ(full.find('/'), std::string::npos) << full;
  ASSERT_GE(full.size(), 13u);
  EXPECT_EQ(full.substr(full.size() - 13), "\\sub\\file.txt");
  EXPECT_EQ(full.find("\\.\\"), std::string::npos);

  char again[kNameCapacity];
  expandToFullPath(dest, again);  // a full path stays what it is
  EXPECT_STREQ(again, dest);
}

// On failure the destination receives the source unchanged. An empty name gives an empty string,
// and a 1020-character name no longer fits once the current folder is prepended, so it is copied
// as it is, also when source and destination are the same buffer.
TEST(PathsFullPath, FailureKeepsTheSource) {
  char dest[kNameCapacity] = "junk";
  expandToFullPath("", dest);
  EXPECT_STREQ(dest, "");

  // With the current folder in front it no longer fits.
  std::string tooLong(1020, 'a');
  expandToFullPath(tooLong.c_str(), dest);
  EXPECT_EQ(std::string(dest), tooLong);

  char same[kNameCapacity];
  std::strcpy(same, tooLong.c_str());
  expandToFullPath(same, same);
  EXPECT_EQ(std::string(same), tooLong);
}

// A double-byte code page: lead bytes 0x81..0x9F and 0xE0..0xFC, as in Japanese.
class PathsDoubleByte : public ::testing::Test {
 protected:
  // Marks 0x81 to 0x9F and 0xE0 to 0xFC as lead bytes and turns on multi-byte mode. The original
  // table is saved first because leadByteTable is global state read by the path helpers.
  void SetUp() override {
    saved = leadByteTable;
    for (int b = 0; b < 256; ++b)
      leadByteTable.isLead[b] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    leadByteTable.multiByte = true;
  }
  // Restoring the saved table keeps the double-byte setting from leaking into later tests.
  void TearDown() override { leadByteTable = saved; }
  LeadByteTable saved;
};

// The 0x5C trail byte is taken as part of its character, so the name starts after the real
// backslash at offset 4, and the extension dot is found at offset 6.
TEST_F(PathsDoubleByte, TrailByteBackslashIsNoSeparator) {
  const char path[] = "dir\\\x95\x5C.txt";  // 0x95 0x5C is one character
  EXPECT_EQ(findNamePart(path), path + 4);
  EXPECT_EQ(findExtension(path), path + 6);

  char cut[16];
  std::strcpy(cut, "\x95\x5C");
  cutNamePart(cut);  // no separator at all: the whole name goes
  EXPECT_STREQ(cut, "");

  // A lead byte first is no drive letter, even with a colon as its trail byte.
  const char lead[] = "\x81:x";
  // The colon here is the trail byte of a lead byte, so findNamePart sees no drive and returns the
  // start.
  EXPECT_EQ(findNamePart(lead), lead);
}

// Each walk steps over a whole character. The last character of a\x95\x5C is the lead byte at
// offset 1, and a lone lead byte at the end counts by itself.
TEST_F(PathsDoubleByte, WalksStepOverTrailBytes) {
  const char s[] = "a\x95\x5C";
  EXPECT_EQ(findLastChar(s), s + 1);
  const char lastLead[] = "ab\x95";  // a lead byte at the end is one character
  EXPECT_EQ(findLastChar(lastLead), lastLead + 2);

  // Trail bytes that look like a slash, a wildcard or a colon are left alone.
  EXPECT_EQ(toEnginePath("a/\x81/b"), "a\\\x81/b");
  EXPECT_EQ(toSlashPath(std::string("a\\\x95\\b")), "a/\x95\\b");

  char bad[16];
  std::strcpy(bad, "ab\x81?c\x81:d:?");
  // Only the d:? tail, outside any double-byte character, is replaced; the ? and : that follow
  // lead bytes are trail bytes and stay.
  replaceBadChars(bad, false);
  EXPECT_STREQ(bad, "ab\x81?c\x81:d__");

  EXPECT_TRUE(isAcceptableName("\x81\x1F"));  // the trail byte is not examined for controls
}

TEST_F(PathsDoubleByte, StripUnsafePrefixScansBytes) {
  // The first step is a byte scan, so a trail 0x5C still counts as a separator there.
  const char name[] = "\x95\x5C..\\x";
  // In that scan the 0x5C after the lead byte ends a component, so the following dot-dot is
  // stripped as a prefix and only x remains.
  EXPECT_STREQ(stripUnsafePrefix(name, nullptr), "x");
}

}  // namespace
}  // namespace zuk
