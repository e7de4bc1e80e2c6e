#include "sfx/win32/system_libraries.h"

#include <commctrl.h>
#include <shlobj.h>

#include "platform/runtime.h"
#include "platform/system.h"

namespace zuk {

namespace {

bool searchFlagsSupported = false;  // LoadLibraryExA understands LOAD_LIBRARY_SEARCH_*
HMODULE richEdit1 = nullptr;
HMODULE richEdit2 = nullptr;
HMODULE commonControls = nullptr;
IMalloc* allocator = nullptr;

bool autoCompleteLooked = false;
using AutoCompleteFn = HRESULT(WINAPI*)(HWND, DWORD);
constexpr DWORD kAutoCompleteFileSystemOnly = 0x10;
AutoCompleteFn autoComplete = nullptr;

// FARPROC to the real signature; void (*)() converts to any function pointer without a
// warning about incompatible types.
template <typename Fn>
Fn procAddress(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

void restrictLibrarySearch() {
  // Both functions are looked up: the first exists from Windows 8 (and 7 with an update),
  // the second from XP SP1; the module still runs where they are missing.
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDefault = procAddress<BOOL(WINAPI*)(DWORD)>(kernel, "SetDefaultDllDirectories");
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) searchFlagsSupported = true;
  auto setDllDirectory = procAddress<BOOL(WINAPI*)(LPCSTR)>(kernel, "SetDllDirectoryA");
  if (setDllDirectory) setDllDirectory("");
}

HMODULE loadSystemLibrary(const char* name) {
  if (searchFlagsSupported) return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  char path[MAX_PATH + 32];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || length + 1 + strLength(name) >= sizeof path)
    return nullptr;
  if (path[length - 1] != '\\') strAppend(path, "\\");
  strAppend(path, name);
  return LoadLibraryA(path);
}

void loadControlLibraries() {
  richEdit1 = loadSystemLibrary("riched32.dll");
  richEdit2 = loadSystemLibrary("riched20.dll");
  // The common controls are loaded here rather than imported, so they come from the system
  // too; they stay loaded while the dialogs use their classes.
  commonControls = loadSystemLibrary("comctl32.dll");
  auto initEx = procAddress<BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*)>(commonControls,
                                                                        "InitCommonControlsEx");
  if (initEx) {
    INITCOMMONCONTROLSEX init;
    init.dwSize = 8;
    init.dwICC = 0x7FF;
    initEx(&init);
  } else {
    auto initOld = procAddress<void(WINAPI*)()>(commonControls, "InitCommonControls");
    if (initOld) initOld();
  }
  if (SHGetMalloc(&allocator) != S_OK) allocator = nullptr;
}

void releaseControlLibraries() {
  if (richEdit1) FreeLibrary(richEdit1);
  if (richEdit2) FreeLibrary(richEdit2);
  if (commonControls) FreeLibrary(commonControls);
  richEdit1 = richEdit2 = commonControls = nullptr;
  if (allocator) allocator->Release();
  allocator = nullptr;
}

IMalloc* shellAllocator() { return allocator; }

void enableAutoComplete(HWND box) {
  if (ntMajorVersion() < 5) return;
  if (!autoCompleteLooked) {
    autoCompleteLooked = true;
    // Kept loaded for the rest of the run, like the other system libraries.
    autoComplete = procAddress<AutoCompleteFn>(loadSystemLibrary("shlwapi.dll"), "SHAutoComplete");
  }
  if (!autoComplete || !box) return;
  char className[16];
  if (!GetClassNameA(box, className, sizeof className) || strCompareNoCase(className, "EDIT") != 0)
    box = FindWindowExA(box, nullptr, "EDIT", nullptr);
  if (box) autoComplete(box, kAutoCompleteFileSystemOnly);
}

}  // namespace zuk
