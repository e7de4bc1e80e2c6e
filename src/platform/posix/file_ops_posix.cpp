// By-name operations on POSIX. The attribute word is derived from the mode: folders 0x10,
// other files 0x20, read-only 0x01 when the owner may not write. Hidden and system have no
// counterpart and are ignored when set.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "platform/file_ops.h"
#include "platform/posix/native_path.h"
#include "platform/posix/posix_time.h"
#include "platform/system.h"

namespace zuk {

namespace {

// Per thread, as the system's own last error is where it has one: workers open files too.
thread_local uint32_t gLastError = 0;

bool pathOf(const char* name, const WideChar* nameW, char* out) {
  if (nativePath(name, nameW, ntMajorVersion() != 0, out, 4 * kNameCapacity)) return true;
  gLastError = 206;  // name too long
  return false;
}

void recordErrno() { gLastError = win32ErrorFromErrno(errno); }

// What is at the name: followLinks, what a link leads to (stat); otherwise the link itself
// (lstat). False, with the last error set, when nothing is there or the name does not fit.
bool statName(const char* name, const WideChar* nameW, bool followLinks, struct stat& st) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  if ((followLinks ? stat(path, &st) : lstat(path, &st)) == 0) return true;
  recordErrno();
  return false;
}

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The process's umask, read once: reading it means setting it and setting it back, two
// system calls per extracted file otherwise. Nothing in this program changes it.
mode_t processUmask() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

uint32_t lastSystemError() { return gLastError; }
void setLastSystemError(uint32_t code) { gLastError = code; }

int createFolder(const char* name, const WideChar* nameW, uint32_t attributes) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return 1;
  if (mkdir(path, 0777) != 0) {
    recordErrno();
    return gLastError == kErrorFileNotFound || gLastError == kErrorPathNotFound ? 2 : 1;
  }
  setAttributes(name, nameW, attributes);
  return 0;
}

bool enterFolder(const char* name, const WideChar* nameW) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  if (chdir(path) == 0) return true;
  recordErrno();
  return false;
}

bool fileExists(const char* name, const WideChar* nameW) {
  return getAttributes(name, nameW) != kInvalidAttributes;
}

bool nameTaken(const char* name, const WideChar* nameW) {
  // What lstat does not find, stat does not either; a link it finds counts, dangling or not.
  struct stat st;
  return statName(name, nameW, false, st);
}

uint32_t getAttributes(const char* name, const WideChar* nameW) {
  struct stat st;
  if (!statName(name, nameW, true, st)) return kInvalidAttributes;
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttrFolder : kAttrArchive;
  if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  return attributes;
}

