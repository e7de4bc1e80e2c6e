// The zone shift behind FileStamp: UTC FILETIME <-> local FILETIME. Each backend supplies
// the pair; they are inverses of each other except inside a daylight-saving change.
#pragma once

#include "platform/types.h"

namespace zuk {

FileTime localFromUtc(FileTime utc);
FileTime utcFromLocal(FileTime local);

}  // namespace zuk
