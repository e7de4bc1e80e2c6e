/*
 * Hands out canonical Huffman codes: counts symbols per length, then gives each length a running
 * first code and numbers its symbols upward.
 */
#include "unpack/lz_tables.h"

namespace zuk {

void assignCanonicalCodes(const uint8_t* lengths, uint32_t count, uint16_t* codes) {
  uint32_t lenCount[16] = {};
  for (uint32_t i = 0; i < count; ++i) lenCount[lengths[i] & 15]++;
  // Symbols without a code must take no code space.
  lenCount[0] = 0;
  uint32_t nextCode[16] = {};
  uint32_t code = 0;
  for (uint32_t n = 1; n <= kMaxCodeLength; ++n) {
    nextCode[n] = code;
    code = (code + lenCount[n]) << 1;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = lengths[i] & 15;
    codes[i] = len ? static_cast<uint16_t>(nextCode[len]++) : 0;
  }
}

}  // namespace zuk
