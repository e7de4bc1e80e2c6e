/*
 * Works on path strings in the engine's backslash form, though every walk also takes '/' as a
 * separator. Walks that look for separators or other marks step a whole character at a time
 * through leadByteTable, so a multi-byte code page's trail byte is not mistaken for one; the wide
 * variants and the dot scan in safeStart step unit by unit. The name, extension, folder and root
 * helpers build on findNamePart. stripUnsafePrefix and its wide twin share the safeStart walk and
 * the copySafe copy. The only state the file reads is the global leadByteTable; nothing here keeps
 * state between calls.
 */
#include "platform/paths.h"

#include "platform/encodings.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// The characters a created name may not hold. ':' is left to the callers, which allow it only as a
// drive mark at index 1.
bool isReserved(unsigned char ch) {
  return ch == '?' || ch == '*' || ch == '<' || ch == '>' || ch == '|' || ch == '"';
}

bool isWildcard(unsigned ch) { return ch == '*' || ch == '?'; }

// One character further: a lead byte takes its trail byte along in multi-byte code pages.
const char* nextChar(const char* p) { return leadByteTable.multiByte ? nextCharPos(p) : p + 1; }

// Always false in a single-byte code page, so callers never skip a byte there.
bool isLeadByte(unsigned char ch) { return leadByteTable.multiByte && leadByteTable.isLead[ch]; }

}  // namespace

// Returns the position after the last separator. Without one it skips a leading drive mark, so
// "dir\a" gives "a", "C:a.txt" gives "a.txt", and "" gives path itself.
const char* findNamePart(const char* path) {
  const char* afterSeparator = nullptr;
  for (const char* p = path; *p; p = nextChar(p))
    if (isSeparator(*p)) afterSeparator = p + 1;
  if (afterSeparator) return afterSeparator;
  if (*path == 0) return path;
  if (!isLeadByte(static_cast<unsigned char>(path[0])) && isColon(path[1])) return path + 2;
  return path;
}

char* findNamePart(char* path) {
  return const_cast<char*>(findNamePart(static_cast<const char*>(path)));
}

// Scans backward, since a wide unit never hides a separator inside a larger character.
const WideChar* findNamePartW(const WideChar* path) {
  for (size_t i = wideLength(path); i > 0; --i)
    if (isSeparator(path[i - 1])) return path + i;
  if (path[0] != 0 && isColon(path[1])) return path + 2;
  return path;
}

WideChar* findNamePartW(WideChar* path) {
  return const_cast<WideChar*>(findNamePartW(static_cast<const WideChar*>(path)));
}

// On an empty string the result is s itself, pointing at the terminator. In a multi-byte code page
// it is the start of the last character, which may be a lead byte.
const char* findLastChar(const char* s) {
  if (!leadByteTable.multiByte) {
    size_t len = strLength(s);
    return len ? s + len - 1 : s;
  }
  const char* last = s;
  for (const char* p = s; *p; p = nextCharPos(p)) last = p;
  return last;
}

