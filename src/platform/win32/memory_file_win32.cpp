// A MemoryFile on Windows: a temporary file (kept in the cache where memory allows), closed
// once written so that the reader may open it by name, and deleted at release.
#include <windows.h>

#include "platform/file_ops.h"
#include "platform/memory_file.h"

namespace zuk {

bool MemoryFile::Make(const void* data, size_t size) {
  Release();
  char folder[MAX_PATH];
  char path[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder || !GetTempFileNameA(folder, "zuk", 0, path)) {
    setLastSystemError(GetLastError());
    return false;
  }
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  bool ok = h != INVALID_HANDLE_VALUE;
  const char* p = static_cast<const char*>(data);
  while (ok && size > 0) {
    const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    ok = WriteFile(h, p, piece, &written, nullptr) && written == piece;
    p += piece;
    size -= piece;
  }
  if (!ok) {
    setLastSystemError(GetLastError());
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileA(path);
    return false;
  }
  CloseHandle(h);
  made = true;
  removeByName = true;
  lstrcpynA(name, path, sizeof name);
  return true;
}

void MemoryFile::Release() {
  if (!made) return;
  made = false;
  if (removeByName) deleteFileByName(name, nullptr);
  removeByName = false;
  name[0] = 0;
}

}  // namespace zuk
