/*
 * Computes CRC-32 with a table loop or, on x86 builds whose processor has carry-less multiply,
 * with a folding loop for the bulk of long buffers. crc32Update builds the tables on first use.
 * When the buffer has at least 64 bytes, it gives the largest multiple of 16 bytes to crc32Clmul
 * and finishes the rest with crc32Tables. Both paths carry the same running value, so where the
 * buffer is split does not change the result.
 */
#include "platform/crc32.h"

#include "platform/cpu_features.h"
#include "platform/portability.h"

#if ZUK_X86_EXTENSIONS
#include <immintrin.h>
#endif

namespace zuk {

namespace {

// Table 0 is the classic byte table; tables 1..7 let the loop take eight bytes per step
// (slicing by 8). The results equal the byte-wise algorithm.
uint32_t crcTables[8][256];

// Takes single bytes until p is 8-byte aligned, then eight bytes per step, then the tail bytes; 13
// bytes at an address ending in 5 go as 3 single bytes, one 8-byte step and 2 single bytes.
uint32_t crc32Tables(uint32_t crc, const uint8_t* p, size_t length) {
  for (; length && (reinterpret_cast<uintptr_t>(p) & 7) != 0; --length, ++p)
    crc = crcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  for (; length >= 8; length -= 8, p += 8) {
    // The running CRC is folded into the first four bytes only, as it is 32 bits wide; the first
    // byte of the step uses table 7 and the last uses table 0, matching how many bytes follow each
    // within the step.
    uint32_t lo = loadLe32(p) ^ crc;
    uint32_t hi = loadLe32(p + 4);
    crc = crcTables[7][lo & 0xFF] ^ crcTables[6][(lo >> 8) & 0xFF] ^
          crcTables[5][(lo >> 16) & 0xFF] ^ crcTables[4][lo >> 24] ^ crcTables[3][hi & 0xFF] ^
          crcTables[2][(hi >> 8) & 0xFF] ^ crcTables[1][(hi >> 16) & 0xFF] ^ crcTables[0][hi >> 24];
  }
  for (; length; --length, ++p) crc = crcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

#if ZUK_X86_EXTENSIONS

// Carry-less multiply folding: four 128-bit lanes folded 64 bytes at a time, then into one
// lane, then a Barrett reduction to 32 bits. The constants are x^n mod P for the reflected
// polynomial. length must be a multiple of 16 and at least 64.
ZUK_X86_TARGET("pclmul,sse4.1")
uint32_t crc32Clmul(uint32_t crc, const uint8_t* p, size_t length) {
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4ull, 0x01c6e41596ull};
  alignas(16) static const uint64_t k3k4[2] = {0x01751997d0ull, 0x00ccaa009eull};
  alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124ull, 0};
  alignas(16) static const uint64_t poly[2] = {0x01db710641ull, 0x01f7011641ull};

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30));
  // The incoming CRC is XORed into the low 32 bits of the first 16 bytes, the same place the table
  // loop folds it in.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  length -= 64;
  while (length >= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    const __m128i x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
    const __m128i x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
    const __m128i x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
    x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
    x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
    const __m128i y5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00));
    const __m128i y6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10));
    const __m128i y7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20));
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30));
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), y5);
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), y6);
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), y7);
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), y8);
    p += 64;
    length -= 64;
  }

  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  // The four lanes are folded into one, in their byte order, with the 16-byte folding constants.
  const __m128i lanes[3] = {x2, x3, x4};
  for (const __m128i& next : lanes) {
    const __m128i lo = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, next), lo);
  }
  while (length >= 16) {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, next), lo);
    p += 16;
    length -= 16;
  }

  // 128 bits to 64.
  x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
  x3 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_srli_si128(x1, 8);
  x1 = _mm_xor_si128(x1, x2);
  x0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, x3);
  x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);

  // Barrett reduction to 32 bits.
  x0 = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_and_si128(x1, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
  x2 = _mm_and_si128(x2, x3);
  x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // After the reduction the 32-bit result sits in the second dword.
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#endif

}  // namespace

void prepareCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Bit-by-bit reflected division of each byte value gives table 0; entry 0 stays zero and every
    // other entry is nonzero.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTables[0][i] = c;
  }
  // Table t holds the contribution of byte i followed by t zero bytes, got by running entry i of
  // table t-1 through one more zero byte.
  for (uint32_t i = 0; i < 256; ++i)
    for (int t = 1; t < 8; ++t)
      crcTables[t][i] = (crcTables[t - 1][i] >> 8) ^ crcTables[0][crcTables[t - 1][i] & 0xFF];
}

uint32_t crc32Update(uint32_t crc, const void* data, size_t length) {
  // Entry 1 of table 0 is nonzero once filled, so zero there means the tables were never built.
  if (crcTables[0][1] == 0) prepareCrc32Table();
  const uint8_t* p = static_cast<const uint8_t*>(data);
#if ZUK_X86_EXTENSIONS
  if (length >= 64 && cpuFeatures().clmul) {
    // Rounding down to 16 keeps crc32Clmul's precondition: 100 bytes hand over 96, which go as the
    // first 64 and then two 16-byte blocks, and the tables finish the last 4.
    const size_t wide = length & ~static_cast<size_t>(15);
    crc = crc32Clmul(crc, p, wide);
    p += wide;
    length -= wide;
  }
#endif
  return crc32Tables(crc, p, length);
}

}  // namespace zuk
