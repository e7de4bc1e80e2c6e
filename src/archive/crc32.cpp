#include "archive/crc32.h"

#include <cstring>

namespace zuk {

namespace {

// Table 0 is the classic byte table; tables 1..7 let the loop take eight bytes per step
// (slicing by 8). The results equal the byte-wise algorithm.
uint32_t crcTables[8][256];

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // little-endian hosts only (x86, x86-64)
}

}  // namespace

void prepareCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int t = 1; t < 8; ++t)
      crcTables[t][i] = (crcTables[t - 1][i] >> 8) ^ crcTables[0][crcTables[t - 1][i] & 0xFF];
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t length) {
  if (crcTables[0][1] == 0) prepareCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (; length && (reinterpret_cast<uintptr_t>(p) & 7) != 0; --length, ++p)
    crc = crcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  for (; length >= 8; length -= 8, p += 8) {
    uint32_t lo = load32(p) ^ crc;
    uint32_t hi = load32(p + 4);
    crc = crcTables[7][lo & 0xFF] ^ crcTables[6][(lo >> 8) & 0xFF] ^
          crcTables[5][(lo >> 16) & 0xFF] ^ crcTables[4][lo >> 24] ^
          crcTables[3][hi & 0xFF] ^ crcTables[2][(hi >> 8) & 0xFF] ^
          crcTables[1][(hi >> 16) & 0xFF] ^ crcTables[0][hi >> 24];
  }
  for (; length; --length, ++p) crc = crcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace zuk
