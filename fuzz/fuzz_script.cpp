// Runs any text as the installer's script through every stage, in the install sequence's
// order, with setup actions and a window that only record. The few effects the script has
// on its own (Delete removes files under the current folder, Shortcut makes the link's
// folders) stay inside a scratch folder, and every path handed to an action must lie where
// the script is allowed to reach.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/encodings.h"
#include "platform/runtime.h"
#include "scratch_folder.h"
#include "sfx/common/sfx_script.h"

using namespace zuk;
using zuk::fuzz::emptyFolder;
using zuk::fuzz::removeTree;
using zuk::fuzz::toEngine;

namespace {

// Native scratch folders; the actions speak the engine's form (backslashes).
std::string gRoot, gDest, gLinks, gTemp;
std::string gDestEngine, gLinksEngine, gTempEngine;
int gStartFolder = -1;

bool startsWith(const char* text, const std::string& prefix) {
  return std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Bounded copy with the buffer's size checked the way the real actions must honour it.
void copyOut(char* dest, size_t destSize, const std::string& text) {
  if (destSize == 0) __builtin_trap();
  const size_t n = text.size() < destSize - 1 ? text.size() : destSize - 1;
  std::memcpy(dest, text.data(), n);
  dest[n] = 0;
}

void removeScratch() { removeTree(gRoot); }

void touchFile(const std::string& path) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
}

class RecordingActions : public SetupActions {
 public:
  std::string cwd;
  int launches = 0;

