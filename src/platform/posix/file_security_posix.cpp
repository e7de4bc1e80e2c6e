// POSIX: no security descriptors; named attributes are extended attributes in the "user."
// namespace, where the file system keeps them.
#include <errno.h>
#include <sys/xattr.h>

#include <string>

#include "platform/file_security.h"
#include "platform/posix/native_path.h"

namespace zuk {

namespace {

// Only ever 0 or 1: the first request sets it, later ones leave it, and a reset clears it.
int requests = 0;

// Takes the wide name whenever it is given and non-empty, else the narrow one.
bool systemName(const char* name, const WideChar* nameW, char* out, size_t size) {
  return nativePath(name, nameW, nameW && nameW[0], out, size);
}

}  // namespace

// Notes that a request was made but always reports failure, as nothing can be granted.
bool requestSecurityPrivileges() {
  if (requests == 0) requests = 1;  // nothing to ask for here
  return false;
}

int securityPrivilegeRequests() { return requests; }
void resetSecurityPrivileges() { requests = 0; }

bool setFileSecurity(const char*, const WideChar*, const uint8_t*, size_t, bool) { return false; }

NamedAttributeResult storeNamedAttribute(const char* name, const WideChar* nameW,
                                         const char* attribute, const uint8_t* data, size_t size) {
  char path[4 * kNameCapacity];
  if (!systemName(name, nameW, path, sizeof path)) return NamedAttributeResult::Failed;
  const std::string key = std::string("user.") + attribute;
  // Flags 0: the attribute is created, or replaced when the key already exists.
  if (setxattr(path, key.c_str(), data, size, 0) == 0) return NamedAttributeResult::Stored;
  // Only a file system without extended attributes is Unsupported; any other error, a missing file
  // included, is Failed.
  return errno == ENOTSUP ? NamedAttributeResult::Unsupported : NamedAttributeResult::Failed;
}

int64_t loadNamedAttribute(const char* name, const WideChar* nameW, const char* attribute,
                           uint8_t* data, size_t capacity) {
  char path[4 * kNameCapacity];
  if (!systemName(name, nameW, path, sizeof path)) return -1;
  const std::string key = std::string("user.") + attribute;
  // Byte count read, or -1 on any error, a value longer than capacity included.
  const ssize_t n = getxattr(path, key.c_str(), data, capacity);
  return n < 0 ? -1 : static_cast<int64_t>(n);
}

}  // namespace zuk
