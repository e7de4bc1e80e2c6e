#include "pack/pe_checksum.h"

#include <cstdio>
#include <vector>

namespace zuk {

namespace {

uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The DOS header's pointer to the PE header, then the signature; the checksum sits 64 bytes
// into the optional header (after the 4-byte signature and the 20-byte file header) in
// both the 32- and the 64-bit forms.
constexpr size_t kPePointer = 0x3C;
constexpr size_t kChecksumInHeaders = 4 + 20 + 64;

}  // namespace

size_t peChecksumOffset(const uint8_t* head, size_t size) {
  if (size < kPePointer + 4 || head[0] != 'M' || head[1] != 'Z') return 0;
  const uint32_t pe = le32(head + kPePointer);
  if (static_cast<uint64_t>(pe) + kChecksumInHeaders + 4 > size) return 0;
  if (head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 || head[pe + 3] != 0) return 0;
  return pe + kChecksumInHeaders;
}

void PeChecksum::add(const uint8_t* data, size_t size, uint64_t offset) {
  for (size_t i = 0; i < size; i += 2) {
    const uint64_t at = offset + i;
    if (at >= field && at < field + 4) continue;
    sum += data[i] | (i + 1 < size ? data[i + 1] << 8 : 0);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
}

uint32_t PeChecksum::finish(uint64_t fileLength) const {
  uint32_t folded = (sum & 0xFFFF) + (sum >> 16);
  return (folded & 0xFFFF) + static_cast<uint32_t>(fileLength);
}

bool UpdatePeChecksum(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  if (!f) {
    error = "cannot open " + path + " to set its checksum";
    return false;
  }
  // Chunks of an even size: every word but the file's last lies within one chunk.
  std::vector<uint8_t> buffer(1 << 16);
  size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
  const size_t field = peChecksumOffset(buffer.data(), n);
  bool ok = true;
  if (field != 0) {
    PeChecksum checksum(field);
    uint64_t offset = 0;
    while (n > 0) {
      checksum.add(buffer.data(), n, offset);
      offset += n;
      n = std::fread(buffer.data(), 1, buffer.size(), f);
    }
    const uint32_t value = checksum.finish(offset);
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    ok = !std::ferror(f) && std::fseek(f, static_cast<long>(field), SEEK_SET) == 0 &&
         std::fwrite(bytes, 1, 4, f) == 4;
  }
  ok = std::fclose(f) == 0 && ok;
  if (!ok) error = "cannot set the checksum of " + path;
  return ok;
}

}  // namespace zuk
