// The translation block an installer carries between its module and its archive: the
// marker line, the translator's lines, and a zero byte that ends the block before the
// archive's bytes (the module reads up to 64 KiB from the marker).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace zuk {

constexpr size_t kTranslationBlockLimit = 65536;

// Builds the block from a translation file (native path). A file that does not start with
// the marker gets the marker line in front. False, with the reason in error, when the file
// cannot be read, holds a zero byte or an archive marker, or is too large for the module
// to read whole.
bool makeTranslationBlock(const std::string& path, std::vector<uint8_t>& block, std::string& error);

}  // namespace zuk