  void expandEnvironment(const char* src, char* dest, size_t destSize) override {
    // A few variables, one of them long enough to push lines to their limit.
    static const std::string kLong(3000, 'L');
    std::string out;
    for (const char* p = src; *p; ++p) {
      const char* close = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
      const std::string name = close ? std::string(p + 1, close) : std::string();
      if (close && name == "sfxname") {
        out += gDestEngine + "\\setup.exe";
      } else if (close && name == "LONG") {
        out += kLong;
      } else if (close && name == "HOME") {
        out += gDestEngine;
      } else {
        out += *p;
        continue;
      }
      p = close;
    }
    copyOut(dest, destSize, out);
  }
  void setEnvironment(const char* name, const char* value) override {
    (void)std::strlen(name);
    (void)std::strlen(value);
  }
  bool currentDirectory(char* dest, size_t destSize) override {
    copyOut(dest, destSize, cwd);
    return true;
  }
  bool enterDirectory(const char* path) override {
    if (std::strcmp(path, "..") == 0) {
      const size_t cut = cwd.rfind('\\');
      if (cut != std::string::npos && cut > 0) cwd.resize(cut);
      return true;
    }
    // The script itself only ever climbs out of the temporary folder.
    return false;
  }
  bool programsBaseFolder(char* dest, size_t destSize) override {
    copyOut(dest, destSize, gDestEngine + "\\Programs");
    return true;
  }
  bool recallPath(const char* valueName, char* folder, size_t folderSize) override {
    if (std::strlen(valueName) >= static_cast<size_t>(kNameCapacity)) __builtin_trap();
    if (valueName[0] != 'R') return false;
    copyOut(folder, folderSize, gDestEngine + "\\remembered");
    return true;
  }
  void rememberPath(const char* valueName, const char* folder) override {
    if (std::strlen(valueName) >= static_cast<size_t>(kNameCapacity)) __builtin_trap();
    (void)std::strlen(folder);
  }
  LaunchResult launch(const ProgramLaunch& program) override {
    (void)std::strlen(program.file);
    (void)std::strlen(program.parameters);
    ++launches;
    // Every third start fails, every other one is a document: all the pauses get reached.
    return launches % 3 == 0   ? LaunchResult::Failed
           : launches % 2 == 0 ? LaunchResult::Document
                               : LaunchResult::Program;
  }
  void sleepMs(uint32_t) override {}
  bool tempFolderBase(char* dest, size_t destSize) override {
    copyOut(dest, destSize, gTempEngine + "\\");
    return true;
  }
  // Delete reaches only below the current folder, the temporary folder only below its base.
  bool removeTree(const char* path) override {
    if (!startsWith(path, gDestEngine + "\\") && !startsWith(path, gTempEngine + "\\"))
      __builtin_trap();
    return true;
  }
  void deleteAtRestart(const char* path) override {
    if (!startsWith(path, gDestEngine + "\\")) __builtin_trap();
  }
  void specialFolderPath(ShortcutFolder folder, char* dest, size_t destSize) override {
    static const char* const kNames[] = {"\\programs", "\\menu", "\\startup", "\\desktop"};
    copyOut(dest, destSize, gLinksEngine + kNames[static_cast<int>(folder)]);
  }
  const char* shortcutExtension() override { return "desktop"; }
  bool createShortcut(const char* target, const char* description, const char* linkPath,
                      const char* arguments, const char* icon) override {
    (void)std::strlen(target);
    if (description) (void)std::strlen(description);
    if (arguments) (void)std::strlen(arguments);
    if (icon) (void)std::strlen(icon);
    // A link lands in its special folder or below it, never elsewhere.
    if (!startsWith(linkPath, gLinksEngine + "\\")) __builtin_trap();
    return true;
  }
  void folderChanged(const char* folder) override { (void)std::strlen(folder); }
};

class RecordingWindow : public ScriptWindow {
 public:
  int questions = 0;
  std::string destination;
  void setCaption(const char* text) override { (void)std::strlen(text); }
  void setDestination(const char* folder) override { destination = folder; }
  void addDestinationChoice(const char* folder) override { (void)std::strlen(folder); }
  bool askYesNo(const char* question, const char* title) override {
    (void)std::strlen(question);
    (void)std::strlen(title);
    return ++questions % 2 == 1;
  }
  void endDialog(int) override {}
};

void setUp() {
  buildLeadByteTable();
  gRoot = zuk::fuzz::scratchPath("script");
  gDest = gRoot + "/dest";
  gLinks = gRoot + "/links";
  gTemp = gRoot + "/tmp";
  mkdir(gRoot.c_str(), 0700);
  mkdir(gDest.c_str(), 0700);
  mkdir(gLinks.c_str(), 0700);
  mkdir(gTemp.c_str(), 0700);
  gDestEngine = toEngine(gDest);
  gLinksEngine = toEngine(gLinks);
  gTempEngine = toEngine(gTemp);
  gStartFolder = open(".", O_RDONLY | O_DIRECTORY);
  std::atexit(removeScratch);
}

// A destination with something for Delete and the Setup lines to find.
void fillDestination() {
  touchFile(gDest + "/readme.txt");
  touchFile(gDest + "/setup.exe");
  mkdir((gDest + "/sub").c_str(), 0700);
  touchFile(gDest + "/sub/a.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  // The script is a C string: whatever follows a zero byte is never seen.
  const std::string text(reinterpret_cast<const char*>(data), size);
  fillDestination();

  FrontEndState state;
  SfxScript script;
  RecordingActions actions;
  actions.cwd = gDestEngine;
  RecordingWindow window;
  ScriptContext context{state, script, actions};
  const char* t = text.c_str();
  // Relative names in the script (programs, Delete's masks) resolve in the destination. The
  // fuzzer's own files are relative to the folder it started in, which comes back after.
  if (chdir(gDest.c_str()) != 0) __builtin_trap();
  // The order of an installation: start-up, the dialog, Install, the end.
  runScript(context, &window, t, ScriptStage::PreScan);
  runScript(context, &window, t, ScriptStage::DialogTexts);
  runScript(context, &window, t, ScriptStage::LicenseText);
  runScript(context, &window, t, ScriptStage::TempFolder);
  // Install enters the destination; only a temporary one is taken over here (it is empty).
  if (startsWith(window.destination.c_str(), gTempEngine + "\\")) actions.cwd = window.destination;
  runScript(context, &window, t, ScriptStage::RunPresetup);
  runScript(context, &window, t, ScriptStage::DeleteFiles);
  runScript(context, &window, t, ScriptStage::MakeShortcuts);
  runScript(context, nullptr, t, ScriptStage::RunSetup);
  removeTempFolder(context);
  if (fchdir(gStartFolder) != 0) __builtin_trap();

  // Delete renames what it cannot remove: those names must not pile up between inputs.
  emptyFolder(gLinks);
  emptyFolder(gDest);
  return 0;
}
