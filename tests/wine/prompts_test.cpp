// The questions asked during extraction, answered like a person: files that exist already
// (every answer, Rename included), the password, and a volume that is missing.
#include <shlobj.h>
#include <windows.h>

#include <map>

#include "wine/wine_fixture.h"

namespace zuk::test {
namespace {

using Prompts = WineInstaller;

constexpr size_t npos = std::string::npos;

// Replace-prompt buttons.
constexpr int kYes = 108, kNo = 109, kRename = 110, kYesToAll = 111, kNoToAll = 112, kCancel = 113;

// Presses Install in the start dialog; returns the dialog.
HWND pressInstall(const DriverProcess& setup) {
  HWND dialog = setup.waitForDialog(kStartCaption);
  // A start dialog that never appears and one whose Install press fails both give nullptr, so
  // callers need one assertion to cover both.
  if (dialog && !pressButton(dialog, IDOK)) return nullptr;
  return dialog;
}

// After a cancel the dialog shows the log until Close is pressed (or the process ends by
// itself); returns the exit code.
int closeAfterCancel(DriverProcess& setup) {
  HWND dialog = nullptr;
  // Either the process ending or the button turning into Close ends the wait. The wait's result is
  // ignored: after a timeout, waitForExit below still decides the outcome.
  waitUntil(
      [&] {
        // The dialog is looked up again on each poll, so the handle used below comes from the last
        // look.
        dialog = setup.findDialog(kStartCaption);
        return !setup.running() || (dialog && controlText(dialog, IDOK) == "Close");
      },
      kDialogTimeoutMs);
  // Close is pressed only if the process is still running. A process that ended on its own just
  // has its exit code collected.
  if (setup.running() && dialog) pressButton(dialog, IDOK);
  return setup.waitForExit();
}

TEST_F(Prompts, ReplaceExistingFiles) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}, {"d.txt", "new d"}};
  ASSERT_TRUE(build(plan));
  // One answer: a button of the replace prompt; with Rename, the new name typed into the
  // rename dialog, or none for its Cancel (the replace prompt then asks again).
  struct Answer {
    int button;
    const char* renameTo;
  };
  struct Case {
    const char* label;
    std::vector<Answer> answers;
    int exitCode;
    std::map<std::string, std::string> expected;  // "" : the file must not exist
  };
  // Each old content is one byte longer than the new one: "old a!" is 6 bytes against "new a" at
  // 5, which is what the first prompt's size fields 104 and 105 must show.
  const std::string a = "old a!", b = "old b!", c = "old c!";
  // Each case gives exactly one answer per replace prompt it expects. In "Rename cancelled, then
  // No", a.txt is asked about twice: No keeps it, and Yes to All then replaces b and c. d.txt
  // never exists beforehand, so it never prompts. After Cancel it stays absent.
  const Case cases[] = {
      {"Yes, No, Yes",
       {{kYes, nullptr}, {kNo, nullptr}, {kYes, nullptr}},
       0,
       {{"a.txt", "new a"}, {"b.txt", b}, {"c.txt", "new c"}, {"d.txt", "new d"}}},
      {"Yes to All",
       {{kYesToAll, nullptr}},
       0,
       {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}, {"d.txt", "new d"}}},
      {"No to All",
       {{kNoToAll, nullptr}},
       0,
       {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}, {"d.txt", "new d"}}},
      {"Rename, then No to All",
       {{kRename, "a-new.txt"}, {kNoToAll, nullptr}},
       0,
       {{"a.txt", a}, {"a-new.txt", "new a"}, {"b.txt", b}, {"d.txt", "new d"}}},
      {"Rename cancelled, then No",
       {{kRename, nullptr}, {kNo, nullptr}, {kYesToAll, nullptr}},
       0,
       {{"a.txt", a}, {"b.txt", "new b"}, {"c.txt", "new c"}}},
      {"Cancel",
       {{kCancel, nullptr}},
       255,
       {{"a.txt", a}, {"b.txt", b}, {"c.txt", c}, {"d.txt", ""}}},
  };
  // Only the very first prompt is checked in detail. That prompt concerns a.txt, the first file of
  // the first case.
  bool detailsChecked = false;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.label);
    const std::string dest = path("run\\dest\\");
    CreateDirectoryA(path("run\\dest").c_str(), nullptr);
    // Leftovers from an earlier case are removed, and a, b and c get their old contents back, so
    // each case starts from the same three existing files.
    DeleteFileA((dest + "a-new.txt").c_str());
    DeleteFileA((dest + "d.txt").c_str());
    ASSERT_TRUE(writeText(dest + "a.txt", a) && writeText(dest + "b.txt", b) &&
                writeText(dest + "c.txt", c));
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    ASSERT_NE(pressInstall(setup), nullptr);
    for (const Answer& answer : t.answers) {
      // A fresh prompt is awaited per answer. The replace prompt is awaited again even after a
      // cancelled rename.
      HWND prompt = setup.waitForDialog(kReplaceCaption);
      ASSERT_NE(prompt, nullptr);
      if (!detailsChecked) {
        detailsChecked = true;
        EXPECT_NE(controlText(prompt, 101).find("a.txt"), npos) << controlText(prompt, 101);
        EXPECT_EQ(controlText(prompt, 104), "6 bytes");
        EXPECT_EQ(controlText(prompt, 105), "5 bytes");
        EXPECT_NE(controlText(prompt, 106).find("modified on"), npos) << controlText(prompt, 106);
        EXPECT_NE(controlText(prompt, 107).find("2024"), npos) << controlText(prompt, 107);
      }
      ASSERT_TRUE(pressButton(prompt, answer.button));
      if (answer.button == kRename) {
        HWND rename = setup.waitForDialog(kRenameCaption);
        ASSERT_NE(rename, nullptr);
        EXPECT_NE(controlText(rename, 101).find("a.txt"), npos) << controlText(rename, 101);
        if (answer.renameTo) {
          ASSERT_TRUE(typeText(rename, 102, answer.renameTo));
          ASSERT_TRUE(pressButton(rename, IDOK));
        } else {
          ASSERT_TRUE(pressButton(rename, IDCANCEL));
        }
      }
      // Each prompt window must be gone before the next answer. Otherwise the next waitForDialog
      // could return the same closing window. This holds even when the prompt asks again: the
      // repeat is a new window.
      ASSERT_TRUE(waitUntil([&] { return !IsWindow(prompt); }, kDialogTimeoutMs));
    }
    // 255 marks a cancel, after which the dialog waits for Close. Every other run ends by itself.
    EXPECT_EQ(t.exitCode == 255 ? closeAfterCancel(setup) : setup.waitForExit(), t.exitCode);
    for (const auto& file : t.expected) {
      // An empty expected content means the file must be absent.
      if (file.second.empty())
        EXPECT_FALSE(fileExists(dest + file.first)) << file.first;
      else
        EXPECT_EQ(readText(dest + file.first), file.second) << file.first;
    }
  }
}

