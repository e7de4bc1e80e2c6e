/*
 * Tests that catalog texts, whether UTF-8 or already ANSI, reach the ANSI code page intact.
 * catalogTextToAnsi rewrites a buffer in place and reports whether the code page holds every
 * character. installAnsiMessageCatalog makes loadMessage keep the English text when a translation
 * cannot be shown. setCatalogText puts either form into a window without losing characters. The
 * catalog and the translator are global, so the first test resets both before it ends.
 */
#include "sfx/win32/catalog_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/messages.h"
#include "sfx/common/message_catalog.h"

namespace zuk {
namespace {

// The tests run with the ANSI code page 1252.
TEST(Win32CatalogText, MessagesAreRecodedToAnsiOrStayEnglish) {
  const struct {
    const char* name;
    const char* translated;
    // False means the code page lacks a character, and the buffer must then keep the translated
    // text unchanged.
    bool recoded;
    const char* ansi;
  } cases[] = {
      {"plain ASCII", "Fehler", true, "Fehler"},
      {"UTF-8 the code page holds",
       "Schlie\xc3\x9f"
       "en",
       true,
       "Schlie\xdf"
       "en"},
      {"UTF-8 the code page lacks", "\xd7\xa1\xd7\x92\xd7\x95\xd7\xa8", false, nullptr},
      {"already ANSI (not UTF-8)",
       "Schlie\xdf"
       "en",
       true,
       "Schlie\xdf"
       "en"},
  };
  for (const auto& c : cases) {
    char text[64];
    lstrcpynA(text, c.translated, sizeof text);
    EXPECT_EQ(catalogTextToAnsi(text, sizeof text), c.recoded) << c.name;
    // On failure the expectation compares against the input, proving the buffer was left
    // untouched.
    EXPECT_STREQ(text, c.recoded ? c.ansi : c.translated) << c.name;
  }

  // Through loadMessage: a Hebrew "Close" on this code page stays English, never "????".
  const std::string block =
      "***messages***\n28968711=\"\xd7\xa1\xd7\x92\xd7\x95\xd7\xa8\"\n"
      "664abaa4=\"Fehler \xc3\xbc\"\n";
  messageCatalog().loadFromBytes(block.data(), block.size());
  installAnsiMessageCatalog();
  EXPECT_STREQ(loadMessage(MsgClose), "Close");
  EXPECT_STREQ(loadMessage(MsgError), "Fehler \xfc");
  // Clearing the translator and the catalog keeps this global state out of later tests.
  setMessageTranslator(nullptr);
  messageCatalog().clear();
}

TEST(Win32CatalogText, WindowTextsKeepEveryCharacter) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const struct {
    const char* text;
    const wchar_t* shown;
  } cases[] = {
      {"\xd7\xa1\xd7\x92\xd7\x95\xd7\xa8", L"\x05e1\x05d2\x05d5\x05e8"},  // UTF-8 Hebrew
      {"Schlie\xdf"
       "en",
       L"Schlie\x00df"
       L"en"},  // ANSI
  };
  for (const auto& c : cases) {
    // The UTF-8 and ANSI inputs must both end as the same wide characters, so setCatalogText has
    // to tell the two forms apart itself.
    setCatalogText(window, c.text);
    wchar_t shown[64] = {};
    GetWindowTextW(window, shown, 64);
    EXPECT_STREQ(shown, c.shown) << c.text;
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace zuk
