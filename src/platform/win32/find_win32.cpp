/*
 * Folder searches for the engine on Win32: findOneEntry starts a search when given kInvalidHandle
 * and continues the one it is given otherwise, with the wide API when ntMajorVersion() is nonzero
 * and the ANSI API else. Each entry found fills FoundEntry with the search text's folder joined to
 * the found name, narrow and wide, its short name, size, attributes and times. The handle returned
 * is passed back to get the next entry; kInvalidHandle marks the end or a failure, told apart by
 * searchError, and closeSearch releases a live handle.
 */
#include <windows.h>

#include "platform/encodings.h"
#include "platform/file_finder.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/win32/win32_types.h"

namespace zuk {

static_assert(sizeof(WCHAR) == sizeof(WideChar), "wide names are UTF-16 units");

namespace {

// Size, attributes and times, common to the wide and the ANSI search.
template <typename FindData>
void fillCommon(const FindData& fd, FoundEntry& out) {
  // The size from its two halves: high 1 and low 5 give 4294967301 bytes.
  out.fileSize = (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
  out.attributes = fd.dwFileAttributes;
  out.creationTime = fromFiletime(fd.ftCreationTime);
  out.accessTime = fromFiletime(fd.ftLastAccessTime);
  out.writeTime = fromFiletime(fd.ftLastWriteTime);
  stampFromFileTime(out.modifiedStamp, out.writeTime);
  stampFromFileTime(out.createdStamp, out.creationTime);
  stampFromFileTime(out.accessedStamp, out.accessTime);
  // dosTime is derived from the modified stamp, not directly from the FILETIME.
  out.dosTime = stampToDos(out.modifiedStamp);
  out.nameTrouble = NameTrouble::None;  // names here are text and never hold a '\\'
}

// dest = the folder part of the search text followed by the found name, cut to the buffer.
template <typename Ch>
void joinFolderAndName(const Ch* text, const Ch* namePart, const Ch* found, Ch* dest) {
  int n = 0;
  // The folder part runs up to namePart, separator included; both copies stop at kNameCapacity - 1
  // units, so dest is always terminated. Text "C:\dir\*.txt" with found "a.txt" gives
  // "C:\dir\a.txt".
  for (const Ch* p = text; p < namePart && n < kNameCapacity - 1; ++p) dest[n++] = *p;
  for (const Ch* p = found; *p && n < kNameCapacity - 1; ++p) dest[n++] = *p;
  dest[n] = 0;
}

void copyWideBounded(WideChar* dest, const WideChar* src) {
  int n = 0;
  while (n < kNameCapacity - 1 && src[n]) {
    dest[n] = src[n];
    ++n;
  }
  dest[n] = 0;
}

// The wide mask is used when given, else the narrow one converted; a failed conversion searches
// for an empty name.
OsHandle findWide(OsHandle handle, const char* mask, const WideChar* maskW, FoundEntry& out) {
  WideChar text[kNameCapacity];
  if (maskW && maskW[0]) {
    copyWideBounded(text, maskW);
  } else if (!ansiToWide(mask ? mask : "", text, kNameCapacity)) {
    text[0] = 0;
  }
  WIN32_FIND_DATAW fd;
  HANDLE h;
  if (handle == kInvalidHandle) {
    h = FindFirstFileW(reinterpret_cast<LPCWSTR>(text), &fd);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      out.searchError =
          err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && err != ERROR_NO_MORE_FILES;
      return kInvalidHandle;
    }
  } else {
    h = reinterpret_cast<HANDLE>(handle);
    if (!FindNextFileW(h, &fd)) {
      out.searchError = GetLastError() != ERROR_NO_MORE_FILES;
      return kInvalidHandle;
    }
  }
  joinFolderAndName<WideChar>(text, findNamePartW(text),
                              reinterpret_cast<const WideChar*>(fd.cFileName), out.wideName);
  // The narrow full name is left empty when the wide one cannot be converted.
  if (!wideToAnsi(out.wideName, out.fullName, kNameCapacity)) out.fullName[0] = 0;
  if (!wideToAnsi(reinterpret_cast<const WideChar*>(fd.cAlternateFileName), out.shortName,
                  sizeof out.shortName))
    out.shortName[0] = 0;
  fillCommon(fd, out);
  // The wide name is kept only when isPlainAsciiW does not hold for it.
  if (isPlainAsciiW(out.wideName)) out.wideName[0] = 0;
  return reinterpret_cast<OsHandle>(h);
}

OsHandle findAnsi(OsHandle handle, const char* mask, const WideChar* maskW, FoundEntry& out) {
  char text[kNameCapacity];
  if (mask && mask[0]) {
    copyBounded(text, mask, kNameCapacity);
  } else if (!wideToAnsi(maskW ? maskW : u"", text, kNameCapacity)) {
    text[0] = 0;
  }
  WIN32_FIND_DATAA fd;
  HANDLE h;
  if (handle == kInvalidHandle) {
    h = FindFirstFileA(text, &fd);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      out.searchError = err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND;
      return kInvalidHandle;
    }
  } else {
    h = reinterpret_cast<HANDLE>(handle);
    if (!FindNextFileA(h, &fd)) {
      out.searchError = GetLastError() != ERROR_NO_MORE_FILES;
      return kInvalidHandle;
    }
  }
  joinFolderAndName<char>(text, findNamePart(text), fd.cFileName, out.fullName);
  // The wide name stays empty for a plain ASCII name or when the conversion fails.
  if (isPlainAscii(out.fullName) || !ansiToWide(out.fullName, out.wideName, kNameCapacity))
    out.wideName[0] = 0;
  // Copies at most one unit less than the buffer and then terminates it, so a long short name is
  // cut.
  strCopyN(out.shortName, fd.cAlternateFileName, sizeof out.shortName - 1);
  out.shortName[sizeof out.shortName - 1] = 0;
  fillCommon(fd, out);
  return reinterpret_cast<OsHandle>(h);
}

}  // namespace

OsHandle findOneEntry(OsHandle handle, const char* mask, const WideChar* maskW, FoundEntry& out) {
  return ntMajorVersion() != 0 ? findWide(handle, mask, maskW, out)
                               : findAnsi(handle, mask, maskW, out);
}

// kInvalidHandle, the value returned at the end of a search, is ignored.
void closeSearch(OsHandle handle) {
  if (handle != kInvalidHandle) FindClose(reinterpret_cast<HANDLE>(handle));
}

}  // namespace zuk
