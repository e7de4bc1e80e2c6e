// Executables and sample data through zuk a and x: the filtered levels pick their filters
// by content, and everything comes back byte for byte, solid or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/byte_vectors.h"
#include "support/filter_samples.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// Call targets in each executable; the filter round trips of the unit tests use 300.
constexpr uint32_t kFunctions = 256;

TEST(CliFilters, ExecutablesAndSamplesRoundTrip) {
  TempDir dir;
  writeText(dir.nativePath("tree") / "setup.exe", toText(fakeExecutable(900000, 3, kFunctions)));
  writeText(dir.nativePath("tree") / "lib.so", toText(fakeExecutable(300001, 8, kFunctions)));
  writeText(dir.nativePath("tree") / "sound.raw", toText(fakeAudio(700000)));
  writeText(dir.nativePath("tree") / "tiny.exe", "MZ\xE8\x01\x02\x03");
  const auto want = filesBelow(dir.nativePath("tree"));
  for (int level : {2, 3, 5}) {
    for (bool solid : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (solid ? " solid" : ""));
      const std::string archive = "f" + std::to_string(level) + (solid ? "s" : "") + ".zuk";
      std::vector<std::string> args{"a", "-q", "-" + std::to_string(level), archive, "tree"};
      if (solid) args.insert(args.begin() + 1, "--solid");
      CliResult packed = runZuk(args, dir.nativePath().string());
      ASSERT_EQ(packed.exitCode, 0) << packed.err;
      CliResult tested = runZuk({"t", archive}, dir.nativePath().string());
      EXPECT_EQ(tested.exitCode, 0) << tested.err;
      const std::string dest = "out" + archive;
      CliResult extracted = runZuk({"x", archive, dest}, dir.nativePath().string());
      ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
      EXPECT_EQ(filesBelow(dir.nativePath(dest + "/tree")), want);
    }
  }
}

}  // namespace
}  // namespace zuk::test
