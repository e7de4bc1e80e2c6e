// The scratch folders of the fuzz targets that write files, emptied between inputs whatever
// permissions an input gave to what it made, and the file helpers those targets share.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The engine's form of a native path: '\\' between folders.
inline std::string toEngine(const std::string& native) {
  std::string out = native;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

inline bool writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

}  // namespace zuk::fuzz
