// Making the file an entry is extracted into: an existing name is first freed from a short
// (8.3) alias clash, otherwise the user decides (replace, skip, rename, cancel); missing
// parent folders are created and blocking attributes cleared.
#pragma once

#include "extract/extract_options.h"
#include "platform/disk_file.h"

namespace zuk {

// name (kNameCapacity bytes) and nameW (may be null) are in/out: a rename answer changes
// name and empties nameW. dosTime and size are shown by the replace question. declined
// (may be null) is set when the user chose not to replace. With output, success means it
// is open for writing; without, that an existing file of that name was deleted.
bool CreateOutputFile(DiskFile* output, char* name, WideChar* nameW, uint32_t dosTime,
                      uint64_t size, bool* declined, uint32_t overwriteMode);

// True when name reached another, existing file only through that file's short alias and
// the alias was moved out of the way.
bool FreeShortNameAlias(const char* name, const WideChar* nameW);

}  // namespace zuk
