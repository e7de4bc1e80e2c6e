// Volumes are not followed yet: every switch fails as if the next volume were absent.
#include "archive/volume_sequence.h"

#include "archive/archive_reader.h"
#include "platform/engine_hooks.h"
#include "platform/messages.h"

namespace zuk {

bool SwitchToNextVolume(ArchiveReader& reader, DataPipe*) {
  engineHooks().reportEngineMessage(reader.name, loadMessage(MsgVolumeAbsent));
  return false;
}

}  // namespace zuk
