// What the installer does beyond extracting: the setup program and the switches passed on
// to it, the temporary destination, a shortcut, the remembered destination, and the
// libraries it loads (never a copy planted beside it).
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include "wine/wine_fixture.h"

namespace zuk::test {
namespace {

using SetupActions = WineInstaller;

constexpr size_t npos = std::string::npos;

TEST_F(SetupActions, SetupProgramRunsAfterTheDialogWithTheSwitches) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\nOverwrite=1\r\nSetup=probe.exe first\r\n";
  plan.files = sampleFiles();
  plan.files.push_back(probeFile());
  ASSERT_TRUE(build(plan));
  struct Case {
    const char* arguments;
    const char* passedOn;
    bool silent;
  };
  const Case cases[] = {{"/s /x", "first /s /x", true},
                        {"/x \"-s\" b", "first /x \"-s\" b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    DeleteFileA(path("report.txt").c_str());
    DriverProcess setup;
    ASSERT_TRUE(start(setup, c.arguments));
    if (!c.silent) {
      HWND dialog = setup.waitForDialog(kStartCaption);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(pressButton(dialog, IDOK));
    }
    EXPECT_EQ(setup.waitForExit(), 0);
    EXPECT_EQ(report(), path("run\\dest") + "|" + c.passedOn + "|" + path("setup.exe") + "\r\n");
  }
}

TEST_F(SetupActions, TempModeRunsWaitsAndRemovesTheFolder) {
  struct Case {
    const char* label;
    const char* tempMode;
    int answer;  // to the question; 0: none asked
    int exitCode;
  };
  const Case cases[] = {
      {"no question", "TempMode", 0, 0},
      {"question answered Yes", "TempMode=Install and run?@Demo", IDYES, 0},
      {"question answered No", "TempMode=Install and run?@Demo", IDNO, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DeleteFileA(path("report.txt").c_str());
    InstallerPlan plan;
    plan.script = std::string(c.tempMode) + "\r\nSetup=probe.exe temp\r\n";
    plan.files = sampleFiles();
    plan.files.push_back(probeFile());
    ASSERT_TRUE(build(plan));
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    if (c.answer) {
      HWND box = setup.waitForDialog("Demo");
      ASSERT_NE(box, nullptr);
      EXPECT_NE(staticTexts(box).find("Install and run?"), npos) << staticTexts(box);
      ASSERT_TRUE(pressButton(box, c.answer));
    }
    EXPECT_EQ(setup.waitForExit(), c.exitCode);
    // The program was waited for: its report is complete when the installer ends.
    const std::string expected =
        c.exitCode ? "" : path("tmp\\ZukSFX0") + "|temp|" + path("setup.exe") + "\r\n";
    EXPECT_EQ(readText(path("report.txt")), expected);
    EXPECT_FALSE(fileExists(path("tmp\\ZukSFX0")));
  }
}

TEST_F(SetupActions, ShortcutInTheProgramsMenu) {
  char programs[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, 0, programs), S_OK);
  const std::string folder = std::string(programs) + "\\Zuk wine test";
  const std::string link = folder + "\\Probe App.lnk";
  DeleteFileA(link.c_str());
  InstallerPlan plan;
  plan.script =
      "Path=.\\dest\r\nSilent=1\r\n"
      "Shortcut=P, probe.exe --go, Zuk wine test, Run the probe, Probe App\r\n";
  plan.files = sampleFiles();
  plan.files.push_back(probeFile());
  ASSERT_TRUE(build(plan));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  EXPECT_EQ(setup.waitForExit(), 0);
  ASSERT_TRUE(fileExists(link)) << link;

  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  IShellLinkA* shellLink = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkA, reinterpret_cast<void**>(&shellLink))));
  IPersistFile* file = nullptr;
  ASSERT_TRUE(
      SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  wchar_t wideLink[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wideLink, MAX_PATH);
  EXPECT_TRUE(SUCCEEDED(file->Load(wideLink, STGM_READ)));
  char text[MAX_PATH] = {};
  shellLink->GetPath(text, MAX_PATH, nullptr, 0);
  EXPECT_STRCASEEQ(text, path("run\\dest\\probe.exe").c_str());
  shellLink->GetArguments(text, MAX_PATH);
  EXPECT_STREQ(text, "--go");
  shellLink->GetDescription(text, MAX_PATH);
  EXPECT_STREQ(text, "Run the probe");
  shellLink->GetWorkingDirectory(text, MAX_PATH);
  EXPECT_STRCASEEQ(text, path("run\\dest").c_str());
  file->Release();
  shellLink->Release();
  CoUninitialize();
  DeleteFileA(link.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST_F(SetupActions, SavePathRemembersTheDestination) {
  const char kValue[] = "zuk-savepath-test";  // named after the Path command's folder
  const auto forget = [&] {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zukpack SFX", 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(key, kValue);
      RegCloseKey(key);
    }
  };
  forget();
  InstallerPlan plan;
  plan.script = std::string("SavePath\r\nPath=.\\") + kValue + "\r\n";
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  const std::string chosen = path("run\\chosen");
  {
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    HWND dialog = setup.waitForDialog(kStartCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(controlText(dialog, kDestinationBox), kValue);
    ASSERT_TRUE(typeText(dialog, kDestinationBox, chosen));
    ASSERT_TRUE(pressButton(dialog, IDOK));
    EXPECT_EQ(setup.waitForExit(), 0);
    EXPECT_TRUE(installed(chosen, plan.files));
  }
  {
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    HWND dialog = setup.waitForDialog(kStartCaption);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(controlText(dialog, kDestinationBox), chosen);
    ASSERT_TRUE(pressButton(dialog, IDCANCEL));
    EXPECT_EQ(setup.waitForExit(), 255);
  }
  forget();
}

// Tells Wine, for as long as it lives, to prefer a native copy of the rich edit libraries
// to its own: the libraries planted by the test then are what a bare-name load finds.
// (WINEDLLOVERRIDES would not do: Wine hands its own variables to child processes from the
// Unix environment, not from the environment block given to CreateProcess.)
class PreferNativeRichEdit {
 public:
  PreferNativeRichEdit() {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      key = nullptr;
    for (const char* name : kNames) ok = ok && set(name);
  }
  ~PreferNativeRichEdit() {
    if (!key) return;
    for (const char* name : kNames) RegDeleteValueA(key, name);
    RegCloseKey(key);
  }
  bool ok = true;

 private:
  static constexpr const char* kNames[] = {"riched20", "riched32"};
  bool set(const char* name) {
    static const char kOrder[] = "native,builtin";
    return key && RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder),
                                 sizeof kOrder) == ERROR_SUCCESS;
  }
  HKEY key = nullptr;
};

