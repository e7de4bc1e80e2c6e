/*
 * Tests MessageCatalog, which turns an English text, with its kind and optional context, into a
 * key through catalogKey and looks that key up in a block of key="text" lines. Blocks come from
 * memory through loadFromBytes or from a file where findCatalogMarker locates them. Escapes in the
 * block are undone on load, and a missing, malformed or too-long translation leaves the English
 * text. Other tests cover the layout entries for right-to-left and dialog scale, and the global
 * catalog that loadMessage uses once installed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/messages.h"
#include "sfx/common/message_catalog.h"
#include "support/temp_dir.h"

namespace zuk {
namespace {

// Blocks may start with this marker line; loadFromBytes also accepts blocks without it.
const std::string kMarker = "***messages***";
// Built with an explicit length so the embedded bytes are kept, then one zero byte is added. A
// block placed after these bytes in a file is not found.
const std::string kArchive = std::string("Zuk!\x1A\x07", 6) + std::string(1, '\0');

// The buffer is prefilled with '?' and only the text up to the first zero is returned, so output
// that lacks a terminator shows up as stray characters.
std::string translate(const MessageCatalog& c, const char* english, const char* context,
                      TextKind kind, size_t capacity = 1024) {
  std::string dest(capacity, '?');
  c.translateText(&dest[0], capacity, english, context, kind);
  return dest.c_str();
}

// Returns the catalog so that a load can be chained into a call.
MessageCatalog& loaded(MessageCatalog& c, const std::string& block) {
  c.loadFromBytes(block.data(), block.size());
  return c;
}

// The key depends on kind, context and English text together, and an empty English text still has
// a key.
TEST(MessageCatalog, Keys) {
  struct Case {
    TextKind kind;
    const char* context;
    const char* english;
    uint32_t key;
  } cases[] = {
      {TextKind::Message, nullptr, "Close", 0x28968711u},
      {TextKind::Dialog, "STARTDLG", "Install", 0x077e53dfu},
      {TextKind::Dialog, "LTR", "LTR", 0x50a17ae8u},
      {TextKind::Dialog, "STARTDLG", "", 0x3478d231u},
  };
  for (const Case& c : cases) EXPECT_EQ(catalogKey(c.kind, c.context, c.english), c.key);
}

TEST(MessageCatalog, TranslatesLines) {
  MessageCatalog c;
  // The block mixes a comment line, blank lines and a key no lookup asks for; none of them
  // disturbs the others. Text after the closing quote is ignored, and "\\q" is an escape the
  // loader does not know.
  loaded(c, kMarker +
                "\r\n; a comment\r\n\r\n"
                "28968711=\"Schlie\xc3\x9f"
                "en\"\r\n"
                "077e53df=\"Sag \\\"Ja\\\" \"trailing text\n"
                "0badc0de=\"unused\"\n"
                "c0ffee00=\"Tab\\there\\nnext\\\\ \\q\"");
  struct Case {
    const char* english;
    const char* context;
    TextKind kind;
    const char* expected;
  } cases[] = {
      {"Close", nullptr, TextKind::Message,
       "Schlie\xc3\x9f"
       "en"},
      // The same text of another kind or context has another key.
      {"Close", "STARTDLG", TextKind::Dialog, "Close"},
      // Quotes inside the text: only the last one of the line ends it.
      {"Install", "STARTDLG", TextKind::Dialog, "Sag \"Ja\" "},
      {"Not there", nullptr, TextKind::Message, "Not there"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(translate(c, k.english, k.context, k.kind), k.expected) << k.english;
  EXPECT_FALSE(c.rightToLeft());
}

// "\\n", "\\r", "\\t", "\\\"" and "\\\\" are undone, while "\\q" stays as backslash and q. Each CR
// or LF becomes one 0x0c byte, so CRLF gives two, and a trailing backslash is kept.
TEST(MessageCatalog, UnescapesAndSeparatesLines) {
  MessageCatalog c;
  loaded(c, "a\\n\\r\\t\\\"\\\\\\q\r\nb\nc\\");
  EXPECT_EQ(std::string(c.blockText(), c.blockSize()),
            "a\n\r\t\"\\\\q\x0c\x0c"
            "b\x0c"
            "c\\");
  // A zero byte ends the block.
  loaded(c, std::string("x\0y", 3));
  // The zero byte stops the block after "x", giving a size of 1.
  EXPECT_EQ(c.blockSize(), 1u);
}

TEST(MessageCatalog, BadLinesLeaveTextsTranslatedOrEnglish) {
  // The key of "Install" in the start dialog, 077e53df, has letters to put in upper case.
  const uint32_t install = catalogKey(TextKind::Dialog, "STARTDLG", "Install");
  char key[9];
  // Writes the key as eight lowercase hex digits, the form the loader accepts; the copy made next
  // is in upper case.
  snprintf(key, sizeof key, "%08x", install);
  const std::string k = key;
  std::string upper = k;
  for (char& ch : upper) ch = static_cast<char>(toupper(ch));
  struct Case {
    const char* name;
    std::string block;
    std::string expected;
  } cases[] = {
      {"no closing quote keeps the line", k + "=\"Zu\nnext", "Zu"},
      {"no closing quote on the last line", k + "=\"Zu", "Zu"},
      {"upper-case key", upper + "=\"Zu\"", "Install"},
      {"no quote after =", k + "=Zu", "Install"},
      {"key not at a line start", " " + k + "=\"Zu\"", "Install"},
      {"cut key at the end", k.substr(0, 5), "Install"},
      {"key and = only", k + "=", "Install"},
      {"binary bytes around", std::string("\xff\x01\x80\n", 4) + k + "=\"\xfe\x02\"\n\x90",
       "\xfe\x02"},
      {"empty translation", k + "=\"\"", ""},
      {"too long for the buffer", k + "=\"" + std::string(300, 'x') + "\"", "Install"},
      {"64 KiB without a line end", std::string(70000, 'y') + "\n" + k + "=\"Zu\"", "Install"},
  };
  // A fresh catalog per case, so one block cannot leave texts behind for the next.
  for (const Case& t : cases) {
    MessageCatalog c;
    loaded(c, t.block);
    // The 256-byte buffer is what makes the 300-character translation too long.
    EXPECT_EQ(translate(c, "Install", "STARTDLG", TextKind::Dialog, 256), t.expected) << t.name;
  }
}

TEST(MessageCatalog, InPlaceAndBoundedBuffers) {
  MessageCatalog c;
  loaded(c, "28968711=\"Schliessen\"");
  char buffer[16] = "Close";
  // The English text and the destination share one buffer, so the translation is written over its
  // own input.
  c.translateText(buffer, sizeof buffer, buffer, nullptr, TextKind::Message);
  EXPECT_STREQ(buffer, "Schliessen");
  // A translation that does not fit leaves the English text (cut only if it is too long).
  EXPECT_EQ(translate(c, "Close", nullptr, TextKind::Message, 8), "Close");
  // With no catalog, "Close" in a 4-byte buffer is cut to "Clo" and terminated.
  MessageCatalog empty;
  EXPECT_EQ(translate(empty, "Close", nullptr, TextKind::Message, 4), "Clo");
}

TEST(MessageCatalog, LayoutDirectionAndScale) {
  MessageCatalog c;
  // These keys are the "LTR" and empty-text STARTDLG entries from the Keys test. "RTL" turns
  // right-to-left on, and "120*100" gives the dialog's two scale factors.
  loaded(c, "50a17ae8=\"RTL\"\n3478d231=\"120*100\"\n");
  EXPECT_TRUE(c.rightToLeft());
  int sx = 0, sy = 0;
  EXPECT_TRUE(c.dialogScale("STARTDLG", &sx, &sy));
  EXPECT_EQ(sx, 120);
  EXPECT_EQ(sy, 100);
  // A dialog without an entry returns false and leaves the first factor at 100.
  EXPECT_FALSE(c.dialogScale("LICENSEDLG", &sx, &sy));
  EXPECT_EQ(sx, 100);

  // Lower-case "rtl" does not turn right-to-left on, and a bare "*" gives 0 for both factors.
  loaded(c, "50a17ae8=\"rtl\"\n3478d231=\"*\"");
  EXPECT_FALSE(c.rightToLeft());
  EXPECT_TRUE(c.dialogScale("STARTDLG", &sx, &sy));
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
  // The third argument forces right-to-left even for an empty block.
  c.loadFromBytes("", 0, true);
  EXPECT_TRUE(c.rightToLeft());
}

// Per the rows, the file is searched in 8 KiB chunks, and a block that spans a chunk boundary is
// still found. A block beyond 64 chunks, one after the archive marker, or a marker cut short gives
// -1. The result is the marker's byte offset.
TEST(MessageCatalog, FindsTheBlockInAFile) {
  test::TempDir dir;
  const std::string block = kMarker + "\n28968711=\"Zu\"\n";
  const std::string module(20000, 'm');
  struct Case {
    const char* name;
    std::string file;
    int64_t at;
  } cases[] = {
      {"before the archive", module + block + kArchive + "data", 20000},
      {"across the 8 KiB boundary", std::string(8190, 'm') + block + kArchive, 8190},
      {"at the start", block, 0},
      {"after the archive marker", module + kArchive + block, -1},
      {"no block", module + kArchive, -1},
      {"beyond 64 chunks", std::string(64 * 8192, 'm') + block, -1},
      {"short file", "***messages", -1},
  };
  for (const Case& t : cases) {
    // Every case writes the same file name, replacing the file from the case before.
    dir.writeFile("module", t.file);
    const std::string path = dir.enginePath("module");
    EXPECT_EQ(findCatalogMarker(path.c_str()), t.at) << t.name;
    MessageCatalog c;
    // loadFromFile succeeds exactly when findCatalogMarker found a block.
    EXPECT_EQ(c.loadFromFile(path.c_str()), t.at >= 0) << t.name;
    EXPECT_EQ(translate(c, "Close", nullptr, TextKind::Message), t.at >= 0 ? "Zu" : "Close")
        << t.name;
  }
  MessageCatalog c;
  EXPECT_FALSE(c.loadFromFile(dir.enginePath("missing").c_str()));
}

TEST(MessageCatalog, LoadMessageGoesThroughTheCatalog) {
  loaded(messageCatalog(),
         "28968711=\"Schlie\xc3\x9f"
         "en\"\n");
  // Installing makes loadMessage go through the global catalog; MsgError has no entry and stays
  // English.
  installMessageCatalog();
  EXPECT_STREQ(loadMessage(MsgClose),
               "Schlie\xc3\x9f"
               "en");
  EXPECT_STREQ(loadMessage(MsgError), "Error");
  // Removing the translator and clearing the catalog puts back the English text, so later tests do
  // not see this block.
  setMessageTranslator(nullptr);
  messageCatalog().clear();
  EXPECT_STREQ(loadMessage(MsgClose), "Close");
}

}  // namespace
}  // namespace zuk
