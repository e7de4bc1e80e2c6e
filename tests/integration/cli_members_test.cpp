// Choosing what zuk x and t work on: members and wildcards, -o/-C, --exclude for x and a,
// and the lone word after the archive that is refused rather than guessed at.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

const char* const kTree[] = {"a.txt",          "notes.md",  "sub/b.txt",
                             "sub/deep/c.txt", "build/x.o", "build/keep.txt"};

class CliMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kTree) writeText(dir.nativePath(std::string("tree/") + name), name);
    CliResult r = runZuk({"a", "-q", "arc.zuk", "tree/."}, work());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  std::string work() const { return dir.nativePath().string(); }
  std::set<std::string> filesIn(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& f : filesBelow(dir.nativePath(folder))) names.insert(f.first);
    return names;
  }
  TempDir dir;
};

TEST_F(CliMembers, SelectionAndExclusion) {
  using Names = std::set<std::string>;
  const Names all(std::begin(kTree), std::end(kTree));
  struct Case {
    std::vector<std::string> args;  // after "x"
    Names expected;                 // files below out/
  };
  const Case cases[] = {
      {{"arc.zuk", "out", "a.txt"}, {"a.txt"}},
      {{"arc.zuk", "out", "SUB"}, {"sub/b.txt", "sub/deep/c.txt"}},
      {{"arc.zuk", "out", "*.txt"}, {"a.txt", "sub/b.txt", "sub/deep/c.txt", "build/keep.txt"}},
      {{"-o", "out", "arc.zuk", "sub/*.txt"}, {"sub/b.txt", "sub/deep/c.txt"}},
      {{"-C", "out", "arc.zuk", "a.txt", "notes.md/"}, {"a.txt", "notes.md"}},
      {{"arc.zuk", "out", "--exclude=build"}, {"a.txt", "notes.md", "sub/b.txt", "sub/deep/c.txt"}},
      {{"arc.zuk", "out", "--exclude=*.txt"}, {"notes.md", "build/x.o"}},
      {{"arc.zuk", "out", "--exclude=sub/deep", "--exclude=build/"},
       {"a.txt", "notes.md", "sub/b.txt"}},
      {{"arc.zuk", "out", "sub", "--exclude=c.txt"}, {"sub/b.txt"}},
      {{"arc.zuk", "out"}, all},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"x", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(args));
    fs::remove_all(dir.nativePath("out"));
    CliResult r = runZuk(args, work());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn("out"), c.expected);
  }
  // zuk t takes members too, and says how many it tested.
  CliResult r = runZuk({"t", "arc.zuk", "sub"}, work());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "Tested 2 entries")) << r.err;
  // A member that matches nothing is named and is not a success.
  r = runZuk({"x", "-q", "arc.zuk", "out2", "a.txt", "nope.txt"}, work());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "no entry matches 'nope.txt'")) << r.err;
  EXPECT_EQ(filesIn("out2"), Names{"a.txt"});
  // Files kept as they are are logged as skipped, and not counted as extracted.
  r = runZuk({"x", "--overwrite=skip", "arc.zuk", "out2", "a.txt"}, work());
  EXPECT_TRUE(contains(r.err, "Skipping a.txt\n")) << r.err;
  EXPECT_FALSE(contains(r.err, "Extracting a.txt")) << r.err;
  EXPECT_TRUE(contains(r.err, "Extracted 0 entries")) << r.err;
}

TEST_F(CliMembers, LoneWordAfterTheArchive) {
  // Refused: it names an entry, or holds a wildcard, and no such folder exists.
  for (const char* word : {"a.txt", "sub", "*.txt", "sub/?.txt"}) {
    SCOPED_TRACE(word);
    CliResult r = runZuk({"x", "arc.zuk", word}, work());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "zuk x ARCHIVE . '")) << r.err;
    EXPECT_EQ(filesIn(""), (std::set<std::string>{"arc.zuk", "tree/a.txt", "tree/notes.md",
                                                  "tree/sub/b.txt", "tree/sub/deep/c.txt",
                                                  "tree/build/x.o", "tree/build/keep.txt"}));
  }
  // A new name that is no entry, or an existing folder, is the destination.
  fs::create_directories(dir.nativePath("a.txt"));
  for (const char* word : {"fresh", "a.txt"}) {
    SCOPED_TRACE(word);
    CliResult r = runZuk({"x", "-q", "arc.zuk", word}, work());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(word).size(), 6u);
  }
}

TEST_F(CliMembers, AddLeavesOutExcludedNames) {
  CliResult r = runZuk(
      {"a", "-q", "--exclude=build", "--exclude=*.MD", "--exclude=sub/deep", "small.zuk", "tree/."},
      work());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = runZuk({"x", "-q", "small.zuk", "out"}, work());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(filesIn("out"), (std::set<std::string>{"a.txt", "sub/b.txt"}));
  EXPECT_FALSE(fs::exists(dir.nativePath("out/build")));
  EXPECT_FALSE(fs::exists(dir.nativePath("out/sub/deep")));
}

}  // namespace
}  // namespace zuk::test
