// Installers made with zuk a --sfx=linux --translation=FILE: the console module shows the
// translated texts of the block placed between it and the archive, with the same keys as
// the Windows module; zuk translation-template lists them.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// Builds the path of a translation file shipped under the source tree's resources/translations
// folder, taking ZUK_SOURCE_DIR as given at build time.
std::string shipped(const std::string& name) {
  return std::string(ZUK_SOURCE_DIR) + "/resources/translations/" + name;
}

class SfxTranslation : public ::testing::Test {
 protected:
  // Every test in this fixture runs a packed Linux installer, so a non-empty reason from
  // consoleModuleUnusable skips it rather than failing.
  void SetUp() override {
    const std::string why = consoleModuleUnusable();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

// Each case packs app into a fresh installer, runs it from run/, and checks the text it shows on
// stderr and that readme.txt landed in run/dest, the script's Path taken relative to run/.
TEST_F(SfxTranslation, InstallerShowsTheTranslatedTexts) {
  TempDir dir;
  writeText(dir.nativePath("app/readme.txt"), "read me");
  writeText(dir.nativePath("script.txt"), "Path=.\\dest\r\n");
  // A hand-written translation with one key whose value holds escaped quotes and a %s; the
  // expected text shows %s replaced by the file name and the quotes unescaped.
  writeText(dir.nativePath("own.txt"), "c2f7663d=\"Unpacking \\\"%s\\\" now\"");
  fs::create_directories(dir.nativePath("run"));
  struct Case {
    // An empty name adds no --translation option, so the installer shows its built-in English
    // texts.
    const char* translation;  // empty: none
    const char* shown;
  } cases[] = {
      {"", "Extracting readme.txt"},
      {"de.txt", "Entpacke readme.txt"},
      {"he.txt", "\xd7\x9e\xd7\x97\xd7\x9c\xd7\xa5 \xd7\x90\xd7\xaa readme.txt"},
      {"own.txt", "Unpacking \"readme.txt\" now"},  // no marker line of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    std::vector<std::string> args{"a", "-q", "--sfx=linux", "--comment=script.txt"};
    std::string file = c.translation;
    if (!file.empty()) {
      // own.txt is passed by its relative name, found in the packing folder; the other names come
      // from the shipped set.
      if (file != "own.txt") file = shipped(file);
      args.push_back("--translation=" + file);
    }
    // Each case starts without the previous case's installer on disk.
    fs::remove(dir.nativePath("setup"));
    args.push_back("setup");
    args.push_back("app/.");
    CliResult packed = runZuk(args, dir.nativePath("").string());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // Clearing dest makes the readme check below read what this case's installer extracted, not a
    // leftover from an earlier case.
    fs::remove_all(dir.nativePath("run/dest"));
    RunOptions options;
    options.workDir = dir.nativePath("run").string();
    CliResult r = runProgram(dir.nativePath("setup").string(), {}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    EXPECT_EQ(readText(dir.nativePath("run/dest/readme.txt")), "read me");
  }
}

// With 300k volumes the installer is setup.part1; running it must show the German text naming the
// next volume, so the translation block in the first volume serves messages about later ones.
TEST_F(SfxTranslation, FirstVolumeCarriesTheBlock) {
  TempDir dir;
  std::string data(700000, 0);
  std::mt19937 random(15);  // data that does not compress: three volumes after the module
  for (char& c : data) c = static_cast<char>(random());
  writeText(dir.nativePath("app/big.bin"), data);
  writeText(dir.nativePath("script.txt"), "Path=.\\dest\r\n");
  fs::create_directories(dir.nativePath("run"));
  CliResult packed = runZuk({"a", "-q", "--sfx=linux", "--comment=script.txt", "--volume=300k",
                             "--translation=" + shipped("de.txt"), "setup", "app/."},
                            dir.nativePath("").string());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;
  RunOptions options;
  options.workDir = dir.nativePath("run").string();
  CliResult r = runProgram(dir.nativePath("setup.part1").string(), {}, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Entpacke aus setup.part2"), std::string::npos) << r.err;
  EXPECT_EQ(readText(dir.nativePath("run/dest/big.bin")), data);
}

// Each case must end with exit code 2, an error naming the cause, and no setup file written.
TEST_F(SfxTranslation, UnusableTranslationsAreRefused) {
  TempDir dir;
  writeText(dir.nativePath("app/readme.txt"), "read me");
  // The length is given because the value holds a zero byte that would end a plain string literal.
  writeText(dir.nativePath("zero.txt"), std::string("28968711=\"Zu\0\"", 14));
  // 70000 bytes is over the 64 KiB (65536) limit the error names.
  writeText(dir.nativePath("big.txt"), std::string(70000, ';'));
  // The explicit length of 11 keeps the embedded zero byte and the text after it.
  writeText(dir.nativePath("marker.txt"), std::string("x Zuk!\x1a\x07\x00 y", 11));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--sfx=linux", "--translation=zero.txt"}, 2, "zero byte"},
      {{"--sfx=linux", "--translation=big.txt"}, 2, "64 KiB"},
      {{"--sfx=linux", "--translation=marker.txt"}, 2, "archive marker"},
      {{"--sfx=linux", "--translation=missing.txt"}, 2, "cannot read"},
      {{"--translation=zero.txt"}, 2, "needs --sfx"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"a", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("setup");
    args.push_back("app/.");
    CliResult r = runZuk(args, dir.nativePath("").string());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.nativePath("setup")));
  }
}

// Only the section line, some fixed keys and the start of one long text are checked; that last
// text's key is not fixed here, and its line break appears as a backslash-n escape.
TEST(TranslationTemplate, ListsEveryTextWithItsKey) {
  CliResult r = runZuk({"translation-template"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"***messages***\r\n", "28968711=\"Close\"\r\n", "077e53df=\"Install\"\r\n",
        "50a17ae8=\"LTR\"\r\n", "3478d231=\"100*100\"\r\n",
        "=\"Errors encountered while performing the operation\\nLook at"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace zuk::test
