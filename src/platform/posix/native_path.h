// Engine names use '\' and UTF-8 (ANSI) or UTF-16 (wide); the system wants UTF-8 with '/'.
#pragma once

#include "platform/types.h"

namespace zuk {

// Builds the system path of a name pair: the wide name when useWide and it is not empty,
// else the ANSI name; every '\' becomes '/'. False when the result does not fit.
bool nativePath(const char* name, const WideChar* nameW, bool useWide, char* out, size_t outSize);

// Maps errno to the Win32 error numbers the engine tests (2, 3, 5, 18, 80, 183 ...).
uint32_t win32ErrorFromErrno(int err);

}  // namespace zuk
