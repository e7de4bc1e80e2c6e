// Existing files are replaced only when the mode or the user says so: --overwrite=all and
// skip, the terminal question with each of its answers, and "no" without a terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// An archive of f.txt and g.txt ("new f", "new g") and a destination holding old copies.
struct Existing {
  // Owns the working folder: src holds the new texts, o.zuk is packed from them, and dest holds
  // the old copies that the runs may replace.
  TempDir dir;
  // The archive is packed before the old copies are written, so it always carries "new f" and "new
  // g" while dest starts with the old texts.
  Existing() {
    writeText(dir.nativePath("src/f.txt"), "new f");
    writeText(dir.nativePath("src/g.txt"), "new g");
    EXPECT_EQ(
        runZuk({"a", "-q", "o.zuk", "src/f.txt", "src/g.txt"}, dir.nativePath().string()).exitCode,
        0);
    writeText(dir.nativePath("dest/f.txt"), "old f");
    writeText(dir.nativePath("dest/g.txt"), "old g");
  }
  // Options go between "x" and the archive, and DEST is always dest below dir; input and typed
  // choose whether answers reach zuk through nothing, a pipe or a terminal.
  CliResult extract(std::vector<std::string> options, Input input = Input::None,
                    const std::string& typed = "") {
    std::vector<std::string> args{"x"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("o.zuk");
    args.push_back("dest");
    return runZuk(args, dir.nativePath().string(), input, typed);
  }
  std::string f() { return readText(dir.nativePath("dest/f.txt")); }
  std::string g() { return readText(dir.nativePath("dest/g.txt")); }
};

// typed holds one answer per line, taken in order for f.txt and then g.txt; f and g are the texts
// expected in dest afterwards.
struct Case {
  const char* label;
  std::vector<std::string> options;
  Input input;
  const char* typed;
  const char* f;
  const char* g;
  int exitCode;
};

TEST(CliOverwrite, ModesAndAnswers) {
  // With "y\nn\n", y replaces f.txt and n keeps g.txt, giving exit 0 because something was
  // extracted; "a" answers for both files, so one line is enough.
  const Case cases[] = {
      // Nothing extracted at all is the engine's warning.
      {"skip", {"--overwrite=skip"}, Input::None, "", "old f", "old g", 1},
      {"all", {"--overwrite=all"}, Input::None, "", "new f", "new g", 0},
      {"ask without a terminal", {}, Input::None, "", "old f", "old g", 1},
      {"ask, piped answers are not read", {}, Input::Pipe, "y\ny\n", "old f", "old g", 1},
      {"yes then no", {"--overwrite=ask"}, Input::Terminal, "y\nn\n", "new f", "old g", 0},
      {"all", {}, Input::Terminal, "a\n", "new f", "new g", 0},
      {"never", {}, Input::Terminal, "never\n", "old f", "old g", 1},
      {"unknown answer asks again", {}, Input::Terminal, "what\ny\nn\n", "new f", "old g", 0},
      {"an empty new name asks again", {}, Input::Terminal, "r\n\ny\nn\n", "new f", "old g", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Terminal cases are printed and skipped where no terminal can be opened; the others still
    // run.
    if (c.input == Input::Terminal && !kHasTerminal) {
      std::printf("'%s' skipped: %s\n", c.label, kNoTerminal);
      continue;
    }
    // A fresh fixture per case, so a replacement made by one case never changes the starting texts
    // of the next.
    Existing s;
    CliResult r = s.extract(c.options, c.input, c.typed);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(s.f(), c.f);
    EXPECT_EQ(s.g(), c.g);
  }
}

TEST(CliOverwrite, RenameWritesUnderTheNewName) {
  if (!kHasTerminal) GTEST_SKIP() << kNoTerminal;
  Existing s;
  // r asks for a new name, renamed.txt receives the new f, and n then keeps g.txt.
  CliResult r = s.extract({}, Input::Terminal, "r\nrenamed.txt\nn\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(s.f(), "old f");
  EXPECT_EQ(readText(s.dir.nativePath("dest/renamed.txt")), "new f");
  EXPECT_EQ(s.g(), "old g");
}

TEST(CliOverwrite, CancelStopsTheRun) {
  if (!kHasTerminal) GTEST_SKIP() << kNoTerminal;
  Existing s;
  // Cancelling at the first question ends the run with 255 before either file is replaced.
  CliResult r = s.extract({}, Input::Terminal, "c\n");
  EXPECT_EQ(r.exitCode, 255) << r.err;
  EXPECT_EQ(s.f(), "old f");
  EXPECT_EQ(s.g(), "old g");
}

// Replaced, the file takes the archived file's permissions; kept, it stays read-only.
TEST(CliOverwrite, ReadOnlyTargetsAreReplacedOnlyWhenAsked) {
  struct ReadOnlyCase {
    const char* label;
    std::vector<std::string> options;
    Input input;
    const char* typed;
    bool replaced;
  };
  const ReadOnlyCase cases[] = {
      {"all", {"--overwrite=all"}, Input::None, "", true},
      {"skip", {"--overwrite=skip"}, Input::None, "", false},
      {"yes", {}, Input::Terminal, "y\nn\n", true},
      {"no", {}, Input::Terminal, "n\nn\n", false},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.input == Input::Terminal && !kHasTerminal) continue;
    Existing s;
    const fs::path f = s.dir.nativePath("dest/f.txt");
    // Only f.txt loses its write bit, so in the "yes" case g.txt is still kept by the answer n,
    // just as in ModesAndAnswers.
    fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
    CliResult r = s.extract(c.options, c.input, c.typed);
    EXPECT_EQ(r.exitCode, c.replaced ? 0 : 1) << r.err;
    EXPECT_EQ(s.f(), c.replaced ? "new f" : "old f");
    // When replaced, the file is writable again like the archived one; when kept, the bit stays
    // removed.
    EXPECT_EQ((fs::status(f).permissions() & fs::perms::owner_write) != fs::perms::none,
              c.replaced);
  }
}

}  // namespace
}  // namespace zuk::test