// A library planted under a system library's name, beside the installer and in the
// current folder, must not be loaded: the installer takes its libraries from the system
// folder.
TEST_F(SetupActions, PlantedLibrariesAreNotLoaded) {
  PreferNativeRichEdit preferPlanted;
  ASSERT_TRUE(preferPlanted.ok);
  const std::string planted = programFolder() + "planted\\riched20.dll";
  const char* names[] = {"riched20.dll", "riched32.dll"};
  for (const char* folder : {"", "run\\"})
    for (const char* name : names)
      ASSERT_TRUE(CopyFileA(planted.c_str(), path(std::string(folder) + name).c_str(), FALSE));
  const auto markers = [&] {
    std::string found;
    for (const char* folder : {"", "run\\"})
      for (const char* name : names)
        if (fileExists(path(std::string(folder) + name + ".loaded")))
          found += std::string(folder) + name + " ";
    return found;
  };

  // The trap works: a program beside the planted copies that loads the names bare gets them.
  const std::string probe = path("probe.exe");
  const PackedFile probeBytes = probeFile();
  ASSERT_TRUE(writeText(probe, probeBytes.data));
  for (const char* name : names) {
    SCOPED_TRACE(name);
    DriverProcess loader;
    ASSERT_TRUE(loader.start(probe, std::string("load ") + name, path("run")));
    EXPECT_EQ(loader.waitForExit(), 0);
    EXPECT_TRUE(fileExists(path(std::string(name) + ".loaded"))) << markers();
    DeleteFileA(path(std::string(name) + ".loaded").c_str());
  }
  ASSERT_EQ(markers(), "");

  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = sampleFiles();
  ASSERT_TRUE(build(plan));
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kStartCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(controlText(dialog, kTextPane).find("Install"), npos);
  ASSERT_TRUE(pressButton(dialog, IDOK));
  EXPECT_EQ(setup.waitForExit(), 0);
  EXPECT_TRUE(installed(path("run\\dest"), plan.files));
  EXPECT_EQ(markers(), "");
}

}  // namespace
}  // namespace zuk::test
