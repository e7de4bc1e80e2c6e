#include <gtest/gtest.h>

#include <cstdio>

#include "extract/extract_options.h"
#include "platform/error_reporter.h"
#include "platform/system.h"

namespace zuk {
namespace {

// A fatal exit runs no destructors: the password an owner still holds is wiped on the way.
ExtractOptions* gHeldOptions = nullptr;
void printHeldPassword(int) {
  std::fprintf(stderr, "held password [%s]\n", gHeldOptions->password);
  std::fflush(stderr);
}
void fatalWhilePasswordHeldScenario() {
  static ExtractOptions options;
  std::snprintf(options.password, sizeof options.password, "hunter2");
  gHeldOptions = &options;
  setProcessEndHandler(printHeldPassword);
  errorReporter().exitWithCode(FatalError);
}

TEST(ExtractOptionsDeathTest, FatalExitWipesTheHeldPassword) {
  EXPECT_EXIT(fatalWhilePasswordHeldScenario(), ::testing::ExitedWithCode(2),
              "held password \\[\\]");
}

}  // namespace
}  // namespace zuk