namespace {

// The common walk of stripUnsafePrefix over bytes or wide units.
template <typename Ch>
const Ch* safeStart(const Ch* name) {
  const Ch* start = name;
  // Any "\..\" moves the start behind it; a byte scan, as trail bytes never hold dots.
  for (const Ch* p = name; *p; ++p)
    if (isSeparator(p[0]) && p[1] == '.' && p[2] == '.' && isSeparator(p[3])) start = p + 4;

  // Removing one prefix can expose another, so the loop repeats until a pass changes nothing.
  // "C:\D:\f" loses "C:", then "\", then "D:", then "\", and ends at "f".
  for (;;) {
    const Ch* before = start;
    if (start[0] != 0 && isColon(start[1])) start += 2;  // any character counts as a drive
    if (start[0] == '\\' && start[1] == '\\') {
      // UNC: skip server and share, but only when both are complete.
      const Ch* server = start + 2;
      while (*server && *server != '\\') ++server;
      if (*server) {
        const Ch* share = server + 1;
        while (*share && *share != '\\') ++share;
        if (*share) start = share + 1;
      }
    }
    const Ch* afterLastSeparator = nullptr;
    // Only a run made of separators and dots is skipped, and start lands after the run's last
    // separator. A leading dot of a real name stays: ".\.hidden" becomes ".hidden".
    for (const Ch* p = start; isSeparator(*p) || *p == '.'; ++p)
      if (isSeparator(*p)) afterLastSeparator = p + 1;
    if (afterLastSeparator) start = afterLastSeparator;
    // The loop also stops when nothing is left.
    if (start == before || *start == 0) break;
  }
  // A remainder of exactly ".." becomes empty: "\.." first drops its separator, then loses the
  // dots here.
  if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
  return start;
}

// Copies at most kNameCapacity - 1 units, cutting a longer name, and always writes the terminator.
template <typename Ch>
void copySafe(const Ch* src, Ch* dest) {
  // Through a separate buffer: dest may overlap src.
  Ch buffer[kNameCapacity];
  int n = 0;
  while (n < kNameCapacity - 1 && src[n]) {
    buffer[n] = src[n];
    ++n;
  }
  buffer[n] = 0;
  for (int i = 0; i <= n; ++i) dest[i] = buffer[i];
}

}  // namespace

// The returned position lies inside name whether or not dest is given.
const char* stripUnsafePrefix(const char* name, char* dest) {
  const char* start = safeStart(name);
  if (dest) copySafe(start, dest);
  return start;
}

const WideChar* stripUnsafePrefixW(const WideChar* name, WideChar* dest) {
  const WideChar* start = safeStart(name);
  if (dest) copySafe(start, dest);
  return start;
}

// Only the name part is searched, so a dot in a folder name ("dir.v2\file") is never taken for an
// extension.
const char* findExtension(const char* path) {
  const char* name = findNamePart(path);
  return leadByteTable.multiByte ? findLastCharMb(name, '.') : strFindLastChar(name, '.');
}

// ext is given without its dot and compared case-insensitively: "a.EXE" matches "exe".
bool extensionEquals(const char* path, const char* ext) {
  const char* dot = findExtension(path);
  return dot && strCompareNoCase(dot + 1, ext) == 0;
}

// A non-empty wide name decides alone; the narrow name is looked at only when the wide one is
// absent or empty.
bool containsWildcards(const char* name, const WideChar* nameW) {
  if (nameW && nameW[0]) {
    for (const WideChar* p = nameW; *p; ++p)
      if (isWildcard(*p)) return true;
    return false;
  }
  return name && strFindAny(name, "*?") != nullptr;
}

// The folder part keeps its trailing separator ("dir\a.txt" gives "dir\"), and memMove lets dest
// be path itself.
void copyFolderPart(const char* path, char* dest) {
  size_t n = static_cast<size_t>(findNamePart(path) - path);
  memMove(dest, path, n);
  dest[n] = 0;
}

// Traces: "C:\a" gives "C:\", "C:\x\a" gives "C:\x", "dir\a" gives "dir", "C:a" gives "C:", and
// "a" gives "".
void cutNamePart(char* path) {
  char* p = findNamePart(path);
  ptrdiff_t offset = p - path;
  // Keep the separator of a drive root (C:\), drop any other one before the name.
  if (offset >= 2 && (!isColon(path[1]) || offset >= 4)) --p;
  *p = 0;
}

// Returns the last digit of the volume number. "arc.r01" points at the final '1'. In
// "name.part2of5.rar" the trailing "5" is passed over: an earlier digit in its dot group, with a
// dot before it in the name, makes the result the '2'.
const char* findVolumeNumberEnd(const char* name) {
  size_t len = strLength(name);
  if (len == 0) return name;
  const char* last = name + len - 1;
  while (!isDecimalDigit(static_cast<unsigned char>(*last)) && last > name) --last;
  const char* p = last;
  while (isDecimalDigit(static_cast<unsigned char>(*p)) && p > name) --p;
  // An earlier number in the same dot-separated group (name.part2of5) is the volume number.
  for (; p > name && *p != '.'; --p) {
    // The earlier number counts only if the name part has a dot before it. So "part2of5.rar" still
    // gives its '5'.
    if (isDecimalDigit(static_cast<unsigned char>(*p))) {
      const char* namePart = findNamePart(name);
      const char* dot =
          leadByteTable.multiByte ? findCharMb(namePart, '.') : strFindChar(namePart, '.');
      if (dot && dot < p) return p;
      break;
    }
  }
  return last;
}

