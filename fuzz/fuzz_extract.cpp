// Extracts any bytes as an archive file the way `zuk x` does: the reader, the pipe, the
// decoders and the output files, with every entry selected, a password given and existing
// files replaced. The input may hold several volumes separated by kVolumeSeparator; the
// next volume appears under whatever name the engine asks for. Everything happens in a
// scratch folder (on tmpfs when there is one) that is emptied after each run.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "extract/extract_run.h"
#include "filter_steps.h"
#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/system.h"
#include "scratch_folder.h"

using namespace zuk;
using zuk::fuzz::emptyFolder;
using zuk::fuzz::removeTree;
using zuk::fuzz::toEngine;
using zuk::fuzz::writeFile;

namespace {

constexpr char kVolumeSeparator[] = "=VOLUME=";
constexpr size_t kSeparatorSize = sizeof kVolumeSeparator - 1;
constexpr char kPassword[] = "fuzz";

// Native paths of the scratch folders and the engine form of the archive folder.
std::string gRoot, gArchives, gOut, gArchivesEngine;
std::vector<std::pair<const uint8_t*, size_t>> gVolumes;
size_t gNextVolume = 0;
int gStartFolder = -1;

void removeScratch() { removeTree(gRoot); }

// Nothing but the archive and output folders may appear beside them: a name that climbed
// out of the output folder would land here first.
void checkNothingEscaped() {
  DIR* dir = opendir(gRoot.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") && std::strcmp(name, "..") && std::strcmp(name, "arc") &&
        std::strcmp(name, "out"))
      __builtin_trap();
  }
  closedir(dir);
}

class FuzzHooks : public EngineHooks {
 public:
  bool announceEntry(const char* name, bool) override {
    touch(name);
    return true;
  }
  void showProgress(uint64_t, uint64_t) override {}
  void reportEngineMessageV(const char* archiveName, const char* format, va_list args) override {
    touch(archiveName);
    format_(format, args);
  }
  void logText(const char* text) override { touch(text); }
  void logErrorV(const char* format, va_list args) override { format_(format, args); }
  ReplaceAnswer askReplace(char*, uint64_t, uint32_t) override { return ReplaceAnswer::Replace; }
  bool askPassword(const char*, char* password) override {
    std::memcpy(password, kPassword, sizeof kPassword);
    return true;
  }
  // The next volume of the input goes where the engine looks for it, inside the archive
  // folder only, and only when it is an archive: a file that is not one ends the process.
  int askNextVolume(char* path) override {
    if (gNextVolume >= gVolumes.size()) return 0;
    const size_t prefix = gArchivesEngine.size();
    if (std::strncmp(path, gArchivesEngine.c_str(), prefix) != 0) return 0;
    const char* name = path + prefix;
    if (!name[0] || std::strchr(name, '\\') || std::strcmp(name, "..") == 0) return 0;
    const auto& volume = gVolumes[gNextVolume++];
    std::string native = gArchives + "/" + name;
    if (!writeFile(native, volume.first, volume.second)) return 0;
    char password[kPasswordCapacity] = {};
    std::memcpy(password, kPassword, sizeof kPassword);
    ArchiveReader probe(password);
    const bool usable = probe.Open(path, nullptr) && probe.IsArchive(true);
    probe.Close();
    return usable ? 1 : 0;
  }
  bool askRetryWrite(const char*, const char*) override { return false; }
  void finishAfterFatalError() override {}
  void pumpMessages() override {}
  RunState runState() override { return RunState::Running; }

 private:
  // Reads every byte of a text the front end would show.
  static void touch(const char* text) {
    if (text) (void)std::strlen(text);
  }
  static void format_(const char* format, va_list args) {
    if (!format || !format[0]) return;
    char line[2048];
    std::vsnprintf(line, sizeof line, format, args);
  }
};

FuzzHooks gHooks;

void setUp() {
  buildLeadByteTable();
  prepareCrc32Table();
  setEngineHooks(&gHooks);
  gRoot = zuk::fuzz::scratchPath("extract");
  gArchives = gRoot + "/arc";
  gOut = gRoot + "/out";
  mkdir(gRoot.c_str(), 0700);
  mkdir(gArchives.c_str(), 0700);
  mkdir(gOut.c_str(), 0700);
  gArchivesEngine = toEngine(gArchives) + "\\";
  gStartFolder = open(".", O_RDONLY | O_DIRECTORY);
  std::atexit(removeScratch);
}

void splitVolumes(const uint8_t* data, size_t size) {
  gVolumes.clear();
  gNextVolume = 1;
  size_t start = 0;
  for (size_t at = 0; at + kSeparatorSize <= size;) {
    if (std::memcmp(data + at, kVolumeSeparator, kSeparatorSize) == 0) {
      gVolumes.emplace_back(data + start, at - start);
      at += kSeparatorSize;
      start = at;
    } else {
      ++at;
    }
  }
  gVolumes.emplace_back(data + start, size - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  splitVolumes(data, size);
  const std::string first = gArchives + "/setup.part1.exe";
  if (!writeFile(first, gVolumes[0].first, gVolumes[0].second)) return 0;

  errorReporter().resetErrors();
  ExtractOptions* options = new ExtractOptions();
  options->fileMasks.addString("*");
  options->overwriteMode = kOverwriteAll;
  options->archiveNames.addString(toEngine(first).c_str(), nullptr);
  std::memcpy(options->password, kPassword, sizeof kPassword);
  // One run per input: a solid first entry must not see the window of an earlier input.
  ExtractRun* run = new ExtractRun();
  run->SetFilterStepBudget(kFuzzFilterSteps);
  // Entries are created relative to the current folder, as the installer creates them. The
  // fuzzer's own files are relative to the folder it started in, which comes back after.
  if (chdir(gOut.c_str()) != 0) __builtin_trap();
  const int stop = run->RunExtraction(*options);
  if (fchdir(gStartFolder) != 0) __builtin_trap();
  // A stopped run came back as a result, with the objects whole; finishing it closes what
  // is still open as the product's front ends do.
  if (stop != Ok && stop != errorReporter().stopCode) __builtin_trap();
  delete run;
  delete options;
  if (errorReporter().stopped()) errorReporter().finishStoppedRun();

  checkNothingEscaped();
  emptyFolder(gOut);
  emptyFolder(gArchives);
  return 0;
}
