// Reproducible installers: two checkouts of the same sources, in different folders and with
// the files' times set by the checkout, pack to the same bytes when SOURCE_DATE_EPOCH is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

constexpr long kEpoch = 1650000000;  // the release's SOURCE_DATE_EPOCH
constexpr long kOldTime = 1500000000;

long modifiedSeconds(const fs::path& p) { return static_cast<long>(modifiedNs(p) / 1000000000LL); }

// One checkout: data.bin untouched since long before the release, the rest written by the
// checkout at checkoutTime.
void checkout(const TempDir& dir, long checkoutTime) {
  writeText(dir.nativePath("app/readme.txt"), "read me\n");
  writeText(dir.nativePath("app/lib/data.bin"), noise(4000, 3));
  writeText(dir.nativePath("app/lib/notes.txt"), std::string(5000, 'n'));
  writeText(dir.nativePath("setup.txt"), "Path=demo\r\nSilent=1\r\n");
  for (const char* name : {"app/readme.txt", "app/lib/notes.txt", "app/lib", "app"})
    setTime(dir.nativePath(name), checkoutTime, 1234);
  setTime(dir.nativePath("app/lib/data.bin"), kOldTime, 0);
  setTime(dir.nativePath("app/lib"), checkoutTime, 1234);
}

CliResult pack(const TempDir& dir, const std::string& epoch) {
  std::vector<std::string> args{"a", "-q", "--comment=setup.txt", "setup.exe", "app"};
  if (!windowsModule().empty()) args.insert(args.begin() + 1, "--sfx=windows");
  RunOptions options;
  options.workDir = dir.nativePath().string();
  options.environment = {{"SOURCE_DATE_EPOCH", epoch}};
  return runProgram(zukBinary(), args, options);
}

TEST(Reproducible, SameSourcesGiveTheSameInstaller) {
  TempDir first, second;
  checkout(first, 1700000000);
  checkout(second, 1700043210);  // another day, another time of day
  for (const TempDir* dir : {&first, &second}) {
    CliResult r = pack(*dir, std::to_string(kEpoch));
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  const std::string bytes = readText(first.nativePath("setup.exe"));
  EXPECT_EQ(bytes, readText(second.nativePath("setup.exe")));

  // Newer files carry the release's time, older ones their own.
  CliResult x = runZuk({"x", "-q", "setup.exe", "out"}, second.nativePath().string());
  ASSERT_EQ(x.exitCode, 0) << x.err;
  EXPECT_EQ(modifiedSeconds(second.nativePath("out/app/readme.txt")), kEpoch);
  EXPECT_EQ(modifiedSeconds(second.nativePath("out/app/lib")), kEpoch);
  EXPECT_EQ(modifiedSeconds(second.nativePath("out/app/lib/data.bin")), kOldTime);

  // Without it the checkouts' times go in, as they should.
  CliResult plain = pack(first, "");
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(readText(first.nativePath("setup.exe")), bytes);
}

TEST(Reproducible, MalformedSourceDateEpochIsRefused) {
  TempDir dir;
  checkout(dir, 1700000000);
  for (const char* value : {"yesterday", "-5", "1.5e9", "12345678901234"}) {
    CliResult r = pack(dir, value);
    EXPECT_EQ(r.exitCode, 2) << value;
    EXPECT_TRUE(contains(r.err, "SOURCE_DATE_EPOCH")) << r.err;
    EXPECT_FALSE(fs::exists(dir.nativePath("setup.exe"))) << value;
  }
}

}  // namespace
}  // namespace zuk::test
