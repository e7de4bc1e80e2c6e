// Pictures of the installer for the documentation, not a check of behaviour: disabled in
// normal runs, run by scripts/screenshots.sh. Each picture is saved as a BMP file in the
// folder that ZUK_SCREENSHOT_DIR names (the script turns them into PNG files).
#include <shlobj.h>
#include <windows.h>

#include "pack/translation_block.h"
#include "wine/wine_fixture.h"

namespace zuk::test {
namespace {

class Screenshots : public WineInstaller {
 protected:
  void save(const std::vector<HWND>& windows, const std::string& name) {
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("ZUK_SCREENSHOT_DIR", folder, MAX_PATH)) lstrcpyA(folder, ".");
    Sleep(500);  // let every control finish painting
    EXPECT_TRUE(saveScreenshot(windows, std::string(folder) + "\\" + name + ".bmp")) << name;
  }
};

constexpr char kTitle[] = "Zuk demo setup";
constexpr char kScript[] =
    "Title=Zuk demo setup\r\n"
    "Path=.\\Zuk Demo\r\n"
    "Text\r\n{\r\n<b>Zuk demo</b><br><br>This installs the Zuk demo application: a small"
    " program and its documentation.<br><br>Choose a folder and press <b>Install</b>.\r\n}\r\n";

TEST_F(Screenshots, DISABLED_StartDialogAndLicense) {
  InstallerPlan plan;
  plan.script = std::string(kScript) +
                "License=License agreement\r\n{\r\nThe Zuk demo comes with no warranty.<br>You may"
                " copy and share it freely.\r\n}\r\n";
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND license = setup.waitForDialog("License agreement");
  ASSERT_NE(license, nullptr);
  save({license}, "license");
  ASSERT_TRUE(pressButton(license, IDOK));
  HWND dialog = setup.waitForDialog(kTitle);
  ASSERT_NE(dialog, nullptr);
  save({dialog}, "start-dialog");
  ASSERT_TRUE(pressButton(dialog, IDCANCEL));
  EXPECT_EQ(setup.waitForExit(), 255);
}

TEST_F(Screenshots, DISABLED_ReplacePrompt) {
  InstallerPlan plan;
  plan.script = kScript;
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  SHCreateDirectoryExA(nullptr, path("run\\Zuk Demo").c_str(), nullptr);
  ASSERT_TRUE(writeText(path("run\\Zuk Demo\\readme.txt"), "an older readme\r\n"));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kTitle);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pressButton(dialog, IDOK));
  HWND prompt = setup.waitForDialog(kReplaceCaption);
  ASSERT_NE(prompt, nullptr);
  save({dialog, prompt}, "replace-prompt");
  ASSERT_TRUE(pressButton(prompt, 113));  // Cancel
  waitUntil([&] { return !setup.running() || controlText(dialog, IDOK) == "Close"; },
            kDialogTimeoutMs);
  if (setup.running()) pressButton(dialog, IDOK);
  EXPECT_EQ(setup.waitForExit(), 255);
}

TEST_F(Screenshots, DISABLED_LogWithAnError) {
  InstallerPlan plan;
  plan.script = kScript;
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  std::string bytes = readText(path("setup.exe"));
  bytes[bytes.find("PAYLOAD-")] = 'X';
  ASSERT_TRUE(writeText(path("setup.exe"), bytes));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kTitle);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pressButton(dialog, IDOK));
  HWND box = setup.waitForDialog(kErrorCaption);
  ASSERT_NE(box, nullptr);
  save({dialog, box}, "error-log");
  ASSERT_TRUE(pressButton(box, IDOK));
  ASSERT_TRUE(waitUntil([&] { return !IsWindow(box); }, kDialogTimeoutMs));
  ASSERT_TRUE(pressButton(dialog, IDOK));
  EXPECT_EQ(setup.waitForExit(), 3);
}

// The start dialog in a shipped translation: ZUK_TRANSLATION_DIR names their folder (the
// source tree's resources\translations).
class TranslatedScreenshots : public Screenshots {
 protected:
  void shoot(const char* file, const char* picture) {
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("ZUK_TRANSLATION_DIR", folder, MAX_PATH)) lstrcpyA(folder, ".");
    InstallerPlan plan;
    plan.script = "Path=.\\Zuk Demo\r\n";
    plan.files = sampleFiles();
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(makeTranslationBlock(std::string(folder) + "\\" + file, block, error)) << error;
    plan.translation.assign(block.begin(), block.end());
    ASSERT_TRUE(build(plan));
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    // The caption is translated too: take the one dialog the installer shows.
    ASSERT_TRUE(waitUntil([&] { return !setup.visibleCaptions().empty(); }, kDialogTimeoutMs));
    HWND dialog = setup.findDialog(*setup.visibleCaptions().begin());
    ASSERT_NE(dialog, nullptr);
    // The first text in a new script can keep Wine looking for a font that has it longer
    // than the wait before the picture: paint everything once more.
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    save({dialog}, picture);
    ASSERT_TRUE(pressButton(dialog, IDCANCEL));
    EXPECT_EQ(setup.waitForExit(), 255);
  }
};

TEST_F(TranslatedScreenshots, DISABLED_German) { shoot("de.txt", "start-dialog-de"); }

// Right to left. Run in a Hebrew locale (the script does): messages reach the dialogs in
// the ANSI code page, which then holds Hebrew.
TEST_F(TranslatedScreenshots, DISABLED_Hebrew) { shoot("he.txt", "start-dialog-he"); }

}  // namespace
}  // namespace zuk::test
