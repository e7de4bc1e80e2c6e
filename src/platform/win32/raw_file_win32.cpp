/*
 * Thin wrappers that map the engine's raw file calls onto Win32 handles; an OsHandle carries the
 * HANDLE itself, with INVALID_HANDLE_VALUE turned into kInvalidHandle so that callers test one
 * sentinel. Files are opened with read sharing for other processes, plus write sharing only on
 * request, and failures surface as return values with the details left in the system's last error.
 */
#include <windows.h>

#include "platform/disk_file.h"
#include "platform/file_ops.h"
#include "platform/win32/win32_types.h"

namespace zuk {
namespace rawfile {

namespace {

HANDLE handleOf(OsHandle h) { return reinterpret_cast<HANDLE>(h); }

OsHandle fromHandle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<OsHandle>(h);
}

}  // namespace

// Both forms fail on a missing file (OPEN_EXISTING); the sequential-scan flag hints that reads go
// front to back.
OsHandle open(const char* name, const WideChar* nameW, bool useWide, bool update, bool shareWrite) {
  const DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
  const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  HANDLE h = useWide ? CreateFileW(asWide(nameW), access, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                     : CreateFileA(orEmpty(name), access, share, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return fromHandle(h);
}

OsHandle openInput(const char* name, const WideChar* nameW, bool useWide) {
  const OsHandle h = open(name, nameW, useWide, false, false);
  // Only a disk file is handed back; a failed open passes through unchanged so its system error
  // stays visible.
  if (h == kInvalidHandle || GetFileType(handleOf(h)) == FILE_TYPE_DISK) return h;
  // A device or a pipe named as an input: refused, as on POSIX.
  CloseHandle(handleOf(h));
  setLastSystemError(kErrorNotRegularFile);
  return kInvalidHandle;
}

OsHandle create(const char* name, const WideChar* nameW, bool useWide) {
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  // CREATE_ALWAYS empties an existing file; others may read it meanwhile but not write it.
  HANDLE h =
      useWide
          ? CreateFileW(asWide(nameW), access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr)
          : CreateFileA(orEmpty(name), access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  return fromHandle(h);
}

int32_t read(OsHandle h, void* buffer, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(handleOf(h), buffer, count, &got, nullptr)) return -1;
  return static_cast<int32_t>(got);
}

bool write(OsHandle h, const void* buffer, uint32_t count, uint32_t* written) {
  DWORD done = 0;
  const BOOL ok = WriteFile(handleOf(h), buffer, count, &done, nullptr);
  if (written) *written = done;
  // A short write counts as failure, although written still reports the bytes that went out.
  return ok && done == count;
}

int64_t seek(OsHandle h, int64_t offset, SeekFrom method) {
  // The 64-bit offset is split into halves: 0x100000010 gives high 1 and low 0x10, and the result
  // is rebuilt from the updated high half and the returned low half.
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is also a valid low half: only a non-zero last error marks a failure.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(handleOf(h), static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                                   static_cast<DWORD>(method));
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return static_cast<int64_t>(static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low);
}

// Cuts the file at the current file pointer; the length argument is ignored, so the pointer must
// be moved there first.
bool truncate(OsHandle h, int64_t) { return SetEndOfFile(handleOf(h)) != 0; }

bool close(OsHandle h) { return CloseHandle(handleOf(h)) != 0; }

bool isDevice(OsHandle h) {
  const DWORD type = GetFileType(handleOf(h));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool setTimes(OsHandle h, const FileTime* creation, const FileTime* access, const FileTime* write) {
  FILETIME c, a, w;
  if (creation) c = toFiletime(*creation);
  if (access) a = toFiletime(*access);
  if (write) w = toFiletime(*write);
  // A null time pointer is passed on as null, which leaves that timestamp unchanged.
  return SetFileTime(handleOf(h), creation ? &c : nullptr, access ? &a : nullptr,
                     write ? &w : nullptr) != 0;
}

// Does nothing and reports success.
bool setPermissions(OsHandle, uint32_t) { return true; }

}  // namespace rawfile
}  // namespace zuk
