// zuk a -T: an archive packed on several threads (files of a non-solid archive on workers,
// the top level's match finding beside its parse) is the same archive, byte for byte, as
// one packed on one; the thread count is checked like any other option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

std::string words(size_t n, uint32_t seed) {
  static const char* w[] = {"setup", "copies", "the", "files", "into", "a", "folder", "\n"};
  std::string s;
  while (s.size() < n) s += std::string(w[nextRandom(seed) % 8]) + " ";
  s.resize(n);
  return s;
}

TEST(CliThreads, SameArchiveWhateverTheThreadCount) {
  TempDir dir;
  // Files of every kind and size, more than the threads can take at once, and a folder.
  for (uint32_t i = 0; i < 10; ++i) {
    const std::string name = "tree/f" + std::to_string(i);
    if (i % 3 == 0) writeText(dir.nativePath(name + ".txt"), words(20000 + i * 7000, i));
    if (i % 3 == 1) writeText(dir.nativePath(name + ".bin"), noise(9000 + i * 100, i));
    if (i % 3 == 2)
      writeText(dir.nativePath("tree/sub/" + std::to_string(i) + ".txt"),
                words(3000, i) + noise(2000, i) + words(3000, i));
  }
  writeText(dir.nativePath("tree/empty.txt"), "");
  struct Case {
    std::vector<std::string> options;
  } cases[] = {
      {{"-1"}},
      {{"-3"}},
      {{"-4"}},
      {{"-5"}},
      {{"-5", "--method=ppm"}},
      {{"-3", "--solid"}},
      {{"-5", "--solid"}},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& o : c.options) label += o;
    SCOPED_TRACE(label);
    std::vector<std::string> archives;
    for (const char* threads : {"-T1", "-T2", "--threads=3"}) {
      archives.push_back("a" + label + threads + ".zuk");
      std::vector<std::string> args{"a", "-q", threads};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {archives.back(), "tree"});
      CliResult r = runZuk(args, dir.nativePath().string());
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(dir.readFile(archives[0]) == dir.readFile(archives[1]));
    EXPECT_TRUE(dir.readFile(archives[0]) == dir.readFile(archives[2]));
    EXPECT_EQ(runZuk({"t", "-q", archives[1]}, dir.nativePath().string()).exitCode, 0);
  }
  for (const char* bad : {"--threads=0", "--threads=65", "-Tx", "--threads="}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(runZuk({"a", "-q", bad, "bad.zuk", "tree"}, dir.nativePath().string()).exitCode, 2);
  }
}

}  // namespace
}  // namespace zuk::test
