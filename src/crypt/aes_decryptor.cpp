/*
 * Decrypts AES-128 in CBC mode with a table-driven portable routine or, when cpuFeatures reports
 * AES-NI, the x86 aesdec instructions. aesInit stores the IV as the chain and expands the key,
 * passing round keys 1 to 9 through InvMixColumns so both paths read one array. cbcDecrypt and
 * decryptInPlace decrypt whole blocks and leave the last ciphertext block in chain, so consecutive
 * calls continue one stream.
 */
#include "crypt/aes_decryptor.h"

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

// Equivalent inverse cipher on one block: round key 10 first, rounds 9 down to 1 through the dec
// tables, then the inverse S-box and round key 0.
void decryptPortable(const uint8_t roundKeys[11][16], const uint8_t* input, uint8_t* output) {
  const AesTables& t = aesTables();
  uint32_t s[4], r[4];
  for (int c = 0; c < 4; ++c) s[c] = loadLe32(input + 4 * c) ^ loadLe32(roundKeys[10] + 4 * c);
  for (int round = 9; round >= 1; --round) {
    // InvShiftRows by index: row n of column c comes from column (c - n) mod 4, so for column 0
    // rows 1, 2 and 3 come from columns 3, 2 and 1.
    for (int c = 0; c < 4; ++c)
      r[c] = t.dec[0][byteOf(s[c], 0)] ^ t.dec[1][byteOf(s[(c + 3) & 3], 1)] ^
             t.dec[2][byteOf(s[(c + 2) & 3], 2)] ^ t.dec[3][byteOf(s[(c + 1) & 3], 3)] ^
             loadLe32(roundKeys[round] + 4 * c);
    for (int c = 0; c < 4; ++c) s[c] = r[c];
  }
  // Last round has no InvMixColumns: inverse S-box bytes, moved the same way, then round key 0.
  for (int c = 0; c < 4; ++c) {
    const uint32_t v = static_cast<uint32_t>(t.invSbox[byteOf(s[c], 0)]) |
                       (static_cast<uint32_t>(t.invSbox[byteOf(s[(c + 3) & 3], 1)]) << 8) |
                       (static_cast<uint32_t>(t.invSbox[byteOf(s[(c + 2) & 3], 2)]) << 16) |
                       (static_cast<uint32_t>(t.invSbox[byteOf(s[(c + 1) & 3], 3)]) << 24);
    storeLe32(output + 4 * c, v ^ loadLe32(roundKeys[0] + 4 * c));
  }
}

#if ZUK_X86_EXTENSIONS

ZUK_X86_TARGET("aes,sse4.1")
void decryptBlockNi(const uint8_t roundKeys[11][16], const uint8_t* input, uint8_t* output) {
  // aesdec expects round keys already through InvMixColumns, as aesInit leaves rounds 1 to 9.
  __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[10])));
  for (int round = 9; round >= 1; --round)
    x = _mm_aesdec_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[round])));
  x = _mm_aesdeclast_si128(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys[0])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(output), x);
}

// CBC decryption eight blocks at a time: the blocks do not depend on each other. Written
// out by hand so the eight states stay in registers.
#define ZUK_DEC8(op, key) \
  x0 = op(x0, key);       \
  x1 = op(x1, key);       \
  x2 = op(x2, key);       \
  x3 = op(x3, key);       \
  x4 = op(x4, key);       \
  x5 = op(x5, key);       \
  x6 = op(x6, key);       \
  x7 = op(x7, key)

