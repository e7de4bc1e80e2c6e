// Win32 system queries: the version, the tick counter and the process exit.
#include <windows.h>

#include "platform/backend_exit.h"
#include "platform/system.h"

namespace zuk {

namespace {

bool versionKnown = false;
DWORD platformId = 0;
DWORD majorVersion = 0;

}  // namespace

unsigned ntMajorVersion() {
  if (!versionKnown) {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);  // the 148-byte form
    if (GetVersionExA(&info)) {
      platformId = info.dwPlatformId;
      majorVersion = info.dwMajorVersion;
    }
    versionKnown = true;
  }
  return platformId == VER_PLATFORM_WIN32_NT ? majorVersion : 0;
}

bool ntStreamsAndSecurity() { return ntMajorVersion() != 0; }

void overrideNtMajorVersion(unsigned version) {
  versionKnown = true;
  platformId = version ? VER_PLATFORM_WIN32_NT : 0;
  majorVersion = version;
}

uint32_t tickCount() { return GetTickCount(); }

// Large pages need a privilege that ordinary accounts lack: no hint is given here.
void adviseLargePages(void*, size_t) {}

bool executablePath(char* path, size_t size) {
  // A name cut short fills the whole buffer (without a terminator before Windows XP).
  const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(size));
  return n > 0 && n < size;
}

void exitProcessNow(int code) { ExitProcess(static_cast<UINT>(code)); }

}  // namespace zuk
