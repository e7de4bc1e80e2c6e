/*
 * Assembles stored archives byte by byte. Each builder returns one header made by makeHeader over
 * a Bytes body. File and service blocks place their data right after the header, and storedArchive
 * joins the marker, main block, file blocks and end block in order.
 */
#include "support/stored_archive.h"

#include "archive/block_records.h"
#include "platform/crc32.h"
#include "support/block_bytes.h"

namespace zuk::test {

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> markerBytes() { return std::vector<uint8_t>(kMarker, kMarker + kMarkerSize); }

std::vector<uint8_t> mainBlock(uint16_t flags, uint8_t encryptVersion) {
  Bytes body;
  // Two zero fields of 16 and 32 bits; the version byte is added only when the flag asks for it.
  body.u16(0).u32(0);
  if (flags & MainHasEncryptVersion) body.u8(encryptVersion);
  return makeHeader(Main, flags, body);
}

std::vector<uint8_t> fileBlock(const StoredEntry& e) {
  const uint32_t size = static_cast<uint32_t>(e.data.size());
  uint32_t crc = crc32Of(e.data.data(), e.data.size());
  // A claimed CRC replaces the computed one before badDataCrc flips its lowest bit, so setting
  // both stores claimedCrc ^ 1.
  if (e.claimedCrc >= 0) crc = static_cast<uint32_t>(e.claimedCrc);
  if (e.badDataCrc) crc ^= 0x1;
  // A negative claim means the real data size is used; a claimed value is truncated to 32 bits.
  const uint32_t packSize =
      e.claimedPackSize >= 0 ? static_cast<uint32_t>(e.claimedPackSize) : size;
  const uint32_t unpSize = e.claimedUnpSize >= 0 ? static_cast<uint32_t>(e.claimedUnpSize) : size;
  Bytes body;
  body.u32(packSize)
      .u32(unpSize)
      .u8(e.hostOs)
      .u32(crc)
      .u32(e.dosTime)
      .u8(e.unpVersion)
      .u8(e.method)
      .u16(static_cast<unsigned>(e.name.size()))
      .u32(e.attr)
      .raw(e.name);
  std::vector<uint8_t> block = makeHeader(File, e.flags, body);
  append(block, e.data);
  return block;
}

std::vector<uint8_t> serviceBlock(const std::string& name, const std::vector<uint8_t>& data,
                                  uint32_t fileAttr, const std::vector<uint8_t>& subData) {
  Bytes body;
  // Both sizes are the data size; host 2, time 0, version 29 and method 0x30 are fixed.
  body.u32(static_cast<uint32_t>(data.size()))
      .u32(static_cast<uint32_t>(data.size()))
      .u8(2)
      .u32(crc32Of(data.data(), data.size()))
      .u32(0)
      .u8(29)
      .u8(0x30)
      .u16(static_cast<unsigned>(name.size()))
      .u32(fileAttr)
      .raw(name)
      .raw(subData);
  std::vector<uint8_t> block = makeHeader(Service, 0, body);
  append(block, data);
  return block;
}

std::vector<uint8_t> endBlock(uint16_t flags) { return makeHeader(End, flags, Bytes()); }

std::vector<uint8_t> storedArchive(const std::vector<StoredEntry>& entries, uint16_t mainFlags) {
  std::vector<uint8_t> bytes = markerBytes();
  append(bytes, mainBlock(mainFlags));
  for (const StoredEntry& e : entries) append(bytes, fileBlock(e));
  append(bytes, endBlock());
  return bytes;
}

}  // namespace zuk::test
