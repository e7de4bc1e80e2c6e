// The name field of a file entry: the OEM name alone, the OEM name followed by the compact
// wide encoding, or the whole name in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zuk {

enum class NameForm {
  Auto,     // plain OEM for ASCII names; compact wide when the name has an OEM rendering,
            // UTF-8 otherwise
  Compact,  // always the OEM name plus the compact wide form (for non-ASCII names)
  Utf8,     // always UTF-8 for non-ASCII names
};

// The compact wide encoding of wide, relative to the narrow bytes that precede it in the
// name field. Runs that repeat the narrow bytes, or differ from them by a constant under
// one common high byte, take two or three bytes for up to 129 characters.
std::vector<uint8_t> encodeWideName(const std::string& narrow, const std::u16string& wide);

struct NameField {
  std::vector<uint8_t> bytes;
  bool unicode = false;  // the entry needs FileUnicodeName
};

// Builds the field for a name (backslash separators). False when the name is empty, has
// a zero unit, or does not fit the 1023-character name buffers.
bool buildNameField(const std::u16string& name, NameForm form, NameField& out);

// UTF-16 <-> the system's ANSI text, through the platform's converters.
bool wideToAnsiString(const std::u16string& wide, std::string& out);
bool ansiToWideString(const std::string& ansi, std::u16string& out);

}  // namespace zuk
