// zuk installed like any tool: cmake --install into a temporary root, and the .deb that
// cpack makes, each run from where it landed: zuk finds its modules there (not in the build
// tree) and makes installers that work; a C program builds on the installed library through
// pkg-config and extracts with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

CliResult runIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args) {
  RunOptions options;
  options.workDir = dir.nativePath().string();
  options.environment = {{"HOME", dir.nativePath().string()}};
  return runProgram(program, args, options);
}

// What an installation must hold, below its prefix, and that its zuk works from there.
void checkInstalledTree(const TempDir& dir, const fs::path& prefix) {
  for (const char* file : {"bin/zuk", "lib/zuk/zuksfx", "share/man/man1/zuk.1",
                           "share/man/man1/zuksfx.1", "share/bash-completion/completions/zuk",
                           "include/zuk.h", "lib/libzuk.a", "lib/pkgconfig/zuk.pc"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  EXPECT_TRUE(fs::exists(prefix / "lib/libzuk.so"));
  const std::string zuk = (prefix / "bin/zuk").string();

  CliResult version = runIn(dir, zuk, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("zuk ", 0), 0u) << version.out;

  writeText(dir.nativePath("app/readme.txt"), "read me");
  writeText(dir.nativePath("app/lib/data.bin"), std::string(30000, 'd') + "end");
  writeText(dir.nativePath("setup.txt"), "Path=.\\dest\r\nSilent=1\r\n");

  // The Windows module in share/zuk, when the build had one to install.
  if (!windowsModule().empty()) {
    const fs::path module = prefix / "share/zuk/zuksfx.exe";
    ASSERT_TRUE(fs::is_regular_file(module));
    fs::remove(dir.nativePath("setup.exe"));
    CliResult made =
        runIn(dir, zuk, {"a", "-q", "--sfx=windows", "--comment=setup.txt", "setup.exe", "app/."});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string moduleBytes = readText(module);
    EXPECT_TRUE(startsWithModule(readText(dir.nativePath("setup.exe")), moduleBytes));
    EXPECT_EQ(runIn(dir, zuk, {"t", "setup.exe"}).exitCode, 0);
  }

  // The Linux module in lib/zuk; an installer made with it installs.
  if (!consoleModuleUnusable().empty()) return;  // sanitizer builds: too large to carry one
  fs::remove(dir.nativePath("setup"));
  CliResult made =
      runIn(dir, zuk, {"a", "-q", "--sfx=linux", "--comment=setup.txt", "setup", "app/."});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  CliResult installed = runIn(dir, dir.nativePath("setup").string(), {"/s"});
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  EXPECT_TRUE(filesBelow(dir.nativePath("dest")) == filesBelow(dir.nativePath("app")))
      << installed.err;
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    cmake = programInPath("cmake");
    ASSERT_FALSE(cmake.empty()) << "cmake is not installed (make deps)";
  }
  std::string cmake;
};

TEST_F(Install, InstalledZukMakesInstallers) {
  TempDir dir;
  const fs::path prefix = dir.nativePath("root/usr");
  CliResult r = runIn(dir, cmake, {"--install", ZUK_BINARY_DIR, "--prefix", prefix.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  checkInstalledTree(dir, prefix);
}

TEST_F(Install, InstalledLibraryBuildsAProgramThroughPkgConfig) {
#if defined(__SANITIZE_ADDRESS__)
  // The library of a sanitizer build needs its runtime loaded first, which a plain program
  // built against it through pkg-config does not do; the plain build runs this test.
  GTEST_SKIP() << "the installed library carries the address sanitizer's runtime";
#endif
  const std::string cc = programInPath("cc");
  ASSERT_FALSE(cc.empty() || programInPath("pkg-config").empty()) << "cc and pkg-config are needed";
  TempDir dir;
  const fs::path prefix = dir.nativePath("root/usr");
  ASSERT_EQ(runIn(dir, cmake, {"--install", ZUK_BINARY_DIR, "--prefix", prefix.string()}).exitCode,
            0);
  RunOptions options;
  options.workDir = dir.nativePath().string();
  options.environment = {{"PKG_CONFIG_PATH", (prefix / "lib/pkgconfig").string()},
                         {"LD_LIBRARY_PATH", (prefix / "lib").string()}};
  const std::string source = std::string(ZUK_SOURCE_DIR) + "/examples/embed/embed.c";
  CliResult built = runProgram(
      "/bin/sh", {"-c", cc + " -o embed '" + source + "' $(pkg-config --cflags --libs zuk)"},
      options);
  ASSERT_EQ(built.exitCode, 0) << built.out << built.err;

  writeText(dir.nativePath("app/readme.txt"), "read me");
  ASSERT_EQ(runIn(dir, (prefix / "bin/zuk").string(), {"a", "-q", "app.zuk", "app"}).exitCode, 0);
  CliResult ran = runProgram(dir.nativePath("embed").string(), {"out", "app.zuk"}, options);
  EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.out, "app.zuk: ok\n");
  EXPECT_EQ(readText(dir.nativePath("out/app/readme.txt")), "read me");
}

TEST_F(Install, DebianPackageHoldsAWorkingZuk) {
  const std::string cpack = programInPath("cpack");
  const std::string dpkgDeb = programInPath("dpkg-deb");
  ASSERT_FALSE(cpack.empty() || dpkgDeb.empty()) << "cpack and dpkg-deb are needed";
  TempDir dir;
  CliResult made =
      runIn(dir, cpack,
            {"-G", "DEB", "--config", std::string(ZUK_BINARY_DIR) + "/CPackConfig.cmake", "-B",
             dir.nativePath("package").string()});
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(dir.nativePath("package")))
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  ASSERT_FALSE(deb.empty()) << made.out;
  CliResult info = runIn(dir, dpkgDeb, {"--field", deb, "Package", "Version"});
  EXPECT_TRUE(contains(info.out, "zuk")) << info.out;
  CliResult unpacked = runIn(dir, dpkgDeb, {"-x", deb, dir.nativePath("root").string()});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  checkInstalledTree(dir, dir.nativePath("root/usr"));
}

}  // namespace
}  // namespace zuk::test
