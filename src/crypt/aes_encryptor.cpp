/*
 * Encrypts AES-128 in CBC mode with a table-driven portable routine or, for cbcEncrypt when
 * cpuFeatures reports AES-NI, the x86 aesenc instructions. aesInit stores the IV as chain and
 * expands the key for the forward cipher; cbcEncrypt encrypts whole blocks and leaves the last
 * ciphertext block in chain, so consecutive calls form one CBC stream.
 */
#include "crypt/aes_encryptor.h"

#include "crypt/aes_tables.h"
#include "platform/cpu_features.h"
#include "platform/portability.h"
#include "platform/runtime.h"

#if ZUK_X86_EXTENSIONS
#include <immintrin.h>
#endif

namespace zuk {

namespace {

inline uint8_t byteOf(uint32_t v, int n) { return static_cast<uint8_t>(v >> (8 * n)); }

// Forward rounds 1 to 9 through the enc tables; row n of column c comes from column (c + n) mod 4,
// ShiftRows done by index in the opposite direction to the decryptor.
void encryptPortable(const uint8_t roundKeys[11][16], const uint8_t* input, uint8_t* output) {
  const AesTables& t = aesTables();
  uint32_t s[4], r[4];
  for (int c = 0; c < 4; ++c) s[c] = loadLe32(input + 4 * c) ^ loadLe32(roundKeys[0] + 4 * c);
  for (int round = 1; round <= 9; ++round) {
    for (int c = 0; c < 4; ++c)
      r[c] = t.enc[0][byteOf(s[c], 0)] ^ t.enc[1][byteOf(s[(c + 1) & 3], 1)] ^
             t.enc[2][byteOf(s[(c + 2) & 3], 2)] ^ t.enc[3][byteOf(s[(c + 3) & 3], 3)] ^
             loadLe32(roundKeys[round] + 4 * c);
    for (int c = 0; c < 4; ++c) s[c] = r[c];
  }
  // Final round without MixColumns: S-box bytes, then round key 10.
  for (int c = 0; c < 4; ++c) {
    const uint32_t v = static_cast<uint32_t>(t.sbox[byteOf(s[c], 0)]) |
                       (static_cast<uint32_t>(t.sbox[byteOf(s[(c + 1) & 3], 1)]) << 8) |
                       (static_cast<uint32_t>(t.sbox[byteOf(s[(c + 2) & 3], 2)]) << 16) |
                       (static_cast<uint32_t>(t.sbox[byteOf(s[(c + 3) & 3], 3)]) << 24);
    storeLe32(output + 4 * c, v ^ loadLe32(roundKeys[10] + 4 * c));
  }
}

#if ZUK_X86_EXTENSIONS
ZUK_X86_TARGET("aes,sse4.1")
void cbcEncryptNi(const uint8_t roundKeys[11][16], uint8_t chainBytes[16], const uint8_t* input,
                  uint8_t* output, size_t blocks) {
  __m128i k[11];
  for (int i = 0; i < 11; ++i)
    k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[i]));
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chainBytes));
  // Each block needs the previous ciphertext, so blocks go one at a time, unlike the eight-wide
  // decryption.
  for (size_t b = 0; b < blocks; ++b) {
    __m128i x =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input + 16 * b)), chain);
    x = _mm_xor_si128(x, k[0]);
    for (int round = 1; round <= 9; ++round) x = _mm_aesenc_si128(x, k[round]);
    chain = _mm_aesenclast_si128(x, k[10]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 16 * b), chain);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chainBytes), chain);
}
#endif

}  // namespace

AesEncryptor::AesEncryptor() {
  buildAesTables();
  memFill(chain, 0, sizeof(chain));
  memFill(roundKeys, 0, sizeof(roundKeys));
  registerSecret(chain, sizeof(chain));
  registerSecret(roundKeys, sizeof(roundKeys));
}

AesEncryptor::~AesEncryptor() {
  secureWipe(chain, sizeof(chain));
  secureWipe(roundKeys, sizeof(roundKeys));
  unregisterSecret(chain);
  unregisterSecret(roundKeys);
}

void AesEncryptor::aesInit(const uint8_t key[16], const uint8_t iv[16]) {
  memCopy(chain, iv, 16);
  aesExpandKey(key, roundKeys);
}

// Always the portable routine, even with AES-NI, and no chaining.
void AesEncryptor::encryptBlock(const uint8_t input[16], uint8_t output[16]) const {
  encryptPortable(roundKeys, input, output);
}

size_t AesEncryptor::cbcEncrypt(const uint8_t* input, size_t length, uint8_t* output) {
  if (!input) return 0;
  // A partial tail is not encrypted: length 40 gives 2 blocks and returns 32.
  const size_t blocks = length / 16;
#if ZUK_X86_EXTENSIONS
  if (cpuFeatures().aesNi) {
    cbcEncryptNi(roundKeys, chain, input, output, blocks);
    return blocks * 16;
  }
#endif
  uint8_t work[16];
  for (size_t b = 0; b < blocks; ++b) {
    // Each input block is read in full before its output block is written, so output may be input;
    // the new ciphertext stays in chain for the next block.
    for (int i = 0; i < 16; ++i) work[i] = static_cast<uint8_t>(input[16 * b + i] ^ chain[i]);
    encryptPortable(roundKeys, work, chain);
    memCopy(output + 16 * b, chain, 16);
  }
  secureWipe(work, sizeof(work));
  return blocks * 16;
}

}  // namespace zuk
