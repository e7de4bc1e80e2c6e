// Raw file calls on descriptors. Sharing modes have no counterpart and are ignored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/disk_file.h"
#include "platform/file_ops.h"
#include "platform/posix/native_path.h"
#include "platform/posix/posix_time.h"

namespace zuk {
namespace rawfile {

namespace {

int fdOf(OsHandle h) { return static_cast<int>(h); }

void recordErrno() { setLastSystemError(win32ErrorFromErrno(errno)); }

OsHandle openPath(const char* name, const WideChar* nameW, bool useWide, int flags) {
  char path[4 * kNameCapacity];
  if (!nativePath(name, nameW, useWide, path, sizeof(path))) {
    setLastSystemError(206);  // name too long
    return kInvalidHandle;
  }
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    recordErrno();
    return kInvalidHandle;
  }
  // A folder is never a file, as on Windows.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    setLastSystemError(5);  // access denied
    return kInvalidHandle;
  }
  return fd;
}

}  // namespace

OsHandle open(const char* name, const WideChar* nameW, bool useWide, bool update, bool shareWrite) {
  (void)shareWrite;
  return openPath(name, nameW, useWide, update ? O_RDWR : O_RDONLY);
}

OsHandle openInput(const char* name, const WideChar* nameW, bool useWide) {
  // Without O_NONBLOCK opening a named pipe waits for a writer, and O_NOCTTY keeps a
  // terminal from becoming ours; the kind is then checked on what was opened, so that a
  // pipe put in a file's place since the listing is caught as well.
  const OsHandle fd = openPath(name, nameW, useWide, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == kInvalidHandle) {
    if (errno == ENXIO) setLastSystemError(kErrorNotRegularFile);  // a socket
    return kInvalidHandle;
  }
  struct stat st;
  if (fstat(fdOf(fd), &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fdOf(fd));
    setLastSystemError(kErrorNotRegularFile);
    return kInvalidHandle;
  }
  // Reads of a regular file never wait anyway; the flag goes for a plain descriptor.
  fcntl(fdOf(fd), F_SETFL, fcntl(fdOf(fd), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

OsHandle create(const char* name, const WideChar* nameW, bool useWide) {
  return openPath(name, nameW, useWide, O_CREAT | O_TRUNC | O_RDWR);
}

int32_t read(OsHandle h, void* buffer, uint32_t count) {
  if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
  ssize_t got;
  do {
    got = ::read(fdOf(h), buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    recordErrno();
    return -1;
  }
  return static_cast<int32_t>(got);
}

bool write(OsHandle h, const void* buffer, uint32_t count, uint32_t* written) {
  const char* p = static_cast<const char*>(buffer);
  uint32_t done = 0;
  bool ok = true;
  while (done < count) {
    const ssize_t n = ::write(fdOf(h), p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      recordErrno();
      ok = false;
      break;
    }
    done += static_cast<uint32_t>(n);
  }
  if (written) *written = done;
  return ok;
}

int64_t seek(OsHandle h, int64_t offset, SeekFrom method) {
  const int whence = method == SeekFrom::Begin     ? SEEK_SET
                     : method == SeekFrom::Current ? SEEK_CUR
                                                   : SEEK_END;
  const off_t pos = lseek(fdOf(h), static_cast<off_t>(offset), whence);
  if (pos < 0) {
    recordErrno();
    return -1;
  }
  return pos;
}

bool truncate(OsHandle h, int64_t at) {
  if (ftruncate(fdOf(h), static_cast<off_t>(at)) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool close(OsHandle h) {
  if (::close(fdOf(h)) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool isDevice(OsHandle h) {
  struct stat st;
  if (fstat(fdOf(h), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool setTimes(OsHandle h, const FileTime* creation, const FileTime* access, const FileTime* write) {
  (void)creation;  // POSIX has no settable creation time
  if (!access && !write) return true;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = times[0];
  if (access) times[0] = timespecFromFileTime(*access);
  if (write) times[1] = timespecFromFileTime(*write);
  if (futimens(fdOf(h), times) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool setPermissions(OsHandle h, uint32_t mode) {
  if (fchmod(fdOf(h), static_cast<mode_t>(mode)) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

}  // namespace rawfile
}  // namespace zuk
