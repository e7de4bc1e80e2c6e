// What the script and the install sequence ask of the system and of the window, behind two
// small interfaces: the Windows module implements them with the shell, the registry and
// dialogs; the console module with POSIX calls and the terminal; tests with recorders.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace zuk {

// Where a Shortcut command puts its link.
enum class ShortcutFolder { Programs, StartMenu, Startup, Desktop };

// How a program was started, for the pause that follows a document.
enum class LaunchResult { Failed, Program, Document };

struct ProgramLaunch {
  const char* file;        // the program or document (full path when it exists)
  const char* parameters;  // may be empty
  const char* verb;        // "Install" for .inf files, else null
  bool wait;               // wait until the program ends
};

class SetupActions {
 public:
  virtual ~SetupActions() = default;

  // Environment variables: %NAME% in src replaced by its value (unknown names stay).
  virtual void expandEnvironment(const char* src, char* dest, size_t destSize) = 0;
  virtual void setEnvironment(const char* name, const char* value) = 0;
  // The current directory in engine form; enterDirectory false when it cannot be entered.
  virtual bool currentDirectory(char* dest, size_t destSize) = 0;
  virtual bool enterDirectory(const char* path) = 0;
  // The folder that relative Path values live under; false when there is none.
  virtual bool programsBaseFolder(char* dest, size_t destSize) = 0;
  // Remembered destinations, by the value name built from the Path setting.
  virtual bool recallPath(const char* valueName, char* folder, size_t folderSize) = 0;
  virtual void rememberPath(const char* valueName, const char* folder) = 0;
  virtual LaunchResult launch(const ProgramLaunch& program) = 0;
  virtual void sleepMs(uint32_t ms) = 0;
  // The system's temporary folder with a trailing separator.
  virtual bool tempFolderBase(char* dest, size_t destSize) = 0;
  // Removes a folder with everything in it; never follows links out of it.
  virtual bool removeTree(const char* path) = 0;
  // A file that could be neither deleted nor renamed away: delete it at the next restart.
  virtual void deleteAtRestart(const char* path) = 0;
  // Empty when the folder cannot be resolved.
  virtual void specialFolderPath(ShortcutFolder folder, char* dest, size_t destSize) = 0;
  // The extension of a link file ("lnk", "desktop").
  virtual const char* shortcutExtension() = 0;
  virtual bool createShortcut(const char* target, const char* description, const char* linkPath,
                              const char* arguments, const char* icon) = 0;
  virtual void folderChanged(const char* folder) = 0;
};

// The window a script stage is run with: the start dialog, or the license dialog.
class ScriptWindow {
 public:
  virtual ~ScriptWindow() = default;
  virtual void setCaption(const char* text) = 0;
  virtual void setDestination(const char* folder) = 0;
  virtual void addDestinationChoice(const char* folder) = 0;
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(const char* question, const char* title) = 0;
  virtual void endDialog(int result) = 0;
};

}  // namespace zuk
