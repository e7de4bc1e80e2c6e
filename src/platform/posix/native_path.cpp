#include "platform/posix/native_path.h"

#include <cerrno>

#include "platform/encodings.h"
#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

bool nativePath(const char* name, const WideChar* nameW, bool useWide, char* out, size_t outSize) {
  if (outSize == 0) return false;
  if (useWide && nameW && nameW[0]) {
    if (!wideToAnsi(nameW, out, outSize)) return false;
  } else {
    const char* src = name ? name : "";
    if (strLength(src) >= outSize) return false;
    strCopy(out, src);
  }
  strCopy(out, toSlashPath(out).c_str());
  return true;
}

uint32_t win32ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;  // file not found
    case ENOTDIR:
      return 3;  // path not found
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;  // access denied
    case EBADF:
      return 6;  // invalid handle
    case ENOMEM:
      return 8;  // not enough memory
    case EEXIST:
      return 183;  // already exists
    case ENOSPC:
      return 112;  // disk full
    case ENAMETOOLONG:
      return 206;  // name too long
    case EISDIR:
      return 5;
    case EBUSY:
      return 32;  // sharing violation
    case ENOTEMPTY:
      return 145;  // directory not empty
    default:
      return 31;  // general failure
  }
}

}  // namespace zuk
