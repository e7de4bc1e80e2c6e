/*
 * Turns header records into the exact bytes of a block: serializeEntryHeader lays out an entry's
 * fields as a body and passes it to serializeBlock, which puts the common fields in front and
 * fills in the header CRC last. encodeExtendedTimes builds the time field that an entry carries in
 * extTimes. Integers go out little-endian through putLe16 and putLe32.
 */
#include "pack/block_writer.h"

#include "platform/crc32.h"

namespace zuk {

// Only the low 16 bits of value are written; higher bits are dropped.
void putLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void putLe32(std::vector<uint8_t>& out, uint32_t value) {
  putLe16(out, value & 0xFFFF);
  putLe16(out, value >> 16);
}

std::vector<uint8_t> serializeBlock(const RawBlock& block) {
  std::vector<uint8_t> out;
  // Room for the CRC, filled in at the end because the CRC covers the bytes after it.
  putLe16(out, 0);
  out.push_back(block.headType);
  putLe16(out, block.flags);
  size_t size = kCommonHeaderSize + block.body.size();
  putLe16(out, block.headSizeOverride >= 0 ? static_cast<uint32_t>(block.headSizeOverride)
                                           : static_cast<uint32_t>(size));
  out.insert(out.end(), block.body.begin(), block.body.end());

  uint32_t crc;
  if (block.headCrcOverride >= 0) {
    crc = static_cast<uint32_t>(block.headCrcOverride);
  } else {
    // A crcEnd outside 2 up to the header length falls back to the whole header.
    size_t end = block.crcEnd >= 2 && static_cast<size_t>(block.crcEnd) < out.size()
                     ? static_cast<size_t>(block.crcEnd)
                     : out.size();
    crc = crc32Of(out.data() + 2, end - 2);
  }
  // Only the low 16 bits of the CRC-32 are stored.
  out[0] = static_cast<uint8_t>(crc & 0xFF);
  out[1] = static_cast<uint8_t>((crc >> 8) & 0xFF);
  return out;
}

std::vector<uint8_t> serializeEntryHeader(const RawEntryHeader& h) {
  RawBlock block;
  block.headType = h.headType;
  block.flags = h.flags;
  block.headSizeOverride = h.headSizeOverride;
  block.headCrcOverride = h.headCrcOverride;
  std::vector<uint8_t>& b = block.body;
  putLe32(b, h.packSize);
  putLe32(b, h.unpSize);
  b.push_back(h.hostOs);
  putLe32(b, h.fileCrc);
  putLe32(b, h.fileTime);
  b.push_back(h.unpVersion);
  b.push_back(h.method);
  putLe16(b, h.nameSizeOverride >= 0 ? static_cast<uint32_t>(h.nameSizeOverride)
                                     : static_cast<uint32_t>(h.name.size()));
  putLe32(b, h.fileAttr);
  if (h.flags & FileLargeSizes) {
    putLe32(b, h.highPackSize);
    putLe32(b, h.highUnpSize);
  }
  b.insert(b.end(), h.name.begin(), h.name.end());
  // serviceData is written whenever it is non-empty, with no flag; salt and times follow only when
  // their flag is set.
  b.insert(b.end(), h.serviceData.begin(), h.serviceData.end());
  if (h.flags & FileHasSalt) b.insert(b.end(), h.salt, h.salt + 8);
  if (h.flags & FileExtendedTime) b.insert(b.end(), h.extTimes.begin(), h.extTimes.end());
  b.insert(b.end(), h.trailing.begin(), h.trailing.end());
  return serializeBlock(block);
}

FileStamp clampToDosRange(const FileStamp& stamp) {
  FileStamp s = stamp;
  // A year below 1980 gives the start of 1980 and one above 2107 the last moment of 2107; months,
  // days and times are not checked.
  if (s.year < 1980) {
    s = FileStamp();
    s.year = 1980;
    s.month = 1;
    s.day = 1;
  } else if (s.year > 2107) {
    s = FileStamp();
    s.year = 2107;
    s.month = 12;
    s.day = 31;
    s.hour = 23;
    s.minute = 59;
    s.second = 59;
    s.subSecond = 9999999;
  }
  return s;
}

std::vector<uint8_t> encodeExtendedTimes(const FileStamp* const times[4], uint32_t dosTime) {
  std::vector<uint8_t> out;
  putLe16(out, 0);
  uint32_t extFlags = 0;
  for (int i = 0; i < 4; ++i) {
    const FileStamp* t = times[i];
    if (!t || !stampIsSet(*t)) continue;
    FileStamp s = clampToDosRange(*t);
    uint32_t group = 8;
    uint32_t dos = i == 0 ? dosTime : stampToDos(s);
    // Only the three later times carry their own DOS time; the modification time uses the one in
    // the entry header.
    if (i != 0) putLe32(out, dos);
    // The DOS time holds even seconds; the odd one is a flag. Against the entry's DOS time
    // the flag is set only when it really is one second behind.
    FileStamp base;
    stampFromDos(base, dos);
    if (s.second == base.second + 1) group |= 4;
    uint32_t remainder = s.subSecond & 0xFFFFFF;
    // Bytes are stored high first; trailing zero bytes are left out.
    uint32_t count = 3;
    // Example: subSecond 0x123400 drops its zero low byte, leaving 0x1234 and count 2; bytes 0x34
    // then 0x12 are written and the group becomes 8|2, that is 10.
    while (count > 0 && (remainder & 0xFF) == 0 && remainder != 0) {
      remainder >>= 8;
      --count;
    }
    if (remainder == 0) count = 0;
    group |= count;
    for (uint32_t k = 0; k < count; ++k)
      out.push_back(static_cast<uint8_t>((remainder >> (8 * k)) & 0xFF));
    // Four bits per time, with the modification time in the top nibble: i 0 shifts by 12, i 3 by
    // 0.
    extFlags |= group << ((3 - i) * 4);
  }
  out[0] = static_cast<uint8_t>(extFlags & 0xFF);
  out[1] = static_cast<uint8_t>(extFlags >> 8);
  return out;
}

}  // namespace zuk
