/*
 * Checks how FileFinder walks a folder for a mask and how lookupSingleFile finds one named entry,
 * using a temporary folder with three files and one subfolder. Matched entries are gathered into a
 * map keyed by the name left after the folder prefix. Each matched entry must carry its size,
 * attributes, times and, for non-ASCII names, a wide form. Missing folders and unmatched masks
 * must end without a search error. Some tests force the ANSI system calls by setting the NT major
 * version to 0, then restore the saved version before any assertion can return early.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/encodings.h"
#include "platform/file_finder.h"
#include "platform/system.h"
#include "support/temp_dir.h"
#include "support/wide_names.h"

namespace zuk {
namespace {

namespace fs = std::filesystem;

using test::ansiFromWide;
using test::wideFromAnsi;

class FileFinderTest : public ::testing::Test {
 protected:
  // The fixture holds a.txt (5 bytes), b.TXT (empty), c.doc (9 bytes) and the folder sub
  // containing inner.txt.
  void SetUp() override {
    dir.writeFile("a.txt", std::string("hello"));
    dir.writeFile("b.TXT", std::string(""));
    dir.writeFile("c.doc", std::string("123456789"));
    dir.writeFile("sub\\inner.txt", std::string("x"));
    // Because folder ends with the separator, masks can be appended directly and found names can
    // be cut by its length alone.
    folder = dir.enginePath() + "\\";
  }

  // Every entry the finder reports for the mask, by name part.
  std::map<std::string, FoundEntry> search(const std::string& mask) {
    // The loop calls nextEntry until it returns false. Each fullName must begin with folder, and
    // the remaining part becomes the map key.
    std::map<std::string, FoundEntry> found;
    FileFinder finder;
    finder.setMask(mask.c_str());
    FoundEntry entry;
    while (finder.nextEntry(entry)) {
      std::string full = entry.fullName;
      EXPECT_EQ(full.compare(0, folder.size(), folder), 0) << full;
      found[full.substr(folder.size())] = entry;
    }
    // The entry left by the final false call tells whether the walk ended on an error rather than
    // by running out of matches.
    EXPECT_FALSE(entry.searchError) << mask;
    return found;
  }

  test::TempDir dir;
  std::string folder;  // engine form, with the trailing separator
};

TEST_F(FileFinderTest, ListsAFolderWithoutDotEntries) {
  auto found = search(folder + "*");
  // Exactly four keys: a.txt, b.TXT, c.doc and sub. The "." and ".." entries are not reported, and
  // inner.txt is not listed by this one-level mask.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found.count("."), 0u);
  EXPECT_EQ(found.count(".."), 0u);
  ASSERT_EQ(found.count("sub"), 1u);
  EXPECT_TRUE(found["sub"].isFolder);
  // Folder entries must also carry attribute bit 0x10, alongside isFolder.
  EXPECT_NE(found["sub"].attributes & 0x10, 0u);

  const FoundEntry& a = found["a.txt"];
  EXPECT_FALSE(a.isFolder);
  EXPECT_EQ(a.fileSize, 5u);
  EXPECT_EQ(found["c.doc"].fileSize, 9u);
  EXPECT_EQ(a.wideName[0], 0) << "plain ASCII names keep no wide form";
  // A year of at least 2020 shows the stamp comes from the file's real write time, not from an
  // empty stamp.
  EXPECT_GE(a.modifiedStamp.year, 2020u);
  EXPECT_NE(a.writeTime, 0u);
  // dosTime must be the DOS form of modifiedStamp, so both fields describe the same instant.
  EXPECT_EQ(a.dosTime, stampToDos(a.modifiedStamp));
  EXPECT_FALSE(a.searchError);
}

TEST_F(FileFinderTest, PatternsMatchIgnoringCase) {
  auto found = search(folder + "*.txt");
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(found.count("a.txt"), 1u);
  EXPECT_EQ(found.count("b.TXT"), 1u);

  // "?" stands for exactly one character, and the upper-case extension still matches c.doc.
  found = search(folder + "?.DOC");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.count("c.doc"), 1u);

  // An unmatched mask gives an empty map, and search also checks that no error was set.
  EXPECT_TRUE(search(folder + "*.none").empty());
}

TEST_F(FileFinderTest, FindsANonAsciiNameWithItsWideForm) {
  const std::u16string wideFile = u"caf\u00e9.txt";
  {
    // The file is created through the native path with its wide name, so the finder has to
    // discover it rather than create it.
    std::ofstream f(dir.nativePath() / fs::path(wideFile));
    // Wine maps names through the Unix locale: a missing UTF-8 locale makes this fail.
    ASSERT_TRUE(f.is_open()) << "the host cannot create a non-ASCII file name";
    f << "x";
  }

  auto found = search(folder + "caf*");
  ASSERT_EQ(found.size(), 1u);
  const FoundEntry& e = found.begin()->second;
  // The expected wide name is the widened folder plus the leaf. fullName must be the ANSI
  // conversion of that same string.
  std::u16string expectedWide = wideFromAnsi(folder) + wideFile;
  EXPECT_EQ(std::u16string(e.wideName), expectedWide);
  EXPECT_EQ(std::string(e.fullName), ansiFromWide(expectedWide));

  // The exact lookup by the wide name finds it too.
  FoundEntry single;
  ASSERT_TRUE(lookupSingleFile(e.fullName, expectedWide.c_str(), single));
  EXPECT_EQ(std::u16string(single.wideName), expectedWide);
  EXPECT_EQ(single.fileSize, 1u);

  // Through the ANSI calls the wide form is made from the ANSI name.
  unsigned saved = ntMajorVersion();
  // Version 0 makes the finder use the ANSI calls. The restore comes before the assertions so a
  // failure cannot leave the override in place.
  overrideNtMajorVersion(0);
  auto ansiFound = search(folder + "caf*");
  overrideNtMajorVersion(saved);
  ASSERT_EQ(ansiFound.size(), 1u);
  EXPECT_EQ(std::u16string(ansiFound.begin()->second.wideName), expectedWide);
}

TEST_F(FileFinderTest, MissingFolderAndEmptyMaskFindNothingWithoutError) {
  FileFinder finder;
  FoundEntry entry;
  // Before setMask is called, nextEntry returns false and sets no error.
  EXPECT_FALSE(finder.nextEntry(entry));  // no mask yet
  EXPECT_FALSE(entry.searchError);

  FileFinder missing;
  // A mask inside a folder that does not exist behaves like one with no matches: false, without
  // searchError.
  missing.setMask((folder + "nowhere\\*").c_str());
  EXPECT_FALSE(missing.nextEntry(entry));
  EXPECT_FALSE(entry.searchError);
}

TEST_F(FileFinderTest, LookupSingleFile) {
  FoundEntry e;
  std::string name = folder + "c.doc";
  ASSERT_TRUE(lookupSingleFile(name.c_str(), nullptr, e));
  EXPECT_EQ(std::string(e.fullName), name);
  EXPECT_FALSE(e.isFolder);
  EXPECT_EQ(e.fileSize, 9u);
  EXPECT_EQ(e.wideName[0], 0);

  std::string sub = folder + "sub";
  // An empty wide name is accepted together with the ANSI name, and the folder must be reported as
  // a folder.
  ASSERT_TRUE(lookupSingleFile(sub.c_str(), u"", e));
  EXPECT_TRUE(e.isFolder);

  std::string missing = folder + "missing.txt";
  EXPECT_FALSE(lookupSingleFile(missing.c_str(), nullptr, e));
  EXPECT_FALSE(e.searchError);
  std::string missingParent = folder + "nowhere\\x.txt";
  // A missing parent folder also gives false without searchError, just like a missing leaf.
  EXPECT_FALSE(lookupSingleFile(missingParent.c_str(), nullptr, e));
  EXPECT_FALSE(e.searchError);
}

TEST_F(FileFinderTest, LookupRefusesWildcards) {
  FoundEntry e;
  // searchError is preset to true so the later check proves the refused lookup clears it.
  e.searchError = true;
  std::string wild = folder + "?.doc";  // would match c.doc in a search
  EXPECT_FALSE(lookupSingleFile(wild.c_str(), nullptr, e));
  EXPECT_FALSE(e.searchError);
  // The wide name decides when it is given.
  std::string plain = folder + "c.doc";
  // The ANSI name has no wildcard, but the wide "*.doc" is what the lookup judges, so it refuses.
  EXPECT_FALSE(lookupSingleFile(plain.c_str(), wideFromAnsi(folder + "*.doc").c_str(), e));
}

TEST_F(FileFinderTest, ReadOnlyFileIsFlagged) {
  // Removing every write bit must make attribute bit 0x01 appear for a.txt, while the untouched
  // c.doc keeps it clear.
  fs::permissions(dir.nativePath("a.txt"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  FoundEntry e;
  ASSERT_TRUE(lookupSingleFile((folder + "a.txt").c_str(), nullptr, e));
  EXPECT_NE(e.attributes & 0x01, 0u);
  ASSERT_TRUE(lookupSingleFile((folder + "c.doc").c_str(), nullptr, e));
  EXPECT_EQ(e.attributes & 0x01, 0u);
}

// The ANSI system calls of systems outside the NT family give the same answers.
TEST_F(FileFinderTest, AnsiSearchGivesTheSameEntries) {
  unsigned saved = ntMajorVersion();
  // The override covers both the search and the lookup, and it is undone before any expectation
  // runs.
  overrideNtMajorVersion(0);
  auto found = search(folder + "*");
  FoundEntry e;
  bool single = lookupSingleFile((folder + "sub").c_str(), nullptr, e);
  overrideNtMajorVersion(saved);

  EXPECT_EQ(found.size(), 4u);
  EXPECT_TRUE(found["sub"].isFolder);
  EXPECT_EQ(found["a.txt"].fileSize, 5u);
  EXPECT_TRUE(single);
  EXPECT_TRUE(e.isFolder);
}

}  // namespace
}  // namespace zuk
