// Basic types shared by the whole engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuk {

// One UTF-16 unit. Wide names are UTF-16 on every platform (wchar_t is 32 bits on Linux).
using WideChar = char16_t;

// Name buffers hold 1023 characters and the terminator.
constexpr int kNameCapacity = 1024;

// An OS file or search handle: a HANDLE on Windows, a descriptor or pointer elsewhere.
using OsHandle = intptr_t;
constexpr OsHandle kInvalidHandle = -1;

// A FILETIME as one number: 100-nanosecond units since 1601-01-01 UTC.
using FileTime = uint64_t;

}  // namespace zuk
