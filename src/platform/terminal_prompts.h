// The engine's questions as both terminal front ends (zuk x/t and the console module) ask
// them: replace an existing file (or give it a new name), the password, the next volume.
// They are written to standard error and answered on standard input through
// platform/terminal.h; the front end clears its progress bar first. Names come and go in
// the engine's form and are shown with slashes.
#pragma once

#include <string>

#include "platform/engine_hooks.h"

namespace zuk {

// Whether the existing file fileName (kNameCapacity bytes, in/out) gives way to the archived
// one of newSize bytes, modified at newDosTime. Replace at once when replaceAll is set; Skip
// when skipAll is, or when standard input is not a terminal. The answers: Yes, No, All (sets
// replaceAll), neVer (sets skipAll), Rename and Cancel; a new name without a folder stays in
// the file's folder, and an empty, unchanged or too long one asks the question again. The end
// of input skips; Ctrl+C cancels.
ReplaceAnswer askReplaceOnTerminal(char* fileName, uint64_t newSize, uint32_t newDosTime,
                                   bool& replaceAll, bool& skipAll);

// "Enter password for NAME: " with the echo off. False when the input ended or Ctrl+C was
// pressed; typed may be empty otherwise.
bool askPasswordOnTerminal(const char* name, std::string& typed);

// Says that the volume path (engine form, shown as shownPath) is wanted and, when standard
// input is a terminal, asks where it is. 1: try again, with a typed path in path (kNameCapacity
// bytes; a relative one is taken below relativeTo, an engine folder ending in a backslash,
// when that is given) or, after a bare Enter, the same path. 0: give up (q, the end of input,
// Ctrl+C, no terminal, or a path too long).
int askNextVolumeOnTerminal(char* path, const std::string& shownPath,
                            const std::string& relativeTo);

}  // namespace zuk
