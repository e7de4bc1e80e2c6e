// Real installers made with zuk a --sfx=linux and run silently, without a terminal and
// through a pseudo terminal: license, temporary destination, deletions, existing files,
// setup programs and their switches, errors and Ctrl+C.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// A script that writes where it runs and what it was given, into $REPORT.
const char kReportScript[] = "#!/bin/sh\necho \"$(pwd)|$*|$sfxname\" >> \"$REPORT\"\n";

// An installer project in a temporary folder: app/ holds what is packed, home/ and tmp/
// stand in for the user's folders.
struct Project {
  TempDir dir;
  Project() {
    writeText(dir.nativePath("app/readme.txt"), "read me");
    writeText(dir.nativePath("app/lib/data.bin"), "PAYLOAD-0123456789");
    writeText(dir.nativePath("app/report.sh"), kReportScript);
    fs::create_directories(dir.nativePath("home"));
    fs::create_directories(dir.nativePath("tmp"));
    fs::create_directories(dir.nativePath("run"));
  }
  std::string path(const std::string& relative) const { return dir.nativePath(relative).string(); }
  // Packs app/ with the script into "setup" (with the options given first); true when zuk
  // succeeded.
  bool build(const std::string& script, const std::vector<std::string>& options = {}) {
    writeText(dir.nativePath("script.txt"), script);
    std::vector<std::string> args = {"a", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--sfx=linux", "--comment=script.txt", "setup", "app/."});
    CliResult r = runZuk(args, path(""));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0;
  }
  CliResult run(const std::vector<std::string>& args, Input input = Input::None,
                const std::string& typed = "", const std::string& interruptWhen = "") {
    RunOptions options;
    options.workDir = path("run");
    options.input = input;
    options.inputText = typed;
    options.interruptWhenExists = interruptWhen;
    options.environment = {{"HOME", path("home")},
                           {"TMPDIR", path("tmp")},
                           {"XDG_CONFIG_HOME", path("home/config")},
                           {"XDG_DATA_HOME", path("home/data")},
                           {"REPORT", path("report.txt")}};
    return runProgram(path("setup"), args, options);
  }
  // The report of a setup program that runs detached: wait for it a little.
  std::string report(bool expectOne = true) {
    for (int i = 0; expectOne && i < 250 && !fs::exists(dir.nativePath("report.txt")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(expectOne ? 50 : 300));
    return readText(dir.nativePath("report.txt"));
  }
  bool exists(const std::string& relative) const { return fs::exists(dir.nativePath(relative)); }
};

// Sanitizer builds make a module too large to find its archive (the search covers the
// first 512 KiB): nothing can be installed with it, so these tests are skipped there.
class SfxInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = consoleModuleUnusable();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

TEST_F(SfxInstall, SilentInstallRunsSetupWithSwitches) {
  Project p;
  ASSERT_TRUE(p.build("Title=Demo\r\nPath=.\\dest\r\nSetup=report.sh first\r\n"));
  CliResult r = p.run({"/s", "/x", "a b"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // silent mode 1 without errors shows nothing
  EXPECT_EQ(readText(p.dir.nativePath("run/dest/lib/data.bin")), "PAYLOAD-0123456789");
  EXPECT_EQ(p.report(), p.path("run/dest") + "|first /s /x a b|" + p.path("setup") + "\n");
}

TEST_F(SfxInstall, LicenseDeclinedExtractsNothing) {
  Project p;
  ASSERT_TRUE(
      p.build("Path=.\\dest\r\nLicense=Terms\r\n{\r\nBe nice.\r\n}\r\nSetup=report.sh\r\n"));
  struct Case {
    const char* label;
    Input input;
    const char* typed;
  };
  const Case cases[] = {{"no terminal", Input::None, ""},
                        {"declined on the terminal", Input::Terminal, "n\n"},
                        {"end of input", Input::Terminal, "\x04"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CliResult r = p.run({}, c.input, c.typed);
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find("Be nice."), std::string::npos) << r.err;
    EXPECT_FALSE(p.exists("run/dest"));
  }
  EXPECT_EQ(p.report(false), "");
  // Accepted, the destination confirmed with Enter: installed.
  CliResult r = p.run({}, Input::Terminal, "y\n\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(p.exists("run/dest/readme.txt"));
}

TEST_F(SfxInstall, TempModeRunsSetupThenRemovesTheFolder) {
  Project p;
  ASSERT_TRUE(p.build("TempMode\r\nSetup=report.sh\r\n"));
  CliResult r = p.run({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Waited for: the report is complete when the installer ends.
  EXPECT_EQ(readText(p.dir.nativePath("report.txt")),
            p.path("tmp/ZukSFX0") + "||" + p.path("setup") + "\n");
  EXPECT_FALSE(p.exists("tmp/ZukSFX0"));

  // A question declined (no terminal to answer it): nothing extracted, nothing run.
  Project q;
  ASSERT_TRUE(q.build("TempMode=Install and run?@Setup\r\nSetup=report.sh\r\n"));
  r = q.run({});
  EXPECT_EQ(r.exitCode, 255) << r.err;
  EXPECT_FALSE(q.exists("tmp/ZukSFX0"));
  EXPECT_EQ(q.report(false), "");
  // /s answers no question.
  r = q.run({"/s"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(q.report(), "");
  EXPECT_FALSE(q.exists("tmp/ZukSFX0"));
}

TEST_F(SfxInstall, DeleteBeforeExtraction) {
  Project p;
  writeText(p.dir.nativePath("run/dest/old.txt"), "old");
  writeText(p.dir.nativePath("run/dest/leftover/x.txt"), "x");
  writeText(p.dir.nativePath("run/dest/readme.txt"), "stale");
  writeText(p.dir.nativePath("run/outside.txt"), "stay");
  ASSERT_TRUE(
      p.build("Silent=1\r\nOverwrite=2\r\nPath=.\\dest\r\nDelete=old.txt\r\n"
              "Delete=leftover\r\nDelete=readme.txt\r\nDelete=..\\outside.txt\r\n"));
  CliResult r = p.run({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(p.exists("run/dest/old.txt"));
  EXPECT_FALSE(p.exists("run/dest/leftover"));
  // Deleted first, so extracted although existing files are skipped.
  EXPECT_EQ(readText(p.dir.nativePath("run/dest/readme.txt")), "read me");
  EXPECT_TRUE(p.exists("run/outside.txt"));
}

TEST_F(SfxInstall, OverwriteModesAgainstReadOnlyFiles) {
  struct Case {
    const char* overwrite;
    Input input;
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {"Overwrite=1", Input::None, "", "read me"},
      {"Overwrite=2", Input::None, "", "old"},
      {"Overwrite=0", Input::None, "", "old"},
      {"Overwrite=0", Input::Terminal, "y\n", "read me"},
      {"Overwrite=0", Input::Terminal, "n\n", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.overwrite) + " " + c.typed);
    Project p;
    fs::path old = p.dir.nativePath("run/dest/readme.txt");
    writeText(old, "old");
    chmod(old.c_str(), 0444);
    ASSERT_TRUE(p.build(std::string("Silent=1\r\nPath=.\\dest\r\n") + c.overwrite + "\r\n"));
    CliResult r = p.run({}, c.input, c.typed);
    EXPECT_EQ(readText(old), c.expected) << r.err;
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode;
    // Replaced, the file has the archived file's permissions; kept, it stays read-only.
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & S_IWUSR) != 0, std::string(c.expected) == "read me");
  }
}

// The replace question on the terminal, as zuk x asks it: the archived file's time to the
// second, and a new name that stays in the file's folder and is taken whole.
TEST_F(SfxInstall, ReplaceQuestionAndRename) {
  if (!kHasTerminal) GTEST_SKIP() << kNoTerminal;
  Project p;
  writeText(p.dir.nativePath("run/dest/lib/data.bin"), "old");
  ASSERT_TRUE(p.build("Silent=1\r\nPath=.\\dest\r\nOverwrite=0\r\n"));
  const std::string longName = std::string(100, 'n') + ".bin";
  CliResult r = p.run({}, Input::Terminal, "r\n" + longName + "\n");
  const std::string said = r.out + r.err;
  EXPECT_EQ(r.exitCode, 0) << said;
  // The question names the file and shows the time to the second ("YYYY-MM-DD hh:mm:ss?").
  // Checked by hand: std::regex trips a false uninitialized warning of GCC 12 under ASan.
  const std::string asked = "Replace it with the archived file of 18 bytes modified on ";
  const size_t exists = said.find("lib/data.bin already exists.");
  const size_t at = said.find(asked, exists == std::string::npos ? 0 : exists);
  ASSERT_NE(exists, std::string::npos) << said;
  ASSERT_NE(at, std::string::npos) << said;
  const std::string stamp = said.substr(at + asked.size(), 20);
  const std::string shape = "dddd-dd-dd dd:dd:dd?";
  bool matches = stamp.size() == shape.size();
  for (size_t i = 0; matches && i < shape.size(); ++i)
    matches = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0
                              : stamp[i] == shape[i];
  EXPECT_TRUE(matches) << said;
  EXPECT_EQ(readText(p.dir.nativePath("run/dest/lib/data.bin")), "old");
  EXPECT_EQ(readText(p.dir.nativePath("run/dest/lib/" + longName)), "PAYLOAD-0123456789");
}

TEST_F(SfxInstall, MissingPresetupIsSkipped) {
  Project p;
  ASSERT_TRUE(
      p.build("Silent=1\r\nPath=.\\dest\r\nPresetup=no-such-program --x\r\n"
              "Presetup=report.sh pre\r\n"));
  CliResult r = p.run({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(p.exists("run/dest/readme.txt"));
  EXPECT_EQ(p.report(false), "");  // report.sh is not there yet when presetups run
}

TEST_F(SfxInstall, ErrorDuringExtractionRunsNoSetup) {
  Project p;
  ASSERT_TRUE(p.build("Silent=1\r\nPath=.\\dest\r\nSetup=report.sh\r\n"));
  // Damage the stored data of one entry.
  std::string bytes = readText(p.dir.nativePath("setup"));
  size_t at = bytes.find("PAYLOAD-");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  std::ofstream(p.dir.nativePath("setup"), std::ios::binary) << bytes;
  CliResult r = p.run({});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("CRC failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Some installation files are corrupt"), std::string::npos) << r.err;
  EXPECT_FALSE(p.exists("run/dest/lib/data.bin"));
  EXPECT_EQ(p.report(false), "");
}

TEST_F(SfxInstall, InaccessibleDestination) {
  Project p;
  writeText(p.dir.nativePath("run/file"), "x");
  ASSERT_TRUE(p.build("Silent=1\r\nPath=.\\file\\sub\r\nSetup=report.sh\r\n"));
  CliResult r = p.run({});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("folder is not accessible"), std::string::npos) << r.err;
  EXPECT_EQ(p.report(false), "");
}

TEST_F(SfxInstall, CtrlCInTheMiddleOfALargeEntry) {
  Project p;
  writeText(p.dir.nativePath("app/big.bin"), wordText(1 << 20, 7));
  ASSERT_TRUE(p.build("Silent=1\r\nPath=.\\dest\r\nSetup=report.sh\r\n", {"-5", "--method=ppm"}));
  fs::remove(p.dir.nativePath("app/big.bin"));
  CliResult r = p.run({}, Input::None, "", p.path("run/dest/big.bin"));
  EXPECT_EQ(r.exitCode, 255) << r.err;
  EXPECT_TRUE(contains(r.err, "Installation cancelled (Ctrl+C)")) << r.err;
  EXPECT_FALSE(p.exists("run/dest/big.bin"));  // no half-written file
  EXPECT_EQ(p.report(false), "");
}

TEST_F(SfxInstall, ShortcutsAndRememberedDestination) {
  Project p;
  ASSERT_TRUE(
      p.build("SavePath\r\nPath=.\\dest\r\nSilent=3\r\n"
              "Shortcut=P, report.sh --go, Demo, Run the demo, Demo App\r\n"
              "Shortcut=T, readme.txt\r\n"));
  CliResult r = p.run({});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string link = readText(p.dir.nativePath("home/data/applications/Demo/Demo App.desktop"));
  EXPECT_NE(link.find("Exec=\"" + p.path("run/dest/report.sh") + "\" \"--go\"\n"),
            std::string::npos)
      << link;
  EXPECT_NE(link.find("Comment=Run the demo\n"), std::string::npos) << link;
  EXPECT_TRUE(p.exists("home/config/autostart/readme.txt.desktop"));
  // Stored under the Path as written, with the destination as it was given.
  EXPECT_EQ(readText(p.dir.nativePath("home/config/zuksfx/paths")), "dest\tdest\n");
}

// The Windows module's choices are in sfx_windows_test.cpp.
TEST_F(SfxInstall, ModuleChoices) {
  Project p;
  // A module that carries the marker itself (an installer) is refused.
  ASSERT_TRUE(p.build("Silent\r\n"));
  CliResult r = runZuk({"a", "-q", "--sfx=setup", "again", "app/."}, p.path(""));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("marker"), std::string::npos) << r.err;
  EXPECT_FALSE(p.exists("again"));
}

}  // namespace
}  // namespace zuk::test
