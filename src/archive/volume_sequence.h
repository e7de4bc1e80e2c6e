// The names of the volumes of a multi-volume archive.
#pragma once

namespace zuk {

// The name of the volume after name (kNameCapacity bytes, changed in place). Old style
// counts the extension (.zuk, .z00, .z01 ...); new style counts the volume number in the
// name (name.part1.zuk, name.part2.zuk ...). A self-extracting first volume (.exe, .sfx)
// continues with .zuk.
void NextVolumeName(char* name, bool oldStyle);

}  // namespace zuk
