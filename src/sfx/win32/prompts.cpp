/*
 * Shows the modal questions the engine asks while it extracts and the two browsers they share:
 * replacing an existing file (with a rename step), the password, the next volume, a folder and a
 * file. Each question is a small struct passed as the dialog's init parameter; its window
 * procedure keeps the pointer in DWLP_USER and writes the answer back into it or returns it
 * through EndDialog. The exported functions fill the struct, run the template by name and turn the
 * dialog result into the caller's answer. Answers that last for a run, such as Yes to All, No to
 * All and the password, are kept in FrontEndState, so later calls return without showing anything.
 */
#include "sfx/win32/prompts.h"

#include <cderr.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "sfx/win32/dialog_translation.h"
#include "sfx/win32/prompt_ids.h"
#include "sfx/win32/prompt_text.h"

namespace zuk {

namespace {

// What the replace dialog's procedure answers with EndDialog.
enum ReplaceResult : INT_PTR {
  // EndDialog values start at 1, so the 0 a failed dialog returns matches none of them.
  kReplaceYes = 1,
  kReplaceNo = 2,
  kReplaceYesAll = 3,
  kReplaceRename = 4,
  kReplaceCancel = 5,
  kReplaceNoAll = 6,
};

// OFN_NOCHANGEDIR keeps the process current directory unchanged after the open dialog closes,
// which matters because relative names are later resolved against it.
constexpr DWORD kOpenFileFlags =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOTESTFILECREATE;

// The executable's own handle, which is where the dialog templates are looked up by name.
HINSTANCE moduleInstance() { return GetModuleHandleA(nullptr); }

// The window procedures keep their question in DWLP_USER from WM_INITDIALOG on.
template <typename T>
T* dialogData(HWND dialog, UINT message, LPARAM lParam) {
  // Messages that arrive before WM_INITDIALOG read a still-empty slot and get null, which is why
  // each procedure checks the pointer before it handles WM_COMMAND.
  if (message == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lParam);
  return reinterpret_cast<T*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Set up by askReplaceDialog for a single showing of REPLACEFILEDLG; the procedure fills in icon.
struct ReplaceQuestion {
  char name[kNameCapacity];
  uint64_t newSize;
  uint32_t newDosTime;
  HICON icon;
};

// Fills both halves of the replace dialog: the file already on disk and the incoming one, which
// has the same name.
void initReplaceDialog(HWND dialog, ReplaceQuestion& question) {
  SetDlgItemTextA(dialog, IDC_REPLACE_NAME, question.name);
  SHFILEINFOA info = {};
  // The icon comes from the existing file, and the caller has to destroy it; it is kept in
  // question.icon so it can be released when the dialog closes.
  if (SHGetFileInfoA(question.name, 0, &info, sizeof info, SHGFI_ICON) && info.hIcon) {
    question.icon = info.hIcon;
    SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(question.icon), 0);
  }
  // No wildcard matching on the name, unlike a directory search.
  WIN32_FILE_ATTRIBUTE_DATA existing;
  // If the existing file cannot be read, the time and size fields stay as the template has them.
  if (!GetFileAttributesExA(question.name, GetFileExInfoStandard, &existing)) return;

  char text[kPromptTextCapacity];
  if (formatFileTimeText(existing.ftLastWriteTime, text, sizeof text))
    SetDlgItemTextA(dialog, IDC_REPLACE_OLD_TIME, text);
  const bool isFolder = (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder) {
    // The two 32-bit halves are joined into one value: a high part of 1 and a low part of 0 give
    // 4294967296 bytes.
    formatSizeText(static_cast<uint64_t>(existing.nFileSizeHigh) << 32 | existing.nFileSizeLow,
                   text, sizeof text);
    SetDlgItemTextA(dialog, IDC_REPLACE_OLD_SIZE, text);
  }
  // The incoming file has no icon of its own, so the icon of the existing one is shown for it as
  // well.
  if (question.icon)
    SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(question.icon), 0);
  if (formatDosTimeText(question.newDosTime, text, sizeof text))
    SetDlgItemTextA(dialog, IDC_REPLACE_NEW_TIME, text);
  // The incoming size is left blank only when the existing entry is a folder and the new size is
  // 0.
  if (!isFolder || question.newSize != 0) {
    formatSizeText(question.newSize, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_REPLACE_NEW_SIZE, text);
  }
}

// Maps a button to its ReplaceResult; 0 means the command is not one of the answers, and the
// procedure then leaves it to default handling.
INT_PTR replaceResultOf(WORD command) {
  switch (command) {
    case IDC_REPLACE_YES:
      return kReplaceYes;
    case IDC_REPLACE_YES_ALL:
      return kReplaceYesAll;
    case IDC_REPLACE_RENAME:
      return kReplaceRename;
    case IDC_REPLACE_NO:
      return kReplaceNo;
    case IDC_REPLACE_NO_ALL:
      return kReplaceNoAll;
    case IDC_REPLACE_CANCEL:
    // Esc and the close box send IDCANCEL, so they count as Cancel.
    case IDCANCEL:
      return kReplaceCancel;
    default:
      return 0;
  }
}

INT_PTR CALLBACK replaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogTranslationHook(dialog, message, "REPLACEFILEDLG");
  ReplaceQuestion* question = dialogData<ReplaceQuestion>(dialog, message, lParam);
  if (message == WM_INITDIALOG) {
    initReplaceDialog(dialog, *question);
    return TRUE;
  }
  if (message != WM_COMMAND || !question) return FALSE;
  INT_PTR result = replaceResultOf(LOWORD(wParam));
  if (result == 0) return FALSE;
  // The static controls are emptied before the icon is destroyed so neither keeps a dead handle;
  // clearing the field stops askReplaceDialog from destroying it a second time.
  if (question->icon) {
    SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, 0, 0);
    SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, 0, 0);
    DestroyIcon(question->icon);
    question->icon = nullptr;
  }
  EndDialog(dialog, result);
  return TRUE;
}

