/*
 * Implements the setup actions on Windows through Win32, the shell and COM. Results that may not
 * fit their buffer share one rule through copyOut: the destination is left empty and the call
 * returns false. Remembered destinations are string values under one key of the current user.
 * launch alone keeps state between calls. Its lastLaunchFailed flag turns the executor's second
 * call for a failed command into a retry that lets the shell show its errors.
 */
#include "sfx/win32/win32_setup_actions.h"

#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/paths.h"
#include "platform/runtime.h"
#include "sfx/win32/main_window.h"
#include "sfx/win32/program_search.h"

namespace zuk {

namespace {

constexpr char kRememberedKey[] = "Software\\Zukpack SFX";
constexpr char kWindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// The shell link class and its two interfaces, by value: no import library needed.
const CLSID kShellLinkClass = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kShellLinkA = {
    0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kPersistFile = {
    0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Copies only when src and its terminator both fit, so a 5-character name needs destSize 6;
// otherwise it empties dest and returns false.
bool copyOut(const char* src, char* dest, size_t destSize) {
  size_t n = strLength(src);
  if (n >= destSize) {
    if (destSize) dest[0] = 0;
    return false;
  }
  memCopy(dest, src, n + 1);
  return true;
}

// A string value read into dest, always terminated (the registry does not promise it).
bool readRegistryString(HKEY root, const char* keyName, const char* valueName, char* dest,
                        size_t destSize) {
  HKEY key;
  if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  char value[kNameCapacity + 1];
  // At most kNameCapacity bytes are read into a buffer one byte larger, so the terminator written
  // below always has room; a longer value makes the query fail.
  DWORD size = kNameCapacity;
  LONG status =
      RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return false;
  value[size < kNameCapacity ? size : kNameCapacity] = 0;
  return copyOut(value, dest, destSize);
}

// Drops the messages that arrive while a program runs: the dialog is hidden and must not
// act on clicks queued for it.
void waitForProgram(HANDLE process, HWND window) {
  const bool hide = window && IsWindow(window) && IsWindowVisible(window);
  if (hide) ShowWindow(window, SW_HIDE);
  // Waits up to two seconds for the program to take input, then checks for its end every 100 ms;
  // each pass removes at most one queued message without dispatching it.
  WaitForInputIdle(process, 2000);
  while (WaitForSingleObject(process, 100) == WAIT_TIMEOUT) {
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
  }
  if (hide) ShowWindow(window, SW_SHOWNORMAL);
}

}  // namespace

void Win32SetupActions::expandEnvironment(const char* src, char* dest, size_t destSize) {
  DWORD n = ExpandEnvironmentStringsA(src, dest, static_cast<DWORD>(destSize));
  // Too long to expand: the text stays as written, cut to the buffer.
  if (n == 0 || n > destSize) {
    strCopyN(dest, src, destSize - 1);
    dest[destSize - 1] = 0;
  }
}

void Win32SetupActions::setEnvironment(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);
}

bool Win32SetupActions::currentDirectory(char* dest, size_t destSize) {
  DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(destSize), dest);
  // A return of destSize or more is the size the path would need, so the path did not fit.
  if (n == 0 || n >= destSize) {
    if (destSize) dest[0] = 0;
    return false;
  }
  return true;
}

bool Win32SetupActions::enterDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

bool Win32SetupActions::programsBaseFolder(char* dest, size_t destSize) {
  return readRegistryString(HKEY_LOCAL_MACHINE, kWindowsKey, "ProgramFilesDir", dest, destSize);
}

// The value passes through a kNameCapacity buffer, so one longer than kNameCapacity - 1 fails even
// when folder is larger; an unreadable value leaves folder untouched.
bool Win32SetupActions::recallPath(const char* valueName, char* folder, size_t folderSize) {
  char remembered[kNameCapacity];
  if (!readRegistryString(HKEY_CURRENT_USER, kRememberedKey, valueName, remembered,
                          sizeof remembered))
    return false;
  return copyOut(remembered, folder, folderSize);
}

void Win32SetupActions::rememberPath(const char* valueName, const char* folder) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRememberedKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                 static_cast<DWORD>(strLength(folder) + 1));
  RegCloseKey(key);
}

