// A library planted beside an installer under the name of a system library. It does
// nothing but leave a marker: a file named after itself with ".loaded" appended, holding
// the path of the program that loaded it.
#include <windows.h>

#include <cstring>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char marker[MAX_PATH + 16] = {};
  const DWORD length = GetModuleFileNameA(self, marker, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  std::strcat(marker, ".loaded");
  char host[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, host, sizeof host);
  HANDLE file =
      CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, host, static_cast<DWORD>(std::strlen(host)), &written, nullptr);
    CloseHandle(file);
  }
  return TRUE;
}
