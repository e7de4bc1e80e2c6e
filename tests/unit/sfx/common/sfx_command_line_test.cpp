// The module's command line and the text rules of the HTML pane.
#include <gtest/gtest.h>

#include "sfx/common/command_line.h"
#include "sfx/common/html_text.h"

namespace zuk::test {
namespace {

TEST(SfxCommandLine, SwitchesAndPassThrough) {
  struct Case {
    const char* line;
    const char* passThrough;
    int silent;
  };
  const Case cases[] = {
      {"setup.exe /s", " /s", 1},
      {"setup.exe /x -S", " /x -S", 1},
      {"setup.exe -s", "", 0},
      {"setup.exe /x \"-s\"", " /x \"-s\"", 0},
      {"setup.exe /sx", " /sx", 0},
      {"\"C:\\My Files\\setup.exe\" /a /b", " /a /b", 0},
      {"\"C:\\My Files /s\\setup.exe", "", 0},
      {"\"C:\\x /s\\setup.exe\" /S", " /S", 1},
      {"setup.exe", "", 0},
      {"setup.exe /x \"a /s\" /s", " /x \"a /s\" /s", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SfxScript script;
    char passThrough[kNameCapacity];
    parseCommandLine(c.line, passThrough, script);
    EXPECT_STREQ(passThrough, c.passThrough);
    EXPECT_EQ(script.silentMode, c.silent);
    EXPECT_EQ(script.silentFromCommandLine, c.silent == 1);
  }
}

TEST(SfxHtmlText, ClosingTags) {
  EXPECT_TRUE(hasClosingTag("a </b> c"));
  EXPECT_TRUE(hasClosingTag("</abcdefghijklmnopq>"));    // ">" at offset 19
  EXPECT_FALSE(hasClosingTag("</abcdefghijklmnopqr>"));  // ">" at offset 20
  EXPECT_FALSE(hasClosingTag("a < b > c"));
  EXPECT_FALSE(hasClosingTag("</"));
}

TEST(SfxHtmlText, PlainToHtml) {
  const std::string style = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
  EXPECT_EQ(plainTextToHtml("one\r\ntwo"), style + "one\r\ntwo");
  EXPECT_EQ(plainTextToHtml("one\r\n\r\n\r\ntwo"), style + "one<br><br>two");
  EXPECT_EQ(plainTextToHtml(" a  b   c"), style + " a &nbsp;b &nbsp;&nbsp;c");
}

TEST(SfxHtmlText, HtmlToPlain) {
  EXPECT_EQ(htmlToPlainText("<p>One &amp; two</p><br>three<style>x{}</style>!"),
            "One two\r\n\r\n\r\nthree!");
  EXPECT_EQ(htmlToPlainText("a\r\nb</b>"), "a b");
  // Entities and line ends are kept in plain text, dropped and joined in HTML.
  EXPECT_EQ(htmlToPlainText("plain &amp; simple\r\nnext"), "plain &amp; simple\r\nnext");
  EXPECT_EQ(htmlToPlainText("<b>x</b> &amp; y"), "x y");
  EXPECT_EQ(htmlToPlainText("fish & chips"), "fish & chips");
  EXPECT_EQ(htmlToPlainText("a <unclosed"), "a ");
  // A plain text with paragraphs, as the console and the Windows fallback show it.
  EXPECT_EQ(paneFallbackText("Para one\r\n\r\n\r\nPara  two\r\nsame"),
            "Para one\r\n\r\nPara two same");
}

}  // namespace
}  // namespace zuk::test
