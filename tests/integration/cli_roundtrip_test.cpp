// Packing with zuk a and unpacking with zuk x gives the same tree back: contents, folders,
// empty files and folders, non-ASCII names in both stored forms, read-only files and
// folders, modification times to the 100 ns unit; and files of every kind an installer
// carries come back byte for byte whatever the level, method, solidity and thread count.
#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "platform/portability.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// A tree with one of everything; times are set deepest first so that making children
// does not move a folder's time afterwards.
void makeTree(const fs::path& root) {
  std::string binary;
  for (int i = 0; i < 70000; ++i) binary.push_back(static_cast<char>((i * 7919) >> 3));
  writeText(root / "a.txt", "hello");
  writeText(root / "empty.bin", "");
  // UTF-8 names: on Windows a narrow path is read in the ANSI code page.
  writeText(root / fs::u8path("caf\u00e9.txt"), "accent");
  writeText(root / fs::u8path("\u65e5\u672c\u8a9e.txt"), "kanji");
  writeText(root / fs::u8path("\u65e5\u672c/inner.txt"), "in a folder of wide name");
  writeText(root / "sub" / "deep" / "x.bin", binary);
  writeText(root / "ro_dir" / "inner.txt", "inside a read-only folder");
  fs::create_directories(root / "emptydir");
  long t = 1600000000;
  const char* order[] = {"a.txt",
                         "empty.bin",
                         "caf\u00e9.txt",
                         "\u65e5\u672c\u8a9e.txt",
                         "\u65e5\u672c/inner.txt",
                         "\u65e5\u672c",
                         "sub/deep/x.bin",
                         "sub/deep",
                         "sub",
                         "ro_dir/inner.txt",
                         "ro_dir",
                         "emptydir"};
  long sub = 1234567;
  for (const char* name : order)
    setTime(root / fs::u8path(name), t += 3601, sub = (sub * 31 + 7) % 10000000);
  fs::permissions(root / "a.txt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(root / "ro_dir",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  setTime(root, t + 100, 5);
}

struct RoundTripCase {
  bool solid;
  const char* names;    // --names value
  const char* present;  // bytes the archive must hold for café.txt
};

TEST(CliRoundTrip, TreesComeBackExactly) {
  const RoundTripCase cases[] = {
      {false, "auto", "caf\x82.txt"},  // OEM rendering exists: compact form
      {true, "auto", "caf\x82.txt"},
      {false, "compact", "caf\x82.txt"},
      {true, "utf8", "caf\xc3\xa9.txt"},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(std::string(c.names) + (c.solid ? " solid" : ""));
    TempDir dir;
    makeTree(dir.nativePath("tree"));
    std::string archive = dir.nativePath("t.zuk").string();
    std::vector<std::string> args{"a", "-q", std::string("--names=") + c.names, archive,
                                  dir.nativePath("tree").string()};
    if (c.solid) args.insert(args.begin() + 1, "--solid");
    CliResult packed = runZuk(args);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_TRUE(contains(readText(archive), c.present));

    CliResult tested = runZuk({"t", archive});
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    EXPECT_TRUE(contains(tested.err, "Testing tree/sub/deep/x.bin"));

    CliResult extracted = runZuk({"x", archive, dir.nativePath("out/new").string()});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    // Names are shown in the ANSI code page on Windows (1252 under Wine's C.UTF-8 locale).
#ifdef _WIN32
    EXPECT_TRUE(contains(extracted.err, "Extracting tree/caf\xe9.txt")) << extracted.err;
#else
    EXPECT_TRUE(contains(extracted.err, "Extracting tree/caf\u00e9.txt"));
#endif

    auto want = scanTree(dir.nativePath("tree"));
    auto got = scanTree(dir.nativePath("out/new/tree"));
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, node] : want) {
      ASSERT_TRUE(got.count(name)) << name;
      const NodeInfo& g = got[name];
      EXPECT_EQ(g.folder, node.folder) << name;
      EXPECT_EQ(g.content, node.content) << name;
      EXPECT_EQ(g.mtimeNs, node.mtimeNs) << name;
      EXPECT_EQ(g.writable, node.writable) << name;
    }
  }
}

