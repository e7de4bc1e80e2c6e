// The console module's own options, given before the setup switches: what the user asks of
// the installer itself (its help, its version, a listing or a check of what it carries,
// where to install, whether to run the setup programs, how much to say).
#pragma once

#include <string>
#include <vector>

namespace zuk {

class ConsoleOptions {
 public:
  enum class Action { Install, Help, Version, List, Check };

  // Reads the options from argv[1] on, up to the first argument that starts with "/" (the
  // switches handed to the setup programs) or after "--". False with error() set when an
  // option is unknown or lacks its value: then nothing may be done.
  bool parse(int argc, char** argv);

  Action action() const { return chosen; }
  const std::string& target() const { return targetFolder; }
  bool noExec() const { return skipPrograms; }
  bool quiet() const { return quietRun; }
  const std::string& error() const { return why; }
  // The arguments that remain for the switches, in their order.
  const std::vector<std::string>& remaining() const { return rest; }

  // The text of --help for the installer named program.
  static std::string helpText(const std::string& program);
  static const char* versionText();

 private:
  Action chosen = Action::Install;
  std::string targetFolder;
  bool skipPrograms = false;
  bool quietRun = false;
  std::string why;
  std::vector<std::string> rest;
};

}  // namespace zuk
