// What zuk a is told to add and what it says about it: @LISTFILE lists of paths, -v's
// sizes and ratios, which must agree with what the archive holds, and inputs that would
// give one entry name twice.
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

TEST(CliAddInputs, TwoInputsGivingOneEntryWriteNothing) {
  TempDir dir;
  const std::string work = dir.nativePath().string();
  writeText(dir.nativePath("a/conf/settings"), "first");
  writeText(dir.nativePath("b/conf/settings"), "second");
  writeText(dir.nativePath("old.txt"), "the archive that must survive");
  ASSERT_EQ(runZuk({"a", "-q", "dup.zuk", "old.txt"}, work).exitCode, 0);
  const std::string before = readText(dir.nativePath("dup.zuk"));
  struct Clash {
    std::vector<std::string> inputs;
    std::string message;
  };
  const Clash clashes[] = {
      // The folders are named, not everything in them.
      {{"a/conf", "b/conf"}, "zuk: two inputs give the entry conf: a/conf and b/conf\n"},
      {{"a/conf/settings", "b/conf/settings"},
       "zuk: two inputs give the entry settings: a/conf/settings and b/conf/settings\n"},
  };
  for (const Clash& clash : clashes) {
    std::vector<std::string> args = {"a", "-q", "dup.zuk"};
    args.insert(args.end(), clash.inputs.begin(), clash.inputs.end());
    CliResult r = runZuk(args, work);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, clash.message)) << r.err;
    EXPECT_FALSE(contains(r.err, "conf/settings: a/conf")) << r.err;
    EXPECT_EQ(readText(dir.nativePath("dup.zuk")), before);
  }
  for (const auto& e : fs::directory_iterator(dir.nativePath()))
    EXPECT_FALSE(contains(e.path().filename().string(), ".zuk-tmp-")) << e.path();

  // The same folder named twice, once inside another input: packed once.
  CliResult once = runZuk({"a", "-q", "once.zuk", "a/conf", "a/conf", "./a/conf"}, work);
  EXPECT_EQ(once.exitCode, 0) << once.err;
  EXPECT_EQ(entryNames(runZuk({"l", "--json", "once.zuk"}, work).out),
            (std::vector<std::string>{"conf/settings", "conf"}));

  // Names that differ in case only are two files on a POSIX file system, one on Windows.
  writeText(dir.nativePath("c/CONF/settings"), "third");
  CliResult cased = runZuk({"a", "-q", "case.zuk", "a/conf", "c/CONF"}, work);
#ifdef _WIN32
  EXPECT_EQ(cased.exitCode, 2) << cased.err;
  EXPECT_TRUE(contains(cased.err, "zuk: two inputs give the entry CONF: a/conf and c/CONF"))
      << cased.err;
#else
  EXPECT_EQ(cased.exitCode, 0) << cased.err;
  ASSERT_EQ(runZuk({"x", "-q", "case.zuk", "out"}, work).exitCode, 0);
  EXPECT_EQ(readText(dir.nativePath("out/conf/settings")), "first");
  EXPECT_EQ(readText(dir.nativePath("out/CONF/settings")), "third");
#endif
}

}  // namespace
}  // namespace zuk::test
