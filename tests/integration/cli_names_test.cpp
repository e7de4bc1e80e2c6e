// Stored names at the edges: names that name nothing must fail loudly and let the next
// entries through, and long names must land whole below the destination whether it is
// given on the command line or is the current folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "integration/cli_runner.h"
#include "integration/tree_support.h"
#include "pack/archive_writer.h"
#include "pack/name_encoder.h"
#include "platform/crc32.h"
#include "platform/paths.h"
#include "support/byte_vectors.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

enum class Form { Stored, CompactWide, Utf8 };

struct Named {
  std::vector<uint8_t> field;  // the name field as stored
  uint16_t flags = 0;
};

// narrow is the stored (ASCII) name; wide the Unicode one for the wide forms.
Named nameField(Form form, const std::string& narrow, const std::u16string& wide) {
  Named n;
  if (form == Form::Stored) {
    n.field = toBytes(narrow);
  } else if (form == Form::Utf8) {
    std::string utf8;
    for (char16_t c : wide) {
      if (c < 0x80) {
        utf8.push_back(static_cast<char>(c));
      } else {
        utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    n.field = toBytes(utf8);
    n.flags = FileUnicodeName;
  } else {
    n.field = toBytes(narrow);
    n.field.push_back(0);
    std::vector<uint8_t> encoded = encodeWideName(narrow, wide);
    n.field.insert(n.field.end(), encoded.begin(), encoded.end());
    n.flags = FileUnicodeName;
  }
  return n;
}

struct Item {
  Named name;
  std::string data;
  bool folder = false;
};

std::vector<uint8_t> archiveOf(const std::vector<Item>& items) {
  VectorSink sink;
  ArchiveWriter w(sink);
  EXPECT_TRUE(w.Start(ArchiveOptions()));
  for (const Item& item : items) {
    EntryInfo info;
    info.name = u"placeholder";
    RawEntryHeader h;
    EXPECT_TRUE(w.PrepareEntry(info, item.data.size(), item.data.size(),
                               crc32Of(item.data.data(), item.data.size()), h));
    h.name = item.name.field;
    h.flags |= item.name.flags;
    if (item.folder) {
      h.flags |= FileDirectoryMask;
      h.fileAttr = 0x10;
    }
    EXPECT_TRUE(w.WriteEntryRaw(h, toBytes(item.data)));
  }
  EXPECT_TRUE(w.Finish());
  return sink.bytes;
}

Item file(const std::string& name, const std::string& data) {
  return {nameField(Form::Stored, name, {}), data};
}

// Runs zuk x on the archive: with dest as the DEST argument, or (empty withDest) from
// inside dest with no DEST. Returns what landed below dest.
struct NameRun {
  TempDir root;
  CliResult result;
  std::map<std::string, std::string> files;

  NameRun(const std::vector<uint8_t>& archive, bool withDest,
          const std::string& destPart = "dest") {
    root.writeFile("a.zuk", archive);
    const fs::path dest = root.nativePath(destPart);
    fs::create_directories(withDest ? root.nativePath() : dest);
    std::vector<std::string> args{"x", root.nativePath("a.zuk").string()};
    if (withDest) args.push_back(dest.string());
    result = runZuk(args, withDest ? root.nativePath().string() : dest.string());
    files = filesBelow(dest);
  }
};

TEST(CliNames, NamesThatNameNothingAreCreateErrors) {
  struct Case {
    const char* label;
    Item item;
    const char* shown;  // the name in the message, as the terminal shows it ('/')
  };
  const Case cases[] = {
      {"dot", file(".", "lost"), "."},
      {"dot dot", file("..", "lost"), ".."},
      {"separators only", file("\\\\/", "lost"), "///"},
      {"empty name field", file("", "lost"), ""},
      {"dots in a folder", file("a\\..", "lost"), "a/.."},
      {"trailing separator", file("sub\\", "lost"), "sub/"},
      {"compact wide dot", {nameField(Form::CompactWide, "x", u"."), "lost"}, "x"},
      {"UTF-8 dot dot", {nameField(Form::Utf8, "", u".."), "lost"}, ".."},
      {"folder named dot", {nameField(Form::Stored, ".", {}), "", true}, "."},
  };
  for (const Case& c : cases) {
    for (bool withDest : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (withDest ? " with DEST" : " without DEST"));
      NameRun run(archiveOf({file("before.txt", "ok"), c.item, file("after.txt", "ok")}), withDest);
      EXPECT_EQ(run.result.exitCode, 9) << run.result.err;
      EXPECT_TRUE(contains(run.result.err, std::string("Cannot create ") + c.shown + "\n"))
          << run.result.err;
      const std::map<std::string, std::string> want{{"after.txt", "ok"}, {"before.txt", "ok"}};
      EXPECT_EQ(run.files, want);
    }
  }
}

// A stored name of exactly length characters (bytes in the UTF-8 form): folders of part
// characters, then a file; the last character is wide in the wide forms.
struct LongName {
  std::string narrow;  // '\' separated
  std::u16string wide;
  std::string expected;  // the path below the destination, UTF-8 with '/'
};

LongName longName(Form form, size_t length, size_t part) {
  LongName n;
  const size_t wideExtra = form == Form::Utf8 ? 1 : 0;  // e-acute takes two UTF-8 bytes
  std::string path;
  char letter = 'a';
  while (path.size() + part + 1 + 8 < length) {
    path += std::string(part, letter) + "\\";
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  path += std::string(length - path.size() - wideExtra, 'f');
  n.narrow = path;
  n.wide.assign(path.begin(), path.end());
  n.expected = toSlashPath(path);
  if (form != Form::Stored) {
    n.wide.back() = u'\u00e9';
    n.expected.back() = '\xc3';
    n.expected += '\xa9';
  }
  return n;
}

TEST(CliNames, LongNamesLandWhole) {
  struct Case {
    const char* label;
    size_t length;
    size_t part;
  };
  const Case cases[] = {
      {"short", 40, 200},
      {"one long part", 250, 300},
      {"near the limit", 1000, 100},
      {"at the limit", 1023, 100},
      {"deep chain at the limit", 1023, 1},
  };
  const struct {
    const char* label;
    Form form;
  } forms[] = {
      {"stored", Form::Stored}, {"compact wide", Form::CompactWide}, {"UTF-8", Form::Utf8}};
  const std::string longDest = std::string(200, 'p') + "/" + std::string(200, 'q') + "/dest";
  int overLimit = 0;
  for (const auto& f : forms) {
    for (const Case& c : cases) {
      for (int where = 0; where < 3; ++where) {
        const bool withDest = where != 0;
        SCOPED_TRACE(std::string(f.label) + ", " + c.label +
                     (where == 0   ? ", no DEST"
                      : where == 1 ? ", DEST"
                                   : ", long DEST"));
        LongName n = longName(f.form, c.length, c.part);
#ifdef _WIN32
        // Windows takes no longer path (MAX_PATH) for the current folder, nor for any name
        // outside the \\?\ form; the temporary folder's own name is at most 40 more.
        const size_t full = fs::temp_directory_path().native().size() + 40 +
                            (where == 2 ? longDest.size() : 4) + 1 + c.length;
        if (full >= 260) {
          ++overLimit;
          continue;
        }
#endif
        Item item{nameField(f.form, n.narrow, n.wide), "whole"};
        NameRun run(archiveOf({item, file("next.txt", "ok")}), withDest,
                    where == 2 ? longDest : "dest");
        EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
        const std::map<std::string, std::string> want{{n.expected, "whole"}, {"next.txt", "ok"}};
        EXPECT_EQ(run.files, want);
      }
    }
  }
  if (overLimit > 0)
    std::printf("%d cases skipped: their paths are over the 260 characters of Windows\n",
                overLimit);
}

}  // namespace
}  // namespace zuk::test
