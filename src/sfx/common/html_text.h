// The text rules of the HTML pane that hold on every platform: telling HTML from plain
// text, turning plain text into HTML, and rendering HTML as plain text where no browser
// control can show it (the Windows fallback, the console module).
#pragma once

#include <string>

namespace zuk {

// True when a "<" is directly followed by "/" and a ">" follows within offsets 2 to 19.
bool hasClosingTag(const char* text);
// A style line, then the text with runs of k >= 2 CR LF pairs as k - 1 "<br>" and every
// blank after a blank as "&nbsp;".
std::string plainTextToHtml(const char* text);
// Tags dropped ("</p>" and "<br>" become line breaks, style blocks vanish); for HTML also
// entities dropped and line ends turned into blanks; runs of blanks collapse.
std::string htmlToPlainText(const char* text);
// What a plain text control shows for a pane's text: plainTextToHtml unless the text is
// HTML already, then htmlToPlainText.
std::string paneFallbackText(const char* text);

}  // namespace zuk
