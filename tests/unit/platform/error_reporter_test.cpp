/*
 * Exercises the error reporter: the precedence that setExitCode keeps when codes arrive in
 * sequence, the lines that open, create and retry reports send to the front end, and the way fatal
 * reports stop the run. Most tests use the reporter returned by errorReporter() and call
 * resetErrors before checking, so state left by an earlier test cannot leak in. RecordingHooks
 * collects every line the reporter logs, and its state field lets a test pretend a cancel is
 * pending. One case runs in a death-test child and checks only the exit code and the final output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/grow_buffer.h"  // the free reportMemoryError
#include "platform/system.h"
#include "support/file_test_support.h"

namespace zuk {
namespace {

// Each case lists codes passed to setExitCode in order and the code exitCode must hold afterwards.
// For example, Warning, DataCorrupt, Warning leaves DataCorrupt, and DataCorrupt followed by
// FatalError still leaves DataCorrupt.
TEST(ErrorReporterPrecedence, Table) {
  const struct {
    std::vector<int> codes;
    int recorded;
  } cases[] = {
      {{Warning, DataCorrupt, Warning}, DataCorrupt},
      {{DataCorrupt, FatalError}, DataCorrupt},
      {{Warning, UserCancelled}, Warning},
      {{UserCancelled}, UserCancelled},
      {{UserCancelled, Warning}, UserCancelled},
      {{UserCancelled, FatalError}, UserCancelled},
      {{Warning, FatalError}, FatalError},
      {{FatalError, Warning}, FatalError},
      {{FatalError, DataCorrupt}, DataCorrupt},
      {{UserCancelled, CreateFailed}, CreateFailed},
      {{DataCorrupt, WriteFailed, OpenFailed}, OpenFailed},
      {{OutOfMemory, DataCorrupt}, DataCorrupt},
  };
  ErrorReporter reporter;
  for (const auto& c : cases) {
    // Without this reset, the code recorded by the previous case would take part in the next
    // comparison.
    reporter.resetErrors();
    std::string sequence;
    for (int code : c.codes) {
      reporter.setExitCode(code);
      // The sequence text feeds only the failure message, so a mismatch names the codes that led
      // to it.
      sequence += std::to_string(code) + " ";
    }
    EXPECT_EQ(c.recorded, reporter.exitCode) << sequence;
  }
  // After the last case, a reset must bring exitCode back to Ok.
  reporter.resetErrors();
  EXPECT_EQ(Ok, reporter.exitCode);
}

TEST(ErrorReporterReports, OpenAndCreateLogAndRecordNothing) {
  RecordingHooks hooks;
  // The reporter is reached through errorReporter() rather than built locally, so it is reset
  // first to clear what earlier tests recorded.
  ErrorReporter& reporter = errorReporter();
  reporter.resetErrors();
  reporter.reportOpenError("arc.exe");
  reporter.reportCreateError("out.txt");
  EXPECT_EQ((std::vector<std::string>{"error Cannot open arc.exe", "error Cannot create out.txt"}),
            hooks.lines);
  // Open and create failures are logged, but neither one changes exitCode.
  EXPECT_EQ(Ok, reporter.exitCode);

  hooks.state = RunState::CancelRequested;
  reporter.reportOpenError("arc.exe");
  EXPECT_EQ(2u, hooks.lines.size());  // suppressed after a cancel
}

// A front end whose retry box disturbs the system's last error, as a real one may.
class NoisyRetryHooks : public RecordingHooks {
 public:
  std::string caption;
  // Records the caption and overwrites the last system error with 99 before answering, so the test
  // can see whether the reporter puts back the value it had before asking.
  bool askRetryWrite(const char* text, const char* boxCaption) override {
    caption = boxCaption;
    setLastSystemError(99);
    return RecordingHooks::askRetryWrite(text, boxCaption);
  }
};

TEST(ErrorReporterReports, AskRetryWriteKeepsLastErrorAndPassesAnswer) {
  NoisyRetryHooks hooks;
  // Replies are consumed in order: the first askRetryWrite call must return true and the second
  // false.
  hooks.retryReplies = {true, false};
  setLastSystemError(112);
  EXPECT_TRUE(errorReporter().askRetryWrite("big.dat"));
  // The 112 set before the call must survive the 99 written inside the hook.
  EXPECT_EQ(112u, lastSystemError());
  EXPECT_FALSE(errorReporter().askRetryWrite("big.dat"));
  EXPECT_EQ("Error", hooks.caption);
  EXPECT_TRUE(hooks.hasLine("retry Write error in the file big.dat. Probably the disk is full"));
}

// Runs inside the death-test child: DataCorrupt is recorded first, then exitWithCode ends the
// process with FatalError. The test expects exit status 2 and a "fatal finish" line with the
// counters shown.
void fatalAfterCorruptScenario() {
  test::FatalProbeHooks probe;
  errorReporter().resetErrors();
  errorReporter().setExitCode(DataCorrupt);
  errorReporter().exitWithCode(FatalError);
}

TEST(ErrorReporterDeathTest, FatalAfterCorruptRecordsThreeButEndsWithTwo) {
  EXPECT_EXIT(fatalAfterCorruptScenario(), ::testing::ExitedWithCode(2),
              "fatal finish.*errors=0 recorded=3");
}

// A fatal report logs its line and stops the run with its code; the first stop stays, and
// finishing the run gives its code and lets the front end finish once.
TEST(ErrorReporterStops, FatalReportsStopTheRunOnce) {
  // Each case names one fatal report, the stopCode it must leave, the prefix its single logged
  // line must start with, and whether a cancel is pending when it fires.
  struct Case {
    const char* name;
    void (*report)();
    int code;
    const char* line;
    bool whileCancelled;
  };
  const Case cases[] = {
      // Out of memory is logged even while a cancel is pending.
      {"memory", [] { reportMemoryError(); }, OutOfMemory, "error Not enough memory", true},
      {"write", [] { errorReporter().reportWriteError("x.bin"); }, WriteFailed,
       "error Write error in the file x.bin. Probably the disk is full", false},
      {"read", [] { errorReporter().reportReadError("x.bin"); }, FatalError,
       "error Read error in the file x.bin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHooks hooks;
    if (c.whileCancelled) hooks.state = RunState::CancelRequested;
    // The hooks are built first and the reporter is reset next, so the stop from the previous case
    // is cleared before this report.
    errorReporter().resetErrors();
    c.report();
    EXPECT_TRUE(errorReporter().stopped());
    EXPECT_EQ(c.code, errorReporter().stopCode);
    ASSERT_EQ(1u, hooks.lines.size());
    // rfind with position 0 returns 0 only when the logged line starts with c.line, so extra text
    // after that prefix still passes.
    EXPECT_EQ(0u, hooks.lines[0].rfind(c.line, 0)) << hooks.lines[0];
    // What fails on the way out is not reported again and does not change the stop.
    errorReporter().reportCloseError("y.bin");
    // A later stop with another code must leave stopCode at the first stop's value.
    errorReporter().stopRun(UserCancelled);
    EXPECT_EQ(1u, hooks.lines.size());
    // finishStoppedRun must return the first stop's code and log "fatal finish" as a second line.
    EXPECT_EQ(c.code, errorReporter().finishStoppedRun());
    EXPECT_EQ("fatal finish", hooks.lines.back());
    // Resetting also clears the stop, so stopped() reads false again.
    errorReporter().resetErrors();
    EXPECT_FALSE(errorReporter().stopped());
  }
}

}  // namespace
}  // namespace zuk
