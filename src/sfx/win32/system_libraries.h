// Libraries the module loads while it runs, taken from the system folder only: a DLL planted
// beside a downloaded installer, or in the folder it is started from, must never run inside
// it. Also the control libraries the dialogs need and the shell allocator.
#pragma once

#include <objidl.h>
#include <windows.h>

namespace zuk {

// First thing at start-up: the default DLL search becomes the system folder alone where
// the system supports it, and the current folder leaves the search everywhere.
void restrictLibrarySearch();

// A system DLL by its bare name, from the system folder only (side-by-side assemblies such
// as the common controls of the manifest still apply). Null when it is not there.
HMODULE loadSystemLibrary(const char* name);

// The rich edit modules (either may be missing), the common controls and the shell
// allocator; released at the tear-down.
void loadControlLibraries();
void releaseControlLibraries();

// The shell allocator that frees item-id lists; null when it could not be had.
IMalloc* shellAllocator();

// Gives an edit box (or the edit part of a combo box) file-system autocompletion where the
// system offers it.
void enableAutoComplete(HWND box);

}  // namespace zuk
