// MemoryFile: bytes a program holds in memory, made a file the engine opens by name like
// any other. The reader, the extraction run and the volume logic all open archives by
// name, so an archive in memory takes this one road instead of a second kind of handle.
// The copy lives in memory where the system has anonymous files (Linux), else in a file of
// the temporary folder; it is gone when the object is.
#pragma once

#include "platform/types.h"

namespace zuk {

class MemoryFile {
 public:
  MemoryFile() = default;
  ~MemoryFile() { Release(); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Copies size bytes; false (lastSystemError set) when the system has no room for them.
  bool Make(const void* data, size_t size);
  // The engine name that opens a copy of the bytes; empty before Make.
  const char* Name() const { return name; }
  void Release();

 private:
  bool made = false;
  // Holds the bytes while the object lives (a memory file); kInvalidHandle for a file of
  // the temporary folder, which stays until removeByName deletes it.
  OsHandle keeper = kInvalidHandle;
  bool removeByName = false;
  char name[kNameCapacity] = {};
};

}  // namespace zuk