struct RenameQuestion {
  const char* current;
  char typed[kNameCapacity];
};

// On OK, copies the edited name into question->typed and returns 1; Cancel returns 0.
INT_PTR CALLBACK renameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogTranslationHook(dialog, message, "RENAMEDLG");
  RenameQuestion* question = dialogData<RenameQuestion>(dialog, message, lParam);
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, IDC_RENAME_OLD, question->current);
    // Keeping one byte under the buffer size leaves room for the terminator that GetDlgItemTextA
    // writes.
    SendDlgItemMessageA(dialog, IDC_RENAME_NEW, EM_LIMITTEXT, kNameCapacity - 1, 0);
    SetDlgItemTextA(dialog, IDC_RENAME_NEW, question->current);
    // The new name is what gets typed: focus it, selected.
    HWND edit = GetDlgItem(dialog, IDC_RENAME_NEW);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    // FALSE because focus was set by hand; TRUE would let the dialog manager move focus to its
    // default control.
    return FALSE;
  }
  if (message != WM_COMMAND || !question) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      // The whole name: a shorter limit would cut a long name silently.
      GetDlgItemTextA(dialog, IDC_RENAME_NEW, question->typed, kNameCapacity);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

// True with the new name in fileName; false (name unchanged) to ask the question again.
bool askNewName(HWND owner, char* fileName) {
  // typed starts empty so a dialog that ends without OK leaves nothing behind.
  RenameQuestion question;
  question.current = fileName;
  question.typed[0] = 0;
  INT_PTR result = runDialog(moduleInstance(), "RENAMEDLG", owner, renameDialogProc,
                             reinterpret_cast<LPARAM>(&question));
  // Both Cancel (0) and a failed dialog (-1) count as not renamed, and askReplaceDialog then asks
  // its question again.
  if (result != 1) return false;
  strCopy(question.typed, toEnginePath(question.typed).c_str());
  // The engine takes Rename as a changed name; an empty or unchanged one asks again.
  if (!question.typed[0] || strEqual(question.typed, fileName)) return false;
  copyBounded(fileName, question.typed, kNameCapacity);
  return true;
}

struct PasswordQuestion {
  const char* name;
  char* password;  // kPasswordCapacity bytes
};

