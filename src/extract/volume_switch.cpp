#include "extract/volume_switch.h"

#include "archive/archive_reader.h"
#include "archive/volume_sequence.h"
#include "extract/data_pipe.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "format/format_constants.h"

namespace zuk {

namespace {

void copyName(char* dest, const char* src) { copyBounded(dest, src, kNameCapacity); }

}  // namespace

bool SwitchToNextVolume(ArchiveReader& reader, DataPipe* pipe) {
  const uint8_t kind = reader.lastType;
  const bool fromEnd = kind == End;
  FileEntryBlock& block = kind == Service ? reader.serviceBlock : reader.fileBlock;
  const bool midEntry = (kind == File || kind == Service) && (block.flags & FileSplitAfter);

  if (pipe && midEntry && block.unpVersion >= kFirstVersionWithPartCrc &&
      block.fileCrc != 0xFFFFFFFFu && pipe->packedCrc != ~block.fileCrc)
    engineHooks().reportEngineMessage(reader.name, loadMessage(MsgPackedCrcFailed), block.fileName);

  // Open replaces the reader's names, so the previous volume's are kept here.
  char previous[kNameCapacity];
  WideChar previousW[kNameCapacity];
  copyName(previous, reader.name);
  copyBounded(previousW, reader.nameW, kNameCapacity);
  const int64_t position = reader.Tell();
  reader.Close();

  char next[kNameCapacity];
  copyName(next, previous);
  NextVolumeName(next, !(reader.mainBlock.flags & MainNewNumbering));
  bool opened = false;
  for (bool first = true;; first = false) {
    if (reader.Open(next, nullptr)) {
      opened = true;
      break;
    }
    if (first) {
      // Volumes renamed to the other style are still found without asking.
      char oldName[kNameCapacity];
      copyName(oldName, previous);
      NextVolumeName(oldName, true);
      if (reader.Open(oldName, nullptr)) {
        opened = true;
        break;
      }
    }
    if (!engineHooks().askNextVolume(next)) break;
  }

  if (!opened) {
    engineHooks().reportEngineMessage(previous, loadMessage(MsgVolumeAbsent));
    if (reader.Open(previous, previousW[0] ? previousW : nullptr))
      reader.Seek(position, SeekFrom::Begin);
    return false;
  }

  if (!reader.CheckOrStop(true)) return false;
  if (!reader.IsOpen()) {
    // The volume's encrypted headers failed their check (a wrong password, damage): the
    // reader reported it and closed the file. Go back as for a missing volume rather than
    // read on in a closed file, which would end the run with a seek error.
    if (reader.Open(previous, previousW[0] ? previousW : nullptr))
      reader.Seek(position, SeekFrom::Begin);
    return false;
  }

  char line[kNameCapacity + 256];
  formatText(line, loadMessage(MsgExtractingFrom), findNamePart(reader.name));
  engineHooks().logText(line);

  int32_t size = midEntry ? reader.SearchBlock(kind) : reader.ReadHeader();
  const bool continuation = midEntry && size > 0 && reader.lastType == kind;
  if (size > 0 && reader.lastType == File) convertAttributesForExtraction(reader.fileBlock);
  if (size > 0 && (reader.lastType == File || (continuation && kind == Service))) {
    const FileEntryBlock& now = reader.lastType == File ? reader.fileBlock : reader.serviceBlock;
    reader.Seek(reader.nextBlockPos - static_cast<int64_t>(now.fullPackSize), SeekFrom::Begin);
  }

  if (pipe) {
    if (fromEnd) {
      pipe->continuesInNextVolume = false;
    } else if (continuation) {
      const FileEntryBlock& now = kind == Service ? reader.serviceBlock : reader.fileBlock;
      pipe->continuesInNextVolume = (now.flags & FileSplitAfter) != 0;
      pipe->packedLeft = static_cast<int64_t>(now.fullPackSize);
    } else {
      // The continuation is missing from this volume: the data ends here and the entry
      // fails its CRC check.
      pipe->continuesInNextVolume = false;
      pipe->packedLeft = 0;
    }
    pipe->archiveSize = reader.Length();
    pipe->packedRead = 0;
    pipe->packedCrc = 0xFFFFFFFFu;
  }
  return true;
}

int32_t ReadHeaderAcrossVolumes(ArchiveReader& reader, VolumeSetWalk& walk) {
  for (;;) {
    const int32_t size = reader.ReadHeader();
    if (size <= 0 || reader.lastType != End) return size;
    if (!(reader.endBlock.flags & EndNextVolume)) {
      walk.ended = true;
      return 0;
    }
    if (!SwitchToNextVolume(reader, nullptr)) {
      walk.volumeMissing = true;
      return 0;
    }
    reader.Seek(reader.curBlockPos, SeekFrom::Begin);
  }
}

}  // namespace zuk