TEST_F(Prompts, OverwriteAllReplacesReadOnlyFilesWithoutAsking) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\nOverwrite=1\r\n";
  plan.files = {{"a.txt", "new a"}, {"lib\\b.txt", "new b"}};
  ASSERT_TRUE(build(plan));
  for (const char* name : {"a.txt", "lib\\b.txt"}) {
    const std::string file = path("run\\dest\\") + name;
    // Cutting at the last backslash leaves the file's folder: run\dest for a.txt and run\dest\lib
    // for lib\b.txt. SHCreateDirectoryExA makes every missing level.
    SHCreateDirectoryExA(nullptr, file.substr(0, file.rfind('\\')).c_str(), nullptr);
    ASSERT_TRUE(writeText(file, "old"));
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  ASSERT_NE(pressInstall(setup), nullptr);
  std::set<std::string> seen;
  // seen collects the captions shown until exit. A replace caption absent from it proves no prompt
  // appeared, even for read-only files.
  EXPECT_EQ(setup.waitForExitWatching(seen), 0);
  EXPECT_EQ(seen.count(kReplaceCaption), 0u);
  EXPECT_TRUE(installed(path("run\\dest"), plan.files));
}

TEST_F(Prompts, Password) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = sampleFiles();
  plan.password = "secret";
  ASSERT_TRUE(build(plan));
  struct Case {
    const char* label;
    const char* typed;
    int button;
    int exitCode;
  };
  // The destination is not cleared between cases. The "nothing extracted" checks for the first two
  // cases rely on them running before "right".
  const Case cases[] = {{"wrong", "wrong", IDOK, 3},
                        {"cancelled", "secret", IDCANCEL, 1},
                        {"right", "secret", IDOK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    ASSERT_NE(pressInstall(setup), nullptr);
    HWND prompt = setup.waitForDialog(kPasswordCaption);
    ASSERT_NE(prompt, nullptr);
    // Field 102 names the entry the password is asked for, here readme.txt.
    EXPECT_NE(controlText(prompt, 102).find("readme.txt"), npos) << controlText(prompt, 102);
    ASSERT_TRUE(typeText(prompt, 101, c.typed));
    ASSERT_TRUE(pressButton(prompt, c.button));
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(prompt); }, kDialogTimeoutMs));
    // Exit code 3 marks the wrong password. The log names the CRC failure and the summary is
    // acknowledged before exit.
    if (c.exitCode == 3) {
      const std::string log = readLogAndClose(setup, "Some installation files are corrupt.");
      EXPECT_NE(log.find("CRC failed in the encrypted file readme.txt (wrong password ?)"), npos)
          << log;
      EXPECT_EQ(setup.waitForExit(), 3);
    } else if (c.button == IDCANCEL) {
      // No password: the run ends with an error line and the dialog waits for Close. As
      // nothing was extracted, the run's warning outranks the cancel in the exit code.
      const std::string log = readLogAndClose(setup, "Errors encountered");
      EXPECT_NE(log.find("Wrong password for readme.txt"), npos) << log;
      EXPECT_EQ(setup.waitForExit(), c.exitCode);
    } else {
      // Typed once, used for every entry.
      std::set<std::string> seen;
      EXPECT_EQ(setup.waitForExitWatching(seen), 0);
      EXPECT_EQ(seen.count(kPasswordCaption), 0u);
    }
    if (c.exitCode == 0) {
      EXPECT_TRUE(installed(path("run\\dest"), plan.files));
    } else {
      // On any failed run, no file of the plan may exist in the destination.
      for (const PackedFile& file : plan.files)
        EXPECT_FALSE(fileExists(path("run\\dest\\") + file.name)) << file.name;
    }
  }
}

