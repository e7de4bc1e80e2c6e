// The questions the engine asks during extraction, as modal dialogs owned by the start
// dialog: replace an existing file (with its rename dialog), the password, the next volume;
// and the two browsers the dialogs share (a folder for the destination, a file for a volume).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/engine_hooks.h"
#include "sfx/common/front_end_state.h"

namespace zuk {

// fileName: in/out, kNameCapacity bytes. Honours and updates state.replaceAll/skipAll; a
// Cancel sets state.runState to CancelRequested and answers Cancel.
ReplaceAnswer askReplaceDialog(FrontEndState& state, HWND owner, char* fileName, uint64_t newSize,
                               uint32_t newDosTime);

// Asks once per run and keeps the answer in state.password; password: at least
// kPasswordCapacity bytes. Cancel sets CancelRequested and returns false.
bool askPasswordDialog(FrontEndState& state, HWND owner, const char* name, char* password);

// path: in/out, kNameCapacity bytes. 1 try again with the (possibly edited) path, 0 give up.
int askNextVolumeDialog(HWND owner, char* path);

// path: in/out, kNameCapacity bytes. True when the user chose a folder.
bool browseForFolder(HWND owner, const char* title, char* path);

// path: in/out, kNameCapacity bytes; filterName may be null. True when a file was chosen.
bool browseForFile(HWND owner, const char* title, char* path, const char* filterName);

}  // namespace zuk
