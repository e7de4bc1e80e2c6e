/*
 * Runs Win32SetupActions against the real system: registry values under the current user, file
 * trees in a temporary folder, shell links read back through COM, a launched process, environment
 * expansion and shell folders. Each test builds its own FrontEndState and actions object. InFolder
 * switches the current directory for one test's scope, so relative names resolve inside the
 * temporary folder. Its destructor restores the previous directory.
 */
#include "sfx/win32/win32_setup_actions.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "support/temp_dir.h"

namespace zuk {
namespace {

class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    GetCurrentDirectoryA(sizeof previous, previous);
    SetCurrentDirectoryA(folder.c_str());
  }
  ~InFolder() { SetCurrentDirectoryA(previous); }

 private:
  // Holds the directory to restore; it is filled before the switch, so the destructor always has a
  // path.
  char previous[MAX_PATH];
};

TEST(Win32SetupActions, RemembersAndRecallsDestinationsInTheRegistry) {
  FrontEndState state;
  Win32SetupActions actions(state);
  const char* name = "zuk-unit-test%%Apps%App";
  char folder[kNameCapacity] = "unchanged";
  // With no stored value, recall fails and leaves the caller's buffer as it was.
  EXPECT_FALSE(actions.recallPath(name, folder, sizeof folder));
  EXPECT_STREQ(folder, "unchanged");
  actions.rememberPath(name, "D:\\Apps\\App");
  // A second write for the same name replaces the first, so only "E:\Later" can be recalled.
  actions.rememberPath(name, "E:\\Later");
  EXPECT_TRUE(actions.recallPath(name, folder, sizeof folder));
  EXPECT_STREQ(folder, "E:\\Later");
  char tiny[4];
  // "E:\Later" needs nine bytes with its terminator, so four bytes make recall fail instead of
  // returning a cut path.
  EXPECT_FALSE(actions.recallPath(name, tiny, sizeof tiny));

  HKEY key;
  // rememberPath has stored its values under this key, so the test opens it to write a raw value
  // directly.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zukpack SFX", 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  // A value written without its terminator still reads back as a terminated text.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("F:\\xyz"), 6);
  EXPECT_TRUE(actions.recallPath(name, folder, sizeof folder));
  EXPECT_STREQ(folder, "F:\\xyz");
  // Removing the value keeps the test repeatable, because the first recall expects nothing stored.
  RegDeleteValueA(key, name);
  RegCloseKey(key);
}

