// The setup actions on Windows: programs through the shell, the temporary folder, shell
// links through COM, remembered destinations in the registry, delete-at-restart.
#pragma once

#include "sfx/common/front_end_state.h"
#include "sfx/common/setup_actions.h"

namespace zuk {

class Win32SetupActions : public SetupActions {
 public:
  // The state gives the main window to hide while a program is waited for.
  explicit Win32SetupActions(FrontEndState& frontEnd) : state(frontEnd) {}

  void expandEnvironment(const char* src, char* dest, size_t destSize) override;
  void setEnvironment(const char* name, const char* value) override;
  bool currentDirectory(char* dest, size_t destSize) override;
  bool enterDirectory(const char* path) override;
  bool programsBaseFolder(char* dest, size_t destSize) override;
  bool recallPath(const char* valueName, char* folder, size_t folderSize) override;
  void rememberPath(const char* valueName, const char* folder) override;
  LaunchResult launch(const ProgramLaunch& program) override;
  void sleepMs(uint32_t ms) override;
  bool tempFolderBase(char* dest, size_t destSize) override;
  bool removeTree(const char* path) override;
  void deleteAtRestart(const char* path) override;
  void specialFolderPath(ShortcutFolder folder, char* dest, size_t destSize) override;
  const char* shortcutExtension() override { return "lnk"; }
  bool createShortcut(const char* target, const char* description, const char* linkPath,
                      const char* arguments, const char* icon) override;
  void folderChanged(const char* folder) override;

 private:
  FrontEndState& state;
  // The last launch failed: the next one is the executor's retry of the same command.
  bool lastLaunchFailed = false;
};

}  // namespace zuk
