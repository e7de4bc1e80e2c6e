// The start dialog as a person meets it: the default text and a typed destination, the
// license, the silent modes, an unreachable destination, Cancel in the middle of a large
// extraction, an error in the log, and installers that are damaged or cut short.
#include <windows.h>

#include <filesystem>
#include <functional>

#include "wine/wine_fixture.h"

namespace zuk::test {
namespace {

using StartDialog = WineInstaller;

constexpr size_t npos = std::string::npos;

std::string joined(const std::set<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += "[" + text + "]";
  return all;
}

TEST_F(StartDialog, NoCommentInstallsIntoATypedNestedFolder) {
  InstallerPlan plan;
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kStartCaption);
  ASSERT_NE(dialog, nullptr);
  const std::string text = controlText(dialog, kTextPane);
  EXPECT_NE(text.find("Press Install button to start extraction."), npos) << text;
  EXPECT_NE(text.find("created automatically before extraction."), npos) << text;
  EXPECT_EQ(controlText(dialog, kDestinationBox), path("run"));
  EXPECT_EQ(controlText(dialog, IDOK), "Install");
  EXPECT_TRUE(controlEnabled(dialog, kBrowseButton));

  const std::string target = path("run\\new\\nested\\folder");
  ASSERT_TRUE(typeText(dialog, kDestinationBox, target));
  ASSERT_TRUE(pressButton(dialog, IDOK));
  EXPECT_EQ(setup.waitForExit(), 0);
  EXPECT_TRUE(installed(target, plan.files));
}

TEST_F(StartDialog, LicenseDeclinedOrAccepted) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\nLicense=Terms of use\r\n{\r\n<b>Be</b> nice.\r\n}\r\n";
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  struct Case {
    const char* label;
    int button;
    int exitCode;
  };
  const Case cases[] = {{"declined", IDCANCEL, 255}, {"accepted", IDOK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    HWND license = setup.waitForDialog("Terms of use");
    ASSERT_NE(license, nullptr);
    EXPECT_NE(controlText(license, 101).find("Be nice."), npos) << controlText(license, 101);
    EXPECT_EQ(controlText(license, IDOK), "Accept");
    EXPECT_EQ(controlText(license, IDCANCEL), "Decline");
    ASSERT_TRUE(pressButton(license, c.button));
    if (c.exitCode == 0) {
      HWND dialog = setup.waitForDialog(kStartCaption);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(controlText(dialog, kDestinationBox), "dest");
      ASSERT_TRUE(pressButton(dialog, IDOK));
    }
    EXPECT_EQ(setup.waitForExit(), c.exitCode);
    if (c.exitCode == 0)
      EXPECT_TRUE(installed(path("run\\dest"), plan.files));
    else
      EXPECT_FALSE(fileExists(path("run\\dest")));
  }
}

TEST_F(StartDialog, SilentSwitchShowsNoWindowAtAll) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = sampleFiles();
  plan.compress = true;
  ASSERT_TRUE(build(plan));
  DriverProcess setup;
  ASSERT_TRUE(start(setup, "/s"));
  std::set<std::string> seen;
  EXPECT_EQ(setup.waitForExitWatching(seen), 0);
  EXPECT_TRUE(seen.empty()) << joined(seen);
  EXPECT_TRUE(installed(path("run\\dest"), plan.files));
}

