// Executables and sample data through zuk a and x: the filtered levels pick their filters
// by content, and everything comes back byte for byte, solid or not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

uint32_t step(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// An executable-like file: a header, then calls and jumps to a few hundred functions.
std::string fakeExecutable(size_t n, uint32_t seed) {
  std::string v(n, '\0');
  v[0] = 'M', v[1] = 'Z';
  uint32_t functions[256];
  for (uint32_t& f : functions) f = step(seed) % static_cast<uint32_t>(n);
  static const char kOps[] = "\x8B\x45\x89\x55\x83\xC4\x50\x5D\xC3\x85";
  for (size_t i = 64; i < n;) {
    const uint32_t r = step(seed);
    if (r % 6 == 0 && i + 5 <= n) {
      v[i] = static_cast<char>((r & 0x100) ? 0xE8 : 0xE9);
      const uint32_t rel = functions[(r >> 9) % 256] - static_cast<uint32_t>(i + 5);
      std::memcpy(&v[i + 1], &rel, 4);
      i += 5;
    } else {
      v[i++] = kOps[(r >> 12) % 10];
    }
  }
  return v;
}

// Interleaved 16-bit stereo samples.
std::string fakeAudio(size_t n) {
  std::string v(n, '\0');
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const double t = static_cast<double>(i / 4);
    const int16_t l = static_cast<int16_t>(9000 * std::sin(t / 41.0) + 2000 * std::sin(t / 7.3));
    const int16_t r = static_cast<int16_t>(7000 * std::cos(t / 57.0) + 1500 * std::sin(t / 5.1));
    std::memcpy(&v[i], &l, 2);
    std::memcpy(&v[i + 2], &r, 2);
  }
  return v;
}

TEST(CliFilters, ExecutablesAndSamplesRoundTrip) {
  TempDir dir;
  writeText(dir.nativePath("tree") / "setup.exe", fakeExecutable(900000, 3));
  writeText(dir.nativePath("tree") / "lib.so", fakeExecutable(300001, 8));
  writeText(dir.nativePath("tree") / "sound.raw", fakeAudio(700000));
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
