// Serialises block headers field by field. Nothing here checks that the fields make sense:
// the archive writer fills them from what it packs, and tests fill them by hand to make
// damaged or hostile archives.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/block_records.h"
#include "format/format_constants.h"

namespace zuk {

// A header with any body. headSize and the header CRC are computed unless overridden;
// the CRC covers bytes 2 up to crcEnd (the whole header when negative).
struct RawBlock {
  uint8_t headType = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> body;  // everything after the 7 common bytes
  int32_t headSizeOverride = -1;
  int32_t headCrcOverride = -1;
  int32_t crcEnd = -1;
};
std::vector<uint8_t> serializeBlock(const RawBlock& block);

// Every field of a file entry or service header, written in layout order. Optional parts
// are written when their flag is set in flags.
struct RawEntryHeader {
  uint8_t headType = File;
  uint16_t flags = 0;
  uint32_t packSize = 0;
  uint32_t unpSize = 0;
  uint8_t hostOs = kHostWindows;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;
  uint8_t unpVersion = kUnpackVersionLz;
  uint8_t method = kMethodStored;
  uint32_t fileAttr = 0x20;
  uint32_t highPackSize = 0;  // FileLargeSizes
  uint32_t highUnpSize = 0;   // FileLargeSizes
  std::vector<uint8_t> name;  // the name field exactly as stored
  std::vector<uint8_t> serviceData;
  uint8_t salt[8] = {};           // FileHasSalt
  std::vector<uint8_t> extTimes;  // FileExtendedTime: the encoded field
  std::vector<uint8_t> trailing;  // further bytes inside the header
  int32_t nameSizeOverride = -1;
  int32_t headSizeOverride = -1;
  int32_t headCrcOverride = -1;
};
std::vector<uint8_t> serializeEntryHeader(const RawEntryHeader& header);

// The extended-time field for up to four times (modification, creation, access,
// archiving); null or unset stamps are left out. The modification time is relative to
// dosTime, the entry's DOS time; every remainder is kept to the 100 ns unit.
std::vector<uint8_t> encodeExtendedTimes(const FileStamp* const times[4], uint32_t dosTime);

// A stamp clamped to what a DOS time can hold (1980 to 2107), for stampToDos.
FileStamp clampToDosRange(const FileStamp& stamp);

void putLe16(std::vector<uint8_t>& out, uint32_t value);
void putLe32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace zuk
