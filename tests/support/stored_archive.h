// Hand-made archives for the reader and extraction tests: a marker, a main block, file
// entries with stored data, service blocks and an end block, each with correct CRCs
// unless a test asks for damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuk::test {

struct StoredEntry {
  std::string name;  // stored (OEM) name, '\' or '/' as separators
  std::vector<uint8_t> data;
  uint16_t flags = 0;  // extra file flags, e.g. FileDirectoryMask or FileVersioned
  uint32_t attr = 0x20;
  uint8_t hostOs = 2;
  uint8_t unpVersion = 29;
  uint8_t method = 0x30;
  uint32_t dosTime = 0x5A8C6000;  // 2025-04-12 12:00:00
  bool badDataCrc = false;
  // When set, the header claims this packed size instead of the data's.
  int64_t claimedPackSize = -1;
  // When set, the header claims this unpacked size instead of the data's.
  int64_t claimedUnpSize = -1;
  // When set, the header's CRC instead of the data's (a split part's own CRC, say).
  int64_t claimedCrc = -1;

  StoredEntry() = default;
  StoredEntry(std::string n, std::string text)
      : name(std::move(n)), data(text.begin(), text.end()) {}
};

std::vector<uint8_t> markerBytes();
// The 13-byte main block (14 with MainHasEncryptVersion and a version byte).
std::vector<uint8_t> mainBlock(uint16_t flags = 0, uint8_t encryptVersion = 0);
// A file entry header followed by its data.
std::vector<uint8_t> fileBlock(const StoredEntry& entry);
// A service block with stored data; subData lies between the name and the data.
std::vector<uint8_t> serviceBlock(const std::string& name, const std::vector<uint8_t>& data,
                                  uint32_t fileAttr = 0, const std::vector<uint8_t>& subData = {});
std::vector<uint8_t> endBlock(uint16_t flags = 0);

// marker + main block + entries + end block.
std::vector<uint8_t> storedArchive(const std::vector<StoredEntry>& entries, uint16_t mainFlags = 0);

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes);

}  // namespace zuk::test