bool setAttributes(const char* name, const WideChar* nameW, uint32_t attributes) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  struct stat st;
  if (stat(path, &st) != 0) {
    recordErrno();
    return false;
  }
  mode_t mode = st.st_mode & 07777;
  if (attributes & kAttrReadOnly) {
    mode &= ~kWriteBits;
  } else if (!(mode & S_IWUSR)) {
    // Give back the write bits a new file would get; the owner's at least.
    mode |= (kWriteBits & ~processUmask()) | S_IWUSR;
  }
  if (mode == (st.st_mode & 07777)) return true;
  if (chmod(path, mode) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool deleteFileByName(const char* name, const WideChar* nameW) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  if (unlink(path) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool moveFile(const char* from, const char* to) {
  char fromPath[4 * kNameCapacity], toPath[4 * kNameCapacity];
  if (!pathOf(from, nullptr, fromPath) || !pathOf(to, nullptr, toPath)) return false;
  if (rename(fromPath, toPath) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool replaceFile(const char* from, const char* to) { return moveFile(from, to); }

PathKind pathKind(const char* name) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nullptr, path)) return PathKind::Other;
  struct stat st;
  if (lstat(path, &st) != 0) {
    recordErrno();
    return errno == ENOENT ? PathKind::Missing : PathKind::Other;
  }
  return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

bool fileIdentity(const char* name, const WideChar* nameW, FileIdentity& identity) {
  struct stat st;
  if (!statName(name, nameW, true, st)) return false;
  identity.volume = static_cast<uint64_t>(st.st_dev);
  identity.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool makeExecutable(const char* name, const WideChar* nameW) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  if (chmod(path, 0755) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool fileNamesIgnoreCase() { return false; }

bool systemHasUnixModes() { return true; }

bool unixModeOf(const char* name, const WideChar* nameW, uint32_t& mode) {
  struct stat st;
  if (!statName(name, nameW, false, st)) return false;
  mode = static_cast<uint32_t>(st.st_mode);
  return true;
}

int readLinkTarget(const char* name, const WideChar* nameW, char* target, size_t capacity) {
  char path[4 * kNameCapacity];
  if (capacity == 0 || !pathOf(name, nameW, path)) return -1;
  const ssize_t n = readlink(path, target, capacity);
  if (n < 0) {
    recordErrno();
    return -1;
  }
  if (static_cast<size_t>(n) >= capacity) {
    gLastError = 206;  // name too long
    return -1;
  }
  target[n] = 0;
  return static_cast<int>(n);
}

bool createSymbolicLink(const char* target, const char* name, const WideChar* nameW) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  if (symlink(target, path) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool isSymbolicLink(const char* name, const WideChar* nameW) {
  char path[4 * kNameCapacity];
  struct stat st;
  return pathOf(name, nameW, path) && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool getLinkTime(const char* name, const WideChar* nameW, FileStamp& modified) {
  struct stat st;
  if (!statName(name, nameW, false, st)) return false;
  stampFromFileTime(modified, fileTimeFromTimespec(st.st_mtim));
  return true;
}

bool setLinkTime(const char* name, const WideChar* nameW, const FileStamp& modified) {
  char path[4 * kNameCapacity];
  if (!stampIsSet(modified) || !pathOf(name, nameW, path)) return false;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = timespecFromFileTime(stampToFileTime(modified));
  if (utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

bool leadsThroughLink(const char* name, const WideChar* nameW, size_t trustedParts) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  size_t part = 0;
  for (char* p = path; *p; ++p) {
    if (*p != '/') continue;
    if (p == path || p[-1] == '/' || part++ < trustedParts) continue;
    *p = 0;
    struct stat st;
    const bool found = lstat(path, &st) == 0;
    *p = '/';
    // Below a missing folder everything is made afresh by this run.
    if (!found) return false;
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

uint32_t permissionsToRestore(uint32_t mode) {
  return mode & kUnixPermissions & ~static_cast<uint32_t>(processUmask());
}

bool setUnixPermissions(const char* name, const WideChar* nameW, uint32_t mode) {
  char path[4 * kNameCapacity];
  if (!pathOf(name, nameW, path)) return false;
  if (chmod(path, permissionsToRestore(mode)) != 0) {
    recordErrno();
    return false;
  }
  return true;
}

void setTimesByName(const char* name, const WideChar* nameW, const FileStamp* modified,
                    const FileStamp* created, const FileStamp* accessed) {
  (void)created;  // POSIX has no settable creation time
  if (ntMajorVersion() == 0) return;
  const bool setModified = modified && stampIsSet(*modified);
  const bool setAccessed = accessed && stampIsSet(*accessed);

  char path[4 * kNameCapacity];
  if (!nativePath(name, nameW, false, path, sizeof(path))) return;

  const uint32_t attributes = getAttributes(name, nameW);
  const bool unlocked = attributes != kInvalidAttributes && (attributes & kAttrReadOnly);
  if (unlocked) clearAttributes(name, nameW);

  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = times[0];
  if (setAccessed) times[0] = timespecFromFileTime(stampToFileTime(*accessed));
  if (setModified) times[1] = timespecFromFileTime(stampToFileTime(*modified));
  if ((setAccessed || setModified) && utimensat(AT_FDCWD, path, times, 0) != 0) recordErrno();

  // Locked again even when the times could not be set.
  if (unlocked) setAttributes(name, nameW, attributes);
}

}  // namespace zuk
