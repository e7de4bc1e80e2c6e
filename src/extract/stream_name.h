// The name of an alternate stream comes from the archive and is appended to the output's
// path as it stands, so it must not be able to reach another file: only ":NAME" or
// ":NAME:$TYPE" is taken.
#pragma once

#include "platform/types.h"

namespace zuk {

// True for a stream name of units UTF-16 units that names a stream of the target itself:
// a leading ':', a non-empty name, no path separator, no terminator or control character,
// no "..", and at most one more ':' that starts a stream type ("$DATA"). Anything else
// (a drive, a device or a parent folder in disguise) is refused.
bool isSafeStreamName(const WideChar* name, size_t units);

}  // namespace zuk
