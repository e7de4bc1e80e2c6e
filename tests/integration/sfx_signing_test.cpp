// Signed Windows installers: a release pipeline signs what zuk a --sfx wrote (Authenticode,
// with osslsigncode). The signature must cover the archive, and the signed file must still
// read as an installer: the certificate table that signing appends after the archive must
// not disturb zuk l, zuk t or zuk x. (The signed file installing under Wine is checked by
// scripts/signed-install.sh.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "pack/pe_checksum.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

class SfxSigning : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the signing tools (osslsigncode, openssl) are Linux programs here: the "
                    "Linux suite signs installers";
#endif
    module = windowsModule();
    if (module.empty()) GTEST_SKIP() << "zuksfx.exe is not built (mingw preset)";
    // make deps installs both: their absence is a broken machine, not a reason to skip.
    signer = programInPath("osslsigncode");
    openssl = programInPath("openssl");
    ASSERT_FALSE(signer.empty()) << "osslsigncode is not installed (make deps)";
    ASSERT_FALSE(openssl.empty()) << "openssl is not installed (make deps)";
    // A throw-away code-signing certificate, valid for a day.
    CliResult made =
        run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                      "cert.pem", "-days", "1", "-subj", "/CN=Zuk test signer", "-addext",
                      "extendedKeyUsage=codeSigning"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  CliResult run(const std::string& program, const std::vector<std::string>& args) {
    RunOptions options;
    options.workDir = dir.nativePath().string();
    return runProgram(program, args, options);
  }

  CliResult sign(const std::string& in, const std::string& out) {
    return run(signer, {"sign", "-certs", "cert.pem", "-key", "key.pem", "-n", "Zuk test setup",
                        "-h", "sha256", "-in", in, "-out", out});
  }

  CliResult verify(const std::string& file) {
    return run(signer, {"verify", "-CAfile", "cert.pem", "-in", file});
  }

  TempDir dir;
  std::string module, signer, openssl;
};

TEST_F(SfxSigning, SignedInstallerVerifiesAndStillReads) {
  writeText(dir.nativePath("app/readme.txt"), "read me");
  writeText(dir.nativePath("app/lib/data.bin"), noise(150000, 11));
  writeText(dir.nativePath("setup.txt"), "Title=Demo\r\nPath=demo\r\nSilent=1\r\n");
  CliResult made = runZuk({"a", "-q", "--sfx=windows", "--comment=setup.txt", "setup.exe", "app/."},
                          dir.nativePath().string());
  ASSERT_EQ(made.exitCode, 0) << made.err;

  CliResult signedRun = sign("setup.exe", "signed.exe");
  ASSERT_EQ(signedRun.exitCode, 0) << signedRun.out << signedRun.err;
  CliResult verified = verify("signed.exe");
  EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
  EXPECT_TRUE(contains(verified.out, "Signature verification: ok")) << verified.out;
  // The checksum in the PE header is the one of the signed file.
  EXPECT_FALSE(contains(verified.out, "MISMATCH")) << verified.out;

  const std::string unsignedBytes = readText(dir.nativePath("setup.exe"));
  const std::string signedBytes = readText(dir.nativePath("signed.exe"));
  ASSERT_GT(signedBytes.size(), unsignedBytes.size()) << "the certificate table is appended";

  CliResult listed = runZuk({"l", "signed.exe"}, dir.nativePath().string());
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_TRUE(contains(listed.out, "data.bin")) << listed.out;
  EXPECT_TRUE(contains(listed.out, "Path=demo")) << listed.out;
  CliResult tested = runZuk({"t", "signed.exe"}, dir.nativePath().string());
  EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
  CliResult extracted = runZuk({"x", "-q", "signed.exe", "out"}, dir.nativePath().string());
  EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
  EXPECT_TRUE(filesBelow(dir.nativePath("out")) == filesBelow(dir.nativePath("app")));

  // The signature covers the archive after the module: one byte changed in the middle of
  // the packed data no longer verifies.
  std::string tampered = signedBytes;
  const size_t inArchive = unsignedBytes.size() - 50000;
  tampered[inArchive] = static_cast<char>(tampered[inArchive] ^ 0x40);
  writeText(dir.nativePath("tampered.exe"), tampered);
  EXPECT_NE(verify("tampered.exe").exitCode, 0);
}

// The header checksum of an unsigned installer covers the archive too. Two independent
// judges: the linker's checksum of the module itself, and the signing tool's own check
// (on an installer of even length: for an odd one it leaves the last byte out, where the
// linker's rule pads it with a zero).
TEST_F(SfxSigning, InstallerChecksumCoversTheArchive) {
  const std::string moduleBytes = readText(module);
  std::string zeroed = moduleBytes;
  const size_t field =
      peChecksumOffset(reinterpret_cast<const uint8_t*>(zeroed.data()), zeroed.size());
  ASSERT_NE(field, 0u);
  ASSERT_NE(zeroed.compare(field, 4, std::string(4, '\0')), 0) << "the linker set one";
  zeroed.replace(field, 4, std::string(4, '\0'));
  writeText(dir.nativePath("module.exe"), zeroed);
  std::string error;
  ASSERT_TRUE(UpdatePeChecksum(dir.nativePath("module.exe").string(), error)) << error;
  EXPECT_EQ(readText(dir.nativePath("module.exe")), moduleBytes);

  std::string payload = noise(5000, 2);
  for (int attempt = 0; attempt < 2; ++attempt) {
    writeText(dir.nativePath("app/data.bin"), payload);
    fs::remove(dir.nativePath("setup.exe"));
    CliResult made =
        runZuk({"a", "-q", "-0", "--sfx=windows", "setup.exe", "app"}, dir.nativePath().string());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    if (fs::file_size(dir.nativePath("setup.exe")) % 2 == 0) break;
    payload += 'x';
  }
  ASSERT_EQ(fs::file_size(dir.nativePath("setup.exe")) % 2, 0u);
  CliResult checked = verify("setup.exe");  // fails: nothing is signed yet
  EXPECT_TRUE(contains(checked.out + checked.err, "PE checksum")) << checked.out << checked.err;
  // The tool's versions say it differently: "invalid PE checksum", "MISMATCH".
  for (const char* complaint : {"invalid PE checksum", "MISMATCH"})
    EXPECT_FALSE(contains(checked.out + checked.err, complaint)) << checked.out << checked.err;
}

}  // namespace
}  // namespace zuk::test
