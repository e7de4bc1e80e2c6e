// The block layout of a Zuk archive: the marker, the common header, block kinds and flags,
// and the in-memory records a block header is decoded into.
#pragma once

#include "archive/header_cursor.h"
#include "platform/file_ops.h"
#include "platform/file_times.h"
#include "platform/grow_buffer.h"
#include "format/format_constants.h"

namespace zuk {

// inline: one definition, emitted only where it is used, so never in a module that only
// reads archives (see ArchiveReader::FindMarker).
inline constexpr uint8_t kMarker[7] = {0x5A, 0x75, 0x6B, 0x21,
                                       0x1A, 0x07, 0x00};  // "Zuk!" 1A 07 00
constexpr int kMarkerSize = 7;
constexpr int kCommonHeaderSize = 7;
constexpr int kMaxNameField = 4095;

enum BlockKind : uint8_t {
  MarkerBlock = 0x72,
  Main = 0x73,
  File = 0x74,
  OldComment = 0x75,
  AvBlock = 0x76,
  SignBlock = 0x79,
  Service = 0x7A,
  End = 0x7B,
};

// A 4-byte addSize follows the common header of blocks without their own size rule.
constexpr uint16_t kLongBlock = 0x8000;

enum MainFlags : uint16_t {
  MainVolume = 0x0001,
  MainOldComment = 0x0002,
  MainLocked = 0x0004,
  MainSolid = 0x0008,
  MainNewNumbering = 0x0010,
  MainProtected = 0x0040,
  MainEncryptedHeaders = 0x0080,
  MainFirstVolume = 0x0100,
  MainHasEncryptVersion = 0x0200,
};

enum FileFlags : uint16_t {
  FileSplitBefore = 0x0001,
  FileSplitAfter = 0x0002,
  FileEncrypted = 0x0004,
  FileOldComment = 0x0008,
  FileSolid = 0x0010,
  FileDirectoryMask = 0x00E0,
  FileLargeSizes = 0x0100,
  FileUnicodeName = 0x0200,
  FileHasSalt = 0x0400,
  FileVersioned = 0x0800,
  FileExtendedTime = 0x1000,
};

enum EndFlags : uint16_t {
  EndNextVolume = 0x0001,
  EndHasDataCrc = 0x0002,
  EndReservedSpace = 0x0004,
  EndHasVolNumber = 0x0008,
};

struct BlockHeader {
  uint16_t headCrc = 0;
  uint8_t headType = 0;
  uint16_t flags = 0;
  uint16_t headSize = 0;
};

struct ArchiveMainBlock : BlockHeader {
  uint16_t highPosAv = 0;
  uint32_t posAv = 0;
  uint8_t encryptVersion = 0;
  // Before the first archive is opened: type 0x73, size 13, zeros.
  ArchiveMainBlock() {
    headType = Main;
    headSize = 13;
  }
};

struct FileEntryBlock : BlockHeader {
  uint32_t packSize = 0;
  uint32_t unpSize = 0;
  uint8_t hostOs = 0;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;
  uint8_t unpVersion = 0;
  uint8_t method = 0;
  uint16_t nameSize = 0;
  uint32_t fileAttr = 0;
  uint32_t highPackSize = 0;
  uint32_t highUnpSize = 0;
  char fileName[kNameCapacity] = {};       // OEM, zero-terminated
  WideChar fileNameW[kNameCapacity] = {};  // empty without a wide name
  GrowBuffer<uint8_t> subData;             // service data
  uint8_t salt[8] = {};
  FileStamp mtime, ctime, atime, arcTime;
  uint64_t fullPackSize = 0;
  uint64_t fullUnpSize = 0;

  bool IsDirectory() const { return (flags & FileDirectoryMask) == FileDirectoryMask; }
  bool IsVolumeLabel() const {
    return hostOs <= kLastWindowsHost && (fileAttr & kAttrVolumeLabel) != 0;
  }
};

struct EndBlock : BlockHeader {
  uint32_t arcDataCrc = 0;
  uint16_t volNumber = 0;
};

// Decoders of the fields after the common header; the cursor holds the whole header.
void parseCommonHeader(HeaderCursor& cursor, BlockHeader& header);
void parseMainBlock(HeaderCursor& cursor, ArchiveMainBlock& block);
// File entries and service blocks share one layout; a service block also gets its data.
// File entries are normalised afterwards.
void parseEntryBlock(HeaderCursor& cursor, FileEntryBlock& block, bool service);
void parseEndBlock(HeaderCursor& cursor, EndBlock& block);

// Building blocks of parseEntryBlock, exposed for tests.
// Decodes the compact wide form; E = encodedSize bytes after the narrow name.
void decodeWideName(const uint8_t* nameField, int nameFieldSize, const uint8_t* encoded,
                    int encodedSize, WideChar* out, int capacity);
void decodeExtendedTimes(HeaderCursor& cursor, FileEntryBlock& block);
void normalizeFileEntry(FileEntryBlock& block);
// Hosts past kLastWindowsHost carry no Windows attributes: the folder attribute for a
// folder, the archive attribute otherwise.
void convertAttributesForExtraction(FileEntryBlock& block);

}  // namespace zuk
