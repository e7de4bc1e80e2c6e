// The scratch folders of the fuzz targets that write files, emptied between inputs whatever
// permissions an input gave to what it made.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace zuk::fuzz {

// A path of this process's own under tmpfs when there is one: the targets write and remove
// files for every input, which a disk makes slow.
inline std::string scratchPath(const char* name) {
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(base) + "/zuk-fuzz-" + name + "-" +
         std::to_string(static_cast<long>(getpid()));
}

inline int openUpFolder(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, 0700);
  return 0;
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  if (std::remove(path) != 0) {
    // A folder made without write permission keeps its content: open it up and retry.
    chmod(path, 0700);
    std::remove(path);
  }
  return 0;
}

inline void removeTree(const std::string& folder) {
  nftw(folder.c_str(), openUpFolder, 16, FTW_PHYS);
  nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Empties folder (made again).
inline void emptyFolder(const std::string& folder) {
  removeTree(folder);
  mkdir(folder.c_str(), 0700);
}

}  // namespace zuk::fuzz