TEST(Win32SetupActions, RemovesATreeButOnlyByOneLiteralFullPath) {
  FrontEndState state;
  Win32SetupActions actions(state);
  test::TempDir dir;
  dir.writeFile("ZukSFX0\\a.txt", "a");
  dir.writeFile("ZukSFX0\\sub\\b.txt", "b");
  // A read-only file inside the tree must not stop removal, since the folder is expected gone
  // afterwards.
  SetFileAttributesA(dir.enginePath("ZukSFX0\\sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  dir.writeFile("keep\\c.txt", "c");

  InFolder inDir(dir.enginePath());
  // Wildcards, a relative name that would resolve through the current folder, and empty text are
  // all refused.
  for (const std::string& refused :
       {dir.enginePath("*"), dir.enginePath("ZukSFX?"), std::string("keep"), std::string("")})
    EXPECT_FALSE(actions.removeTree(refused.c_str())) << refused;
  EXPECT_TRUE(dir.exists("keep\\c.txt"));
  EXPECT_TRUE(dir.exists("ZukSFX0\\a.txt"));

  EXPECT_TRUE(actions.removeTree(dir.enginePath("ZukSFX0").c_str()));
  EXPECT_FALSE(dir.exists("ZukSFX0"));
  // Only the named tree goes; its sibling folder survives.
  EXPECT_TRUE(dir.exists("keep\\c.txt"));
}

TEST(Win32SetupActions, ShortcutsCarryTargetArgumentsDescriptionAndWorkingFolder) {
  FrontEndState state;
  Win32SetupActions actions(state);
  test::TempDir dir;
  dir.writeFile("app\\app.exe", "MZ");
  const std::string target = dir.enginePath("app\\app.exe");
  const std::string link = dir.enginePath("App.lnk");
  ASSERT_TRUE(
      actions.createShortcut(target.c_str(), "Demo application", link.c_str(), "/min", nullptr));
  ASSERT_TRUE(dir.exists("App.lnk"));

  // COM is started only to read the link back through the shell's own link object.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkA* shellLink = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&shellLink))));
  IPersistFile* file = nullptr;
  ASSERT_TRUE(
      SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
  ASSERT_TRUE(SUCCEEDED(file->Load(wide, STGM_READ)));
  char text[MAX_PATH] = {};
  shellLink->GetPath(text, MAX_PATH, nullptr, 0);
  EXPECT_STRCASEEQ(text, target.c_str());
  shellLink->GetArguments(text, MAX_PATH);
  EXPECT_STREQ(text, "/min");
  shellLink->GetDescription(text, MAX_PATH);
  EXPECT_STREQ(text, "Demo application");
  shellLink->GetWorkingDirectory(text, MAX_PATH);
  // No working folder was passed, yet the link gets the target's own folder.
  EXPECT_STRCASEEQ(text, dir.enginePath("app").c_str());
  file->Release();
  shellLink->Release();
  CoUninitialize();

  // A link in a folder that does not exist is reported, not left half made.
  EXPECT_FALSE(actions.createShortcut(
      target.c_str(), nullptr, dir.enginePath("missing\\App.lnk").c_str(), nullptr, nullptr));
}

TEST(Win32SetupActions, WaitsForAProgramWhenAskedTo) {
  FrontEndState state;
  Win32SetupActions actions(state);
  test::TempDir dir;
  InFolder inDir(dir.enginePath());
  // Starting a process takes far longer than returning: without the wait the marker is missing.
  ProgramLaunch program{"cmd.exe", "/c echo done>marker.txt", nullptr, true};
  // The final true in the launch record asks for the wait, so the marker file exists as soon as
  // launch returns.
  EXPECT_EQ(actions.launch(program), LaunchResult::Program);
  EXPECT_TRUE(dir.exists("marker.txt"));
}

TEST(Win32SetupActions, EnvironmentTemporaryFolderAndSystemPlaces) {
  FrontEndState state;
  Win32SetupActions actions(state);
  // The variable is set in this process, so expandEnvironment sees it at once.
  actions.setEnvironment("ZUK_UNIT_TEST_VAR", "C:\\From Env");
  const struct {
    const char* text;
    size_t capacity;
    const char* expected;
  } cases[] = {
      {"%ZUK_UNIT_TEST_VAR%\\x", kNameCapacity, "C:\\From Env\\x"},
      {"%ZUK_UNKNOWN_VAR_ZUK%", kNameCapacity, "%ZUK_UNKNOWN_VAR_ZUK%"},
      // Too long once expanded: the text stays as written, cut to the buffer.
      {"%ZUK_UNIT_TEST_VAR%", 8, "%ZUK_UN"},
  };
  for (const auto& c : cases) {
    char out[kNameCapacity];
    // In the third case a capacity of 8 holds seven characters plus the terminator, hence
    // "%ZUK_UN".
    actions.expandEnvironment(c.text, out, c.capacity);
    EXPECT_STREQ(out, c.expected) << c.text;
  }

  char temp[kNameCapacity];
  ASSERT_TRUE(actions.tempFolderBase(temp, sizeof temp));
  std::string base = temp;
  // The base ends in a backslash, so folder names can be appended directly.
  EXPECT_EQ(base.back(), '\\');
  EXPECT_NE(GetFileAttributesA(base.c_str()), INVALID_FILE_ATTRIBUTES);

  char programs[kNameCapacity];
  actions.specialFolderPath(ShortcutFolder::Programs, programs, sizeof programs);
  EXPECT_NE(programs[0], 0);
}

}  // namespace
}  // namespace zuk