ZUK_X86_TARGET("aes,sse4.1")
void cbcDecryptNi(const uint8_t roundKeys[11][16], uint8_t chainBytes[16], const uint8_t* input,
                  uint8_t* output, size_t blocks) {
  const __m128i* rk = reinterpret_cast<const __m128i*>(roundKeys);
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chainBytes));
  const __m128i* in = reinterpret_cast<const __m128i*>(input);
  __m128i* out = reinterpret_cast<__m128i*>(output);
  // Eight independent blocks per pass keep several aesdec instructions in flight; 19 blocks run as
  // two passes of eight, then three in the single-block loop.
  for (; blocks >= 8; blocks -= 8, in += 8, out += 8) {
    const __m128i last = _mm_loadu_si128(rk + 10);
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(in + 0), last);
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(in + 1), last);
    __m128i x2 = _mm_xor_si128(_mm_loadu_si128(in + 2), last);
    __m128i x3 = _mm_xor_si128(_mm_loadu_si128(in + 3), last);
    __m128i x4 = _mm_xor_si128(_mm_loadu_si128(in + 4), last);
    __m128i x5 = _mm_xor_si128(_mm_loadu_si128(in + 5), last);
    __m128i x6 = _mm_xor_si128(_mm_loadu_si128(in + 6), last);
    __m128i x7 = _mm_xor_si128(_mm_loadu_si128(in + 7), last);
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 9));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 8));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 7));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 6));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 5));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 4));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 3));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 2));
    ZUK_DEC8(_mm_aesdec_si128, _mm_loadu_si128(rk + 1));
    ZUK_DEC8(_mm_aesdeclast_si128, _mm_loadu_si128(rk + 0));
    // Every input block is read before the first output block is written (in place).
    const __m128i c0 = _mm_loadu_si128(in + 0), c1 = _mm_loadu_si128(in + 1);
    const __m128i c2 = _mm_loadu_si128(in + 2), c3 = _mm_loadu_si128(in + 3);
    const __m128i c4 = _mm_loadu_si128(in + 4), c5 = _mm_loadu_si128(in + 5);
    const __m128i c6 = _mm_loadu_si128(in + 6), c7 = _mm_loadu_si128(in + 7);
    // Block 0 takes the chain from the previous pass or call, each later block the ciphertext
    // before it; c7 becomes the next chain.
    _mm_storeu_si128(out + 0, _mm_xor_si128(x0, chain));
    _mm_storeu_si128(out + 1, _mm_xor_si128(x1, c0));
    _mm_storeu_si128(out + 2, _mm_xor_si128(x2, c1));
    _mm_storeu_si128(out + 3, _mm_xor_si128(x3, c2));
    _mm_storeu_si128(out + 4, _mm_xor_si128(x4, c3));
    _mm_storeu_si128(out + 5, _mm_xor_si128(x5, c4));
    _mm_storeu_si128(out + 6, _mm_xor_si128(x6, c5));
    _mm_storeu_si128(out + 7, _mm_xor_si128(x7, c6));
    chain = c7;
  }
  for (; blocks > 0; --blocks, ++in, ++out) {
    const __m128i c = _mm_loadu_si128(in);
    __m128i x = _mm_xor_si128(c, _mm_loadu_si128(rk + 10));
    for (int round = 9; round >= 1; --round) x = _mm_aesdec_si128(x, _mm_loadu_si128(rk + round));
    x = _mm_aesdeclast_si128(x, _mm_loadu_si128(rk));
    _mm_storeu_si128(out, _mm_xor_si128(x, chain));
    chain = c;
  }
  // The last ciphertext block is written back so the next call continues the CBC stream.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chainBytes), chain);
}
#undef ZUK_DEC8
#endif

}  // namespace

// Tables are built before the portable routine reads them; key and chain start zeroed and stay
// registered until the destructor wipes them.
AesDecryptor::AesDecryptor() {
  buildAesTables();
  memFill(chain, 0, sizeof(chain));
  memFill(roundKeys, 0, sizeof(roundKeys));
  registerSecret(chain, sizeof(chain));
  registerSecret(roundKeys, sizeof(roundKeys));
}

AesDecryptor::~AesDecryptor() {
  secureWipe(chain, sizeof(chain));
  secureWipe(roundKeys, sizeof(roundKeys));
  unregisterSecret(chain);
  unregisterSecret(roundKeys);
}

// Round keys 0 and 10 stay as expanded because the first and last steps only XOR them.
void AesDecryptor::aesInit(const uint8_t key[16], const uint8_t iv[16]) {
  memCopy(chain, iv, 16);
  aesExpandKey(key, roundKeys);
  for (int round = 1; round <= 9; ++round) aesInvMixRoundKey(roundKeys[round]);
}

// One block, without chaining and without touching chain.
void AesDecryptor::decryptBlock(const uint8_t input[16], uint8_t output[16]) const {
#if ZUK_X86_EXTENSIONS
  if (cpuFeatures().aesNi) {
    decryptBlockNi(roundKeys, input, output);
    return;
  }
#endif
  decryptPortable(roundKeys, input, output);
}

int32_t AesDecryptor::cbcDecrypt(const uint8_t* input, int32_t length, uint8_t* output) {
  // Null input or a non-positive length decrypts nothing. Length 40 gives 2 blocks and returns 32,
  // leaving the last 8 bytes as they are.
  if (!input || length <= 0) return 0;
  const int32_t blocks = length / 16;
#if ZUK_X86_EXTENSIONS
  if (cpuFeatures().aesNi) {
    cbcDecryptNi(roundKeys, chain, input, output, static_cast<size_t>(blocks));
    return blocks * 16;
  }
#endif
  uint8_t work[16], cipher[16], plain[16];
  memCopy(work, chain, 16);
  for (int32_t b = 0; b < blocks; ++b) {
    const uint8_t* in = input + 16 * b;
    uint8_t* out = output + 16 * b;
    // The whole input block is read before the output block is written.
    memCopy(cipher, in, 16);
    decryptPortable(roundKeys, cipher, plain);
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(plain[i] ^ work[i]);
    // The saved ciphertext, not the output, chains to the next block, which keeps in-place
    // decryption correct.
    memCopy(work, cipher, 16);
  }
  memCopy(chain, work, 16);
  secureWipe(plain, sizeof(plain));
  return blocks * 16;
}

void AesDecryptor::decryptInPlace(uint8_t* data, size_t size) {
  // Pieces that stay whole blocks, for the 32-bit length of cbcDecrypt.
  constexpr size_t kPiece = 0x40000000;
  // The piece is a multiple of 16 that fits int32_t, so each piece before the last ends on a block
  // boundary and chain carries straight into the next one.
  while (size > kPiece) {
    cbcDecrypt(data, static_cast<int32_t>(kPiece), data);
    data += kPiece;
    size -= kPiece;
  }
  cbcDecrypt(data, static_cast<int32_t>(size), data);
}

}  // namespace zuk
