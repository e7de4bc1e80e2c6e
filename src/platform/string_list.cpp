// StringList: strings back to back, wide forms in a second buffer with their owners' offsets.
#include "platform/string_list.h"

#include "platform/encodings.h"

namespace zuk {

StringList::StringList() { clearList(); }

uint32_t StringList::addString(const char* s, const WideChar* wide) {
  // The byte offset of the new string is its handle, and wideOwners stores it to tie a wide form
  // to its string.
  const uint32_t offset = static_cast<uint32_t>(strings.count);
  const int32_t length = static_cast<int32_t>(strLength(s)) + 1;
  // Out of memory (reported, and the run stopped): the list stays as it was.
  if (!strings.addElements(length)) return offset;
  memCopy(&strings[static_cast<int32_t>(offset)], s, static_cast<size_t>(length));

  if (wide && wide[0]) {
    const int32_t wideStart = wideStrings.count;
    const int32_t wideLen = static_cast<int32_t>(wideLength(wide)) + 1;
    // Owners are pushed in increasing offset order and the wide forms are stored back to back in
    // that same order, so reading needs only the next owner and a running offset.
    if (!wideOwners.pushElement(offset)) {
      // Resetting the count drops the ANSI copy just made, so a failure leaves the list as it was.
      strings.count = static_cast<int32_t>(offset);
      return offset;
    }
    if (!wideStrings.addElements(wideLen)) {
      --wideOwners.count;
      strings.count = static_cast<int32_t>(offset);
      return offset;
    }
    memCopy(&wideStrings[wideStart], wide, sizeof(WideChar) * static_cast<size_t>(wideLen));
  }
  ++stringCount;
  return offset;
}

bool StringList::nextString(const char** s, const WideChar** wide) {
  if (readOffset >= static_cast<uint32_t>(strings.count)) {
    if (s) *s = nullptr;
    if (wide) *wide = nullptr;
    return false;
  }
  const char* current = &strings[static_cast<int32_t>(readOffset)];
  if (s) *s = current;

  const WideChar* currentWide = nullptr;
  // Only the next owner is compared, so wide forms are matched in step with the sequential ANSI
  // reads.
  if (wideOwnerPos < static_cast<uint32_t>(wideOwners.count) &&
      wideOwners[static_cast<int32_t>(wideOwnerPos)] == readOffset) {
    ++wideOwnerPos;
    currentWide = &wideStrings[wideReadOffset];
    // Advance even when the caller did not ask, so the next owner finds its own form.
    wideReadOffset += static_cast<int32_t>(wideLength(currentWide)) + 1;
  }
  if (wide) *wide = currentWide;

  // Steps past the string and its terminator: "ab" at offset 0 leaves the next string at 3.
  readOffset += static_cast<uint32_t>(strLength(current)) + 1;
  return true;
}

bool StringList::copyNextString(char* dest, WideChar* destW, size_t maxLength) {
  if (!dest) return false;
  const char* s;
  const WideChar* wide;
  if (!nextString(&s, &wide)) return false;
  // A zero maxLength consumes the string but writes nothing.
  if (maxLength == 0) return true;

  size_t length = strLength(s);
  // With maxLength 4, "hello" is cut to "hel" plus a terminator.
  if (length > maxLength - 1) length = maxLength - 1;
  memCopy(dest, s, length);
  dest[length] = 0;

  if (destW) {
    const WideChar* w = wideOrEmpty(wide);
    size_t wideLen = wideLength(w);
    if (wideLen > maxLength - 1) wideLen = maxLength - 1;
    memCopy(destW, w, sizeof(WideChar) * wideLen);
    destW[wideLen] = 0;
  }
  return true;
}

// Only the read positions go back; the stored strings stay.
void StringList::rewind() {
  readOffset = 0;
  wideReadOffset = 0;
  wideOwnerPos = 0;
}

void StringList::clearList() {
  rewind();
  strings.resetBuffer();
  wideStrings.resetBuffer();
  wideOwners.resetBuffer();
  stringCount = 0;
}

}  // namespace zuk
