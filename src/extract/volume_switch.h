// Moving from one volume of a multi-volume archive to the next, in the middle of an entry's
// data or after an end block.
#pragma once

#include <cstdint>

namespace zuk {

class ArchiveReader;
class DataPipe;

// Closes the reader's volume, opens the next one and positions the reader on the
// continuation; with a pipe, re-arms it for the new part. False when no next volume could
// be opened (the previous one is open again at its old position).
bool SwitchToNextVolume(ArchiveReader& reader, DataPipe* pipe);

// How a walk over a whole volume set ended.
struct VolumeSetWalk {
  bool ended = false;          // an end block closed the set
  bool volumeMissing = false;  // the next volume could not be opened (reported)
};

// ReadHeader across a volume set, as a listing follows it: an end block that says a volume
// follows is passed over into the next volume. 0 when no block follows; walk says why.
int32_t ReadHeaderAcrossVolumes(ArchiveReader& reader, VolumeSetWalk& walk);

}  // namespace zuk
