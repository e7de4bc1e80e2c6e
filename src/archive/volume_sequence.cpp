#include "archive/volume_sequence.h"

#include "platform/encodings.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "format/format_constants.h"

namespace zuk {

namespace {

bool isDigit(char ch) { return isDecimalDigit(static_cast<unsigned char>(ch)); }

// Inserts ch at pos when the buffer has room for it.
void insertChar(char* name, char* pos, char ch) {
  const size_t length = strLength(name);
  if (length + 1 >= static_cast<size_t>(kNameCapacity)) return;
  memMove(pos + 1, pos, length - static_cast<size_t>(pos - name) + 1);
  *pos = ch;
}

// Makes sure the name ends in an extension that can be counted: none, an empty one, or
// that of a self-extracting first volume becomes "zuk". Returns the character after the dot.
char* prepareExtension(char* name) {
  char* dot = const_cast<char*>(findExtension(name));
  if (!dot) {
    const size_t length = strLength(name);
    if (length + 4 >= static_cast<size_t>(kNameCapacity)) return name + length;
    strAppend(name, ".zuk");
    return name + length + 1;
  }
  char* ext = dot + 1;
  if (ext[0] == 0 || strCompareNoCase(ext, "exe") == 0 || strCompareNoCase(ext, "sfx") == 0) {
    if (static_cast<size_t>(ext - name) + 3 < static_cast<size_t>(kNameCapacity))
      strCopy(ext, "zuk");
  }
  return ext;
}

void nextOldStyle(char* ext) {
  if (ext[0] == 0) return;
  if (ext[1] != 0 && isDigit(ext[1]) && isDigit(ext[2])) {
    for (char* p = ext + 2;; --p) {
      if (p == ext) {
        // The first character is not a digit of the count: 9 turns into A, anything else
        // simply moves on (z99 -> {00).
        *p = *p == '9' ? 'A' : static_cast<char>(*p + 1);
        return;
      }
      if (*p != '9') {
        ++*p;
        return;
      }
      *p = '0';
    }
  }
  ext[1] = '0';
  ext[2] = '0';
  ext[3] = 0;
}

void nextNewStyle(char* name) {
  char* p = const_cast<char*>(findVolumeNumberEnd(name));
  for (;;) {
    if (*p != '9') {
      ++*p;
      return;
    }
    *p = '0';
    if (p == name || !isDigit(p[-1])) {
      insertChar(name, p, '1');
      return;
    }
    --p;
  }
}

}  // namespace

void NextVolumeName(char* name, bool oldStyle) {
  char* ext = prepareExtension(name);
  if (oldStyle) {
    // The extension needs room for three characters and the terminator.
    if (static_cast<size_t>(ext - name) + 4 >= static_cast<size_t>(kNameCapacity)) return;
    nextOldStyle(ext);
  } else {
    nextNewStyle(name);
  }
}

bool FirstVolumeName(char* name, bool oldStyle, const char* firstExtension) {
  if (!oldStyle) {
    char* last = const_cast<char*>(findVolumeNumberEnd(name));
    if (!isDigit(*last)) return false;
    char* p = last;
    while (p > name && isDigit(p[-1])) --p;
    for (; p < last; ++p) *p = '0';
    *last = '1';
  }
  char* dot = const_cast<char*>(findExtension(name));
  // A new-style name without an extension of its own ends in its number (name.part3).
  if (!dot || (!oldStyle && dot < findVolumeNumberEnd(name))) dot = name + strLength(name);
  const size_t stem = static_cast<size_t>(dot - name);
  const size_t extension = strLength(firstExtension);
  if (stem + 1 + extension >= static_cast<size_t>(kNameCapacity)) return false;
  if (extension == 0) {
    *dot = 0;
  } else {
    dot[0] = '.';
    strCopy(dot + 1, firstExtension);
  }
  return true;
}

bool FollowsInSet(const char* first, const char* later, bool oldStyle, int maxSteps) {
  char name[kNameCapacity];
  copyBounded(name, first, kNameCapacity);
  for (int step = 0; step < maxSteps; ++step) {
    NextVolumeName(name, oldStyle);
    if (strCompareNoCase(name, later) == 0) return true;
  }
  return false;
}

}  // namespace zuk
