// The portable part of the by-name operations: creating a whole path folder by folder.
#include "platform/file_ops.h"

#include "platform/encodings.h"
#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// The start of the last character, or null for an empty string.
const char* lastCharOf(const char* s) {
  const char* last = nullptr;
  // Steps character by character, so in a multi-byte code page the result is always the start of a
  // character, never a trail byte that happens to look like a separator.
  for (const char* p = s; *p; p = nextCharPos(p)) last = p;
  return last;
}

// Creates the folder named by the first units wide units. The ANSI name passed alongside is the
// matching bytes while the ANSI walk still has characters; once it has run out, the wide prefix is
// converted instead.
void createWidePrefix(const char* ansi, const char* ansiPos, const WideChar* wide, size_t units) {
  WideChar prefixW[kNameCapacity];
  memCopy(prefixW, wide, units * sizeof(WideChar));
  prefixW[units] = 0;
  char prefix[kNameCapacity];
  if (*ansiPos) {
    const size_t bytes = static_cast<size_t>(ansiPos - ansi);
    memCopy(prefix, ansi, bytes);
    prefix[bytes] = 0;
  } else if (!wideToAnsi(prefixW, prefix, sizeof(prefix))) {
    prefix[0] = 0;
  }
  createFolder(prefix, prefixW, 0);
}

void createAnsiPrefix(const char* ansi, const char* end) {
  char prefix[kNameCapacity];
  const size_t bytes = static_cast<size_t>(end - ansi);
  memCopy(prefix, ansi, bytes);
  prefix[bytes] = 0;
  createFolder(prefix, nullptr, 0);
}

}  // namespace

void createPath(const char* name, const WideChar* nameW, bool skipLast) {
  const char* ansi = name ? name : "";
  const bool wideMode = nameW && nameW[0];

  if (wideMode) {
    const char* a = ansi;
    // a moves one ANSI character for each wide unit, so the ANSI prefix matches the wide one where
    // every character takes one unit in both forms.
    for (size_t i = 0; i < static_cast<size_t>(kNameCapacity) - 1 && nameW[i]; ++i) {
      // Each backslash creates the folder before it: for "a\b\c" the calls create "a" and then
      // "a\b".
      if (nameW[i] == '\\') createWidePrefix(ansi, a, nameW, i);
      if (*a) a = nextCharPos(a);
    }
  } else {
    // Only the byte at each character start is tested, so trail bytes never count as separators.
    for (const char* p = ansi; *p && p - ansi < kNameCapacity - 1; p = nextCharPos(p))
      if (*p == '\\') createAnsiPrefix(ansi, p);
  }

  if (skipLast) return;
  if (*ansi) {
    const char* last = lastCharOf(ansi);
    // A name ending in a separator has already had its last folder created in the loop above;
    // otherwise the whole name is the last folder to create.
    if (!isSeparator(static_cast<unsigned char>(*last))) createFolder(ansi, nameW, 0);
  } else if (wideMode) {
    // No ANSI name at all: judge by the wide one and give the ANSI call a converted name.
    const WideChar lastW = nameW[wideLength(nameW) - 1];
    // wideMode guarantees at least one unit, so reading the last one stays inside the string.
    if (lastW == '\\' || lastW == '/') return;
    char converted[kNameCapacity];
    if (!wideToAnsi(nameW, converted, sizeof(converted))) converted[0] = 0;
    createFolder(converted, nameW, 0);
  }
}

// The cases are Win32 codes plus the codes defined in file_ops.h; 0 and every other code fall to
// the null default.
const char* systemErrorText(uint32_t code) {
  switch (code) {
    case 2:
      return "no such file";
    case 3:
      return "no such folder";
    case 5:
      return "access denied";
    case 8:
      return "not enough memory";
    case 32:
      return "in use by another program";
    case 112:
      return "disk full";
    case 145:
      return "folder not empty";
    case 183:
      return "already exists";
    case 206:
      return "name too long";
    case kErrorThroughLink:
      return "the path leads through a symbolic link";
    case kErrorLinkLeavesFolder:
      return "the link would lead out of the destination";
    case kErrorNotRegularFile:
      return "not a regular file (a named pipe, device or socket)";
    default:
      return nullptr;
  }
}

}  // namespace zuk
