// Unix modes and symbolic links through zuk a, zuk x, zuk l and the console installer:
// permissions come back (set-id bits dropped, umask applied), links come back as links,
// and no link ever leads an extraction out of its destination.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "pack/archive_writer.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// lstat reports a link's own mode, not its target's. A missing path gives 0, which never equals an
// expected mode.
unsigned modeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode) : 0;
}

std::string linkTarget(const fs::path& p) {
  std::error_code ec;
  // The error_code overloads do not throw. A path that is no link, or cannot be read, gives "".
  return fs::is_symlink(fs::symlink_status(p, ec)) ? fs::read_symlink(p, ec).string() : "";
}

// Sets the process's umask for one scope: the programs the test starts inherit it.
struct ScopedUmask {
  mode_t old;
  // umask returns the previous mask, and the destructor puts it back.
  explicit ScopedUmask(mode_t mask) : old(umask(mask)) {}
  ~ScopedUmask() { umask(old); }
};

TEST(CliModes, PermissionsComeBackWithoutSetIdAndUnderTheUmask) {
  TempDir dir;
  struct File {
    const char* name;
    unsigned mode;
    unsigned expected;  // under umask 027
  };
  // Each expected mode drops the set-id bits and then clears the umask bits. For example, 06755
  // becomes 0755, and 0755 & ~027 gives 0750. Likewise 0444 becomes 0440, and 0700 is untouched.
  const File files[] = {{"src/run.sh", 0755, 0750},
                        {"src/data.txt", 0644, 0640},
                        {"src/setid.sh", 06755, 0750},
                        {"src/locked.txt", 0444, 0440},
                        {"src/bin/tool", 0700, 0700}};
  for (const File& f : files) writeText(dir.nativePath(f.name), "#!/bin/sh\nexit 0\n");
  // The modes are set only after every file is written, so the 0444 mode never gets in the way of
  // writing.
  for (const File& f : files) chmod(dir.nativePath(f.name).c_str(), f.mode);
  // For the folder, 0751 lists as drwxr-x--x, and after extraction 0751 & ~027 gives 0750.
  chmod(dir.nativePath("src/bin").c_str(), 0751);
  ASSERT_EQ(runZuk({"a", "-q", "m.zuk", "src"}, dir.nativePath().string()).exitCode, 0);

  CliResult listed = runZuk({"l", "--json", "m.zuk"}, dir.nativePath().string());
  const std::string run = entryLine(listed.out, "src/run.sh");
  // 33261 is octal 0100755: a regular file with mode 0755.
  EXPECT_TRUE(contains(run, "\"attributes\":33261,\"attributesText\":\"-rwxr-xr-x\",\"hostOs\":3"))
      << run;
  EXPECT_TRUE(contains(run, "\"mode\":33261")) << run;
  EXPECT_TRUE(contains(entryLine(listed.out, "src/bin"), "\"attributesText\":\"drwxr-x--x\""))
      << listed.out;
  CliResult table = runZuk({"l", "m.zuk"}, dir.nativePath().string());
  // data.txt has mode 0644 and 17 bytes, the length of the script text. It must appear as its mode
  // text, then padding, then the size.
  EXPECT_TRUE(contains(table.out, "\n-rw-r--r-- " + std::string(10, ' ') + "17 ")) << table.out;

  {
    ScopedUmask mask(027);
    CliResult r = runZuk({"x", "m.zuk", "out"}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    // Each extracted file must be a regular file with exactly the expected permission bits.
    EXPECT_EQ(modeOf(dir.nativePath(std::string("out/") + f.name)), S_IFREG | f.expected);
  }
  EXPECT_EQ(modeOf(dir.nativePath("out/src/bin")), S_IFDIR | 0750u);
  // Runnable indeed.
  EXPECT_EQ(runProgram(dir.nativePath("out/src/run.sh").string(), {}, RunOptions()).exitCode, 0);
}

TEST(CliModes, LinksComeBackAsLinks) {
  // The same tree is packed once stored and once compressed into a solid stream.
  for (const std::vector<std::string>& method :
       {std::vector<std::string>{"-0"}, std::vector<std::string>{"-5", "--solid"}}) {
    SCOPED_TRACE(method.back());
    TempDir dir;
    writeText(dir.nativePath("src/data.txt"), "data");
    writeText(dir.nativePath("src/sub/more.txt"), "more");
    fs::create_symlink("data.txt", dir.nativePath("src/rel"));
    fs::create_symlink("../data.txt", dir.nativePath("src/sub/up"));
    fs::create_symlink("missing.txt", dir.nativePath("src/dangling"));
    fs::create_symlink("sub", dir.nativePath("src/folderlink"));
    std::vector<std::string> args{"a", "-q"};
    args.insert(args.end(), method.begin(), method.end());
    args.insert(args.end(), {"k.zuk", "src"});
    CliResult packed = runZuk(args, dir.nativePath().string());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;

    CliResult listed = runZuk({"l", "--json", "k.zuk"}, dir.nativePath().string());
    const std::string folderLink = entryLine(listed.out, "src/folderlink");
    // The link to a folder is packed as a non-folder entry. Its size is 3, the length of its
    // target "sub".
    EXPECT_TRUE(contains(folderLink, "\"folder\":false,\"size\":3,")) << folderLink;
    EXPECT_TRUE(contains(folderLink, "\"attributesText\":\"lrwxrwxrwx\"")) << folderLink;
    EXPECT_EQ(entryLine(listed.out, "src/folderlink/more.txt"), "");  // not followed
    // Shown when cheap: stored as plain bytes (not inside a solid stream).
    const bool stored = method.front() == "-0";
    EXPECT_TRUE(contains(entryLine(listed.out, "src/sub/up"),
                         stored ? "\"linkTarget\":\"../data.txt\"" : "\"linkTarget\":null"))
        << listed.out;
    CliResult table = runZuk({"l", "k.zuk"}, dir.nativePath().string());
    // The table shows "name -> target" only in the stored run, the same case in which the JSON
    // gives linkTarget.
    EXPECT_EQ(contains(table.out, " src/rel -> data.txt\n"), stored) << table.out;

    CliResult r = runZuk({"x", "k.zuk", "out"}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linkTarget(dir.nativePath("out/src/rel")), "data.txt");
    EXPECT_EQ(linkTarget(dir.nativePath("out/src/sub/up")), "../data.txt");
    EXPECT_EQ(linkTarget(dir.nativePath("out/src/dangling")), "missing.txt");
    EXPECT_EQ(linkTarget(dir.nativePath("out/src/folderlink")), "sub");
    // Reading through sub/up reaches out/src/data.txt, so the relative target resolves inside out.
    EXPECT_EQ(readText(dir.nativePath("out/src/sub/up")), "data");
    // The link's own time, to the 100 ns an archive keeps.
    struct stat packedLink, extractedLink;
    ASSERT_EQ(lstat(dir.nativePath("src/rel").c_str(), &packedLink), 0);
    ASSERT_EQ(lstat(dir.nativePath("out/src/rel").c_str(), &extractedLink), 0);
    EXPECT_EQ(extractedLink.st_mtim.tv_sec, packedLink.st_mtim.tv_sec);
    // The nanoseconds are cut down to a multiple of 100. For example, 123456789 becomes 123456700.
    EXPECT_EQ(extractedLink.st_mtim.tv_nsec, packedLink.st_mtim.tv_nsec / 100 * 100);
    EXPECT_EQ(runZuk({"t", "k.zuk"}, dir.nativePath().string()).exitCode, 0);
  }
}

// An entry as packed on a POSIX system.
struct UnixEntry {
  std::string name;  // '/' separated
  std::string data;  // a link's target: "@" starts root's path
  unsigned mode;
};
// 0120777 is a symbolic link with mode 0777, 0100644 a regular file and 040700 a folder. For a
// link, data holds the target.
UnixEntry link(const std::string& name, const std::string& target) {
  return {name, target, 0120777};
}
UnixEntry file(const std::string& name) { return {name, "evil", 0100644}; }
UnixEntry folder(const std::string& name) { return {name, "", 040700}; }

std::vector<uint8_t> unixArchive(const std::vector<UnixEntry>& entries) {
  VectorSink sink;
  ArchiveWriter w(sink);
  EXPECT_TRUE(w.Start(ArchiveOptions()));
  for (const UnixEntry& e : entries) {
    EntryInfo info;
    info.name.assign(e.name.begin(), e.name.end());
    info.hostOs = kHostUnix;
    info.attributes = e.mode;
    // An entry is added as a folder only when its type bits say so. Everything else goes to
    // AddFile with data as its content, which for a link is the target.
    if ((e.mode & kUnixTypeMask) == kUnixFolder)
      EXPECT_TRUE(w.AddFolder(info));
    else
      EXPECT_TRUE(w.AddFile(info, e.data.data(), e.data.size()));
  }
  EXPECT_TRUE(w.Finish());
  return sink.bytes;
}

// What lies at root/outside: every file with its content and every mode.
std::map<std::string, std::string> outsideState(const TempDir& root) {
  // The key "." holds the mode of outside itself. Every path below it maps to "mode:content", so a
  // new file, a changed file or a changed mode all make the states differ.
  std::map<std::string, std::string> state{
      {".", std::to_string(modeOf(root.nativePath("outside")))}};
  for (auto it = fs::recursive_directory_iterator(root.nativePath("outside"));
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root.nativePath("outside")).string();
    state[name] = std::to_string(modeOf(it->path())) + ":" +
                  (it->is_regular_file() ? readText(it->path()) : std::string());
  }
  return state;
}

