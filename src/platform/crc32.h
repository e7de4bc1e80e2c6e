// CRC-32 (reflected, polynomial 0xEDB88320): header checks, data checks, catalog keys.
#pragma once

#include "platform/types.h"

namespace zuk {

// Fills the table; also done by crc32Update whenever the table is still empty.
void prepareCrc32Table();
// The raw update without complement: start from 0xFFFFFFFF and complement the result.
uint32_t crc32Update(uint32_t crc, const void* data, size_t length);
// Convenience: the standard CRC-32 of a buffer.
inline uint32_t crc32Of(const void* data, size_t length) {
  return ~crc32Update(0xFFFFFFFFu, data, length);
}

}  // namespace zuk
