// Win32: the privileges that setting descriptors needs, asked for once per process, and
// SetFileSecurity. Named attributes do not exist here: streams are files of their own.
#include <windows.h>

#include "platform/file_security.h"
#include "platform/win32/win32_types.h"

namespace zuk {

namespace {

bool privilegesRequested = false;
bool securityPrivilegeHeld = false;
int requests = 0;

// True when the privilege was enabled and granted, not only partly assigned.
bool enablePrivilege(HANDLE token, const char* privilege) {
  TOKEN_PRIVILEGES list;
  list.PrivilegeCount = 1;
  list.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, privilege, &list.Privileges[0].Luid)) return false;
  SetLastError(0);
  return AdjustTokenPrivileges(token, FALSE, &list, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

}  // namespace

bool requestSecurityPrivileges() {
  if (privilegesRequested) return securityPrivilegeHeld;
  // A failed attempt is not repeated.
  privilegesRequested = true;
  ++requests;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  securityPrivilegeHeld = enablePrivilege(token, "SeSecurityPrivilege");
  enablePrivilege(token, "SeRestorePrivilege");  // helps set owners; not required
  CloseHandle(token);
  return securityPrivilegeHeld;
}

int securityPrivilegeRequests() { return requests; }

void resetSecurityPrivileges() {
  privilegesRequested = false;
  securityPrivilegeHeld = false;
  requests = 0;
}

bool setFileSecurity(const char* name, const WideChar* nameW, const uint8_t* descriptor,
                     size_t size, bool withSystemList) {
  if (size == 0) return false;
  SECURITY_INFORMATION what =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (withSystemList) what |= SACL_SECURITY_INFORMATION;
  // The descriptor is passed exactly as stored; the system checks its layout.
  PSECURITY_DESCRIPTOR sd = const_cast<uint8_t*>(descriptor);
  if (nameW && nameW[0]) return SetFileSecurityW(asWide(nameW), what, sd) != 0;
  return SetFileSecurityA(orEmpty(name), what, sd) != 0;
}

NamedAttributeResult storeNamedAttribute(const char*, const WideChar*, const char*, const uint8_t*,
                                         size_t) {
  return NamedAttributeResult::Unsupported;
}

int64_t loadNamedAttribute(const char*, const WideChar*, const char*, uint8_t*, size_t) {
  return -1;
}

}  // namespace zuk
