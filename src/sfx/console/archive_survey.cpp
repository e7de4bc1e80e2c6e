#include "sfx/console/archive_survey.h"

#include <cstdio>
#include <string>

#include "extract/extract_run.h"
#include "extract/service_data_reader.h"
#include "extract/volume_switch.h"
#include "platform/engine_hooks.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "sfx/console/console_front_end.h"

namespace zuk {

namespace {

std::string shownName(const FileEntryBlock& e) {
  char name[kNameCapacity];
  if (!((e.flags & FileUnicodeName) && e.fileNameW[0] &&
        wideToAnsi(e.fileNameW, name, sizeof name)))
    oemToAnsi(e.fileName, name);
  return toSlashPath(std::string(name));
}

// The installer's archive ends before its end block: cut short, whatever the engine's
// verdict on the blocks it could read (reported already when reported is set).
void reportCutShort(const char* modulePath, bool reported) {
  if (!reported) engineHooks().reportEngineMessage(modulePath, loadMessage(MsgUnexpectedEnd));
  errorReporter().setExitCode(DataCorrupt);
}

}  // namespace

int listEntries(const char* modulePath) {
  ServiceDataReader reader;
  if (!reader.OpenChecked(modulePath, nullptr)) {
    if (errorReporter().exitCode == Ok) errorReporter().setExitCode(OpenFailed);
    return errorReporter().exitCode;
  }
  uint32_t count = 0;
  uint64_t bytes = 0;
  // The whole set, as extraction follows it.
  VolumeSetWalk walk;
  while (ReadHeaderAcrossVolumes(reader, walk) > 0) {
    if (reader.lastType == File && !(reader.fileBlock.flags & FileSplitBefore)) {
      const FileEntryBlock& e = reader.fileBlock;
      const FileStamp& t = e.mtime;
      std::string name = shownName(e);
      if (e.IsDirectory()) name += '/';
      std::printf("%12llu  %04u-%02u-%02u %02u:%02u  %s\n",
                  static_cast<unsigned long long>(e.fullUnpSize), t.year, t.month, t.day, t.hour,
                  t.minute, name.c_str());
      ++count;
      bytes += e.fullUnpSize;
    }
    reader.SeekToNext();
  }
  // A read error: no total after a fatal error (main finishes the run).
  if (errorReporter().stopped()) return errorReporter().stopCode;
  std::printf("%u %s, %llu bytes\n", count, count == 1 ? "entry" : "entries",
              static_cast<unsigned long long>(bytes));
  if (walk.volumeMissing) errorReporter().setExitCode(Warning);
  if (!walk.ended && !walk.volumeMissing && (reader.cutShort || reader.atEndOfFile))
    reportCutShort(modulePath, reader.cutShort);
  return errorReporter().exitCode;
}

int checkEntries(const char* modulePath, ConsoleFrontEnd& console, bool quiet) {
  errorReporter().resetErrors();
  // The run object holds a 4 MiB window: on the heap, not the stack.
  ExtractRun* run = new ExtractRun;
  ExtractOptions* options = new ExtractOptions;
  options->testMode = true;
  options->fileMasks.addString("*");
  options->archiveNames.addString(modulePath);
  if (run->RunExtraction(*options) != Ok) {
    delete run;
    delete options;
    return errorReporter().stopCode;  // main finishes the run
  }
  const uint32_t files = run->fileCount;
  const uint64_t bytes = run->byteCount;
  if (run->archiveCutShort || run->endBlockMissing) reportCutShort(modulePath, run->archiveCutShort);
  delete run;
  delete options;
  const int errors = console.errorCount();
  if (errorReporter().exitCode == Ok && errors > 0) errorReporter().setExitCode(DataCorrupt);
  console.finishOutput();
  if (!quiet)
    std::fprintf(stderr, "Checked %u %s, %llu bytes; %d %s\n", files,
                 files == 1 ? "entry" : "entries", static_cast<unsigned long long>(bytes), errors,
                 errors == 1 ? "error" : "errors");
  return errorReporter().exitCode;
}

}  // namespace zuk
