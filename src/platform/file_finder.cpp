/*
 * Lists a folder's entries that match a mask, and looks up one exact name; both go through the
 * backend step findOneEntry. setMask stores the narrow mask and a wide form of it (the one given,
 * or else one converted from the narrow mask), then arms a fresh search. nextEntry starts that
 * search on its first call and continues it on later ones. For each entry it sets isFolder from
 * the attributes and skips "." and "..". The search handle is closed when a new search starts or
 * when the finder is destroyed.
 */
#include "platform/file_finder.h"

#include "platform/encodings.h"
#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// 0xFFFFFFFF is the invalid-attributes value; it has every bit set, so without this test it would
// read as a folder.
bool folderBitSet(uint32_t attributes) {
  return attributes != 0xFFFFFFFFu && (attributes & 0x10) != 0;
}

// True only for a name part that is exactly "." or ".."; names such as "...", ".x" or "..x" are
// kept.
bool isDotEntry(const char* path) {
  const char* name = findNamePart(path);
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

FileFinder::FileFinder() : firstCall(true), searchHandle(kInvalidHandle) {
  searchMask[0] = 0;
  wideMask[0] = 0;
}

FileFinder::~FileFinder() {
  if (searchHandle != kInvalidHandle) closeSearch(searchHandle);
}

void FileFinder::setMask(const char* mask, const WideChar* maskW) {
  copyBounded(searchMask, mask, kNameCapacity);
  if (maskW) {
    size_t n = 0;
    for (; n + 1 < kNameCapacity && maskW[n] != 0; ++n) wideMask[n] = maskW[n];
    wideMask[n] = 0;
  }
  // The narrow mask is converted only while the wide mask is still empty; if the conversion fails,
  // the wide mask is left empty rather than half written.
  if (wideMask[0] == 0 && !ansiToWide(searchMask, wideMask, kNameCapacity)) wideMask[0] = 0;
  firstCall = true;
}

bool FileFinder::nextEntry(FoundEntry& out) {
  for (;;) {
    out.searchError = false;
    // An empty mask finds nothing: this covers a fresh finder and a setMask with an empty mask.
    if (searchMask[0] == 0) return false;
    if (firstCall) {
      // A finder searches once in its life; a repeated setMask must not leak the old search.
      if (searchHandle != kInvalidHandle) closeSearch(searchHandle);
      searchHandle = findOneEntry(kInvalidHandle, searchMask, wideMask, out);
      if (searchHandle == kInvalidHandle) return false;
    } else if (findOneEntry(searchHandle, searchMask, wideMask, out) == kInvalidHandle) {
      return false;
    }
    out.isFolder = folderBitSet(out.attributes);
    // Cleared only after a successful step, so a dot entry found first makes the next pass of the
    // loop continue the search.
    firstCall = false;
    if (!isDotEntry(out.fullName)) return true;
  }
}

bool lookupSingleFile(const char* name, const WideChar* nameW, FoundEntry& out) {
  out.searchError = false;
  if (containsWildcards(name, nameW)) return false;
  // A one-step search: the handle is closed at once and only the entry is kept.
  OsHandle handle = findOneEntry(kInvalidHandle, name, nameW, out);
  if (handle == kInvalidHandle) return false;
  closeSearch(handle);
  out.isFolder = folderBitSet(out.attributes);
  return true;
}

}  // namespace zuk
