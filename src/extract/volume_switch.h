// Moving from one volume of a multi-volume archive to the next, in the middle of an entry's
// data or after an end block.
#pragma once

namespace zuk {

class ArchiveReader;
class DataPipe;

// Closes the reader's volume, opens the next one and positions the reader on the
// continuation; with a pipe, re-arms it for the new part. False when no next volume could
// be opened (the previous one is open again at its old position).
bool SwitchToNextVolume(ArchiveReader& reader, DataPipe* pipe);

}  // namespace zuk
