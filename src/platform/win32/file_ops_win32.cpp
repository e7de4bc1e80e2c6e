/*
 * Win32 file operations for the engine: most calls that take a name use the wide UTF-16 name when
 * ntMajorVersion() is nonzero and one is given, and the narrow name through the ANSI API
 * otherwise. Existence and kind come from the attributes, and a file's identity comes from its
 * volume serial and file index, read through a handle opened without access. The POSIX-only
 * features (modes, symbolic links, link times) answer that they are absent, or succeed without
 * doing anything. setTimesByName clears a read-only attribute so that the file can be opened for
 * writing, then puts it back.
 */
#include <windows.h>

#include "platform/file_ops.h"
#include "platform/system.h"
#include "platform/win32/win32_types.h"

namespace zuk {

namespace {

// A null or empty nameW falls back to the narrow name even on a system where wide calls work.
bool useWide(const WideChar* nameW) { return ntMajorVersion() != 0 && nameW && nameW[0]; }

// Opens an existing file or folder (backup semantics let folders be opened) by its wide name
// where the system has one, else by its narrow name.
HANDLE openExisting(const char* name, const WideChar* nameW, DWORD access, DWORD share) {
  return useWide(nameW) ? CreateFileW(asWide(nameW), access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                        : CreateFileA(orEmpty(name), access, share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

uint32_t lastSystemError() { return GetLastError(); }
void setLastSystemError(uint32_t code) { SetLastError(code); }

// Returns 0 when made, 2 when a folder on the way is missing, 1 for any other failure; the
// attributes are set only on a new folder, and their failure does not change the result.
int createFolder(const char* name, const WideChar* nameW, uint32_t attributes) {
  const BOOL ok = useWide(nameW) ? CreateDirectoryW(asWide(nameW), nullptr)
                                 : CreateDirectoryA(orEmpty(name), nullptr);
  if (ok) {
    setAttributes(name, nameW, attributes);
    return 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

bool enterFolder(const char* name, const WideChar* nameW) {
  return useWide(nameW) ? SetCurrentDirectoryW(asWide(nameW)) != 0
                        : SetCurrentDirectoryA(orEmpty(name)) != 0;
}

// Any failure of GetFileAttributes counts as absent, not only a missing name.
bool fileExists(const char* name, const WideChar* nameW) {
  return getAttributes(name, nameW) != kInvalidAttributes;
}

// Links are not made here (isSymbolicLink): what exists is what has attributes.
bool nameTaken(const char* name, const WideChar* nameW) { return fileExists(name, nameW); }

uint32_t getAttributes(const char* name, const WideChar* nameW) {
  return useWide(nameW) ? GetFileAttributesW(asWide(nameW)) : GetFileAttributesA(orEmpty(name));
}

bool setAttributes(const char* name, const WideChar* nameW, uint32_t attributes) {
  return (useWide(nameW) ? SetFileAttributesW(asWide(nameW), attributes)
                         : SetFileAttributesA(orEmpty(name), attributes)) != 0;
}

bool deleteFileByName(const char* name, const WideChar* nameW) {
  return (useWide(nameW) ? DeleteFileW(asWide(nameW)) : DeleteFileA(orEmpty(name))) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists; replaceFile overwrites
// it. Both take narrow names only.
bool moveFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

bool replaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

// Missing only for not-found errors; other failures, folders, reparse points and devices are all
// Other, so RegularFile means an ordinary file that was read.
PathKind pathKind(const char* name) {
  const DWORD attributes = GetFileAttributesA(orEmpty(name));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing
                                                                          : PathKind::Other;
  }
  const DWORD special =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  return (attributes & special) != 0 ? PathKind::Other : PathKind::RegularFile;
}

bool fileIdentity(const char* name, const WideChar* nameW, FileIdentity& identity) {
  // No access asked for: the file's information only.
  HANDLE h = openExisting(name, nameW, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  identity.volume = info.dwVolumeSerialNumber;
  // The index halves form one number: high 1 and low 2 give 0x100000002. The same volume and index
  // mean the same file under any name.
  identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Windows has no execute bit, so nothing is changed and success is reported.
bool makeExecutable(const char*, const WideChar*) { return true; }

// Windows keeps attributes, not modes: entries are packed and extracted as Windows entries,
// and a link entry from a POSIX system arrives as a small file holding its target.
bool fileNamesIgnoreCase() { return true; }

bool systemHasUnixModes() { return false; }
bool unixModeOf(const char*, const WideChar*, uint32_t&) { return false; }
int readLinkTarget(const char*, const WideChar*, char*, size_t) { return -1; }
bool createSymbolicLink(const char*, const char*, const WideChar*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}
bool isSymbolicLink(const char*, const WideChar*) { return false; }
bool getLinkTime(const char*, const WideChar*, FileStamp&) { return false; }
bool setLinkTime(const char*, const WideChar*, const FileStamp&) { return false; }
bool leadsThroughLink(const char*, const WideChar*, size_t) { return false; }
// Keeps only the bits of mode inside kUnixPermissions.
uint32_t permissionsToRestore(uint32_t mode) { return mode & kUnixPermissions; }
bool setUnixPermissions(const char*, const WideChar*, uint32_t) { return true; }

// A null or unset stamp leaves that time of the file as it is; nothing is done when
// ntMajorVersion() is 0.
void setTimesByName(const char* name, const WideChar* nameW, const FileStamp* modified,
                    const FileStamp* created, const FileStamp* accessed) {
  if (ntMajorVersion() == 0) return;
  const bool setModified = modified && stampIsSet(*modified);
  const bool setCreated = created && stampIsSet(*created);
  const bool setAccessed = accessed && stampIsSet(*accessed);

  const uint32_t attributes = getAttributes(name, nameW);
  // A read-only file cannot be opened with GENERIC_WRITE, so the attribute is cleared first.
  const bool unlocked = attributes != kInvalidAttributes && (attributes & kAttrReadOnly);
  if (unlocked) clearAttributes(name, nameW);

  HANDLE h = openExisting(name, nameW, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (h != INVALID_HANDLE_VALUE) {
    FILETIME c, a, w;
    // Only the times that are set are converted; the others are passed to SetFileTime as null, and
    // its result is not checked.
    if (setCreated) c = toFiletime(stampToFileTime(*created));
    if (setAccessed) a = toFiletime(stampToFileTime(*accessed));
    if (setModified) w = toFiletime(stampToFileTime(*modified));
    SetFileTime(h, setCreated ? &c : nullptr, setAccessed ? &a : nullptr,
                setModified ? &w : nullptr);
    CloseHandle(h);
  }
  // Locked again even when the folder could not be opened.
  if (unlocked) setAttributes(name, nameW, attributes);
}

}  // namespace zuk
