// Windows installers made on Linux: zuk a --sfx=windows takes zuksfx.exe from beside zuk or
// from the mingw build, puts it in front of the archive, and zuk l / zuk t read the result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(SfxWindows, InstallersFromTheWindowsModuleReadBack) {
  const std::string module = windowsModule();
  if (module.empty()) GTEST_SKIP() << "zuksfx.exe is not built (mingw preset)";
  const std::string moduleBytes = readText(module);
  ASSERT_EQ(moduleBytes.substr(0, 2), "MZ");

  TempDir dir;
  writeText(dir.nativePath("app/readme.txt"), "read me");
  writeText(dir.nativePath("app/lib/data.bin"), noise(70000, 7));
  writeText(dir.nativePath("setup.txt"), "Title=Demo\r\nPath=demo\r\nSilent=1\r\n");
  // The named kind, the default, and the module given by its path all give one installer.
  for (const std::string& choice : {std::string("--sfx=windows"), std::string("--sfx"),
                                    "--sfx=" + fs::canonical(module).string()}) {
    SCOPED_TRACE(choice);
    fs::remove(dir.nativePath("setup.exe"));
    CliResult made = runZuk({"a", "-q", choice, "--comment=setup.txt", "setup.exe", "app/."},
                            dir.nativePath().string());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string installer = readText(dir.nativePath("setup.exe"));
    ASSERT_GT(installer.size(), moduleBytes.size());
    EXPECT_TRUE(startsWithModule(installer, moduleBytes))
        << "the installer starts with the module unchanged but for its checksum";

    CliResult listed = runZuk({"l", "setup.exe"}, dir.nativePath().string());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "readme.txt")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "data.bin")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "Path=demo")) << listed.out;
    CliResult tested = runZuk({"t", "setup.exe"}, dir.nativePath().string());
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
  }
}

// The installer zuk makes installs: silently, into the script's folder below the one it
// starts in, with every file and its time. It runs where the module runs: in the Windows
// build of this suite (under Wine, on the display scripts/run-tests.sh starts).
TEST(SfxWindows, InstallerInstallsSilently) {
#ifndef _WIN32
  GTEST_SKIP() << "the Windows module runs in the Windows build of this suite";
#endif
  if (windowsModule().empty()) GTEST_SKIP() << "zuksfx.exe is not built (mingw preset)";
  TempDir dir;
  writeText(dir.nativePath("app/readme.txt"), "read me\r\n");
  writeText(dir.nativePath("app/lib/data.bin"), noise(200000, 3));
  writeText(dir.nativePath("app/caf\u00e9.txt"), "accent");
  setTime(dir.nativePath("app/readme.txt"), 1600000000, 1234567);
  writeText(dir.nativePath("script.txt"), "Path=.\\dest\r\n");
  fs::create_directories(dir.nativePath("run"));
  for (const char* level : {"-0", "-5"}) {
    SCOPED_TRACE(level);
    fs::remove_all(dir.nativePath("run/dest"));
    CliResult made =
        runZuk({"a", "-q", level, "--sfx=windows", "--comment=script.txt", "setup.exe", "app/."},
               dir.nativePath().string());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    RunOptions options;
    options.workDir = dir.nativePath("run").string();
    CliResult installed = runProgram(dir.nativePath("setup.exe").string(), {"/s"}, options);
    EXPECT_EQ(installed.exitCode, 0) << installed.err;
    EXPECT_TRUE(filesBelow(dir.nativePath("run/dest")) == filesBelow(dir.nativePath("app")));
    EXPECT_EQ(modifiedNs(dir.nativePath("run/dest/readme.txt")),
              modifiedNs(dir.nativePath("app/readme.txt")));
  }
}

// A zuk with no Windows module beside it nor a mingw build next to its own build tree
// refuses, says why, and writes nothing.
TEST(SfxWindows, MissingModuleIsRefused) {
  TempDir dir;
  const fs::path zuk = fs::u8path(zukBinary());
  const fs::path lonely = dir.nativePath("a/b/bin") / zuk.filename();
  fs::create_directories(lonely.parent_path());
  fs::copy_file(zuk, lonely);
  writeText(dir.nativePath("app/readme.txt"), "read me");
  for (const char* choice : {"--sfx", "--sfx=windows"}) {
    RunOptions options;
    options.workDir = dir.nativePath().string();
    CliResult r = runProgram(lonely.string(), {"a", "-q", choice, "setup.exe", "app/."}, options);
    EXPECT_EQ(r.exitCode, 2) << choice;
    EXPECT_TRUE(contains(r.err, "Windows module")) << r.err;
    EXPECT_FALSE(fs::exists(dir.nativePath("setup.exe"))) << choice;
  }
}

}  // namespace
}  // namespace zuk::test
