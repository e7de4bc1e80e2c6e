// The setup actions on POSIX systems: programs started with posix_spawn (documents and
// folders through xdg-open), freedesktop .desktop files for shortcuts, remembered
// destinations in $XDG_CONFIG_HOME/zuksfx/paths, the temporary folder under $TMPDIR.
// Names come and go in the engine's form (backslashes); the system sees slashes.
#pragma once

#include <string>
#include <vector>

#include "sfx/common/setup_actions.h"

namespace zuk {

class PosixSetupActions : public SetupActions {
 public:
  void expandEnvironment(const char* src, char* dest, size_t destSize) override;
  void setEnvironment(const char* name, const char* value) override;
  bool currentDirectory(char* dest, size_t destSize) override;
  bool enterDirectory(const char* path) override;
  // /opt for the superuser, ~/.local/opt for everyone else.
  bool programsBaseFolder(char* dest, size_t destSize) override;
  bool recallPath(const char* valueName, char* folder, size_t folderSize) override;
  void rememberPath(const char* valueName, const char* folder) override;
  LaunchResult launch(const ProgramLaunch& program) override;
  void sleepMs(uint32_t ms) override;
  bool tempFolderBase(char* dest, size_t destSize) override;
  bool removeTree(const char* path) override;
  // Nothing deletes files at the next start here; the renamed file stays.
  void deleteAtRestart(const char*) override {}
  void specialFolderPath(ShortcutFolder folder, char* dest, size_t destSize) override;
  const char* shortcutExtension() override { return "desktop"; }
  bool createShortcut(const char* target, const char* description, const char* linkPath,
                      const char* arguments, const char* icon) override;
  // Desktops watch their folders themselves.
  void folderChanged(const char*) override {}
};

// Splits program parameters into arguments: blanks and tabs separate, double quotes group
// (a doubled or backslash-escaped quote is a literal one).
std::vector<std::string> splitParameters(const char* parameters);
// The file of remembered destinations.
std::string rememberedPathsFile();
// One argument quoted for the Exec key of a .desktop file.
std::string desktopExecQuote(const std::string& argument);

}  // namespace zuk
