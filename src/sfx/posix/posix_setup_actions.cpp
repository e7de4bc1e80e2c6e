/*
 * Implements the setup actions on POSIX systems: the environment and working folder, program and
 * temporary folder locations, remembered folders, launching programs, removing trees and writing
 * desktop entries as shortcuts. Paths arrive in the engine's form and go through toSlashPath
 * before any system call; results go back through toEnginePath into caller buffers via copyOut.
 * Folder locations follow the XDG environment variables with defaults based on HOME. Remembered
 * folders and desktop entries are written to a ".new" file that is then renamed over the target.
 */
#include "sfx/posix/posix_setup_actions.h"

#include <dirent.h>
#include <errno.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

extern char** environ;

namespace zuk {

namespace {

bool copyOut(const std::string& value, char* dest, size_t destSize) {
  // The value needs room for its terminator: a 10-character value needs destSize 11. If it does
  // not fit, dest becomes empty and the result is false.
  if (value.size() >= destSize) {
    if (destSize) dest[0] = 0;
    return false;
  }
  std::memcpy(dest, value.c_str(), value.size() + 1);
  return true;
}

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  // An unset and an empty variable both give the fallback.
  return value && value[0] ? std::string(value) : fallback;
}

std::string homeFolder() { return envOr("HOME", ""); }

std::string configHome() {
  std::string home = homeFolder();
  return envOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
}

std::string dataHome() {
  std::string home = homeFolder();
  return envOr("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share");
}

bool makeFolders(const std::string& path) {
  // Creates each prefix that ends before a '/', then the whole path: "/a/b" tries "/a", then
  // "/a/b". Starting at 1 skips the empty prefix of an absolute path, and folders that already
  // exist are accepted.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// name<TAB>folder lines.
std::vector<std::pair<std::string, std::string>> readRemembered() {
  std::vector<std::pair<std::string, std::string>> entries;
  std::FILE* f = std::fopen(rememberedPathsFile().c_str(), "r");
  // A missing file gives an empty list. A line is split at its first tab, and lines without a tab
  // are skipped.
  if (!f) return entries;
  char line[2 * 1024 + 16];
  while (std::fgets(line, sizeof line, f)) {
    size_t n = std::strlen(line);
    if (n && line[n - 1] == '\n') line[--n] = 0;
    char* tab = std::strchr(line, '\t');
    if (!tab) continue;
    *tab = 0;
    entries.emplace_back(line, tab + 1);
  }
  std::fclose(f);
  return entries;
}

bool isProgramImage(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[4] = {};
  size_t n = std::fread(head, 1, 4, f);
  std::fclose(f);
  // A file counts as a program when it starts with "#!" or with the ELF header bytes.
  return (n >= 2 && head[0] == '#' && head[1] == '!') ||
         (n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F');
}

bool spawn(const std::string& program, const std::vector<std::string>& args, bool searchPath,
           bool wait) {
  std::vector<char*> argv;
  std::vector<std::string> all = args;
  // The argv pointers point into the copy all, which lives until the spawn returns; args[0] must
  // be the program's own name.
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid;
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return false;
  if (wait) {
    int status;
    // Waits for the child and retries when a signal interrupts the wait; the exit status is not
    // examined, so true only means the program started.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  return true;
}

bool removeNative(const std::string& path) {
  struct stat st;
  // lstat unlinks a symbolic link rather than following it.
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  // A read-only folder keeps its entries: open it up first.
  chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
  bool ok = true;
  if (DIR* dir = opendir(path.c_str())) {
    std::vector<std::string> names;
    while (struct dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.push_back(e->d_name);
    }
    closedir(dir);
    // Every child is tried even after a failure; ok stays false once any removal has failed.
    for (const std::string& name : names) ok = removeNative(path + "/" + name) && ok;
  }
  return rmdir(path.c_str()) == 0 && ok;
}

// Escapes newline, carriage return, tab and backslash as the desktop entry format expects in
// values.
std::string desktopValue(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      out += "\\n";
    else if (*p == '\r')
      out += "\\r";
    else if (*p == '\t')
      out += "\\t";
    else if (*p == '\\')
      out += "\\\\";
    else
      out += *p;
  }
  return out;
}

}  // namespace

// Splits at blanks outside quotes. A backslash-quote gives a literal quote anywhere, a doubled
// quote inside quotes gives one quote, and a lone quote toggles quoting. any keeps empty quoted
// arguments: a "b c" "" gives a, b c and an empty argument.
std::vector<std::string> splitParameters(const char* parameters) {
  std::vector<std::string> args;
  std::string current;
  bool any = false;
  bool quoted = false;
  for (const char* p = parameters; *p; ++p) {
    if (!quoted && (*p == ' ' || *p == '\t')) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
      continue;
    }
    any = true;
    if (p[0] == '\\' && p[1] == '"') {
      current += '"';
      ++p;
    } else if (quoted && p[0] == '"' && p[1] == '"') {
      current += '"';
      ++p;
    } else if (*p == '"') {
      quoted = !quoted;
    } else {
      current += *p;
    }
  }
  if (any) args.push_back(current);
  return args;
}

std::string rememberedPathsFile() {
  std::string config = configHome();
  return config.empty() ? std::string() : config + "/zuksfx/paths";
}

std::string desktopExecQuote(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  // The Exec value itself escapes backslashes once more.
  std::string escaped;
  for (char c : out + "\"") {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

void PosixSetupActions::expandEnvironment(const char* src, char* dest, size_t destSize) {
  std::string out;
  for (const char* p = src; *p;) {
    // %NAME% is replaced when the variable is set. An unset name, or "%%", keeps the percent sign
    // as text and scanning resumes at the next character; with HOME=/h, "%HOME%/x" gives "/h/x".
    if (*p == '%') {
      const char* close = std::strchr(p + 1, '%');
      if (close && close > p + 1) {
        std::string name(p + 1, static_cast<size_t>(close - p - 1));
        if (const char* value = std::getenv(name.c_str())) {
          out += value;
          p = close + 1;
          continue;
        }
      }
    }
    out += *p++;
  }
  // The result is cut to destSize-1 characters so that the terminator fits.
  if (out.size() >= destSize) out.resize(destSize - 1);
  std::memcpy(dest, out.c_str(), out.size() + 1);
}

void PosixSetupActions::setEnvironment(const char* name, const char* value) {
  setenv(name, value, 1);
}

bool PosixSetupActions::currentDirectory(char* dest, size_t destSize) {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return false;
  return copyOut(toEnginePath(std::string(buffer)), dest, destSize);
}

bool PosixSetupActions::enterDirectory(const char* path) {
  return chdir(toSlashPath(path).c_str()) == 0;
}

bool PosixSetupActions::programsBaseFolder(char* dest, size_t destSize) {
  // root gets /opt, others $HOME/.local/opt; without HOME this fails.
  std::string base = geteuid() == 0 ? std::string("/opt") : homeFolder();
  if (base.empty()) return false;
  if (geteuid() != 0) base += "/.local/opt";
  return copyOut(toEnginePath(base), dest, destSize);
}

bool PosixSetupActions::recallPath(const char* valueName, char* folder, size_t folderSize) {
  for (const auto& entry : readRemembered())
    if (entry.first == valueName) return copyOut(entry.second, folder, folderSize);
  return false;
}

void PosixSetupActions::rememberPath(const char* valueName, const char* folder) {
  std::string file = rememberedPathsFile();
  std::string value = toSlashPath(folder);
  // A tab or newline in the name or the folder would break the line format, so nothing is stored;
  // nor is anything stored without a config folder.
  if (file.empty() || std::strpbrk(valueName, "\t\n") ||
      value.find_first_of("\t\n") != std::string::npos)
    return;
  auto entries = readRemembered();
  bool replaced = false;
  // Every entry with this name is updated, not just the first.
  for (auto& entry : entries)
    if (entry.first == valueName) {
      entry.second = value;
      replaced = true;
    }
  if (!replaced) entries.emplace_back(valueName, value);
  if (!makeFolders(file.substr(0, file.rfind('/')))) return;
  // Written beside and renamed over, so that a failed write keeps the old list.
  std::string temp = file + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return;
  for (const auto& entry : entries)
    std::fprintf(f, "%s\t%s\n", entry.first.c_str(), entry.second.c_str());
  // Renamed only when fclose succeeded, since fclose flushes the pending writes.
  if (std::fclose(f) == 0)
    std::rename(temp.c_str(), file.c_str());
  else
    std::remove(temp.c_str());
}

// An existing regular file that is executable, or that looks like a program, is run directly and
// gains the owner's execute bit if it lacks it. Any other existing path is opened with xdg-open. A
// path that does not exist is spawned as a command, searching PATH only when it holds no '/'.
LaunchResult PosixSetupActions::launch(const ProgramLaunch& program) {
  std::string file = toSlashPath(program.file);
  if (file.empty()) return LaunchResult::Failed;
  std::vector<std::string> args{file};
  for (const std::string& a : splitParameters(program.parameters)) args.push_back(a);
  struct stat st;
  if (stat(file.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && (access(file.c_str(), X_OK) == 0 || isProgramImage(file))) {
      // Archives keep no execute bit; a script or program the setup names is meant to run.
      if (access(file.c_str(), X_OK) != 0) chmod(file.c_str(), (st.st_mode & 07777) | S_IXUSR);
      return spawn(file, args, false, program.wait) ? LaunchResult::Program : LaunchResult::Failed;
    }
    // xdg-open gets the file only; the parameters are not passed.
    return spawn("xdg-open", {"xdg-open", file}, true, program.wait) ? LaunchResult::Document
                                                                     : LaunchResult::Failed;
  }
  return spawn(file, args, file.find('/') == std::string::npos, program.wait)
             ? LaunchResult::Program
             : LaunchResult::Failed;
}

void PosixSetupActions::sleepMs(uint32_t ms) {
  // Split into seconds and nanoseconds: 1500 ms gives 1 s and 500,000,000 ns.
  struct timespec wait {
    static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
  };
  // After a signal, nanosleep has written the remaining time back, so the loop sleeps only what is
  // left.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool PosixSetupActions::tempFolderBase(char* dest, size_t destSize) {
  std::string base = envOr("TMPDIR", "/tmp");
  // envOr never returns an empty string here, so back() is valid; a trailing slash is added.
  if (base.back() != '/') base += '/';
  return copyOut(toEnginePath(base), dest, destSize);
}

bool PosixSetupActions::removeTree(const char* path) { return removeNative(toSlashPath(path)); }

void PosixSetupActions::specialFolderPath(ShortcutFolder folder, char* dest, size_t destSize) {
  std::string path;
  switch (folder) {
    // Programs and StartMenu both map to the applications folder under the data home.
    case ShortcutFolder::Programs:
    case ShortcutFolder::StartMenu:
      if (!dataHome().empty()) path = dataHome() + "/applications";
      break;
    case ShortcutFolder::Startup:
      if (!configHome().empty()) path = configHome() + "/autostart";
      break;
    case ShortcutFolder::Desktop:
      path = envOr("XDG_DESKTOP_DIR",
                   homeFolder().empty() ? std::string() : homeFolder() + "/Desktop");
      break;
  }
  // A path that is unknown or too long leaves dest empty.
  if (!copyOut(toEnginePath(path), dest, destSize) && destSize) dest[0] = 0;
}

bool PosixSetupActions::createShortcut(const char* target, const char* description,
                                       const char* linkPath, const char* arguments,
                                       const char* icon) {
  std::string link = toSlashPath(linkPath);
  std::string targetPath = toSlashPath(target);
  struct stat st;
  // The link is to start the program: give an extracted script its execute bit.
  if (stat(targetPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      access(targetPath.c_str(), X_OK) != 0 && isProgramImage(targetPath))
    chmod(targetPath.c_str(), (st.st_mode & 07777) | S_IXUSR);
  std::string name = link.substr(link.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // The entry is named after the link's file name without its extension; a leading dot is kept, so
  // ".app" stays ".app".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  std::string exec = desktopExecQuote(targetPath);
  if (arguments)
    for (const std::string& a : splitParameters(arguments)) exec += " " + desktopExecQuote(a);
  std::string folder = targetPath.substr(0, targetPath.rfind('/'));
  // A target directly under the root, such as "/prog", gives an empty folder, which becomes "/".
  if (folder.empty()) folder = "/";

  std::string temp = link + ".new";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "[Desktop Entry]\nType=Application\nName=%s\n",
               desktopValue(name.c_str()).c_str());
  if (description) std::fprintf(f, "Comment=%s\n", desktopValue(description).c_str());
  std::fprintf(f, "Exec=%s\nPath=%s\n", exec.c_str(), desktopValue(folder.c_str()).c_str());
  if (icon) std::fprintf(f, "Icon=%s\n", desktopValue(toSlashPath(icon).c_str()).c_str());
  std::fprintf(f, "Terminal=false\n");
  // If closing or renaming fails, the temporary file is removed and the old link stays as it was.
  if (std::fclose(f) != 0 || std::rename(temp.c_str(), link.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  chmod(link.c_str(), 0755);
  return true;
}

}  // namespace zuk