struct HostileCase {
  const char* label;
  // A link put into dest before the run, as an earlier extraction might have left it
  // (empty: none); its target is given relative to root.
  const char* placedLink;
  // The target is joined to root, so the placed link points at an absolute path.
  const char* placedTarget;
  std::vector<UnixEntry> entries;
  std::vector<std::string> overwrite;
  int exitCode;
  const char* message;
};

TEST(CliModes, LinksNeverLeadOutOfTheDestination) {
  // Each escape must name the offending entry. "climb after a name" uses sub, which points at ".",
  // and then climbs past dest through it.
  const HostileCase cases[] = {
      {"absolute target", "", "", {link("abs", "@outside"), file("abs/x")}, {}, 1, "abs"},
      {"parent escape", "", "", {link("up", "../../outside"), file("up/x")}, {}, 1, "up"},
      {"escape from deeper", "", "", {link("a/b/l", "../../../outside/x")}, {}, 1, "a/b/l"},
      {"climb after a name",
       "",
       "",
       {link("sub", "."), link("l", "sub/../../outside")},
       {},
       1,
       "l"},
      {"link inside, then a file through it",
       "",
       "",
       {folder("inner"), link("d", "inner"), file("d/x")},
       {},
       9,
       "d/x"},
      {"earlier link to a folder, then a file below it",
       "d",
       "outside",
       {file("d/x"), file("d/sub/y")},
       {},
       9,
       "d/x"},
      // Replaced by a folder of its own (the overwrite mode is all).
      {"earlier link to a folder, then the folder", "d", "outside", {folder("d")}, {}, 0, ""},
      {"earlier link to a file, replaced", "f", "outside/keep.txt", {file("f")}, {}, 0, ""},
      {"earlier dangling link, replaced", "g", "outside/new.txt", {file("g")}, {}, 0, ""},
      {"earlier dangling link, kept",
       "g",
       "outside/new.txt",
       {file("g")},
       {"--overwrite=skip"},
       1,
       ""},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir root;
    writeText(root.nativePath("outside/keep.txt"), "keep");
    fs::create_directories(root.nativePath("dest"));
    // An empty placedLink means no link is placed before the run.
    if (c.placedLink[0])
      fs::create_symlink(root.nativePath(c.placedTarget), root.nativePath("dest") / c.placedLink);
    const auto before = outsideState(root);
    std::vector<UnixEntry> entries = c.entries;
    for (UnixEntry& e : entries)
      if (!e.data.empty() && e.data[0] == '@') e.data = root.nativePath(e.data.substr(1)).string();
    root.writeFile("h.zuk", unixArchive(entries));
    std::vector<std::string> args{"x", "--overwrite=all"};
    args.insert(args.end(), c.overwrite.begin(), c.overwrite.end());
    // Any options of the case come after --overwrite=all.
    args.insert(args.end(), {"h.zuk", "dest"});
    CliResult r = runZuk(args, root.nativePath().string());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.message[0]) {
      EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    }
    // Every case, including the ones that succeed, must leave outside exactly as it was. This
    // includes the dangling target new.txt, which must still not exist.
    EXPECT_EQ(outsideState(root), before);
    // No x may turn up directly in root.
    EXPECT_FALSE(fs::exists(root.nativePath("x")));
    // A replaced link is gone, a file in its place.
    const std::string placed = c.placedLink;
    // Without skip, a placed link to a file or a dangling link is replaced by a real file holding
    // "evil", and the link is gone.
    if ((placed == "f" || placed == "g") && c.overwrite.empty()) {
      EXPECT_EQ(readText(root.nativePath("dest") / placed), "evil");
      EXPECT_EQ(linkTarget(root.nativePath("dest") / placed), "");
    }
  }
}