// A destination below a file cannot be made: the message box says so, the run ends with 1
// and no setup program runs. While the box is up the destination box shows whether the
// silent mode locked it.
TEST_F(StartDialog, UnreachableDestination) {
  ASSERT_TRUE(writeText(path("run\\blocker"), "a file, not a folder"));
  struct Case {
    const char* label;
    const char* script;
    bool typed;
    bool boxEnabled;
  };
  const Case cases[] = {
      {"typed by the user", "", true, true},
      {"silent mode 2", "Silent=2\r\nPath=.\\blocker\\sub\r\n", false, false},
      {"silent mode 3", "Silent=3\r\nPath=.\\blocker\\sub\r\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallerPlan plan;
    plan.script = std::string(c.script) + "Setup=probe.exe\r\n";
    plan.files = sampleFiles();
    plan.files.push_back(probeFile());
    ASSERT_TRUE(build(plan));
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    if (c.typed) {
      HWND dialog = setup.waitForDialog(kStartCaption);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(typeText(dialog, kDestinationBox, path("run\\blocker\\sub")));
      ASSERT_TRUE(pressButton(dialog, IDOK));
    }
    HWND box = setup.waitForDialog(kErrorCaption);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(staticTexts(box).find("folder is not accessible"), npos) << staticTexts(box);
    EXPECT_NE(staticTexts(box).find("blocker\\sub"), npos) << staticTexts(box);
    HWND dialog = setup.findDialog(kStartCaption);
    if (dialog)
      EXPECT_EQ(controlEnabled(dialog, kDestinationBox), c.boxEnabled);
    else
      ADD_FAILURE() << "the start dialog is not shown behind the message box";
    ASSERT_TRUE(pressButton(box, IDOK));
    EXPECT_EQ(setup.waitForExit(), 1);
  }
  EXPECT_EQ(report(1500), "");
}

TEST_F(StartDialog, CancelDuringALargeExtraction) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\nSetup=probe.exe\r\n";
  plan.files = {probeFile(), {"small.txt", "small"}, {"big.bin", std::string(1 << 20, 'z'), 160}};
  ASSERT_TRUE(build(plan));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kStartCaption);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pressButton(dialog, IDOK));
  // Pressed once the big file is on its way, as a person would after seeing the bar move.
  ASSERT_TRUE(waitUntil([&] { return fileExists(path("run\\dest\\big.bin")); }, kDialogTimeoutMs));
  EXPECT_LT(progressPosition(dialog, kProgressBar), 100);
  ASSERT_TRUE(pressButton(dialog, IDCANCEL));
  // Nothing went wrong before: the run stops at once, with nothing left to read.
  EXPECT_EQ(setup.waitForExit(), 255);
  EXPECT_FALSE(fileExists(path("run\\dest\\big.bin")));  // no half-written file
  EXPECT_EQ(readText(path("run\\dest\\small.txt")), "small");
  EXPECT_EQ(report(1500), "");
}

TEST_F(StartDialog, ErrorDuringExtractionIsLoggedInRed) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\nSetup=probe.exe\r\n";
  plan.files = sampleFiles();
  plan.files.push_back(probeFile());
  ASSERT_TRUE(build(plan));
  // Damage the stored data of lib\deep\notes.txt.
  std::string bytes = readText(path("setup.exe"));
  const size_t at = bytes.find("PAYLOAD-");
  ASSERT_NE(at, npos);
  bytes[at] = 'X';
  ASSERT_TRUE(writeText(path("setup.exe"), bytes));

  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kStartCaption);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pressButton(dialog, IDOK));
  dialog = acknowledgeSummary(setup, "Some installation files are corrupt.");
  ASSERT_NE(dialog, nullptr);
  const std::string log = controlText(dialog, kTextPane);
  EXPECT_NE(log.find("Extracting readme.txt"), npos) << log;
  EXPECT_NE(log.find("CRC failed in lib\\deep\\notes.txt"), npos) << log;
  EXPECT_GT(darkRedPixels(GetDlgItem(dialog, kTextPane)), 20);
  ASSERT_TRUE(pressButton(dialog, IDOK));
  EXPECT_EQ(setup.waitForExit(), 3);
  EXPECT_FALSE(fileExists(path("run\\dest\\lib\\deep\\notes.txt")));
  EXPECT_EQ(readText(path("run\\dest\\readme.txt")), "read me\r\n");
  EXPECT_EQ(report(1500), "");  // no setup program after an error
}

// Damaged installers end with the log, the summary and an exit code; never a crash or hang.
// A damaged file header is only a warning (the entry is still used); an installer without
// an archive extracts nothing, which is a warning too.
TEST_F(StartDialog, DamagedInstallers) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  const std::string intact = readText(path("setup.exe"));
  const size_t archiveStart = intact.find("Zuk!");
  ASSERT_NE(archiveStart, npos);
  struct Case {
    const char* label;
    std::function<void(std::string&)> damage;
    const char* logLine;
    const char* summary;
    int exitCode;
  };
  const Case cases[] = {
      {"cut in the middle of a file's data", [](std::string& b) { b.resize(b.size() - 40000); },
       "Unexpected end of archive", "Some installation files are corrupt.", 3},
      {"a file header damaged", [](std::string& b) { b[b.find("readme.txt")] ^= 0x20; },
       "The file \"Readme.txt\" header is corrupt", "Errors encountered", 1},
      {"no archive behind the module", [&](std::string& b) { b.resize(archiveStart); },
       "The archive is either in unknown format or damaged", "Errors encountered", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = intact;
    c.damage(bytes);
    ASSERT_TRUE(writeText(path("setup.exe"), bytes));
    std::filesystem::remove_all(dir.nativePath("run/dest"));
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    HWND dialog = setup.waitForDialog(kStartCaption);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pressButton(dialog, IDOK));
    const std::string log = readLogAndClose(setup, c.summary);
    EXPECT_NE(log.find(c.logLine), npos) << log;
    EXPECT_EQ(setup.waitForExit(), c.exitCode);
  }
}

}  // namespace
}  // namespace zuk::test
