// A MemoryFile on POSIX: an anonymous memory file (memfd) reached through /proc/self/fd,
// where each open gets a position of its own; elsewhere an unlinked-at-release file in
// $TMPDIR.
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/file_ops.h"
#include "platform/memory_file.h"
#include "platform/posix/native_path.h"

namespace zuk {

namespace {

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Engine names use '\'; the system's '/' would work too, but names are kept in one form.
void toEngineName(const char* path, char* out, size_t capacity) {
  size_t i = 0;
  for (; path[i] && i + 1 < capacity; ++i) out[i] = path[i] == '/' ? '\\' : path[i];
  out[i] = 0;
}

int makeTemporaryFile(char* path, size_t capacity) {
  const char* folder = std::getenv("TMPDIR");
  if (!folder || !folder[0]) folder = "/tmp";
  if (std::snprintf(path, capacity, "%s/zuk-memory-XXXXXX", folder) >= static_cast<int>(capacity))
    return -1;
  return mkstemp(path);
}

}  // namespace

bool MemoryFile::Make(const void* data, size_t size) {
  Release();
  int fd = -1;
  char path[kNameCapacity];
#if defined(__linux__)
  fd = static_cast<int>(memfd_create("zuk-archive", MFD_CLOEXEC));
  if (fd >= 0) {
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    // /proc may be missing (a bare container): the temporary folder then.
    if (::access(path, R_OK) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
#endif
  bool named = false;
  if (fd < 0) {
    fd = makeTemporaryFile(path, sizeof path);
    named = fd >= 0;
  }
  if (fd < 0 || !writeAll(fd, data, size)) {
    setLastSystemError(win32ErrorFromErrno(errno));
    if (fd >= 0) ::close(fd);
    if (named) ::unlink(path);
    return false;
  }
  made = true;
  // A file of the temporary folder is opened again by its name: it needs no keeper.
  if (named) {
    ::close(fd);
  } else {
    keeper = fd;
  }
  removeByName = named;
  toEngineName(path, name, sizeof name);
  return true;
}

void MemoryFile::Release() {
  if (!made) return;
  made = false;
  if (keeper != kInvalidHandle) ::close(static_cast<int>(keeper));
  keeper = kInvalidHandle;
  if (removeByName) deleteFileByName(name, nullptr);
  removeByName = false;
  name[0] = 0;
}

}  // namespace zuk
