// Recording stand-ins for the setup actions and the script's window.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "sfx/common/setup_actions.h"

namespace zuk::test {

// One recorded launch; install is true when the request carried any verb at all.
struct LaunchRecord {
  std::string file;
  std::string parameters;
  bool install;
  bool wait;
};

// Setup actions answered from public fields and recorded into vectors. A test presets the
// environment, folders and launch results, then inspects what the code under test asked for.
class FakeActions : public SetupActions {
 public:
  std::string cwd = "C:\\dest";
  std::string base = "C:\\Program Files";
  bool hasBase = true;
  // Preset so that %sfxname% expands without the test adding it.
  std::vector<std::pair<std::string, std::string>> env{{"sfxname", "C:\\dl\\setup.exe"}};
  std::vector<std::pair<std::string, std::string>> remembered;
  std::vector<LaunchRecord> launches;
  std::vector<LaunchResult> results;  // answers of successive launches; Program when used up
  std::vector<uint32_t> sleeps;
  std::vector<std::string> removed;
  struct Link {
    std::string target, description, path, arguments, icon;
  };
  std::vector<Link> links;
  std::string special = "C:\\Menu";

  // For each pair in env order, replaces every %name%, so later pairs see text that earlier pairs
  // already expanded. The result is cut to destSize - 1 bytes and always terminated. Example:
  // "%sfxname%.ini" becomes "C:\dl\setup.exe.ini".
  void expandEnvironment(const char* src, char* dest, size_t destSize) override {
    std::string out = src;
    for (const auto& e : env) {
      std::string key = "%" + e.first + "%";
      for (size_t at; (at = out.find(key)) != std::string::npos;)
        out.replace(at, key.size(), e.second);
    }
    strCopyN(dest, out.c_str(), destSize - 1);
    dest[destSize - 1] = 0;
  }
  // Appends rather than replaces, so an earlier pair with the same name still wins in
  // expandEnvironment.
  void setEnvironment(const char* name, const char* value) override {
    env.emplace_back(name, value);
  }
  bool currentDirectory(char* dest, size_t destSize) override {
    strCopyN(dest, cwd.c_str(), destSize - 1);
    dest[destSize - 1] = 0;
    return true;
  }
  bool enterDirectory(const char* path) override {
    cwd = path;
    return true;
  }
  // Copies base whatever hasBase says; only the return value reports failure.
  bool programsBaseFolder(char* dest, size_t) override {
    strCopy(dest, base.c_str());
    return hasBase;
  }
  // Linear search; if a name was remembered twice, the first stored folder wins.
  bool recallPath(const char* name, char* folder, size_t) override {
    for (const auto& r : remembered)
      if (r.first == name) {
        strCopy(folder, r.second.c_str());
        return true;
      }
    return false;
  }
  void rememberPath(const char* name, const char* folder) override {
    remembered.emplace_back(name, folder);
  }
  // Records the request before taking the next scripted result, so launches holds one record per
  // call whatever the answer.
  LaunchResult launch(const ProgramLaunch& p) override {
    launches.push_back({p.file, p.parameters, p.verb != nullptr, p.wait});
    if (results.empty()) return LaunchResult::Program;
    LaunchResult r = results.front();
    results.erase(results.begin());
    return r;
  }
  void sleepMs(uint32_t ms) override { sleeps.push_back(ms); }
  bool tempFolderBase(char* dest, size_t) override {
    // Fixed path, reported as success without creating anything.
    strCopy(dest, "C:\\nonexistent-temp-zuk\\");
    return true;
  }
  bool removeTree(const char* path) override {
    removed.push_back(path);
    return true;
  }
  void deleteAtRestart(const char*) override {}
  // Builds special\<folder name>, for example C:\Menu\Desktop; an empty special yields an empty
  // path.
  void specialFolderPath(ShortcutFolder folder, char* dest, size_t) override {
    static const char* const names[] = {"Programs", "StartMenu", "Startup", "Desktop"};
    std::string s =
        special.empty() ? std::string() : special + "\\" + names[static_cast<int>(folder)];
    strCopy(dest, s.c_str());
  }
  const char* shortcutExtension() override { return "lnk"; }
  bool createShortcut(const char* target, const char* description, const char* linkPath,
                      const char* arguments, const char* icon) override {
    links.push_back({target, description ? description : "<none>", linkPath,
                     arguments ? arguments : "<none>", icon ? icon : "<none>"});
    return true;
  }
  void folderChanged(const char*) override {}
};

// Script window that records its calls. askYesNo logs "question|title" and returns answer; ended
// stays -1 until endDialog runs.
class FakeWindow : public ScriptWindow {
 public:
  std::string caption;
  std::string destination;
  std::vector<std::string> choices;
  std::vector<std::string> questions;
  bool answer = true;
  int ended = -1;

  void setCaption(const char* text) override { caption = text; }
  void setDestination(const char* folder) override { destination = folder; }
  void addDestinationChoice(const char* folder) override { choices.push_back(folder); }
  bool askYesNo(const char* question, const char* title) override {
    questions.push_back(std::string(question) + "|" + title);
    return answer;
  }
  void endDialog(int result) override { ended = result; }
};

}  // namespace zuk::test
