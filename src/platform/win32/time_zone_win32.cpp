// The system converts with its current bias whatever the date.
#include <windows.h>

#include "platform/time_zone.h"

namespace zuk {

namespace {

FILETIME toFiletime(FileTime t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

FileTime fromFiletime(const FILETIME& ft) {
  return static_cast<FileTime>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

}  // namespace

FileTime localFromUtc(FileTime utc) {
  const FILETIME in = toFiletime(utc);
  FILETIME out;
  if (!FileTimeToLocalFileTime(&in, &out)) return utc;
  return fromFiletime(out);
}

FileTime utcFromLocal(FileTime local) {
  const FILETIME in = toFiletime(local);
  FILETIME out;
  if (!LocalFileTimeToFileTime(&in, &out)) return local;
  return fromFiletime(out);
}

}  // namespace zuk
