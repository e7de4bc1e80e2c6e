/*
 * Tests the wildcard routines. wildcardMatch checks one mask against one name, and compareNames
 * and compareNamesN compare names with or without case. matchMask applies a MatchMode to
 * backslash-separated paths, and matchExcludeMask applies exclusion patterns. Most tests are
 * tables of inputs and expected results; failures print the inputs so the bad row can be found.
 * Other tests check that masks with many stars finish quickly on long near-miss names, and that
 * names with the temporary prefix never match.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/wildcards.h"

namespace zuk {
namespace {

// One wildcardMatch row: mask, name, whether case counts, and the expected result.
struct MatchCase {
  const char* mask;
  const char* name;
  bool caseSensitive;
  bool expected;
};

TEST(WildcardsMatch, Table) {
  // Among the rows: "*." matches a name with no dot or one ending in a dot, but not "a.b". "abc.*"
  // also matches "abc" with no extension. "?" needs exactly one character. "*.txt" must match at
  // the very end of the name.
  const MatchCase cases[] = {
      {"*", "anything", false, true},
      {"*", "", false, true},
      {"*.*", "abc", false, true},
      {"*.*", "a.b", false, true},
      {"*.", "abc", false, true},
      {"*.", "abc.", false, true},
      {"*.", "a.b", false, false},
      {"abc.*", "abc", false, true},
      {"abc.*", "abc.d", false, true},
      {"?", "", false, false},
      {"?", "x", false, true},
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},
      {"*.txt", "a.b.txt", false, true},
      {"*.txt", "txt", false, false},
      {"*.txt", "a.txt.bak", false, false},
      {"*.TXT", "readme.txt", false, true},
      {"*.TXT", "readme.txt", true, false},
      {"*.txt", "readme.txt", true, true},
      {"abc", "ABC", false, true},
      {"abc", "ABC", true, false},
      {"abc", "abcd", false, false},
      {"abcd", "abc", false, false},
      {"abc.", "abc", false, true},  // a dot may stand for the end of the name
      {"a*c", "abbbc", false, true},
      {"a*c", "abbbd", false, false},
      {"*b*", "abc", false, true},
      {"*.t?t", "x.y.txt", false, true},
      {"", "", false, true},
      {"", "a", false, false},
      {"*a*b*", "xxaxxbxx", false, true},
      {"*a*b*c", "abcab", false, false},
      {"*a*.", "xa.ya", false, true},  // the second star must move past the dot
      {"*a*?.t*", "ba.x.txt", false, true},
  };
  // Case-sensitive rows are marked "(case)" in the failure output.
  for (const MatchCase& c : cases)
    EXPECT_EQ(wildcardMatch(c.mask, c.name, c.caseSensitive), c.expected)
        << c.mask << " vs " << c.name << (c.caseSensitive ? " (case)" : "");
}

// Masks with many stars against names that almost match: tried split by split, these take
// exponential time and hang an installer whose script deletes by such a mask.
TEST(WildcardsMatch, ManyStarsAgainstANearMiss) {
  // The 1000-character name has no 'b', so the first mask must fail; the second, ending in 'a',
  // must match.
  const std::string runOfA(1000, 'a');
  EXPECT_FALSE(wildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", runOfA.c_str(), false));
  EXPECT_TRUE(wildcardMatch("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", runOfA.c_str(), false));
  // The name ends in ".c" and the match is case-sensitive, so no split of the fifteen "*?" pairs
  // can reach ".b".
  EXPECT_FALSE(wildcardMatch("*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*.b", (runOfA + ".c").c_str(), true));
}

// A result of 0 means equal. compareNamesN compares only the first 4 characters, "DIR\\" against
// "dir\\", so the differing last characters never count.
TEST(WildcardsCompare, EqualityWithAndWithoutCase) {
  EXPECT_EQ(compareNames("Dir", "dir", false), 0);
  EXPECT_NE(compareNames("Dir", "dir", true), 0);
  EXPECT_EQ(compareNames("dir", "dir", true), 0);
  EXPECT_EQ(compareNamesN("DIR\\a", "dir\\b", 4, false), 0);
  EXPECT_NE(compareNamesN("DIR\\a", "dir\\b", 4, true), 0);
  EXPECT_EQ(compareNamesN("dir\\a", "dir\\b", 4, true), 0);
}

// The mode can combine flags with "|", as with MatchCaseSensitive below.
struct MaskCase {
  const char* mask;
  const char* path;
  MatchMode mode;
  bool expected;
};

// From the rows: MatchInFolder treats a plain "dir" as the folder itself and its direct contents,
// but not "dirx" and not subfolders under a wildcard. MatchInFolderExact needs a trailing
// backslash to reach contents. MatchInTree matches the name part at any depth under the folder
// part. MatchInTreeIfWild searches subfolders only when the mask has a wildcard.
TEST(WildcardsMatchMask, PerMode) {
  const MaskCase cases[] = {
      // Name only: folders are ignored on both sides.
      {"*.txt", "x\\y\\a.txt", MatchNameOnly, true},
      {"dir\\*.txt", "other\\a.txt", MatchNameOnly, true},
      {"dir", "dir\\file", MatchNameOnly, false},
      // In folder.
      {"dir", "dir\\file", MatchInFolder, true},
      {"dir", "dir", MatchInFolder, true},
      {"dir", "dirx\\file", MatchInFolder, false},
      {"dir\\", "dir\\file", MatchInFolder, true},
      {"dir\\*.txt", "dir\\a.txt", MatchInFolder, true},
      {"dir\\*.txt", "dir\\sub\\a.txt", MatchInFolder, false},
      {"DIR\\*.TXT", "dir\\a.txt", MatchInFolder, true},
      {"DIR\\*.TXT", "dir\\a.txt", MatchInFolder | MatchCaseSensitive, false},
      // In folder, exact.
      {"dir", "dir\\file", MatchInFolderExact, false},
      {"dir\\a.txt", "dir\\a.txt", MatchInFolderExact, true},
      {"dir\\", "dir\\file", MatchInFolderExact, true},
      // In tree.
      {"dir\\*.txt", "dir\\sub\\a.txt", MatchInTree, true},
      {"dir\\*.txt", "other\\a.txt", MatchInTree, false},
      {"a.txt", "x\\y\\a.txt", MatchInTree, true},
      {"d?r\\*.txt", "dir\\a.txt", MatchInTree, true},
      {"d?r\\*.txt", "dxr\\a.doc", MatchInTree, false},
      // In tree if wild.
      {"dir\\a.txt", "dir\\a.txt", MatchInTreeIfWild, true},
      {"dir\\a.txt", "dir\\sub\\a.txt", MatchInTreeIfWild, false},
      {"dir\\*.txt", "dir\\a.txt", MatchInTreeIfWild, true},
      {"dir\\*.txt", "dir\\sub\\a.txt", MatchInTreeIfWild, true},
      {"*", "any\\thing", MatchInTreeIfWild, true},
  };
  // The mode is printed in hex so that combined flags can be read.
  for (const MaskCase& c : cases)
    EXPECT_EQ(matchMask(c.mask, c.path, c.mode), c.expected)
        << c.mask << " vs " << c.path << " mode " << std::hex << c.mode;
}

// Each mode is tried against names whose last component starts with "__zuk_" in any case. Neither
// "*" nor the exact path itself may match them, and neither may a folder mask whose contents
// include such a name.
TEST(WildcardsMatchMask, TemporaryFilesNeverMatch) {
  const MatchMode modes[] = {MatchNameOnly, MatchInFolder,     MatchInFolderExact,
                             MatchInTree,   MatchInTreeIfWild, MatchInTree | MatchCaseSensitive};
  const char* const paths[] = {"__zuk_1234", "dir\\__ZUK_tmp", "a\\b\\__Zuk_x.txt"};
  for (MatchMode mode : modes) {
    for (const char* path : paths) {
      EXPECT_FALSE(matchMask("*", path, mode)) << path << " mode " << std::hex << mode;
      EXPECT_FALSE(matchMask(path, path, mode)) << path << " mode " << std::hex << mode;
    }
    EXPECT_FALSE(matchMask("dir", "dir\\__zuk_x", mode)) << std::hex << mode;
  }
  // Only the name part counts, and only the whole prefix.
  EXPECT_TRUE(matchMask("*", "__zuk_dir\\file", MatchInTree));
  EXPECT_TRUE(matchMask("*", "__zuk", MatchInTree));
  EXPECT_TRUE(matchMask("*", "_zuk_x", MatchInTree));
}

// A pattern without a folder part excludes a matching name anywhere, a folder with all it
// holds; with one it is anchored at the root.
TEST(WildcardsExcludeMask, NameAnywhereOrPathFromTheRoot) {
  // Each row holds an exclude pattern, a path and whether that path is excluded.
  struct Case {
    const char* mask;
    const char* path;
    bool expected;
  } cases[] = {
      {"*.o", "x.o", true},
      {"*.o", "src\\deep\\x.o", true},
      {"*.O", "x.o", true},
      {"build", "build", true},
      {"build", "app\\build\\out\\a.bin", true},
      {"build", "app\\builder\\a.bin", false},
      {"b?ild", "app\\build", true},
      {"doc\\*.txt", "doc\\a.txt", true},
      {"doc\\*.txt", "src\\doc\\a.txt", false},
      {"doc\\old", "doc\\old\\a.txt", true},
      {"doc\\old", "doc\\older\\a.txt", false},
      {"doc\\old", "x\\doc\\old", false},
  };
  // The rows show the root anchor: "doc\\*.txt" misses "src\\doc\\a.txt". A folder name also needs
  // a whole-component match, so "build" misses "builder".
  for (const Case& c : cases)
    EXPECT_EQ(matchExcludeMask(c.mask, c.path), c.expected) << c.mask << " vs " << c.path;
}

}  // namespace
}  // namespace zuk
