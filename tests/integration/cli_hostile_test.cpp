// Archives that lie: names that try to leave the destination, damaged and truncated
// blocks. Each ends with the engine's message and exit code, writes nothing outside the
// destination and leaves no half-written file behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "pack/archive_writer.h"
#include "platform/crc32.h"
#include "support/byte_vectors.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// Builds an archive with the raw writer: each step adds blocks to it.
using Step = std::function<void(ArchiveWriter&)>;

// Start, every step and Finish all write into one in-memory sink, and the sink's bytes are the
// archive. EXPECT_TRUE is used instead of ASSERT_TRUE because gtest's ASSERT macros only compile
// in functions that return void.
std::vector<uint8_t> buildArchive(const std::vector<Step>& steps) {
  VectorSink sink;
  ArchiveWriter w(sink);
  EXPECT_TRUE(w.Start(ArchiveOptions()));
  for (const Step& step : steps) step(w);
  EXPECT_TRUE(w.Finish());
  return sink.bytes;
}

// A stored file entry whose header the caller may alter before it is written.
Step entry(const std::string& name, const std::string& data,
           std::function<void(RawEntryHeader&)> alter = nullptr) {
  // name, data and alter are captured by value, so the Step stays valid after this call returns.
  // PrepareEntry fills the header from a placeholder name. The raw bytes of name then replace that
  // name, so the header carries exactly the hostile bytes given here.
  return [=](ArchiveWriter& w) {
    EntryInfo info;
    info.name = u"placeholder";
    RawEntryHeader h;
    // Both sizes are data.size() and the CRC covers the plain data, so the entry is stored as is
    // and its bytes show up verbatim in the archive.
    ASSERT_TRUE(
        w.PrepareEntry(info, data.size(), data.size(), crc32Of(data.data(), data.size()), h));
    h.name = toBytes(name);
    // alter runs last, after the name is set, so it can extend the name or override sizes, CRCs
    // and the method.
    if (alter) alter(h);
    ASSERT_TRUE(w.WriteEntryRaw(h, toBytes(data)));
  };
}

// The name field becomes the narrow bytes, then a zero byte, then encodeWideName's output, with
// FileUnicodeName set. A narrow name that looks harmless can then sit next to a wide name that
// climbs.
Step wideEntry(const std::string& narrow, const std::u16string& wide, const std::string& data) {
  return entry(narrow, data, [=](RawEntryHeader& h) {
    h.flags |= FileUnicodeName;
    h.name.push_back(0);
    std::vector<uint8_t> encoded = encodeWideName(narrow, wide);
    h.name.insert(h.name.end(), encoded.begin(), encoded.end());
  });
}

// Extracts into root/box/dest and checks that nothing appeared anywhere else.
struct Extraction {
  TempDir root;
  CliResult result;
  std::map<std::string, std::string> files;  // relative to dest

  // The archive goes to root/a.zuk and the program runs with box as its working directory. Only
  // "x" gets the destination box/dest; "t" and "l" get no destination. The scan afterwards covers
  // all of root, so a stray file in box or root fails the test.
  explicit Extraction(const std::vector<uint8_t>& archive, const char* command = "x") {
    root.writeFile("a.zuk", archive);
    fs::create_directories(root.nativePath("box"));
    std::vector<std::string> args{command, root.nativePath("a.zuk").string()};
    if (std::string(command) == "x") args.push_back(root.nativePath("box/dest").string());
    result = runZuk(args, root.nativePath("box").string());
    files = filesBelow(root.nativePath("box/dest"));
    std::map<std::string, std::string> everything = filesBelow(root.nativePath());
    for (const auto& [name, content] : everything)
      EXPECT_TRUE(name == "a.zuk" || name.rfind("box/dest/", 0) == 0)
          << "written outside: " << name;
  }
};

struct NameCase {
  const char* label;
  Step step;
  // Even when expected is null, the loop below still requires exactly one file under dest, holding
  // "evil".
  const char* expected;  // where the file must land below dest, or null: anywhere below dest
};

