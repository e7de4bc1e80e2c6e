// Conversions between the engine's portable types and the Win32 ones, shared by the backend.
#pragma once

#include <windows.h>

#include "platform/types.h"

namespace zuk {

static_assert(sizeof(wchar_t) == sizeof(WideChar), "wide names are UTF-16 units");

inline const wchar_t* asWide(const WideChar* s) { return reinterpret_cast<const wchar_t*>(s); }

inline const char* orEmpty(const char* s) { return s ? s : ""; }

inline FILETIME toFiletime(FileTime t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

inline FileTime fromFiletime(const FILETIME& ft) {
  return static_cast<FileTime>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

}  // namespace zuk
