// The pane's text conversions on any text: plain text to HTML, HTML to plain text, and the
// fallback rendering. Checks the sizes the fixed buffers of the conversions rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sfx/common/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The texts are C strings: whatever follows a zero byte is never seen.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* p = text.c_str();
  const size_t length = std::char_traits<char>::length(p);
  zuk::hasClosingTag(p);
  const std::string html = zuk::plainTextToHtml(p);
  // A pane's buffer holds six times the text plus 256 bytes.
  if (html.size() > 6 * length + 256) abort();
  // Rendering never grows a text: its buffer holds the text's length plus one.
  const std::string plain = zuk::htmlToPlainText(p);
  if (plain.size() > length) abort();
  const std::string fallback = zuk::paneFallbackText(p);
  if (fallback.size() > html.size()) abort();
  return 0;
}
