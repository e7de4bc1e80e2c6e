#include "platform/wildcards.h"

#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

unsigned charFor(char ch, bool caseSensitive) {
  unsigned char c = static_cast<unsigned char>(ch);
  return caseSensitive ? c : ansiCharUpper(c);
}

// Names made by the extractor for its own temporary files.
bool hasTemporaryPrefix(const char* name) {
  static const char kPrefix[] = "__ZUK_";
  for (int i = 0; i < 6; ++i)
    if (ansiCharUpper(static_cast<unsigned char>(name[i])) !=
        static_cast<unsigned char>(kPrefix[i]))
      return false;  // also stops at the end of a shorter name
  return true;
}

}  // namespace

bool wildcardMatch(const char* mask, const char* name, bool caseSensitive) {
  for (;;) {
    unsigned m = charFor(*mask++, caseSensitive);
    unsigned n = charFor(*name, caseSensitive);
    if (m == 0) return n == 0;
    if (m == '?') {
      if (n == 0) return false;
      ++name;
      continue;
    }
    if (m == '*') {
      if (*mask == 0) return true;
      if (*mask == '.') {
        if (mask[1] == '*' && mask[2] == 0) return true;  // "*.*" takes names without a dot too
        const char* dot = strFindChar(name, '.');
        if (mask[1] == 0) return dot == nullptr || dot[1] == 0;  // "*." : no extension
        if (dot) {
          name = dot;
          if (!strFindAny(mask, "*?") && !strFindChar(dot + 1, '.'))
            return compareNames(mask + 1, dot + 1, caseSensitive) == 0;
        }
      }
      for (; *name; ++name)
        if (wildcardMatch(mask, name, caseSensitive)) return true;
      return false;
    }
    if (m == n) {
      ++name;
      continue;
    }
    // A dot in the mask may stand for the end of a name without extension.
    if (m == '.' && n == 0) continue;
    return false;
  }
}

int compareNames(const char* a, const char* b, bool caseSensitive) {
  return caseSensitive ? strEqual(a, b) : strCompareNoCase(a, b);
}

int compareNamesN(const char* a, const char* b, size_t n, bool caseSensitive) {
  return caseSensitive ? strEqualN(a, b, n) : strCompareNoCaseN(a, b, n);
}

bool matchMask(const char* mask, const char* path, MatchMode mode) {
  bool caseSensitive = (mode & MatchCaseSensitive) != 0;
  MatchMode type = mode & 0xFFFF;
  const char* pathName = findNamePart(path);
  // Checked first so that no mode, not even a folder mask, selects a temporary file.
  if (hasTemporaryPrefix(pathName)) return false;

  if (type != MatchNameOnly) {
    size_t maskLength = strLength(mask);
    size_t pathLength = strLength(path);
    if (type != MatchInFolderExact && pathLength >= maskLength &&
        compareNamesN(path, mask, maskLength, caseSensitive) == 0 &&
        (path[maskLength] == 0 || isSeparator(path[maskLength])))
      return true;  // the mask names the entry itself or a folder containing it

    char maskFolder[kNameCapacity];
    char pathFolder[kNameCapacity];
    copyFolderPart(mask, maskFolder);
    copyFolderPart(path, pathFolder);
    if (compareNames(mask, pathFolder, caseSensitive) == 0) return true;

    if (type == MatchInFolder || type == MatchInFolderExact) {
      if (compareNames(maskFolder, pathFolder, caseSensitive) != 0) return false;
    } else if (type == MatchInTree || type == MatchInTreeIfWild) {
      if (containsWildcards(maskFolder, nullptr)) return wildcardMatch(mask, path, caseSensitive);
      if (type == MatchInTree || containsWildcards(mask, nullptr)) {
        size_t folderLength = strLength(maskFolder);
        if (folderLength != 0 &&
            (strLength(pathFolder) < folderLength ||
             compareNamesN(pathFolder, maskFolder, folderLength, caseSensitive) != 0))
          return false;
      } else if (compareNames(maskFolder, pathFolder, caseSensitive) != 0) {
        return false;
      }
    }
  }
  return wildcardMatch(findNamePart(mask), pathName, caseSensitive);
}

bool matchExcludeMask(const char* mask, const char* path) {
  for (const char* m = mask; *m; ++m)
    if (isSeparator(*m)) return matchMask(mask, path, MatchInFolder);
  char part[kNameCapacity];
  const char* start = path;
  for (const char* p = path;; ++p) {
    if (*p != 0 && !isSeparator(*p)) continue;
    const size_t n = static_cast<size_t>(p - start);
    if (n > 0 && n < sizeof part) {
      memCopy(part, start, n);
      part[n] = 0;
      if (wildcardMatch(mask, part, false)) return true;
    }
    if (*p == 0) return false;
    start = p + 1;
  }
}

}  // namespace zuk