TEST_F(Prompts, NextVolume) {
  InstallerPlan plan;
  // Overwrite=1 keeps files left by the cancelled first case from raising a replace prompt in the
  // found case.
  plan.script = "Path=.\\dest\r\nOverwrite=1\r\n";
  plan.files = sampleFiles();
  plan.volumeSize = moduleSize() + 30000;  // lib\data.bin goes on in the second volume
  ASSERT_TRUE(build(plan));
  ASSERT_GE(volumes.size(), 2u);
  const std::string second = volumes[1];
  EXPECT_EQ(second, path("setup.part2.zuk"));
  const std::string away = path("elsewhere.zuk");
  struct Case {
    const char* label;
    bool found;
  };
  const Case cases[] = {{"cancelled", false}, {"found, then OK", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The second volume is moved away before each start, so the installer has to ask for it.
    ASSERT_TRUE(MoveFileA(second.c_str(), away.c_str()));
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    ASSERT_NE(pressInstall(setup), nullptr);
    HWND prompt = setup.waitForDialog(kNextVolumeCaption);
    ASSERT_NE(prompt, nullptr);
    // Field 101 shows the full path of the missing volume.
    EXPECT_EQ(controlText(prompt, 101), second);
    if (c.found) {
      // The volume is put back before OK is pressed, as a person would insert it, so the retry
      // finds it.
      ASSERT_TRUE(MoveFileA(away.c_str(), second.c_str()));
    }
    ASSERT_TRUE(pressButton(prompt, c.found ? IDOK : IDCANCEL));
    if (c.found) {
      EXPECT_EQ(setup.waitForExit(), 0);
      EXPECT_TRUE(installed(path("run\\dest"), plan.files));
    } else {
      const std::string log = readLogAndClose(setup, "Some installation files are corrupt.");
      EXPECT_NE(log.find("The required volume is absent"), npos) << log;
      EXPECT_EQ(setup.waitForExit(), 3);
      EXPECT_FALSE(fileExists(path("run\\dest\\lib\\data.bin")));
      // Putting the volume back keeps the move at the start of the next case possible.
      ASSERT_TRUE(MoveFileA(away.c_str(), second.c_str()));
    }
  }
}

}  // namespace
}  // namespace zuk::test
