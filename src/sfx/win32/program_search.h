// Where a setup program named without a folder is looked for. The shell's own search
// would try the installer's folder first, where a downloaded file of the same name can lie
// beside the installer; the search here tries the destination, the system folders and PATH,
// and refuses a name that only the installer's folder could supply.
#pragma once

#include <cstddef>

namespace zuk {

enum class ProgramSearch {
  Found,      // dest holds the full path of the file
  Unchanged,  // not a bare name, or nothing local knows it: hand the name to the shell as is
  Refused,    // only the installer's own folder holds it
};

// file: a command's file part (a leading double quote is ignored). ownFolder: the folder
// of the running installer. dest: at least kNameCapacity bytes.
ProgramSearch searchProgram(const char* file, const char* ownFolder, char* dest, size_t destSize);

}  // namespace zuk
