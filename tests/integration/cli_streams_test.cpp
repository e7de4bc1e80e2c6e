// Streams and security descriptors through the zuk command: zuk a attaches them, zuk l
// shows them, zuk x on Linux keeps streams as user.* extended attributes where the file
// system has them (else leaves them out with a note) and passes descriptors over; on
// Windows it writes the streams and sets the descriptors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "platform/file_security.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

#ifndef _WIN32
std::string attribute(const fs::path& file, const char* name) {
  uint8_t buffer[256];
  const int64_t n = loadNamedAttribute(file.string().c_str(), nullptr, name, buffer, sizeof buffer);
  return n < 0 ? std::string("(none)") : std::string(buffer, buffer + n);
}
#endif

TEST(CliStreams, AttachedStreamsAndDescriptorsListAndExtract) {
  TempDir dir;
  writeText(dir.nativePath("app/a.txt"), "alpha");
  writeText(dir.nativePath("app/sub/b.bin"), noise(5000, 3));
  setTime(dir.nativePath("app/a.txt"), 1600000000, 1234567);
  setTime(dir.nativePath("app/sub/b.bin"), 1600003600, 7654321);
  setTime(dir.nativePath("app/sub"), 1600007200, 5);
  writeText(dir.nativePath("one.txt"), "first stream");
  writeText(dir.nativePath("acl.bin"), std::string(20, '\x01'));
  writeText(dir.nativePath("big.bin"), noise(100000, 5));
  CliResult packed =
      runZuk({"a", "-q", "--stream=app/a.txt:one=one.txt", "--stream=app/a.txt:two:$DATA=one.txt",
              "--acl=app/a.txt=acl.bin", "--stream=app/sub/b.bin:big=big.bin", "t.zuk", "app"},
             dir.nativePath().string());
  ASSERT_EQ(packed.exitCode, 0) << packed.err;

  CliResult listed = runZuk({"l", "t.zuk"}, dir.nativePath().string());
  EXPECT_TRUE(contains(listed.out,
                       "app/a.txt\n  security descriptor, 20 bytes\n"
                       "  stream :one, 12 bytes\n  stream :two:$DATA, 12 bytes\n"))
      << listed.out;
  CliResult json = runZuk({"l", "--json", "t.zuk"}, dir.nativePath().string());
  EXPECT_TRUE(contains(json.out,
                       "\"streams\":[{\"name\":\":one\",\"size\":12},"
                       "{\"name\":\":two:$DATA\",\"size\":12}],\"acl\":{\"size\":20}}"))
      << json.out;
  EXPECT_TRUE(contains(json.out, "\"streams\":[{\"name\":\":big\",\"size\":100000}],\"acl\":null"));

  CliResult extracted = runZuk({"x", "t.zuk", "out"}, dir.nativePath().string());
#ifdef _WIN32
  // The made-up descriptor is refused by the system: a warning that says so.
  EXPECT_EQ(extracted.exitCode, 1) << extracted.err;
  EXPECT_TRUE(contains(extracted.err, "Cannot set the security descriptor of app/a.txt"))
      << extracted.err;
#else
  ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
#endif
  auto want = scanTree(dir.nativePath("app"));
  auto got = scanTree(dir.nativePath("out/app"));
  // Wine keeps a stream as a file named "file:stream" beside its file.
  for (auto it = got.begin(); it != got.end();)
    it = contains(it->first, ":") ? got.erase(it) : ++it;
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, node] : want) {
    EXPECT_EQ(got[name].content, node.content) << name;
    EXPECT_EQ(got[name].mtimeNs, node.mtimeNs) << name;
  }
  const fs::path a = dir.nativePath("out/app/a.txt");
#ifdef _WIN32
  // Windows keeps streams whatever their size.
  EXPECT_EQ(readText(a.wstring() + L":one"), "first stream");
  EXPECT_EQ(readText(a.wstring() + L":two:$DATA"), "first stream");
  EXPECT_EQ(readText(dir.nativePath("out/app/sub/b.bin").wstring() + L":big"),
            readText(dir.nativePath("big.bin")));
#else
  // Too large for an attribute: left out, said so, and no error.
  EXPECT_TRUE(contains(extracted.err, "Stream big of ")) << extracted.err;
  EXPECT_TRUE(contains(extracted.err, "b.bin left out: too large")) << extracted.err;
  if (contains(extracted.err, "no extended attributes")) {
    EXPECT_EQ(attribute(a, "one"), "(none)");
  } else {
    EXPECT_EQ(attribute(a, "one"), "first stream");
    EXPECT_EQ(attribute(a, "two"), "first stream");
  }
#endif
}

TEST(CliStreams, BadAttachmentsAreRefused) {
  TempDir dir;
  writeText(dir.nativePath("a.txt"), "alpha");
  const char* bad[] = {"--stream=a.txt:x\\..\\y=a.txt", "--stream=a.txt:..=a.txt",
                       "--stream=a.txt=a.txt",          "--stream=nothere.txt:s=a.txt",
                       "--acl=nothere.txt=a.txt",       "--acl=a.txt"};
  for (const char* option : bad) {
    CliResult r = runZuk({"a", "-q", option, "t.zuk", "a.txt"}, dir.nativePath().string());
    EXPECT_EQ(r.exitCode, 2) << option << "\n" << r.err;
  }
}

}  // namespace
}  // namespace zuk::test
