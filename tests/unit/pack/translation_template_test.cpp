// GCC 12 reports a false "may be used uninitialized" inside std::regex when optimising
// with the sanitizers on.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "pack/translation_template.h"

namespace zuk {
namespace {

// A file that cannot be opened gives an empty string, which the caller's ASSERT_FALSE reports.
std::string resource(const std::string& name) {
  std::ifstream in(std::string(ZUK_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The dialog texts the packer lists are exactly those of the module's templates.
TEST(TranslationTemplate, DialogTextsMatchTheTemplates) {
  std::set<std::string> fromTemplates;
  for (const char* file : {"zuksfx.rc", "prompts.rc"}) {
    // Joins a string continued across lines by removing quote, whitespace with a newline, quote;
    // for example, "ab" then "cd" on the next line becomes "abcd".
    std::string rc = std::regex_replace(resource(file), std::regex("\"\\s*\\n\\s*\""), "");
    ASSERT_FALSE(rc.empty()) << file;
    std::istringstream lines(rc);
    std::string line, dialog;
    const std::regex header("^(\\w+) DIALOGEX");
    // Captures the first quoted string after a keyword, letting a doubled quote stand inside it.
    const std::regex text("^\\s*\\w+\\s+\"((?:[^\"]|\"\")+)\"");
    std::smatch m;
    while (std::getline(lines, line)) {
      // A STRINGTABLE line ends the current dialog, so its strings are not counted as dialog
      // texts.
      if (std::regex_search(line, m, header))
        dialog = m[1];
      else if (line.rfind("STRINGTABLE", 0) == 0)
        dialog.clear();
      else if (!dialog.empty() && std::regex_search(line, m, text))
        fromTemplates.insert(dialog + "|" +
                             std::regex_replace(m[1].str(), std::regex("\"\""), "\""));
    }
  }
  size_t count = 0;
  // Keys of the form dialog|text are compared as sets, so order and duplicates do not matter.
  const DialogText* texts = moduleDialogTexts(&count);
  std::set<std::string> listed;
  for (size_t i = 0; i < count; ++i)
    listed.insert(std::string(texts[i].dialog) + "|" + texts[i].text);
  EXPECT_EQ(listed, fromTemplates);
}

TEST(TranslationTemplate, LinesEscapeWhatTheBlockUnescapes) {
  // The id is eight zero-padded lowercase hex digits (0xab gives 000000ab), followed by the quoted
  // text and CRLF.
  EXPECT_EQ(translationLine(0x28968711u, "Close"), "28968711=\"Close\"\r\n");
  // Newline, backslash and tab are escaped, while quotes inside the text are left as they are.
  EXPECT_EQ(translationLine(0xabu, "a\nb\\c\t\"d\""), "000000ab=\"a\\nb\\\\c\\t\"d\"\"\r\n");
}

}  // namespace
}  // namespace zuk
