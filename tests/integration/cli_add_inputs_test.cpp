// What zuk a is told to add and what it says about it: @LISTFILE lists of paths, and -v's
// sizes and ratios, which must agree with what the archive holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

std::vector<std::string> entryNames(const std::string& listing) {
  std::vector<std::string> names;
  const std::string key = "{\"name\":\"";
  for (size_t at = listing.find(key); at != std::string::npos; at = listing.find(key, at + 1)) {
    const size_t start = at + key.size();
    names.push_back(listing.substr(start, listing.find('"', start) - start));
  }
  return names;
}

TEST(CliAddInputs, ListFilesNamePaths) {
  TempDir dir;
  writeText(dir.nativePath("src/a.txt"), "a");
  writeText(dir.nativePath("src/deep/b.txt"), "b");
  writeText(dir.nativePath("c.txt"), "c");
  writeText(dir.nativePath("@literal.txt"), "at");
  writeText(dir.nativePath("skipped.txt"), "not listed");
  // Windows line ends, blank lines, a folder and a file; a list file beside plain paths.
  writeText(dir.nativePath("list.txt"), "src/deep\r\n\r\nsrc/a.txt\r\n\n");
  CliResult made = runZuk({"a", "-q", "l.zuk", "@list.txt", "c.txt", "--", "@literal.txt"},
                          dir.nativePath().string());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  CliResult listed = runZuk({"l", "--json", "l.zuk"}, dir.nativePath().string());
  EXPECT_EQ(entryNames(listed.out),
            (std::vector<std::string>{"deep/b.txt", "deep", "a.txt", "c.txt", "@literal.txt"}))
      << listed.out;

  CliResult missing = runZuk({"a", "-q", "m.zuk", "@absent.txt"}, dir.nativePath().string());
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(contains(missing.err, "absent.txt")) << missing.err;
  EXPECT_FALSE(fs::exists(dir.nativePath("m.zuk")));
}

TEST(CliAddInputs, VerboseShowsWhatEachFileBecame) {
  TempDir dir;
  writeText(dir.nativePath("app/text.txt"), std::string(50000, 't'));
  writeText(dir.nativePath("app/random.bin"), noise(3000, 9));
  writeText(dir.nativePath("app/empty.txt"), "");
  CliResult made = runZuk({"a", "-v", "v.zuk", "app"}, dir.nativePath().string());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  CliResult listed = runZuk({"l", "--json", "v.zuk"}, dir.nativePath().string());
  // Each file's line carries the sizes and ratio the archive lists for it.
  for (const char* name : {"app/text.txt", "app/random.bin"}) {
    const std::string line = entryLine(listed.out, name);
    const auto field = [&](const std::string& key) {
      const size_t at = line.find("\"" + key + "\":") + key.size() + 3;
      return line.substr(at, line.find(',', at) - at);
    };
    const std::string expected = std::string("Adding ") + name + "  " + field("size") + " -> " +
                                 field("packed") + " bytes (" + field("ratio") + "%)\n";
    EXPECT_TRUE(contains(made.err, expected)) << expected << made.err;
  }
  EXPECT_TRUE(contains(made.err, "Adding app/empty.txt  0 -> 0 bytes\n")) << made.err;
  EXPECT_TRUE(contains(made.err, "Adding app/\n")) << made.err;
  CliResult quiet = runZuk({"a", "-q", "-v", "q.zuk", "app"}, dir.nativePath().string());
  EXPECT_TRUE(quiet.err.empty()) << quiet.err;
}

}  // namespace
}  // namespace zuk::test
