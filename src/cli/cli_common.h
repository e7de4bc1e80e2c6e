// Pieces shared by the zuk commands: usage errors, the first volume, secrets, the commands'
// entry points; and the path forms (platform/paths.h: the engine's backslashes, the slashes
// the system and the user see).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/error_reporter.h"
#include "platform/paths.h"

namespace zuk::cli {

// A wrong command line ends with the engine's fatal-error code: the command could not run.
constexpr int kUsageExit = FatalError;

// Prints "zuk: message" and a hint to the command's help; returns kUsageExit.
int usageError(const char* command, const std::string& message);

// Opens the archive named (engine form) and looks for its start: 0 when it is one, else
// the exit code after saying why ("Cannot open", or not an archive: FatalError; a marker
// with the file ending before the main block is whole: "Unexpected end of archive",
// DataCorrupt). Nothing is created before this answers.
int probeArchive(const std::string& engineName);

// A set of volumes is read from its first volume. When engineName (a probed archive) is a
// later volume, the first one is looked for beside it by the volume naming rules: found,
// engineName becomes its name (said on standard error unless quiet) and 0 is returned.
// Missing, the answer is FatalError after saying the set must be opened from its first
// volume, unless laterAllowed (extraction then salvages what begins in the later ones).
int startAtFirstVolume(std::string& engineName, bool quiet, bool laterAllowed);

// "--name=value": true and the value when arg starts with "--name=".
bool optionValue(const std::string& arg, const char* name, std::string& value);

// The passwords a command holds (its options, the one typed at the terminal): wiped with
// the key cache when the command ends, whichever way it returns, and when a stopped run is
// finished (the terminal front end calls wipeActive there).
class CommandSecrets {
 public:
  explicit CommandSecrets(std::initializer_list<std::string*> held);
  ~CommandSecrets();
  CommandSecrets(const CommandSecrets&) = delete;
  CommandSecrets& operator=(const CommandSecrets&) = delete;
  static void wipeActive();

 private:
  void wipe();
  std::vector<std::string*> strings;
  CommandSecrets* outer;
};

int runAdd(int argc, char** argv);
int runExtract(int argc, char** argv, bool test);
int runList(int argc, char** argv);

}  // namespace zuk::cli
