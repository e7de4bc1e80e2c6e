// The console installer's own options: help, version, listing and checking without
// extracting, a target folder, extraction without programs, quiet runs, and a wrong option
// refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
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

const char kReportScript[] = "#!/bin/sh\necho \"$(pwd)|$*\" >> \"$REPORT\"\n";

class SfxOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = consoleModuleUnusable();
    if (!why.empty()) GTEST_SKIP() << why;
    writeText(dir.nativePath("app/readme.txt"), "read me");
    writeText(dir.nativePath("app/lib/data.bin"), "PAYLOAD-0123456789");
    writeText(dir.nativePath("app/report.sh"), kReportScript);
    fs::create_directories(dir.nativePath("run"));
    fs::create_directories(dir.nativePath("tmp"));
  }
  std::string path(const std::string& relative) const { return dir.nativePath(relative).string(); }
  void build(const std::string& script) {
    writeText(dir.nativePath("script.txt"), script);
    CliResult r =
        runZuk({"a", "-q", "--sfx=linux", "--comment=script.txt", "setup", "app/."}, path(""));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  CliResult run(const std::vector<std::string>& args) {
    RunOptions options;
    options.workDir = path("run");
    options.environment = {{"TMPDIR", path("tmp")}, {"REPORT", path("report.txt")}};
    return runProgram(path("setup"), args, options);
  }
  // What setup programs reported; a detached one gets a moment to write.
  std::string report() {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return readText(dir.nativePath("report.txt"));
  }
  TempDir dir;
};

TEST_F(SfxOptions, OptionsThatExtractNothing) {
  build("Path=.\\dest\r\nSetup=report.sh\r\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error
  };
  const Case cases[] = {
      {{"--help"}, 0, "--target DIR", ""},
      {{"--version"}, 0, "installer module", ""},
      {{"--list"}, 0, "lib/data.bin", ""},
      {{"--check"}, 0, "", "Checked 3 entries, 65 bytes; 0 errors"},
      {{"--bogus", "/s"}, 2, "", "unknown option '--bogus'"},
      {{"--quiet", "--target"}, 2, "", "--target needs a folder"},
      {{"--list", "--nope"}, 2, "", "unknown option '--nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    CliResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(contains(r.out, c.out)) << r.out;
    EXPECT_TRUE(contains(r.err, c.err)) << r.err;
    EXPECT_TRUE(fs::is_empty(dir.nativePath("run")));
    EXPECT_TRUE(fs::is_empty(dir.nativePath("tmp")));
  }
  EXPECT_EQ(report(), "");
}

TEST_F(SfxOptions, CheckFindsDamage) {
  build("Path=.\\dest\r\n");
  std::string bytes = readText(dir.nativePath("setup"));
  const size_t at = bytes.find("PAYLOAD-");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  std::ofstream(dir.nativePath("setup"), std::ios::binary) << bytes;
  CliResult r = run({"--check"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_TRUE(contains(r.err, "CRC failed in lib/data.bin")) << r.err;
  EXPECT_TRUE(contains(r.err, "; 1 error")) << r.err;
  EXPECT_TRUE(fs::is_empty(dir.nativePath("run")));
}

TEST_F(SfxOptions, TargetNoexecAndQuiet) {
  build("Path=.\\dest\r\nSetup=report.sh first\r\n");
  // The target replaces the script's folder and the question; the switches after it still
  // reach the setup program, the target does not.
  CliResult r = run({"--target", path("elsewhere"), "/x", "a b"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readText(dir.nativePath("elsewhere/lib/data.bin")), "PAYLOAD-0123456789");
  EXPECT_FALSE(fs::exists(dir.nativePath("run/dest")));
  EXPECT_EQ(report(), path("elsewhere") + "|first /x a b\n");
  EXPECT_TRUE(contains(r.err, "\nInstalled in " + path("elsewhere") + "\n")) << r.err;
  // Again: the files there are kept (no terminal to ask on) and logged as skipped.
  r = run({"--target", path("elsewhere"), "--noexec"});
  EXPECT_TRUE(contains(r.err, "Skipping readme.txt\n")) << r.err;
  EXPECT_FALSE(contains(r.err, "Extracting readme.txt")) << r.err;
  fs::remove(dir.nativePath("report.txt"));

  r = run({"--noexec", "--quiet", "--target=inside"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(dir.nativePath("run/inside/readme.txt")));
  EXPECT_EQ(report(), "");

  // A temporary destination is kept when nothing runs from it.
  build("TempMode\r\nSetup=report.sh\r\n");
  r = run({"--noexec"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.nativePath("tmp/ZukSFX0/readme.txt")));
  EXPECT_TRUE(contains(r.err, "Extracted to " + path("tmp/ZukSFX0") + "; no setup program was run"))
      << r.err;
  EXPECT_EQ(report(), "");
}

// The terminal's wording: no buttons, windows or Windows; the license as written; one last
// line saying how the run ended.
TEST_F(SfxOptions, ConsoleWordingAndLastLines) {
  build(
      "Path=.\\dest\r\nLicense=Terms\r\n{\r\nFirst paragraph,\r\nits second line.\r\n\r\n"
      "Second paragraph.\r\n}\r\n");
  struct Case {
    const char* label;
    Input input;
    const char* typed;
    int exitCode;
    const char* last;  // the last line of standard error
  };
  const Case cases[] = {
      {"no terminal", Input::None, "", 255,
       "Installation cancelled: the license needs an answer and there is no terminal to give it"},
      {"declined", Input::Terminal, "n\n", 255, "Installation cancelled: the license was declined"},
      {"accepted", Input::Terminal, "y\n\n", 0, "Installed in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.workDir = path("run");
    options.input = c.input;
    options.inputText = c.typed;
    CliResult r = runProgram(path("setup"), {}, options);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::string err = r.err;
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    EXPECT_TRUE(contains(err, "First paragraph,\nits second line.\n\nSecond paragraph.")) << err;
    for (const char* windowsWords : {"button", "Windows", "information window"})
      EXPECT_FALSE(contains(err, windowsWords)) << err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    EXPECT_TRUE(contains(err.substr(err.rfind('\n') + 1), c.last)) << err;
  }
  // Files that could not be created: the summary speaks of programs, not of a reboot.
  build("Silent=1\r\nPath=.\\dest\r\n");
  fs::remove_all(dir.nativePath("run/dest"));
  writeText(dir.nativePath("run/dest/lib"), "a file where a folder goes");
  CliResult r = run({});
  EXPECT_EQ(r.exitCode, 9) << r.err;
  EXPECT_TRUE(contains(r.err, "run this installation again")) << r.err;
  EXPECT_TRUE(contains(r.err, "Cannot create lib/data.bin: ")) << r.err;  // with the reason
  EXPECT_FALSE(contains(r.err, "Windows")) << r.err;
  // The console's texts are offered for translation with the others.
  r = runZuk({"translation-template"});
  EXPECT_TRUE(contains(r.out, "=\"Installed in %s\"")) << r.out;
}

}  // namespace
}  // namespace zuk::test
