// Helpers for tests of the file layer: a front end that reports what it saw when a fatal
// exit reaches it (death tests read that from the dying process's stderr, as one line so
// that the simple regular expressions of Windows builds can match across it), and a guard
// that selects the ANSI or wide system calls for one test.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "platform/error_reporter.h"
#include "platform/system.h"
#include "support/recording_hooks.h"

namespace zuk::test {

class FatalProbeHooks : public RecordingHooks {
 public:
  // Runs after every file has been closed by the fatal exit; its text is reported last.
  std::function<std::string()> onFinish;

  void finishAfterFatalError() override {
    RecordingHooks::finishAfterFatalError();
    std::string report;
    for (const std::string& line : lines) report += "[" + line + "]";
    report += "[errors=" + std::to_string(errorCount) +
              " recorded=" + std::to_string(errorReporter().exitCode) + "]";
    if (onFinish) report += onFinish();
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
  }
};

class NtVersionOverride {
 public:
  explicit NtVersionOverride(unsigned version) : saved(ntMajorVersion()) {
    overrideNtMajorVersion(version);
  }
  ~NtVersionOverride() { overrideNtMajorVersion(saved); }
  NtVersionOverride(const NtVersionOverride&) = delete;
  NtVersionOverride& operator=(const NtVersionOverride&) = delete;

 private:
  unsigned saved;
};

}  // namespace zuk::test