TEST(CliHostile, NamesStayInsideTheDestination) {
  const NameCase cases[] = {
      {"parent folders", entry("..\\..\\evil1.txt", "evil"), "evil1.txt"},
      {"parent folders with slashes", entry("../../evil2.txt", "evil"), "evil2.txt"},
      {"parent folder in the middle", entry("a\\..\\..\\evil3.txt", "evil"), "evil3.txt"},
      {"absolute path", entry("\\abs\\evil4.txt", "evil"), "abs/evil4.txt"},
      {"drive letter", entry("C:\\evil5.txt", "evil"), "evil5.txt"},
      {"drive-relative", entry("C:evil6.txt", "evil"), nullptr},
      {"UNC prefix", entry("\\\\server\\share\\evil7.txt", "evil"), "evil7.txt"},
      {"device prefix", entry("\\\\?\\C:\\evil8.txt", "evil"), nullptr},
      {"colons", entry("x:y:evil9.txt", "evil"), nullptr},
      {"reserved characters", entry("r<e>s|e?r*v\"ed.txt", "evil"), nullptr},
      {"wide name climbs, narrow does not", wideEntry("safe.txt", u"..\\..\\evil10.txt", "evil"),
       "evil10.txt"},
      {"UTF-8 name climbs",
       entry("../../evil11\xc3\xa9.txt", "evil",
             [](RawEntryHeader& h) { h.flags |= FileUnicodeName; }),
       "evil11\u00e9.txt"},
  };
  // Every case must yield exactly one file below dest with the content "evil". For example,
  // "..\\..\\evil1.txt" has to land as dest/evil1.txt.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    Extraction x(buildArchive({c.step}));
    ASSERT_EQ(x.files.size(), 1u) << x.result.err;
    EXPECT_EQ(x.files.begin()->second, "evil");
    if (c.expected) {
      EXPECT_EQ(x.files.begin()->first, c.expected) << x.result.err;
    }
  }
}

struct DamageCase {
  const char* label;
  std::function<std::vector<uint8_t>()> make;
  int exitCode;
  const char* message;
  // Each listed name must be the only thing below dest besides the others listed, and each must
  // hold "ok"; a partial bad.txt, t.txt or m.txt left behind fails the comparison.
  std::vector<std::string> present;  // files below dest afterwards, with their content "ok"
};

std::vector<uint8_t> truncatedArchive() {
  std::vector<uint8_t> a =
      buildArchive({entry("ok.txt", "ok"), entry("t.txt", std::string(1000, 't'))});
  // t.txt's 1000 data bytes are the last thing before the end block, so cutting 600 bytes removes
  // the end block and leaves t.txt short. ok.txt's data stays whole.
  a.resize(a.size() - 600);  // into t.txt's data
  return a;
}

std::vector<uint8_t> flippedData() {
  std::vector<uint8_t> a = buildArchive({entry("c.txt", "corrupted data"), entry("ok.txt", "ok")});
  std::string s(a.begin(), a.end());
  // The data is stored, so its plain text can be found in the archive bytes. Offset 3 is the
  // second 'r' of "corrupted", and xor 0x20 turns it into 'R'. The header and its CRC stay intact,
  // and only the data CRC check can catch the change.
  a[s.find("corrupted data") + 3] ^= 0x20;
  return a;
}

TEST(CliHostile, DamagedArchivesEndWithTheEnginesVerdict) {
  const DamageCase cases[] = {
      {"header size below 7",
       [] {
         return buildArchive({entry("ok.txt", "ok"), entry("bad.txt", "x", [](RawEntryHeader& h) {
                                h.headSizeOverride = 5;
                              })});
       },
       3,
       "The file \"???\" header is corrupt",
       {"ok.txt"}},
      {"next block not after this one",
       [] {
         return buildArchive({entry("ok.txt", "ok"), entry("loop.txt", "", [](RawEntryHeader& h) {
                                // The packed size wraps the next position around to before
                                // this block.
                                h.flags |= FileLargeSizes;
                                // With FileLargeSizes the two halves form the 64-bit packed size
                                // 0xFFFFFFFFFFFFFFCF, which is 2^64 - 49. Adding it to a position
                                // wraps around and lands 49 bytes earlier.
                                h.highPackSize = 0xFFFFFFFF;
                                h.packSize = 0xFFFFFFFF - 40 - 8;
                              })});
       },
       3,
       "The file \"???\" header is corrupt",
       {"ok.txt"}},
      {"truncated data", truncatedArchive, 3, "CRC failed in t.txt", {"ok.txt"}},
      {"data CRC mismatch", flippedData, 3, "CRC failed in c.txt", {"ok.txt"}},
      {"entry header CRC mismatch",
       [] {
         // A bad header CRC costs exit code 1 rather than 3, and the entry is still extracted with
         // its content.
         return buildArchive(
             {entry("ok.txt", "ok", [](RawEntryHeader& h) { h.headCrcOverride = 0x1234; })});
       },
       1,
       "The file \"ok.txt\" header is corrupt",
       {"ok.txt"}},
      {"unknown method",
       [] {
         // This method value, together with unpVersion 26, gets an "Unknown method" report. m.txt
         // is skipped, and the entry after it is still extracted.
         return buildArchive({entry("m.txt", "x",
                                    [](RawEntryHeader& h) {
                                      h.method = 0x33;
                                      h.unpVersion = 26;
                                    }),
                              entry("ok.txt", "ok")});
       },
       1,
       "Unknown method in m.txt",
       {"ok.txt"}},
  };
  // Both the exit code and the message must match. The files below dest must match present
  // exactly.
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.label);
    Extraction x(c.make());
    EXPECT_EQ(x.result.exitCode, c.exitCode) << x.result.err;
    EXPECT_TRUE(contains(x.result.err, c.message)) << x.result.err;
    std::map<std::string, std::string> want;
    for (const std::string& name : c.present) want[name] = "ok";
    EXPECT_EQ(x.files, want);
  }
}