// Source code as it is: a few of the packer's own files (skipped where the sources are
// not reachable, as from a Windows build elsewhere).
void copySources(const fs::path& to) {
  const char* names[] = {"src/pack/lz_encoder.cpp", "src/pack/lz_parser.cpp",
                         "src/pack/ppm_encoder.cpp", "src/pack/method_chooser.h",
                         "src/unpack/lz_decoder.cpp", "src/unpack/ppm_model.cpp"};
  for (const char* name : names) {
    const fs::path from = fs::path(ZUK_SOURCE_DIR) / name;
    std::error_code ec;
    if (fs::is_regular_file(from, ec))
      writeText(to / fs::path(name).filename(), readText(from));
  }
}

// A few MB of the kinds of files installers carry: prose, source code, an executable,
// data that is already compressed, noise, long runs and records, tiny and empty files,
// and the vim syntax files where vim is installed (a solid archive at the top level lost
// one of them). Everything but the copied files is made from fixed seeds.
void makeMixedCorpus(const TempDir& dir, const fs::path& root) {
  writeText(root / "text/words.txt", wordText(200000, 11));
  copySources(root / "source");
  // The zuk program itself (an ELF or PE file), its first 512 KiB.
  std::string program = readText(fs::u8path(zukBinary()));
  if (program.size() > (512u << 10)) program.resize(512u << 10);
  writeText(root / "bin/program", program);
  // Already compressed: the text and the sources packed by zuk.
  writeText(dir.nativePath("pre/words.txt"), wordText(200000, 12));
  copySources(dir.nativePath("pre"));
  EXPECT_EQ(runZuk({"a", "-q", "-5", "--method=lz", "packed.zuk", "pre"},
                   dir.nativePath().string())
                .exitCode,
            0);
  writeText(root / "bin/packed.zuk", readText(dir.nativePath("packed.zuk")));
  writeText(root / "bin/noise.bin", noise(200000, 13));
  // Long runs: zeros, runs just over the longest match, a sparse file, and 6-byte records
  // whose fields change slowly.
  writeText(root / "runs/zeros.bin", std::string(400000, '\0'));
  std::string runs;
  for (int i = 0; runs.size() < 120000; ++i) runs += std::string(250 + i % 20, 'a' + i % 3);
  writeText(root / "runs/runs.txt", runs);
  std::string sparse(300000, '\0');
  for (size_t at = 777; at < sparse.size(); at += 4099) sparse[at] = static_cast<char>(at);
  writeText(root / "runs/sparse.bin", sparse);
  std::string records;
  for (uint32_t i = 0; i < 30000; ++i) {
    const uint32_t v = i * 3 + (i >> 7);
    records += std::string{static_cast<char>(v), static_cast<char>(v >> 8), 'R',
                           static_cast<char>(i & 0x0F), '\0', '\n'};
  }
  writeText(root / "runs/records.bin", records);
  writeText(root / "small/empty.txt", "");
  writeText(root / "small/one.txt", "x");
  for (const char* name : {"pcap", "php", "phtml", "pli", "ppwiz"}) {
    const fs::path vim = fs::path("/usr/share/vim/vim90/syntax") / (std::string(name) + ".vim");
    std::error_code ec;
    if (fs::is_regular_file(vim, ec)) writeText(root / "s" / vim.filename(), readText(vim));
  }
}

struct PackCase {
  int level;
  const char* method;
  bool solid;
  int threads;
};

// Every level, method, solid or not, on one thread or two. Level 0 stores, whatever the
// method. Under the sanitizers (and Wine, where every start of zuk.exe is slow) each level
// and method is packed once, solid or not and the thread count taken in turn.
std::vector<PackCase> packCases() {
#if defined(ZUK_ADDRESS_SANITIZER) || defined(_WIN32)
  constexpr bool kReduced = true;
#else
  constexpr bool kReduced = false;
#endif
  std::vector<PackCase> cases;
  int turn = 0;
  for (int level = 0; level <= 5; ++level)
    for (const char* method : {"lz", "ppm", "auto"}) {
      if (level == 0 && std::string(method) != "lz") continue;
      for (bool solid : {false, true})
        for (int threads : {1, 2}) {
          const bool inTurn = solid == (turn % 2 == 1) && threads == 1 + turn / 2 % 2;
          if (!kReduced || inTurn) cases.push_back({level, method, solid, threads});
        }
      ++turn;
    }
  return cases;
}