// Writes the typed password into the caller's buffer on OK; it returns 1 for OK and 0 for Cancel.
INT_PTR CALLBACK passwordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogTranslationHook(dialog, message, "GETPASSWORD1");
  PasswordQuestion* question = dialogData<PasswordQuestion>(dialog, message, lParam);
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, IDC_PASSWORD_NAME, question->name);
    // The limit keeps the text within kPasswordCapacity, leaving one byte for the terminator.
    SendDlgItemMessageA(dialog, IDC_PASSWORD_EDIT, EM_LIMITTEXT, kPasswordCapacity - 1, 0);
    return TRUE;
  }
  if (message != WM_COMMAND || !question) return FALSE;
  const WORD command = LOWORD(wParam);
  if (command != IDOK && command != IDCANCEL) return FALSE;
  // Read straight into the kept password, so no other copy is left to wipe; then the
  // control forgets it.
  if (command == IDOK)
    GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, question->password, kPasswordCapacity);
  SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, "");
  // The dialog result only separates OK from Cancel; an empty password on OK still gives 1.
  EndDialog(dialog, command == IDOK ? 1 : 0);
  return TRUE;
}

// The pointer kept here is the caller's path buffer itself, so OK overwrites it with whatever the
// box holds.
INT_PTR CALLBACK nextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  dialogTranslationHook(dialog, message, "ASKNEXTVOL");
  char* path = dialogData<char>(dialog, message, lParam);
  if (message == WM_INITDIALOG) {
    SendDlgItemMessageA(dialog, IDC_NEXTVOL_PATH, EM_LIMITTEXT, kNameCapacity - 1, 0);
    SetDlgItemTextA(dialog, IDC_NEXTVOL_PATH, path);
    return TRUE;
  }
  if (message != WM_COMMAND || !path) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      GetDlgItemTextA(dialog, IDC_NEXTVOL_PATH, path, kNameCapacity);
      EndDialog(dialog, 1);
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case IDC_NEXTVOL_BROWSE: {
      // Browsing starts from what the box shows now, edits included.
      char chosen[kNameCapacity];
      GetDlgItemTextA(dialog, IDC_NEXTVOL_PATH, chosen, sizeof chosen);
      char volumeName[kNameCapacity];
      // The name part of the typed path is used as the file filter, so the browser offers files
      // named like the expected volume.
      copyBounded(volumeName, findNamePart(chosen), sizeof volumeName);
      char title[kPromptTextCapacity * 2];
      copyBounded(title, loadMessage(MsgNextVolume), sizeof title);
      // An empty name part gives null, and browseForFile then uses its default filter.
      if (browseForFile(dialog, title, chosen, volumeName[0] ? volumeName : nullptr)) {
        // The box and the path change only when a file is chosen; cancelling the browser leaves
        // both as they were.
        copyBounded(path, chosen, kNameCapacity);
        SetDlgItemTextA(dialog, IDC_NEXTVOL_PATH, path);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// data is the BROWSEINFO lParam, the start folder; TRUE in wParam tells the browser that lParam is
// a path string and not an item-id list.
int CALLBACK folderBrowseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  const char* start = reinterpret_cast<const char*>(data);
  if (message == BFFM_INITIALIZED && start && start[0])
    SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start));
  return 0;
}

}  // namespace

// Returns Replace, Skip, Rename (with fileName changed) or Cancel.
ReplaceAnswer askReplaceDialog(FrontEndState& state, HWND owner, char* fileName, uint64_t newSize,
                               uint32_t newDosTime) {
  for (;;) {
    // The all-flags are checked on every pass, so after Yes to All every later file is replaced
    // without a dialog.
    if (state.replaceAll) return ReplaceAnswer::Replace;
    if (state.skipAll) return ReplaceAnswer::Skip;
    ReplaceQuestion question;
    copyBounded(question.name, fileName, sizeof question.name);
    // The name is converted in place through toEnginePath before it is shown or given to the
    // shell.
    strCopy(question.name, toEnginePath(question.name).c_str());
    question.newSize = newSize;
    question.newDosTime = newDosTime;
    question.icon = nullptr;
    INT_PTR result = runDialog(moduleInstance(), "REPLACEFILEDLG", owner, replaceDialogProc,
                               reinterpret_cast<LPARAM>(&question));
    // Covers a dialog that closed without going through a command; the procedure has already
    // destroyed and cleared the icon otherwise.
    if (question.icon) DestroyIcon(question.icon);
    switch (result) {
      case kReplaceYesAll:
        state.replaceAll = true;
        [[fallthrough]];
      case kReplaceYes:
        return ReplaceAnswer::Replace;
      case kReplaceRename:
        if (askNewName(owner, fileName)) return ReplaceAnswer::Rename;
        // A failed or cancelled rename shows the replace question again for the same file.
        continue;
      case kReplaceNoAll:
        state.skipAll = true;
        [[fallthrough]];
      case kReplaceNo:
        return ReplaceAnswer::Skip;
      default:
        // Cancel, or the question could not be shown at all. Skipping would end the run
        // with success while files were left out, and replacing was never agreed to: the
        // run stops instead, with nothing overwritten.
        state.requestCancel();
        return ReplaceAnswer::Cancel;
    }
  }
}

