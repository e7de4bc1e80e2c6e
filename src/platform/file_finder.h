// Directory search: the entries of a folder that match a mask (FileFinder) and the lookup
// of one existing file or folder by exact name (lookupSingleFile).
#pragma once

#include "platform/file_times.h"

namespace zuk {

// Why the name of a found entry cannot be taken as it is. Only POSIX names, which are any
// bytes but '/', meet these: Windows names are always text without a '\\'.
enum class NameTrouble : uint8_t {
  None,
  HoldsBackslash,  // the engine would take its '\\' for a folder separator
  NotUtf8,         // bytes that are no text: fullName (the raw bytes) opens it, wideName is empty
};

struct FoundEntry {
  char fullName[kNameCapacity];
  // Empty when the name is plain ASCII, or when fullName is no valid text (POSIX: not
  // UTF-8 somewhere on the path), where the bytes of fullName alone name the file.
  WideChar wideName[kNameCapacity];
  uint64_t fileSize;
  uint32_t attributes;
  uint32_t dosTime;
  bool isFolder;
  FileStamp modifiedStamp, createdStamp, accessedStamp;
  char shortName[14];
  FileTime creationTime, accessTime, writeTime;
  bool searchError;  // the last step failed for a reason other than finding nothing
  NameTrouble nameTrouble;  // of the last part of fullName
};

class FileFinder {
 public:
  FileFinder();
  ~FileFinder();
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // maskW, when given, is the mask's wide form: the narrow one may not name a folder whose
  // name lies outside the ANSI code page.
  void setMask(const char* mask, const WideChar* maskW = nullptr);
  // The next entry other than "." and ".."; false at the end or on a failure.
  bool nextEntry(FoundEntry& out);

 private:
  char searchMask[kNameCapacity];
  WideChar wideMask[kNameCapacity];
  bool firstCall;
  OsHandle searchHandle;
};

// Exact names only: a name with wildcards is refused without touching the file system.
bool lookupSingleFile(const char* name, const WideChar* nameW, FoundEntry& out);

// One search step through the system (backend): starts a search when handle is
// kInvalidHandle, continues it otherwise; returns the (new) handle or kInvalidHandle when
// nothing was found, setting out.searchError for real failures.
OsHandle findOneEntry(OsHandle handle, const char* mask, const WideChar* maskW, FoundEntry& out);
void closeSearch(OsHandle handle);

}  // namespace zuk
