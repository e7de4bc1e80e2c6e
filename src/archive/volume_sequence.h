// Moving from one volume of a multi-volume archive to the next.
#pragma once

namespace zuk {

class ArchiveReader;
class DataPipe;

// The name of the volume after name (kNameCapacity bytes, changed in place). Old style
// counts the extension (.zuk, .z00, .z01 ...); new style counts the volume number in the
// name (name.part1.zuk, name.part2.zuk ...). A self-extracting first volume (.exe, .sfx)
// continues with .zuk.
void NextVolumeName(char* name, bool oldStyle);

// Closes the reader's volume, opens the next one and positions the reader on the
// continuation; with a pipe, re-arms it for the new part. False when no next volume could
// be opened (the previous one is open again at its old position).
bool SwitchToNextVolume(ArchiveReader& reader, DataPipe* pipe);

}  // namespace zuk
