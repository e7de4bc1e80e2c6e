// Streams and descriptors stored after an entry: a stream lands where the system keeps
// streams (a "file:stream" on Windows, an extended attribute elsewhere) without touching
// the target's data, times or read-only bit; a hostile stream name reaches nothing.
#include "extract/security_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "platform/file_security.h"
#include "platform/system.h"
#include "support/byte_vectors.h"
#include "support/extract_fixture.h"
#include "support/stored_archive.h"

namespace zuk {
namespace {

using test::append;
using test::StoredEntry;
using test::toBytes;

std::vector<uint8_t> utf16(const std::u16string& s) {
  std::vector<uint8_t> bytes;
  for (char16_t c : s) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// One entry followed by the given service blocks.
std::vector<uint8_t> archiveWith(const StoredEntry& entry,
                                 const std::vector<std::vector<uint8_t>>& services) {
  std::vector<uint8_t> bytes = test::markerBytes();
  append(bytes, test::mainBlock());
  append(bytes, test::fileBlock(entry));
  for (const auto& s : services) append(bytes, s);
  append(bytes, test::endBlock());
  return bytes;
}

std::vector<uint8_t> stream(const std::u16string& name, const std::string& data) {
  return test::serviceBlock("STM", toBytes(data), 0, utf16(name));
}

class SecurityStreamsTest : public test::ExtractFixture {
 protected:
  // The stream's data as the system kept it; empty when it was not kept.
  std::string keptStream(const std::string& file, const std::string& name) {
    const std::string path = dir.enginePath("out/" + file);
    if (ntStreamsAndSecurity()) {
      DiskFile in;
      // Windows takes both spellings; Wine keeps the one it was given.
      const std::string streamPath = path + ":" + name;
      if (!in.Open(streamPath.c_str(), nullptr) &&
          !in.Open((streamPath + ":$DATA").c_str(), nullptr))
        return std::string();
      char buffer[256];
      const int32_t n = in.Read(buffer, sizeof buffer);
      return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }
    uint8_t buffer[256];
    const int64_t n =
        loadNamedAttribute(path.c_str(), nullptr, name.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, buffer + n);
  }

  // Every file under the test's folder, relative to it.
  std::vector<std::string> allFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.nativePath()))
      names.push_back(std::filesystem::relative(e.path(), dir.nativePath()).generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Whether this system keeps streams at all (an extended attribute may be refused by the
  // file system the tests run on).
  bool streamsKept() {
    dir.writeFile("probe", "x");
    const std::string p = dir.enginePath("probe");
    const uint8_t one = 1;
    const bool kept =
        ntStreamsAndSecurity() ||
        storeNamedAttribute(p.c_str(), nullptr, "probe", &one, 1) == NamedAttributeResult::Stored;
    std::filesystem::remove(dir.nativePath("probe"));
    return kept;
  }
};

TEST_F(SecurityStreamsTest, TwoStreamsAndADescriptorKeepDataTimesAndReadOnly) {
  const bool kept = streamsKept();
  StoredEntry entry("a", "the data");            // one letter: never taken for a drive
  entry.attr = 0x21;                             // read-only
  const std::vector<uint8_t> descriptor(20, 0);  // no valid descriptor: refused on Windows
  const int code =
      run(archiveWith(entry, {stream(u":one", "first"), stream(u":two:$DATA", "second"),
                              test::serviceBlock("ACL", descriptor)}));
  // Windows refuses the empty descriptor with a warning; elsewhere descriptors are skipped.
  if (ntStreamsAndSecurity())
    EXPECT_LE(code, Warning);
  else
    EXPECT_EQ(code, Ok);
  EXPECT_EQ(out("a"), "the data");
  if (kept) {
    EXPECT_EQ(keptStream("a", "one"), "first");
    EXPECT_EQ(keptStream("a", "two"), "second");
  } else {
    EXPECT_NE(
        std::find_if(hooks.lines.begin(), hooks.lines.end(),
                     [](const std::string& l) { return l.find("left out") != std::string::npos; }),
        hooks.lines.end());
  }
  FoundEntry found;
  const std::string path = dir.enginePath("out/a");
  ASSERT_TRUE(lookupSingleFile(path.c_str(), nullptr, found));
  EXPECT_TRUE(found.attributes & 0x01);
  EXPECT_EQ(found.dosTime, entry.dosTime);
  setAttributes(path.c_str(), nullptr, 0x20);  // so that the folder can go
}

TEST_F(SecurityStreamsTest, PrivilegesAreRequestedOnceAndOnlyForUpperCaseAcl) {
  resetSecurityPrivileges();
  const std::vector<uint8_t> descriptor(20, 0);
  StoredEntry entry("f.txt", "x");
  run(archiveWith(entry, {test::serviceBlock("acl", descriptor)}));
  EXPECT_EQ(securityPrivilegeRequests(), 0);
  dir.writeFile("two.zuk", archiveWith(entry, {test::serviceBlock("ACL", descriptor),
                                               test::serviceBlock("ACL", descriptor)}));
  extract("two.zuk", "out2");  // a fresh folder: the entry is extracted, not skipped
  EXPECT_EQ(securityPrivilegeRequests(), ntStreamsAndSecurity() ? 1 : 0);
}

// Too long for the name buffers, or a name that is not a stream of the target: exit code
// 3, the target as extracted, and nothing new anywhere.
TEST_F(SecurityStreamsTest, BadStreamNamesWriteNothing) {
  const std::u16string names[] = {
      u":" + std::u16string(1030, u'n'),  // does not fit
      u"\\..\\..\\evil",                  // no colon: reaches the parent folders
      u":x\\..\\..\\evil",
      u":x/../../evil",
      u"..\\evil",
      u"evil",  // "aevil", a file beside the target
      u":C:evil",
      u"::$DATA",  // the target's own data
  };
  for (const std::u16string& name : names) {
    SCOPED_TRACE(std::string(name.begin(), name.begin() + std::min<size_t>(name.size(), 20)));
    errorReporter().resetErrors();
    dir.writeFile("out/keep.txt", "untouched");
    std::filesystem::remove(dir.nativePath("out/a"));
    EXPECT_EQ(run(archiveWith(StoredEntry("a", "the data"), {stream(name, "payload")})),
              DataCorrupt);
    EXPECT_EQ(out("a"), "the data");
    EXPECT_EQ(allFiles(), (std::vector<std::string>{"out", "out/a", "out/keep.txt", "setup.exe"}));
    EXPECT_EQ(keptStream("a", "x"), "");
  }
}

}  // namespace
}  // namespace zuk