// A colon is allowed only at index 1. Control characters are checked per character, and reserved
// characters on every byte.
bool isAcceptableName(const char* name) {
  if (name[0] == 0) return false;
  if (name[1] != 0 && strFindChar(name + 2, ':')) return false;
  for (const char* p = name; *p; p = nextChar(p))
    if (static_cast<unsigned char>(*p) < 32) return false;
  for (const char* p = name; *p; ++p)
    if (isReserved(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Both modes turn ':' into '_' from the third byte on, so "a:b" keeps its drive-like colon while
// "ab:c" becomes "ab_c". Strict mode also replaces reserved and control characters; the other mode
// replaces only wildcards.
void replaceBadChars(char* name, bool strict) {
  for (char* p = name; *p; p = const_cast<char*>(nextChar(p))) {
    unsigned char ch = static_cast<unsigned char>(*p);
    if (isLeadByte(ch)) continue;
    bool bad = strict ? (isReserved(ch) || ch < 32) : isWildcard(ch);
    if (bad || (ch == ':' && p - name >= 2)) *p = '_';
  }
}

namespace {

// On an empty string, &path[0] points at the terminator, so the loop ends at once.
void replaceSeparator(std::string& path, char from, char to) {
  for (char* p = &path[0]; *p; p = const_cast<char*>(nextChar(p)))
    if (*p == from) *p = to;
}

}  // namespace

std::string toEnginePath(std::string path) {
  replaceSeparator(path, '/', '\\');
  return path;
}

std::string toSlashPath(std::string path) {
  replaceSeparator(path, '\\', '/');
  return path;
}

// The letter is raised through the OEM table, so "c:" counts like "C:".
bool startsWithDriveLetter(const char* path) {
  if (path[0] == 0) return false;
  unsigned char up = oemCharUpper(static_cast<unsigned char>(path[0]));
  return up >= 'A' && up <= 'Z' && isColon(path[1]);
}

// A drive path gives "X:\" even without a separator ("C:x" gives "C:\"). "\\srv\share\x" gives
// "\\srv\share\", "\\srv\share" is kept whole, and "\\srv" gives an empty root. The result is cut
// to kNameCapacity - 1 bytes.
void rootOfPath(const char* path, char* dest) {
  dest[0] = 0;
  if (startsWithDriveLetter(path)) {
    dest[0] = path[0];
    dest[1] = ':';
    dest[2] = '\\';
    dest[3] = 0;
    return;
  }
  if (path[0] != '\\' || path[1] != '\\') return;
  const char* serverEnd = strFindChar(path + 2, '\\');
  if (!serverEnd) return;
  const char* shareEnd = strFindChar(serverEnd + 1, '\\');
  size_t n = shareEnd ? static_cast<size_t>(shareEnd + 1 - path) : strLength(path);
  if (n > kNameCapacity - 1) n = kNameCapacity - 1;
  memCopy(dest, path, n);
  dest[n] = 0;
}

// The number after the last ';' is returned, so "f.txt;2" gives 2. The wide name's number is used
// only when the narrow one gave 0, while cut removes the suffix from both names.
uint32_t splitVersionSuffix(char* name, WideChar* nameW, bool cut) {
  uint32_t version = 0;
  char* semicolon = const_cast<char*>(leadByteTable.multiByte ? findLastCharMb(name, ';')
                                                              : strFindLastChar(name, ';'));
  if (semicolon) {
    version = parseDecimal(semicolon + 1);
    if (cut) *semicolon = 0;
  }
  if (nameW) {
    WideChar* wideSemicolon = wideFindLastChar(nameW, ';');
    if (wideSemicolon) {
      if (version == 0) version = wideParseDecimal(wideSemicolon + 1);
      if (cut) *wideSemicolon = 0;
    }
  }
  return version;
}

}  // namespace zuk
