/*
 * Reads a translation file and puts the marker line in front unless the file already opens with
 * it. It ends the text with a line break, rejects a zero byte or an archive marker inside it, and
 * appends the terminating zero while keeping the whole within the module's read limit.
 */
#include "pack/translation_block.h"

#include <cstdio>
#include <cstring>

#include "archive/block_records.h"

namespace zuk {

namespace {

const char kMarkerLine[] = "***messages***\r\n";

}  // namespace

bool makeTranslationBlock(const std::string& path, std::vector<uint8_t>& block,
                          std::string& error) {
  std::vector<uint8_t> text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read the translation " + path;
    return false;
  }
  uint8_t buffer[65536];
  size_t n;
  // Reading stops once more than the limit is held, since the size check below rejects such a file
  // anyway.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() <= kTranslationBlockLimit)
    text.insert(text.end(), buffer, buffer + n);
  const bool readOk = !std::ferror(f);
  std::fclose(f);
  if (!readOk) {
    error = "cannot read the translation " + path;
    return false;
  }

  block.clear();
  // The comparison leaves out the CRLF, so a file whose marker line ends in a bare LF, or with no
  // break at all, still counts as starting with the marker.
  const size_t markerSize = strlen(kMarkerLine) - 2;
  if (text.size() < markerSize || memcmp(text.data(), kMarkerLine, markerSize) != 0)
    block.assign(kMarkerLine, kMarkerLine + strlen(kMarkerLine));
  block.insert(block.end(), text.begin(), text.end());
  if (!block.empty() && block.back() != '\n' && block.back() != '\r') {
    block.push_back('\r');
    block.push_back('\n');
  }

  for (size_t i = 0; i < block.size(); ++i) {
    if (block[i] == 0) {
      error = "the translation " + path + " holds a zero byte; it would end the block there";
      return false;
    }
    if (i + kMarkerSize <= block.size() && memcmp(&block[i], kMarker, kMarkerSize) == 0) {
      error = "the translation " + path + " holds an archive marker";
      return false;
    }
  }
  // The zero byte ends the block, so the module never reads the archive as translations.
  if (block.size() + 1 > kTranslationBlockLimit) {
    error = "the translation " + path + " is larger than 64 KiB";
    return false;
  }
  block.push_back(0);
  return true;
}

}  // namespace zuk
