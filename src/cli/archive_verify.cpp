#include "cli/archive_verify.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/cli_common.h"
#include "cli/terminal_hooks.h"
#include "archive/archive_reader.h"
#include "extract/extract_run.h"
#include "platform/disk_file.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/secrets.h"
#include "platform/terminal.h"

namespace zuk::cli {

namespace {

// Test hook, for the tests of zuk a only: with ZUK_TEST_CORRUPT_AFTER_WRITE=N in the
// environment, the byte N bytes before the end of the last file written (the archive, or
// the last volume; N=0: its first byte) is inverted before the test, as a faulty disk or
// writer would leave it, so that the tests can see a bad archive caught. Unset, nothing
// happens.
void corruptForTests(const std::string& lastFile) {
  const char* value = std::getenv("ZUK_TEST_CORRUPT_AFTER_WRITE");
  if (!value || !value[0]) return;
  const long long back = std::atoll(value);
  DiskFile file;
  if (back < 0 || !file.Open(lastFile.c_str(), nullptr, true)) return;
  const int64_t at = back == 0 ? 0 : file.Length() - back;
  if (at < 0) return;
  uint8_t byte = 0;
  file.Seek(at, SeekFrom::Begin);
  if (file.Read(&byte, 1) != 1) return;
  byte = static_cast<uint8_t>(~byte);
  file.Seek(at, SeekFrom::Begin);
  file.Write(&byte, 1);
  file.Close();
}

void removeAll(const std::vector<std::string>& names) {
  for (const std::string& name : names) deleteFileByName(name.c_str(), nullptr);
}

// Lines name the temporary files; the user knows them by their final names. Longer names
// first: one temporary name may begin another (part1, part10).
std::string withFinalNames(std::string line, const std::vector<std::string>& temporaries,
                           const std::vector<std::string>& finals) {
  std::vector<size_t> order;
  for (size_t i = 0; i < temporaries.size() && i < finals.size(); ++i) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return temporaries[a].size() > temporaries[b].size(); });
  for (size_t i : order) {
    const std::string from = toSlashPath(temporaries[i]);
    const std::string to = toSlashPath(finals[i]);
    for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at)) {
      line.replace(at, from.size(), to);
      at += to.size();
    }
  }
  return line;
}

void sayFailed(const std::string& reason, const std::string& archive) {
  std::fprintf(stderr, "zuk: the archive written does not test correctly: %s; %s is left as it was\n",
               reason.c_str(), archive.c_str());
}

}  // namespace

bool verifyWrittenArchive(const std::vector<std::string>& temporaries,
                          const std::vector<std::string>& finals, const std::string& password,
                          const std::string& archiveName) {
  if (temporaries.empty()) return true;
  corruptForTests(temporaries.back());
  const std::string shownArchive = toSlashPath(archiveName);

  TerminalHooks& hooks = terminalHooks();
  const bool quiet = hooks.quiet, testing = hooks.testing;
  const std::string heldPassword = hooks.password;
  const int errorsBefore = hooks.errorCount;
  const int exitBefore = errorReporter().exitCode;
  std::vector<std::string> lines;
  hooks.quiet = true;
  hooks.testing = true;
  hooks.password = password;
  hooks.heldLines = &lines;
  // A fatal stop inside the engine (a read error, Ctrl+C) passes here once the run is
  // finished and the files are closed: the temporary files go, the old archive stays.
  hooks.atFatalExit = [&]() {
    removeAll(temporaries);
    if (interruptRequested()) {
      std::fprintf(stderr, "zuk: %s is left as it was\n", shownArchive.c_str());
      return;
    }
    sayFailed(lines.empty() ? std::string("the test ended on a fatal error")
                            : withFinalNames(lines.front(), temporaries, finals),
              shownArchive);
  };

  // The run passes over a file that is no archive without a word: that is a failure here.
  {
    ArchiveReader probe;
    probe.reportErrors = false;
    if (!probe.Open(temporaries.front().c_str(), nullptr) || !probe.StartsWithMainBlock())
      lines.push_back(toSlashPath(temporaries.front()) + ": " + loadMessage(MsgUnknownFormat));
  }
  const bool started = lines.empty();
  // The run object holds a 4 MiB window: on the heap, not the stack.
  ExtractOptions* options = new ExtractOptions();
  options->testMode = true;
  options->fileMasks.addString("*");
  options->archiveNames.addString(temporaries.front().c_str());
  for (size_t i = 0; i < password.size() && i + 1 < sizeof options->password; ++i)
    options->password[i] = password[i];
  ExtractRun* run = new ExtractRun();
  const bool stopped = run->RunExtraction(*options) != Ok;
  const bool cutShort = run->archiveCutShort || run->endBlockMissing;
  const bool passed = started && hooks.errorCount == errorsBefore && !cutShort &&
                      errorReporter().exitCode <= Warning;
  if (!passed && lines.empty() && cutShort)
    lines.push_back(toSlashPath(temporaries.front()) + ": Unexpected end of archive");
  delete run;
  secureWipe(options->password, sizeof options->password);
  delete options;
  // A fatal stop (a read error, Ctrl+C) is finished here, while atFatalExit still knows
  // the temporary files.
  if (stopped) errorReporter().finishStoppedRun();

  hooks.atFatalExit = nullptr;
  hooks.heldLines = nullptr;
  wipeString(hooks.password);
  hooks.password = heldPassword;
  hooks.quiet = quiet;
  hooks.testing = testing;
  hooks.errorCount = errorsBefore;
  if (stopped) return false;
  // The test's own verdicts (nothing extracted is a warning, say) are not the command's.
  errorReporter().exitCode = exitBefore;
  if (passed) return true;

  removeAll(temporaries);
  // The first line held says what went wrong ("Testing" lines are not held: quiet).
  sayFailed(lines.empty() ? std::string("the test failed")
                          : withFinalNames(lines.front(), temporaries, finals),
            shownArchive);
  errorReporter().setExitCode(FatalError);
  return false;
}

}  // namespace zuk::cli
