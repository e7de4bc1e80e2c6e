/*
 * Converts pane text between plain text and a simple HTML form by scanning it character by
 * character, with a case-insensitive prefix test for tags. paneFallbackText chains the two
 * conversions so that plain text meets the same stripping rules as authored HTML.
 */
#include "sfx/common/html_text.h"

#include "platform/runtime.h"

namespace zuk {

namespace {

constexpr char kPlainStyle[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

bool startsNoCase(const char* p, const char* word) {
  return strCompareNoCaseN(p, word, strLength(word)) == 0;
}

// The position of word (ignoring case) at or after p, or null.
const char* findNoCase(const char* p, const char* word) {
  for (; *p; ++p)
    if (startsNoCase(p, word)) return p;
  return nullptr;
}

}  // namespace

bool hasClosingTag(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (p[0] != '<' || p[1] != '/') continue;
    // Example: "</b>" matches with '>' at offset 3; a closing tag whose name runs past 17
    // characters is not seen.
    for (int i = 2; i <= 19 && p[i]; ++i)
      if (p[i] == '>') return true;
  }
  return false;
}

std::string plainTextToHtml(const char* text) {
  std::string out = kPlainStyle;
  for (const char* p = text; *p;) {
    if (p[0] == '\r' && p[1] == '\n') {
      int pairs = 0;
      const char* q = p;
      while (q[0] == '\r' && q[1] == '\n') {
        ++pairs;
        q += 2;
      }
      // Example: three CR LF pairs become two "<br>"; a single pair is copied through.
      if (pairs >= 2) {
        for (int i = 1; i < pairs; ++i) out += "<br>";
        p = q;
        continue;
      }
      out += "\r\n";
      p += 2;
      continue;
    }
    // The first blank of a run stays literal: "a   b" becomes "a &nbsp;&nbsp;b".
    if (p[0] == ' ' && p > text && p[-1] == ' ')
      out += "&nbsp;";
    else
      out += *p;
    ++p;
  }
  return out;
}

std::string htmlToPlainText(const char* text) {
  const bool html = hasClosingTag(text);
  std::string out;
  const char* p = text;
  while (*p) {
    if (*p != '<') {
      char c = *p;
      if (html && (c == '\r' || c == '\n')) c = ' ';
      if (html && c == '&') {
        const char* semicolon = nullptr;
        // An & with a ; within 20 characters drops the whole entity, "&nbsp;" included; otherwise
        // the & is kept.
        for (int i = 1; i <= 20 && p[i]; ++i)
          if (p[i] == ';') {
            semicolon = p + i;
            break;
          }
        if (semicolon) {
          p = semicolon + 1;
          continue;
        }
      }
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
      ++p;
      continue;
    }
    if (startsNoCase(p, "</p>")) out += "\r\n\r\n";
    if (startsNoCase(p, "<br>")) out += "\r\n";
    if (startsNoCase(p, "<style>")) {
      const char* end = findNoCase(p, "</style>");
      // 8 is the length of "</style>"; an unclosed style block or tag swallows the rest of the
      // text.
      p = end ? end + 8 : p + strLength(p);
    } else {
      const char* close = strFindChar(p, '>');
      p = close ? close + 1 : p + strLength(p);
    }
  }
  return out;
}

std::string paneFallbackText(const char* text) {
  if (hasClosingTag(text)) return htmlToPlainText(text);
  // The added style line contains "</style>", so the result counts as HTML: "a\r\n\r\nb" becomes
  // "a\r\nb", and a lone CR LF becomes a blank.
  return htmlToPlainText(plainTextToHtml(text).c_str());
}

}  // namespace zuk