TEST(CliRoundTrip, MixedCorpusAtEveryPackingOption) {
  TempDir dir;
  makeMixedCorpus(dir, dir.nativePath("corpus"));
  const auto want = filesBelow(dir.nativePath("corpus"));
  ASSERT_GT(want.size(), 10u);
  for (const PackCase& c : packCases()) {
    const std::string name = "-" + std::to_string(c.level) + " --method=" + c.method +
                             (c.solid ? " --solid" : "") + " -T" + std::to_string(c.threads);
    SCOPED_TRACE(name);
    std::vector<std::string> args{"a",
                                  "-q",
                                  "-" + std::to_string(c.level),
                                  std::string("--method=") + c.method,
                                  "-T" + std::to_string(c.threads),
                                  "m.zuk",
                                  "corpus"};
    if (c.solid) args.insert(args.begin() + 2, "--solid");
    CliResult packed = runZuk(args, dir.nativePath().string());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    CliResult tested = runZuk({"t", "m.zuk"}, dir.nativePath().string());
    EXPECT_EQ(tested.exitCode, 0) << tested.err;
    CliResult extracted = runZuk({"x", "m.zuk", "out"}, dir.nativePath().string());
    EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
    EXPECT_EQ(differingFiles(want, filesBelow(dir.nativePath("out/corpus"))), "");
    fs::remove_all(dir.nativePath("out"));
    fs::remove(dir.nativePath("m.zuk"));
  }
}

TEST(CliRoundTrip, SameInputsGiveTheSameArchive) {
  TempDir dir;
  makeTree(dir.nativePath("tree"));
  for (const char* name : {"1.zuk", "2.zuk"})
    ASSERT_EQ(runZuk({"a", "-q", "--solid", name, "tree"}, dir.nativePath().string()).exitCode, 0);
  EXPECT_EQ(dir.readFile("1.zuk"), dir.readFile("2.zuk"));
}

// Packing a folder into an archive inside it, again: the old archive is not an input,
// however the two paths are spelt.
TEST(CliRoundTrip, TheArchiveIsNeverItsOwnInput) {
  TempDir dir;
  writeText(dir.nativePath("d/f.txt"), "hello");
  for (const char* archive : {"d/self.zuk", "./d/../d/self.zuk"}) {
    SCOPED_TRACE(archive);
    ASSERT_EQ(runZuk({"a", "-q", archive, "d"}, dir.nativePath().string()).exitCode, 0);
    CliResult listed = runZuk({"l", "--json", "d/self.zuk"}, dir.nativePath().string());
    EXPECT_TRUE(contains(listed.out, "\"d/f.txt\""));
    EXPECT_FALSE(contains(listed.out, "\"name\":\"d/self.zuk\"")) << listed.out;
  }
}

TEST(CliRoundTrip, CommentsInBothEncodingsListAsText) {
  const std::string script = ";Setup=run.exe\nTitle=Zuk caf\u00e9\n";
  for (bool utf16 : {false, true}) {
    TempDir dir;
    ASSERT_EQ(packWithComment(dir, script, utf16).exitCode, 0);
    CliResult listed = runZuk({"l", "--json", "c.zuk"}, dir.nativePath().string());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(
        contains(listed.out, "\"comment\":\";Setup=run.exe\\u000aTitle=Zuk caf\u00e9\\u000a\""))
        << listed.out;
    CliResult text = runZuk({"l", "c.zuk"}, dir.nativePath().string());
    EXPECT_TRUE(contains(text.out, "Comment:\n" + script)) << text.out;
    EXPECT_TRUE(contains(text.out, "f.txt"));
  }
}