std::vector<uint8_t> damagedComment() {
  VectorSink sink;
  ArchiveWriter w(sink);
  EXPECT_TRUE(w.Start(ArchiveOptions()));
  // The byte is flipped right after the comment block is written and before the entry is added. So
  // only the comment block is damaged, and the entry and the end block come out intact.
  EXPECT_TRUE(w.AddComment(toBytes(";script"), false));
  sink.bytes[7 + 13] ^= 0xFF;  // the comment block's stored CRC
  entry("ok.txt", "ok")(w);
  EXPECT_TRUE(w.Finish());
  return sink.bytes;
}

TEST(CliHostile, DamagedCommentBlockIsNoComment) {
  TempDir dir;
  dir.writeFile("c.zuk", damagedComment());
  CliResult listed = runZuk({"l", "--json", "c.zuk"}, dir.nativePath().string());
  EXPECT_EQ(listed.exitCode, 1) << listed.err;
  EXPECT_TRUE(contains(listed.out, "\"comment\":null")) << listed.out;
  EXPECT_TRUE(contains(listed.err, "The file \"CMT- ???\" header is corrupt")) << listed.err;

  // Extraction goes past the bad comment: ok.txt is still written, with exit code 1.
  Extraction x(damagedComment());
  EXPECT_EQ(x.result.exitCode, 1) << x.result.err;
  EXPECT_EQ(x.files.size(), 1u);
}

TEST(CliHostile, TestingWritesNothing) {
  // "t" gets no destination, so files must stay empty. A CRC failure under test still gives exit
  // code 3, just as it does under x.
  Extraction x(flippedData(), "t");
  EXPECT_EQ(x.result.exitCode, 3) << x.result.err;
  EXPECT_TRUE(contains(x.result.err, "CRC failed in c.txt"));
  EXPECT_TRUE(x.files.empty());
}

// Cut short anywhere, an archive says so and fails: inside the main block, inside a later
// header, inside an entry's data, before the end block, inside it. Listing, testing and
// extracting agree.
TEST(CliHostile, ArchiveCutShortIsAnUnexpectedEnd) {
  VectorSink sink;
  ArchiveWriter w(sink);
  ASSERT_TRUE(w.Start(ArchiveOptions()));
  // Offsets are taken after Start, after the first entry and before Finish. Each cut below is
  // measured from them.
  const size_t mainEnd = sink.bytes.size();
  entry("ok.txt", "ok")(w);
  const size_t secondStart = sink.bytes.size();
  entry("t.txt", std::string(1000, 't'))(w);
  const size_t endStart = sink.bytes.size();
  ASSERT_TRUE(w.Finish());
  const std::vector<uint8_t> whole = sink.bytes;
  const struct {
    const char* label;
    size_t size;
  } cuts[] = {
      {"inside the main block", 8},
      {"after the main block", mainEnd},
      {"inside a file header", secondStart + 10},
      {"inside an entry's data", endStart - 600},
      {"before the end block", endStart},
      {"inside the end block", endStart + 3},
  };
  for (const auto& cut : cuts) {
    for (const char* command : {"l", "t", "x"}) {
      SCOPED_TRACE(std::string(cut.label) + ", zuk " + command);
      Extraction x(std::vector<uint8_t>(whole.begin(), whole.begin() + cut.size), command);
      EXPECT_EQ(x.result.exitCode, 3) << x.result.err;
      EXPECT_TRUE(contains(x.result.err, "a.zuk: Unexpected end of archive")) << x.result.err;
      EXPECT_FALSE(contains(x.result.err, "???")) << x.result.err;
      EXPECT_FALSE(contains(x.result.err, "unknown format")) << x.result.err;
    }
  }
  // The uncut archive lists with exit code 0, which shows that the failures above come from the
  // cuts alone.
  Extraction intact(whole, "l");
  EXPECT_EQ(intact.result.exitCode, 0) << intact.result.err;
}

}  // namespace
}  // namespace zuk::test
