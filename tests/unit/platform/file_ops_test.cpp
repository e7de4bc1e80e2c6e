/*
 * Checks the platform file operations on temporary folders: creating folders and whole paths,
 * reading, setting and clearing attributes, deleting, setting times, moving, the last system
 * error, file identity and the executable path. Names are passed in engine form with backslashes,
 * sometimes together with a wide form, and the results are read back through std::filesystem on
 * the native path. Many tests run once with NT major version 10 and once with 0 through
 * NtVersionOverride, showing which of the two names the code uses in each mode. Read-only checks
 * on folders are skipped on hosts that do not keep that attribute, as found by the folder probe.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/encodings.h"
#include "platform/file_ops.h"
#include "platform/system.h"
#include "support/file_stamps.h"
#include "support/file_test_support.h"
#include "support/platform_probe.h"
#include "support/temp_dir.h"
#include "support/wide_names.h"

namespace zuk {
namespace {

namespace fs = std::filesystem;

using test::ansiFromWide;
using test::makeStamp;
using test::widenAscii;  // the temporary folder has a plain ASCII name

TEST(FileOpsFolders, CreateFolderResults) {
  test::TempDir dir;
  const std::string made = dir.enginePath("made");
  // Result codes as this test expects them: 0 when the folder is made, 1 when it already exists, 2
  // when its parent is missing.
  EXPECT_EQ(0, createFolder(made.c_str(), nullptr, 0));
  EXPECT_TRUE(fs::is_directory(dir.nativePath("made")));
  EXPECT_EQ(1, createFolder(made.c_str(), nullptr, 0));  // exists already
  EXPECT_EQ(2, createFolder(dir.enginePath("missing\\child").c_str(), nullptr, 0));
  // The failed call with a missing parent must not create that parent.
  EXPECT_FALSE(dir.exists("missing"));
}

// Some systems (Wine among them) ignore read-only on folders; tests of that skip there.
bool foldersKeepReadOnly(const test::TempDir& dir) {
  const std::string probe = dir.enginePath("probe");
  // The probe asks for read-only at creation and reports whether the bit reads back. The attribute
  // is cleared afterwards so the probe folder is not left read-only.
  createFolder(probe.c_str(), nullptr, kAttrReadOnly);
  const bool kept = getAttributes(probe.c_str(), nullptr) & kAttrReadOnly;
  clearAttributes(probe.c_str(), nullptr);
  return kept;
}

TEST(FileOpsFolders, CreateFolderAppliesAttributes) {
  test::TempDir dir;
  const std::string made = dir.enginePath("made");
  ASSERT_EQ(0, createFolder(made.c_str(), nullptr, 0));
  EXPECT_TRUE(isFolderAttribute(getAttributes(made.c_str(), nullptr)));
  EXPECT_FALSE(getAttributes(made.c_str(), nullptr) & kAttrReadOnly);
  // The default attributes are checked first, so the skip comes only before the read-only half.
  if (!foldersKeepReadOnly(dir)) GTEST_SKIP() << "read-only folders are not kept here";
  const std::string locked = dir.enginePath("locked");
  ASSERT_EQ(0, createFolder(locked.c_str(), nullptr, kAttrReadOnly));
  const uint32_t attributes = getAttributes(locked.c_str(), nullptr);
  EXPECT_TRUE(isFolderAttribute(attributes));
  EXPECT_TRUE(attributes & kAttrReadOnly);
}

TEST(FileOpsFolders, CreatePath) {
  // Each case gives a path under the temporary folder, whether to leave out the last part, the
  // folders that must exist afterwards (nullptr slots are unused), and one path that must not
  // exist.
  const struct {
    const char* path;
    bool skipLast;
    const char* present[3];
    const char* absent;
  } cases[] = {
      {"a\\b\\c", false, {"a", "a/b", "a/b/c"}, nullptr},
      {"a\\b\\c", true, {"a", "a/b", nullptr}, "a/b/c"},
      {"x\\y\\", false, {"x", "x/y", nullptr}, nullptr},
      // Only the backslash separates: "p/q" is one name whose parent is missing.
      {"s\\p/q", false, {"s", nullptr, nullptr}, "s/p"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // The temporary root is joined to the relative path with a backslash, because only that
    // character separates names.
    createPath((dir.enginePath() + "\\" + c.path).c_str(), nullptr, c.skipLast);
    for (const char* p : c.present) {
      if (p) {
        EXPECT_TRUE(fs::is_directory(dir.nativePath(p))) << c.path << ": " << p;
      }
    }
    if (c.absent) {
      EXPECT_FALSE(dir.exists(c.absent)) << c.path << ": " << c.absent;
    }
  }
}

TEST(FileOpsFolders, CreatePathWithWideNames) {
  // Outside the NT family the ANSI name is used, one character per wide unit; that holds
  // for non-ASCII text only in single-byte code pages, not in UTF-8.
  const std::vector<unsigned> versions =
      runningOnWindows() ? std::vector<unsigned>{10, 0} : std::vector<unsigned>{10};
  for (unsigned version : versions) {
    // The override object lives for one pass of the loop, so each version gets a fresh folder and
    // its own setting.
    test::NtVersionOverride nt(version);
    test::TempDir dir;
    const std::u16string wide = widenAscii(dir.enginePath()) + u"\\dossier\u00e9\\sub\\last";
    const std::string ansi = ansiFromWide(wide);
    createPath(ansi.c_str(), wide.c_str(), false);
    // The whole chain, including the non-ASCII folder, must exist under its UTF-8 native name.
    EXPECT_TRUE(fs::is_directory(dir.nativePath(u8"dossier\u00e9/sub/last"))) << version;
  }
}

TEST(FileOpsFolders, CreatePathTakesAnsiPrefixesAtTheSamePosition) {
  // ANSI and wide names differ on purpose, so the folders that appear show which name each version
  // takes.
  const struct {
    unsigned version;
    const char* ansi;
    const char16_t* wide;
    const char* present[2];
    const char* absent;
  } cases[] = {
      {10, "ab\\cd", u"xy\\zw", {"xy", "xy/zw"}, "ab"},
      {0, "ab\\cd", u"xy\\zw", {"ab", "ab/cd"}, "xy"},
      // The ANSI name runs out: the rest of the prefixes are converted from the wide name.
      {0, "ab", u"ab\\cd\\ef", {"ab", "ab/cd"}, "ab/cd/ef"},
  };
  for (const auto& c : cases) {
    test::NtVersionOverride nt(c.version);
    test::TempDir dir;
    const std::string ansi = dir.enginePath() + "\\" + c.ansi;
    const std::u16string wide = widenAscii(dir.enginePath()) + u"\\" + c.wide;
    createPath(ansi.c_str(), wide.c_str(), false);
    for (const char* p : c.present) {
      EXPECT_TRUE(fs::is_directory(dir.nativePath(p))) << c.version << " " << c.ansi << ": " << p;
    }
    EXPECT_FALSE(dir.exists(c.absent)) << c.version << " " << c.ansi << ": " << c.absent;
  }
}

TEST(FileOpsAttributes, ReadOnlyRoundTripAndDelete) {
  test::TempDir dir;
  dir.writeFile("f.txt", "data");
  const std::string name = dir.enginePath("f.txt");
  EXPECT_TRUE(fileExists(name.c_str(), nullptr));

  uint32_t attributes = getAttributes(name.c_str(), nullptr);
  // The assertion rules out the failure value first, so the bit tests below cannot read its bits
  // as real attributes.
  ASSERT_NE(kInvalidAttributes, attributes);
  EXPECT_FALSE(isFolderAttribute(attributes));
  EXPECT_FALSE(attributes & kAttrReadOnly);

  ASSERT_TRUE(setAttributes(name.c_str(), nullptr, kAttrReadOnly));
  EXPECT_TRUE(getAttributes(name.c_str(), nullptr) & kAttrReadOnly);
  ASSERT_TRUE(clearAttributes(name.c_str(), nullptr));
  EXPECT_FALSE(getAttributes(name.c_str(), nullptr) & kAttrReadOnly);

  EXPECT_TRUE(deleteFileByName(name.c_str(), nullptr));
  EXPECT_FALSE(fileExists(name.c_str(), nullptr));
  // A second delete of the same name returns false, because the file is already gone.
  EXPECT_FALSE(deleteFileByName(name.c_str(), nullptr));
}

TEST(FileOpsAttributes, MissingNameGivesErrorValue) {
  test::TempDir dir;
  const std::string missing = dir.enginePath("nothing.here");
  // The last error is cleared first so the check proves getAttributes itself set
  // kErrorFileNotFound.
  setLastSystemError(0);
  EXPECT_EQ(kInvalidAttributes, getAttributes(missing.c_str(), nullptr));
  EXPECT_EQ(kErrorFileNotFound, lastSystemError());
  // The failure value must not read as a folder, so callers can pass it to isFolderAttribute
  // without checking it first.
  EXPECT_FALSE(isFolderAttribute(kInvalidAttributes));
  EXPECT_FALSE(fileExists(missing.c_str(), nullptr));
  EXPECT_TRUE(isFolderAttribute(getAttributes(dir.enginePath().c_str(), nullptr)));
}

TEST(FileOpsAttributes, NonAsciiNamesThroughWideAndAnsiCalls) {
  const std::u16string leaf = u"caf\u00e9.txt";
  for (unsigned version : {10u, 0u}) {
    test::NtVersionOverride nt(version);
    test::TempDir dir;
    dir.writeFile(u8"caf\u00e9.txt", "x");
    const std::u16string wide = widenAscii(dir.enginePath()) + u"\\" + leaf;
    const std::string ansi = ansiFromWide(wide);
    // With version 0 the wide name must be ignored, so a wrong one does no harm.
    const std::u16string wrongWide = wide + u"-other";
    // Version 10 gets the correct wide name and version 0 a wrong one. Success in both runs shows
    // version 0 relies on the ANSI name alone.
    const WideChar* nameW = version ? wide.c_str() : wrongWide.c_str();
    EXPECT_TRUE(fileExists(ansi.c_str(), nameW)) << version;
    EXPECT_TRUE(setAttributes(ansi.c_str(), nameW, kAttrReadOnly)) << version;
    EXPECT_TRUE(getAttributes(ansi.c_str(), nameW) & kAttrReadOnly) << version;
    EXPECT_TRUE(clearAttributes(ansi.c_str(), nameW)) << version;
    EXPECT_TRUE(deleteFileByName(ansi.c_str(), nameW)) << version;
    EXPECT_FALSE(dir.exists(u8"caf\u00e9.txt")) << version;
  }
}

TEST(FileOpsTimes, SetTimesOnReadOnlyTargetKeepsItReadOnly) {
  test::TempDir dir;
  // The probe runs first because its answer decides whether the folder pass below is run at all.
  const bool folderCase = foldersKeepReadOnly(dir);
  dir.writeFile("file", "x");
  ASSERT_EQ(0, createFolder(dir.enginePath("folder").c_str(), nullptr, 0));
  for (const char* leaf : {"file", "folder"}) {
    if (std::string(leaf) == "folder" && !folderCase) continue;
    const std::string name = dir.enginePath(leaf);
    // The target is made read-only before any time is set, so the test shows that setting times
    // leaves it read-only.
    ASSERT_TRUE(setAttributes(name.c_str(), nullptr, kAttrReadOnly));

    const FileStamp first = makeStamp(2001, 1, 10);
    const FileStamp second = makeStamp(2001, 1, 11);
    // Only the first stamp slot is filled. Moving that slot from day 10 to day 11 is what shifts
    // last_write_time by 24 hours.
    setTimesByName(name.c_str(), nullptr, &first, nullptr, nullptr);
    const auto t1 = fs::last_write_time(dir.nativePath(leaf));
    EXPECT_TRUE(getAttributes(name.c_str(), nullptr) & kAttrReadOnly) << leaf;

    // This time day 11 goes in the first slot and day 10 in the other two, and the 24-hour gap is
    // measured from the first call.
    setTimesByName(name.c_str(), nullptr, &second, &first, &first);
    const auto t2 = fs::last_write_time(dir.nativePath(leaf));
    EXPECT_TRUE(getAttributes(name.c_str(), nullptr) & kAttrReadOnly) << leaf;
    EXPECT_EQ(std::chrono::hours(24), std::chrono::duration_cast<std::chrono::hours>(t2 - t1))
        << leaf;
    // Read-only is cleared at the end of each pass so the target is not left locked for the next
    // step.
    clearAttributes(name.c_str(), nullptr);
  }
  // The skip is reported only after the loop, so the file case has already run and passed.
  if (!folderCase) GTEST_SKIP() << "read-only folders are not kept here; the file case passed";
}

TEST(FileOpsTimes, FolderTimesCanBeSet) {
  test::TempDir dir;
  const std::string name = dir.enginePath("folder");
  ASSERT_EQ(0, createFolder(name.c_str(), nullptr, 0));
  const FileStamp first = makeStamp(2001, 1, 10);
  const FileStamp second = makeStamp(2001, 1, 12);
  setTimesByName(name.c_str(), nullptr, &first, nullptr, nullptr);
  const auto t1 = fs::last_write_time(dir.nativePath("folder"));
  setTimesByName(name.c_str(), nullptr, &second, nullptr, nullptr);
  const auto t2 = fs::last_write_time(dir.nativePath("folder"));
  // Days 10 and 12 are 48 hours apart, which shows folder times are written, not just file times.
  EXPECT_EQ(std::chrono::hours(48), std::chrono::duration_cast<std::chrono::hours>(t2 - t1));
}

TEST(FileOpsTimes, UnsetStampsLeaveTimesAlone) {
  test::TempDir dir;
  dir.writeFile("f", "x");
  const std::string name = dir.enginePath("f");
  const FileStamp stamp = makeStamp(2001, 1, 10);
  setTimesByName(name.c_str(), nullptr, &stamp, nullptr, nullptr);
  const auto before = fs::last_write_time(dir.nativePath("f"));
  FileStamp unset = stamp;
  // clearStamp makes the copy unset. Passing it in all three slots must leave the write time
  // exactly as it was.
  clearStamp(unset);
  setTimesByName(name.c_str(), nullptr, &unset, &unset, &unset);
  EXPECT_EQ(before, fs::last_write_time(dir.nativePath("f")));
}

TEST(FileOpsTimes, NothingOutsideTheNtFamily) {
  test::TempDir dir;
  dir.writeFile("f", "x");
  const std::string name = dir.enginePath("f");
  const FileStamp stamp = makeStamp(2001, 1, 10);
  setTimesByName(name.c_str(), nullptr, &stamp, nullptr, nullptr);
  const auto before = fs::last_write_time(dir.nativePath("f"));
  // From here on the version reads as 0, and a new stamp must leave the write time unchanged.
  test::NtVersionOverride nt(0);
  const FileStamp later = makeStamp(2002, 1, 10);
  setTimesByName(name.c_str(), nullptr, &later, nullptr, nullptr);
  EXPECT_EQ(before, fs::last_write_time(dir.nativePath("f")));
}

TEST(FileOpsAttributes, MoveFileRenamesAndFailsForAMissingSource) {
  test::TempDir dir;
  dir.writeFile("a.txt", std::string("data"));
  EXPECT_TRUE(moveFile(dir.enginePath("a.txt").c_str(), dir.enginePath("b.txt").c_str()));
  EXPECT_FALSE(dir.exists("a.txt"));
  // The four bytes of "data" must arrive under the new name.
  EXPECT_EQ(dir.readFile("b.txt").size(), 4u);
  // a.txt no longer exists, so the second move fails.
  EXPECT_FALSE(moveFile(dir.enginePath("a.txt").c_str(), dir.enginePath("c.txt").c_str()));
}

TEST(FileOpsErrors, LastErrorCanBeSetAndRead) {
  setLastSystemError(1234);
  EXPECT_EQ(1234u, lastSystemError());
  setLastSystemError(0);
  EXPECT_EQ(0u, lastSystemError());
}

// zuk a tells the archive among its inputs by this identity, whatever name reaches it.
TEST(FileOpsIdentity, SameFileUnderAnyNameAndNoOther) {
  test::TempDir dir;
  dir.writeFile("a.bin", "same bytes");
  dir.writeFile("b.bin", "same bytes");
  ASSERT_EQ(0, createFolder(dir.enginePath("sub").c_str(), nullptr, 0));
  // The wide name reaches a.bin through sub and "..". The ANSI name passed with it is empty, so
  // only the wide form can locate the file.
  const std::u16string throughSubW = test::wideFromAnsi(dir.enginePath("sub\\..\\a.bin"));
  FileIdentity first, throughSub, other, none;
  ASSERT_TRUE(fileIdentity(dir.enginePath("a.bin").c_str(), nullptr, first));
  ASSERT_TRUE(fileIdentity("", throughSubW.c_str(), throughSub));
  ASSERT_TRUE(fileIdentity(dir.enginePath("b.bin").c_str(), nullptr, other));
  // b.bin holds the same bytes as a.bin but is a separate file, so equal identity means the same
  // file, not equal content.
  EXPECT_TRUE(first == throughSub);
  EXPECT_FALSE(first == other);
  EXPECT_FALSE(fileIdentity(dir.enginePath("missing.bin").c_str(), nullptr, none));
}

TEST(FileOpsIdentity, ExecutablePathAndExecuteBit) {
  char self[4096];
  ASSERT_TRUE(executablePath(self, sizeof self));
  EXPECT_TRUE(fs::is_regular_file(self)) << self;
  // A 4-byte buffer cannot hold the path, and the call returns false.
  EXPECT_FALSE(executablePath(self, 4));  // cut short
  test::TempDir dir;
  dir.writeFile("setup", "#!/bin/sh\n");
  EXPECT_TRUE(makeExecutable(dir.enginePath("setup").c_str(), nullptr));
  if (!runningOnWindows()) {
    // Outside Windows, the script's permission bits must be exactly 0755 after makeExecutable.
    EXPECT_EQ(fs::status(dir.nativePath("setup")).permissions(), fs::perms(0755));
  }
}

}  // namespace
}  // namespace zuk