TEST(CliRoundTrip, ListShowsEntryDetails) {
  TempDir dir;
  writeText(dir.nativePath("d/f.txt"), "hello");
  setTime(dir.nativePath("d/f.txt"), 1600000000, 1234567);
  fs::permissions(dir.nativePath("d/f.txt"), fs::perms::owner_read | fs::perms::owner_write |
                                                 fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(runZuk({"a", "-q", "--solid", "l.zuk", "d"}, dir.nativePath().string()).exitCode, 0);
  CliResult listed = runZuk({"l", "--json", "l.zuk"}, dir.nativePath().string());
  ASSERT_EQ(listed.exitCode, 0);
  EXPECT_TRUE(contains(listed.out, "\"solid\":true"));
  EXPECT_TRUE(contains(listed.out,
                       "{\"name\":\"d/f.txt\",\"folder\":false,\"size\":5,\"packed\":5,"
                       "\"ratio\":100,"));
  // Packed on Windows, an entry keeps the file's attributes; elsewhere its Unix mode.
#ifdef _WIN32
  const std::string attributes = "\"attributes\":32,\"attributesText\":\"....A\",\"hostOs\":2,";
#else
  const std::string attributes =
      "\"attributes\":33188,\"attributesText\":\"-rw-r--r--\",\"hostOs\":3,";
#endif
  EXPECT_TRUE(contains(listed.out, ".1234567\"," + attributes +
                                       "\"method\":48,\"unpVersion\":29,\"crc\":\"3610A686\""))
      << listed.out;
  EXPECT_TRUE(contains(listed.out, "{\"name\":\"d\",\"folder\":true"));
}

TEST(CliRoundTrip, HelpAndUsageErrors) {
  for (const char* command : {"a", "x", "t", "l"}) {
    CliResult help = runZuk({command, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, std::string("Usage: zuk ") + command)) << command;
  }
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"q"},
      {"a"},
      {"a", "only.zuk"},
      {"a", "--bogus", "a.zuk", "x"},
      {"x"},
      {"x", "--overwrite=maybe", "a.zuk"},
      {"t", "-o", "out", "a.zuk"},  // t takes members, but writes nowhere
      {"l"},
      {"l", "a", "b"},
  };
  for (const auto& args : wrong) {
    CliResult r = runZuk(args);
    EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(contains(r.err, "zuk: ")) << r.err;
  }
  // No command at all: the whole usage, on standard error.
  CliResult none = runZuk({});
  EXPECT_TRUE(contains(none.err, "Usage: zuk COMMAND")) << none.err;
  EXPECT_TRUE(none.out.empty()) << none.out;
  CliResult version = runZuk({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.rfind("zuk ", 0) == 0 && version.out.size() > 4 &&
              version.out[4] >= '0' && version.out[4] <= '9')
      << version.out;
}

TEST(CliRoundTrip, MissingInputsAndArchives) {
  TempDir dir;
  writeText(dir.nativePath("f.txt"), "x");
  CliResult partly =
      runZuk({"a", "-q", "p.zuk", "f.txt", "missing.txt"}, dir.nativePath().string());
  EXPECT_EQ(partly.exitCode, 1);
  EXPECT_TRUE(contains(partly.err, "Cannot open missing.txt: no such file")) << partly.err;
  EXPECT_TRUE(contains(runZuk({"l", "p.zuk"}, dir.nativePath().string()).out, "f.txt"));

  CliResult nothing = runZuk({"a", "n.zuk", "missing.txt"}, dir.nativePath().string());
  EXPECT_EQ(nothing.exitCode, 6);
  EXPECT_FALSE(dir.exists("n.zuk"));

  CliResult absent = runZuk({"x", "absent.zuk", "out"}, dir.nativePath().string());
  EXPECT_EQ(absent.exitCode, 6);
  EXPECT_TRUE(contains(absent.err, "Cannot open absent.zuk: no such file")) << absent.err;

  CliResult notArchive = runZuk({"l", "f.txt"}, dir.nativePath().string());
  EXPECT_EQ(notArchive.exitCode, 2);
  EXPECT_TRUE(contains(notArchive.err, "The archive is either in unknown format or damaged"));
}

}  // namespace
}  // namespace zuk::test
