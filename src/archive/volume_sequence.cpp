#include "archive/volume_sequence.h"

#include "archive/archive_reader.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "unpack/format_constants.h"

namespace zuk {

namespace {

bool isDigit(char ch) { return isDecimalDigit(static_cast<unsigned char>(ch)); }

// Inserts ch at pos when the buffer has room for it.
void insertChar(char* name, char* pos, char ch) {
  const size_t length = strLength(name);
  if (length + 1 >= static_cast<size_t>(kNameCapacity)) return;
  memMove(pos + 1, pos, length - static_cast<size_t>(pos - name) + 1);
  *pos = ch;
}

// Makes sure the name ends in an extension that can be counted: none, an empty one, or
// that of a self-extracting first volume becomes "zuk". Returns the character after the dot.
char* prepareExtension(char* name) {
  char* dot = const_cast<char*>(findExtension(name));
  if (!dot) {
    const size_t length = strLength(name);
    if (length + 4 >= static_cast<size_t>(kNameCapacity)) return name + length;
    strAppend(name, ".zuk");
    return name + length + 1;
  }
  char* ext = dot + 1;
  if (ext[0] == 0 || strCompareNoCase(ext, "exe") == 0 || strCompareNoCase(ext, "sfx") == 0) {
    if (static_cast<size_t>(ext - name) + 3 < static_cast<size_t>(kNameCapacity))
      strCopy(ext, "zuk");
  }
  return ext;
}

void nextOldStyle(char* ext) {
  if (ext[0] == 0) return;
  if (ext[1] != 0 && isDigit(ext[1]) && isDigit(ext[2])) {
    for (char* p = ext + 2;; --p) {
      if (p == ext) {
        // The first character is not a digit of the count: 9 turns into A, anything else
        // simply moves on (z99 -> {00).
        *p = *p == '9' ? 'A' : static_cast<char>(*p + 1);
        return;
      }
      if (*p != '9') {
        ++*p;
        return;
      }
      *p = '0';
    }
  }
  ext[1] = '0';
  ext[2] = '0';
  ext[3] = 0;
}

void nextNewStyle(char* name) {
  char* p = const_cast<char*>(findVolumeNumberEnd(name));
  for (;;) {
    if (*p != '9') {
      ++*p;
      return;
    }
    *p = '0';
    if (p == name || !isDigit(p[-1])) {
      insertChar(name, p, '1');
      return;
    }
    --p;
  }
}

void copyName(char* dest, const char* src) {
  strCopyN(dest, src, kNameCapacity - 1);
  dest[kNameCapacity - 1] = 0;
}

}  // namespace

void NextVolumeName(char* name, bool oldStyle) {
  char* ext = prepareExtension(name);
  if (oldStyle) {
    // The extension needs room for three characters and the terminator.
    if (static_cast<size_t>(ext - name) + 4 >= static_cast<size_t>(kNameCapacity)) return;
    nextOldStyle(ext);
  } else {
    nextNewStyle(name);
  }
}

bool SwitchToNextVolume(ArchiveReader& reader, DataPipe* pipe) {
  const uint8_t kind = reader.lastType;
  const bool fromEnd = kind == End;
  FileEntryBlock& block = kind == Service ? reader.serviceBlock : reader.fileBlock;
  const bool midEntry = (kind == File || kind == Service) && (block.flags & FileSplitAfter);

  if (pipe && midEntry && block.unpVersion >= kFirstVersionWithPartCrc &&
      block.fileCrc != 0xFFFFFFFFu && pipe->packedCrc != ~block.fileCrc)
    engineHooks().reportEngineMessage(reader.name, loadMessage(MsgPackedCrcFailed),
                                      block.fileName);

  // Open replaces the reader's names, so the previous volume's are kept here.
  char previous[kNameCapacity];
  WideChar previousW[kNameCapacity];
  copyName(previous, reader.name);
  wideCopyN(previousW, reader.nameW, kNameCapacity - 1);
  previousW[kNameCapacity - 1] = 0;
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

  reader.CheckOrExit(true);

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

}  // namespace zuk
