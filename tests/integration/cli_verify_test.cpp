// zuk a tests what it wrote before it replaces anything. A bad write is made by the test
// hook ZUK_TEST_CORRUPT_AFTER_WRITE=N (the byte N bytes before the end of the last file
// written is inverted just before the test): it must be caught, the old archive kept and
// every temporary file removed, in each kind of archive zuk a writes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// Bytes that do not compress: a flipped byte lands in an entry's data, not in the end block.
std::string noise(size_t size, unsigned seed) {
  std::string s;
  uint32_t x = seed * 2654435761u + 7;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>(x >> 23));
  }
  return s;
}

struct Kind {
  const char* label;
  std::vector<std::string> options;
  std::string archive;  // the name given to zuk a
  std::string first;    // the file that holds the start of the archive
  bool installer;
};

std::vector<Kind> kinds() {
  return {
      {"plain", {}, "k.zuk", "k.zuk", false},
      {"stored", {"-0"}, "k.zuk", "k.zuk", false},
      {"solid", {"--solid"}, "k.zuk", "k.zuk", false},
      {"encrypted", {"-psecret"}, "k.zuk", "k.zuk", false},
      {"encrypted headers", {"-psecret", "--encrypt-headers"}, "k.zuk", "k.zuk", false},
      {"volumes", {"--volume=40k"}, "k.zuk", "k.part1.zuk", false},
      {"old-style volumes", {"--volume=40k", "--old-volume-names"}, "k.zuk", "k.zuk", false},
      {"solid encrypted volumes",
       {"--solid", "--volume=30k", "-psecret", "--encrypt-headers"},
       "k.zuk",
       "k.part1.zuk",
       false},
      {"installer", {"--sfx=linux"}, "setup", "setup", true},
      {"installer volumes", {"--sfx=linux", "--volume=400k", "-psecret"}, "setup", "setup.part1",
       true},
  };
}

void makeInputs(const TempDir& dir) {
  writeText(dir.nativePath("src/a.bin"), noise(70000, 1));
  writeText(dir.nativePath("src/sub/b.txt"), std::string(5000, 'b'));
  writeText(dir.nativePath("src/z.bin"), noise(60000, 2));
}

CliResult add(const TempDir& dir, const Kind& kind, const std::vector<std::string>& more,
              const std::string& corruptAt = "") {
  std::vector<std::string> args = {"a", "-q"};
  args.insert(args.end(), kind.options.begin(), kind.options.end());
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(kind.archive);
  args.push_back("src");
  RunOptions options;
  options.workDir = dir.nativePath().string();
  if (!corruptAt.empty()) options.environment = {{"ZUK_TEST_CORRUPT_AFTER_WRITE", corruptAt}};
  return runProgram(zukBinary(), args, options);
}

// Everything in dir but the inputs: the archive files, and any temporary file left.
std::map<std::string, std::string> outputs(const TempDir& dir) {
  std::map<std::string, std::string> found;
  for (const auto& e : fs::directory_iterator(dir.nativePath()))
    if (e.path().filename() != "src") found[e.path().filename().string()] = readText(e.path());
  return found;
}

bool usable(const Kind& kind) { return !kind.installer || consoleModuleUnusable().empty(); }

TEST(CliVerify, WhatIsWrittenTestsAndIsSilent) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.label);
    if (!usable(kind)) continue;
    for (const std::vector<std::string>& more :
         {std::vector<std::string>{}, std::vector<std::string>{"--verify"}}) {
      TempDir dir;
      makeInputs(dir);
      CliResult a = add(dir, kind, more);
      EXPECT_EQ(a.exitCode, 0) << a.err;
      EXPECT_EQ(a.err, "");  // -q: the test passed without a word
      for (const auto& [name, bytes] : outputs(dir))
        EXPECT_EQ(name.find(".zuk-tmp"), std::string::npos) << name << " left behind";
      CliResult t = runZuk({"t", "-q", "-psecret", kind.first}, dir.nativePath().string());
      EXPECT_EQ(t.exitCode, 0) << t.err;
    }
  }
}

TEST(CliVerify, ABadWriteKeepsTheOldArchive) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.label);
    if (!usable(kind)) continue;
    TempDir dir;
    makeInputs(dir);
    ASSERT_EQ(add(dir, kind, {}).exitCode, 0);
    const std::map<std::string, std::string> before = outputs(dir);
    // New inputs: the archive that fails its test differs from the one in place.
    writeText(dir.nativePath("src/sub/b.txt"), std::string(6000, 'c'));
    CliResult a = add(dir, kind, {}, "300");
    EXPECT_EQ(a.exitCode, 2) << a.err;
    EXPECT_TRUE(contains(a.err, "zuk: the archive written does not test correctly: ")) << a.err;
    EXPECT_TRUE(contains(a.err, kind.first + " is left as it was")) << a.err;
    EXPECT_FALSE(contains(a.err, ".zuk-tmp")) << a.err;  // named as the user knows it
    EXPECT_EQ(outputs(dir), before);

    // Without the test the new archive takes the old one's place.
    CliResult unchecked = add(dir, kind, {"--no-verify"}, "300");
    EXPECT_EQ(unchecked.exitCode, 0) << unchecked.err;
    EXPECT_NE(outputs(dir), before);
  }
}

// A file written that is no archive at all (its marker broken): a single archive is
// passed over by the engine without a word, which must not pass the test; a later volume
// ends the engine's test with a fatal exit from inside it, and the temporary volumes go
// all the same. Either way the old archive stays.
TEST(CliVerify, AWriteThatIsNoArchiveKeepsTheOldOne) {
  for (const Kind& kind : {kinds()[0], kinds()[5]}) {
    SCOPED_TRACE(kind.label);
    TempDir dir;
    makeInputs(dir);
    ASSERT_EQ(add(dir, kind, {}).exitCode, 0);
    const std::map<std::string, std::string> before = outputs(dir);
    writeText(dir.nativePath("src/sub/b.txt"), std::string(6000, 'c'));
    CliResult a = add(dir, kind, {}, "0");  // the last file's first byte
    EXPECT_EQ(a.exitCode, 2) << a.err;
    EXPECT_TRUE(contains(a.err, "does not test correctly: ")) << a.err;
    EXPECT_TRUE(contains(a.err, ": The archive is either in unknown format or damaged; " +
                                    kind.first + " is left as it was"))
        << a.err;
    EXPECT_FALSE(contains(a.err, ".zuk-tmp")) << a.err;
    EXPECT_EQ(outputs(dir), before);
  }
}

}  // namespace
}  // namespace zuk::test