// The first call asks and stores the answer straight into state.password; later calls copy that
// stored value without a dialog.
bool askPasswordDialog(FrontEndState& state, HWND owner, const char* name, char* password) {
  if (!state.password[0]) {
    PasswordQuestion question{name, state.password};
    INT_PTR result = runDialog(moduleInstance(), "GETPASSWORD1", owner, passwordDialogProc,
                               reinterpret_cast<LPARAM>(&question));
    // Only Cancel (0) stops the run. An OK with nothing typed leaves state.password empty, so this
    // call returns false and the next call asks again.
    if (result == 0) {
      password[0] = 0;
      state.requestCancel();
      return false;
    }
  }
  strCopy(password, state.password);
  return password[0] != 0;
}

// Maps a failed dialog (-1) to 0, so callers see only 1 (try again) or 0 (give up).
int askNextVolumeDialog(HWND owner, char* path) {
  INT_PTR result = runDialog(moduleInstance(), "ASKNEXTVOL", owner, nextVolumeDialogProc,
                             reinterpret_cast<LPARAM>(path));
  return result == 1 ? 1 : 0;
}

bool browseForFolder(HWND owner, const char* title, char* path) {
  IMalloc* allocator = nullptr;
  // The shell allocator is needed to free the item-id list that SHBrowseForFolderA returns.
  if (FAILED(SHGetMalloc(&allocator)) || !allocator) return false;
  // The resizable folder tree is an OLE control.
  const HRESULT ole = OleInitialize(nullptr);
  char start[kNameCapacity];
  // A local copy gives the callback a start folder that stays valid for the whole browse; path
  // itself is written only after a successful choice.
  copyBounded(start, path, sizeof start);
  char display[MAX_PATH] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = display;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = folderBrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(start);
  LPITEMIDLIST item = SHBrowseForFolderA(&info);
  char chosen[MAX_PATH] = {};
  // A choice with no file-system path, such as a virtual folder, counts as not found.
  const bool found = item && SHGetPathFromIDListA(item, chosen) && chosen[0];
  if (item) allocator->Free(item);
  allocator->Release();
  // S_FALSE also passes SUCCEEDED, and it too needs a matching OleUninitialize.
  if (SUCCEEDED(ole)) OleUninitialize();
  if (found) copyBounded(path, chosen, kNameCapacity);
  return found;
}

bool browseForFile(HWND owner, const char* title, char* path, const char* filterName) {
  char filter[kNameCapacity * 2 + kPromptTextCapacity * 2];
  buildFileFilter(filterName, loadMessage(MsgAllFiles), filter, sizeof filter);
  char current[kNameCapacity] = {};
  // A bare name has no folder part, so the dialog is told to start in the current directory.
  const bool bareName = findNamePart(path) == path;
  if (bareName) GetCurrentDirectoryA(sizeof current, current);

  OPENFILENAMEA request = {};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.hInstance = moduleInstance();
  request.lpstrFilter = filter;
  request.lpstrFile = path;
  // The dialog writes its result straight into path, up to kNameCapacity bytes including the
  // terminator.
  request.nMaxFile = kNameCapacity;
  request.lpstrTitle = title;
  request.lpstrInitialDir = bareName && current[0] ? current : nullptr;
  request.Flags = kOpenFileFlags;
  if (GetOpenFileNameA(&request)) return true;
  // A name the dialog cannot take as its start: open it empty instead.
  if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return false;
  // The request is reused with an emptied buffer, so the second dialog opens with no name.
  path[0] = 0;
  return GetOpenFileNameA(&request) != 0;
}

}  // namespace zuk
