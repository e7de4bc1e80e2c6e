// The system converts with its current bias whatever the date.
#include <windows.h>

#include "platform/time_zone.h"
#include "platform/win32/win32_types.h"

namespace zuk {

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
