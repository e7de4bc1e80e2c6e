// The names of the volumes of a multi-volume archive.
#pragma once

namespace zuk {

// The name of the volume after name (kNameCapacity bytes, changed in place). Old style
// counts the extension (.zuk, .z00, .z01 ...); new style counts the volume number in the
// name (name.part1.zuk, name.part2.zuk ...). A self-extracting first volume (.exe, .sfx)
// continues with .zuk.
void NextVolumeName(char* name, bool oldStyle);

// The name the first volume of name's set has when its extension is firstExtension (no dot;
// empty: none), in place (kNameCapacity bytes): the volume number becomes 1, keeping its
// width (new style), or the extension is replaced (old style). False when a new-style name
// carries no number or the result does not fit.
bool FirstVolumeName(char* name, bool oldStyle, const char* firstExtension);

// Whether later is one of the volumes that follow first, by NextVolumeName (at most
// maxSteps volumes on).
bool FollowsInSet(const char* first, const char* later, bool oldStyle, int maxSteps);

}  // namespace zuk
