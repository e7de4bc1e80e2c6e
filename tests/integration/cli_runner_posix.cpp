// The POSIX backend of runProgram: posix_spawn with files for the standard streams, a
// pseudo terminal to type into, and SIGINT for Ctrl+C.
#include "integration/cli_runner.h"

#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "integration/tree_support.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zuk::test {

std::string zukBinary() { return ZUK_BIN; }

CliResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  const std::string& workDir = options.workDir;
  const Input input = options.input;
  const std::string& inputText = options.inputText;
  TempDir capture;
  std::string outPath = capture.nativePath("out").string();
  std::string errPath = capture.nativePath("err").string();
  std::string inPath = capture.nativePath("in").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int master = -1;
  if (input == Input::Terminal) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return CliResult();
    // Typed ahead: the terminal keeps the lines until the program reads them.
    if (!inputText.empty() && write(master, inputText.data(), inputText.size()) < 0)
      return CliResult();
    posix_spawn_file_actions_addopen(&actions, 0, ptsname(master), O_RDWR | O_NOCTTY, 0);
  } else if (input == Input::Pipe) {
    capture.writeFile("in", inputText);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> variables;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& v : options.environment)
      replaced = replaced || entry.compare(0, v.first.size() + 1, v.first + "=") == 0;
    if (!replaced) variables.push_back(entry);
  }
  for (const auto& v : options.environment) variables.push_back(v.first + "=" + v.second);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  CliResult result;
  pid_t pid;
  bool interruptSent = options.interruptWhenExists.empty();
  // Ctrl+C reaches the program as it would from a terminal: with the default disposition,
  // even when this process runs with SIGINT ignored (started in the background); so do
  // the signals of a kill and of a closed terminal (this process may run under nohup).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  if (spawned == 0) {
    int status = 0;
    // Drain the terminal's echo so that the program never blocks on it.
    if (master >= 0) fcntl(master, F_SETFL, O_NONBLOCK);
    // A hang is a failure too: give up after a minute.
    for (int waited = 0;; ++waited) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (waited == 30000) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        break;
      }
      if (!interruptSent && std::filesystem::exists(options.interruptWhenExists)) {
        // Held still while the program's quiet start-up period for cancels runs out, so
        // that the interrupt takes effect at its very next check.
        kill(pid, SIGSTOP);
        usleep(200000);
        if (options.whenExists)
          options.whenExists(static_cast<int>(pid));
        else
          kill(pid, options.terminate ? SIGTERM : SIGINT);
        kill(pid, SIGCONT);
        interruptSent = true;
      }
      char sink[512];
      while (master >= 0 && read(master, sink, sizeof sink) > 0) {
      }
      usleep(2000);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (master >= 0) close(master);
  result.out = readText(outPath);
  result.err = readText(errPath);
  // Sanitizer builds of the command report through standard error.
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  return result;
}

std::string programInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace zuk::test