LaunchResult Win32SetupActions::launch(const ProgramLaunch& program) {
  // The script executor asks a second time, with the command as written, after a failure;
  // that second attempt lets the shell tell the user what went wrong.
  const bool retry = lastLaunchFailed;
  // Only the failure paths below set it again, and a failed retry leaves it false, so the next
  // command starts with a silent attempt.
  lastLaunchFailed = false;

  char ownFolder[kNameCapacity];
  // The program is searched for in this folder: the module path from the front-end state, or else
  // this process's file name, cut to its folder.
  copyOut(state.modulePath, ownFolder, sizeof ownFolder);
  if (!ownFolder[0]) GetModuleFileNameA(nullptr, ownFolder, sizeof ownFolder);
  ownFolder[sizeof ownFolder - 1] = 0;
  cutNamePart(ownFolder);

  const char* file = program.file;
  char found[kNameCapacity];
  // Refused fails as a shell failure would, without calling the shell; Unchanged hands the file to
  // the shell as written.
  switch (searchProgram(file, ownFolder, found, sizeof found)) {
    case ProgramSearch::Found:
      file = found;
      break;
    case ProgramSearch::Refused:
      lastLaunchFailed = !retry;
      return LaunchResult::Failed;
    case ProgramSearch::Unchanged:
      break;
  }

  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT;
  // The first attempt suppresses the shell's error dialogs.
  if (!retry) info.fMask |= SEE_MASK_FLAG_NO_UI;
  info.hwnd = nullptr;
  info.lpVerb = program.verb;
  info.lpFile = file;
  info.lpParameters = program.parameters && program.parameters[0] ? program.parameters : nullptr;
  info.lpDirectory = nullptr;  // the current directory: the destination
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) {
    lastLaunchFailed = !retry;
    return LaunchResult::Failed;
  }
  // No handle comes back when the shell started no new process, and then nothing is waited for.
  if (info.hProcess) {
    if (program.wait)
      waitForProgram(info.hProcess, state.mainWindow ? state.mainWindow->handle : nullptr);
    CloseHandle(info.hProcess);
  }
  // The kind is judged by the file actually launched, after the search: anything but exe counts as
  // a document.
  return extensionEquals(file, "exe") ? LaunchResult::Program : LaunchResult::Document;
}

void Win32SetupActions::sleepMs(uint32_t ms) { Sleep(ms); }

bool Win32SetupActions::tempFolderBase(char* dest, size_t destSize) {
  char temp[kNameCapacity];
  DWORD n = GetTempPathA(sizeof temp, temp);
  if (n == 0 || n >= sizeof temp) return false;
  // Adds a missing backslash when it fits, so C:\Temp (n = 7) becomes C:\Temp\.
  if (temp[n - 1] != '\\' && n + 1 < sizeof temp) {
    temp[n] = '\\';
    temp[n + 1] = 0;
  }
  return copyOut(temp, dest, destSize);
}

bool Win32SetupActions::removeTree(const char* path) {
  // The shell expands wildcards and takes a relative name against whatever folder is
  // current: only one full path, taken literally.
  const bool full = startsWithDriveLetter(path) || (path[0] == '\\' && path[1] == '\\');
  if (!full || strFindAny(path, "*?") || strLength(path) >= kNameCapacity) return false;
  char from[kNameCapacity + 1];
  size_t n = strLength(path);
  memCopy(from, path, n);
  from[n] = 0;
  from[n + 1] = 0;  // the list of names ends with an empty one
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  // Shows no progress window and asks no confirmation; success needs a zero result and no
  // operation cancelled.
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  return SHFileOperationA(&operation) == 0 && !operation.fAnyOperationsAborted;
}

void Win32SetupActions::deleteAtRestart(const char* path) {
  MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

void Win32SetupActions::specialFolderPath(ShortcutFolder folder, char* dest, size_t destSize) {
  // dest starts empty, so each failure below yields an empty path.
  if (destSize) dest[0] = 0;
  int id = CSIDL_DESKTOPDIRECTORY;
  switch (folder) {
    case ShortcutFolder::Programs:
      id = CSIDL_PROGRAMS;
      break;
    case ShortcutFolder::StartMenu:
      id = CSIDL_STARTMENU;
      break;
    case ShortcutFolder::Startup:
      id = CSIDL_STARTUP;
      break;
    case ShortcutFolder::Desktop:
      id = CSIDL_DESKTOPDIRECTORY;
      break;
  }
  LPITEMIDLIST items = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, id, &items)) || !items) return;
  char path[MAX_PATH];
  if (SHGetPathFromIDListA(items, path)) copyOut(path, dest, destSize);
  // The ID list is freed through the shell allocator whether or not a path was found.
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator)) && allocator) {
    allocator->Free(items);
    allocator->Release();
  }
}

bool Win32SetupActions::createShortcut(const char* target, const char* description,
                                       const char* linkPath, const char* arguments,
                                       const char* icon) {
  // It is undone only when it succeeded; a thread that is already initialized also succeeds, so
  // the calls stay balanced.
  const HRESULT ole = OleInitialize(nullptr);
  bool saved = false;
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, kShellLinkA,
                                 reinterpret_cast<void**>(&link))) &&
      link) {
    link->SetPath(target);
    link->SetDescription(description ? description : "");
    if (icon) link->SetIconLocation(icon, 0);
    if (arguments) link->SetArguments(arguments);
    char folder[kNameCapacity];
    copyOut(target, folder, sizeof folder);
    cutNamePart(folder);
    if (folder[0]) link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(kPersistFile, reinterpret_cast<void**>(&file))) && file) {
      WCHAR wideLink[MAX_PATH];
      // Save takes a wide path, converted from the ANSI code page; a path that does not convert
      // leaves the link unsaved.
      if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLink, MAX_PATH) > 0)
        saved = SUCCEEDED(file->Save(wideLink, TRUE));
      file->Release();
    }
    link->Release();
  }
  if (SUCCEEDED(ole)) OleUninitialize();
  return saved;
}

void Win32SetupActions::folderChanged(const char* folder) {
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr);
}

}  // namespace zuk
