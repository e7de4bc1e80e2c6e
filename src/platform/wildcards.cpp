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

// Pairs of mask and name positions known not to match. A mask with several stars tries
// every split of the name among them, which takes exponential time on a name that almost
// matches ("*a*a*a*a*b" against a long run of "a"); a match from a given pair of positions
// is the same whichever way it was reached, so each pair is tried once.
class MatchMemo {
 public:
  MatchMemo(const char* mask, const char* name) : maskStart(mask), nameStart(name) {
    size_t stars = 0;
    for (const char* m = mask; *m; ++m, ++maskLength) stars += *m == '*';
    wanted = stars >= 2;  // one star tries each position once
  }
  ~MatchMemo() {
    if (failed) memFree(failed);
  }
  MatchMemo(const MatchMemo&) = delete;
  MatchMemo& operator=(const MatchMemo&) = delete;

  bool knownToFail(const char* mask, const char* name) const {
    if (!failed) return false;
    const size_t bit = index(mask, name);
    return (failed[bit / 8] >> (bit % 8)) & 1;
  }
  // The table is made at the first failure: most matches end without one ("*.*" at once).
  void recordFailure(const char* mask, const char* name) {
    if (!wanted) return;
    if (!failed) {
      nameSpan = strLength(nameStart) + 1;
      const size_t bytes = (maskLength + 1) * nameSpan / 8 + 1;
      failed = static_cast<uint8_t*>(memAlloc(bytes));
      if (!failed) {
        wanted = false;  // without memory, only slower
        return;
      }
      memFill(failed, 0, bytes);
    }
    const size_t bit = index(mask, name);
    failed[bit / 8] = static_cast<uint8_t>(failed[bit / 8] | (1u << (bit % 8)));
  }

 private:
  size_t index(const char* mask, const char* name) const {
    return static_cast<size_t>(mask - maskStart) * nameSpan + static_cast<size_t>(name - nameStart);
  }
  const char* maskStart;
  const char* nameStart;
  size_t maskLength = 0;
  size_t nameSpan = 0;
  bool wanted = false;
  uint8_t* failed = nullptr;
};

bool matchFrom(const char* mask, const char* name, bool caseSensitive, MatchMemo& memo) {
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
      for (; *name; ++name) {
        if (memo.knownToFail(mask, name)) continue;
        if (matchFrom(mask, name, caseSensitive, memo)) return true;
        memo.recordFailure(mask, name);
      }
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

}  // namespace

bool wildcardMatch(const char* mask, const char* name, bool caseSensitive) {
  MatchMemo memo(mask, name);
  return matchFrom(mask, name, caseSensitive, memo);
}

int compareNames(const char* a, const char* b, bool caseSensitive) {
  return caseSensitive ? (strEqual(a, b) ? 0 : -1) : strCompareNoCase(a, b);
}

int compareNamesN(const char* a, const char* b, size_t n, bool caseSensitive) {
  return caseSensitive ? (strEqualN(a, b, n) ? 0 : -1) : strCompareNoCaseN(a, b, n);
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