TEST(CliModes, ConsoleInstallerRestoresARunnableScript) {
  const std::string why = consoleModuleUnusable();
  // The test is skipped, with the reason given, when consoleModuleUnusable reports one.
  if (!why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  writeText(dir.nativePath("app/setup.sh"), "#!/bin/sh\necho installed > \"$1\"\n");
  writeText(dir.nativePath("app/readme.txt"), "read me");
  chmod(dir.nativePath("app/setup.sh").c_str(), 0755);
  chmod(dir.nativePath("app/readme.txt").c_str(), 0644);
  // The comment file carries the installer script: silent mode and a destination of dest, with
  // CRLF line ends.
  writeText(dir.nativePath("script.txt"), "Silent=1\r\nPath=.\\dest\r\n");
  ASSERT_EQ(runZuk({"a", "-q", "--sfx=linux", "--comment=script.txt", "setup", "app/."},
                   dir.nativePath().string())
                .exitCode,
            0);
  RunOptions options;
  options.workDir = dir.nativePath().string();
  // Under umask 022 the modes 0755 and 0644 are expected to come back unchanged.
  ScopedUmask mask(022);
  CliResult r = runProgram(dir.nativePath("setup").string(), {}, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(modeOf(dir.nativePath("dest/setup.sh")), S_IFREG | 0755u);
  EXPECT_EQ(modeOf(dir.nativePath("dest/readme.txt")), S_IFREG | 0644u);
  // The restored script runs and writes "installed\n" to the path it is given, which shows it came
  // back runnable.
  EXPECT_EQ(runProgram(dir.nativePath("dest/setup.sh").string(),
                       {dir.nativePath("ran.txt").string()}, RunOptions())
                .exitCode,
            0);
  EXPECT_EQ(readText(dir.nativePath("ran.txt")), "installed\n");
}

}  // namespace
}  // namespace zuk::test
