/*
 * Computes every AES table once at run time from GF(2^8) arithmetic into one zero-initialized
 * static, and expands AES-128 keys with them. Each public function calls buildAesTables first,
 * which returns at once after the first build, so callers need no set-up order.
 */
#include "crypt/aes_tables.h"

namespace zuk {

namespace {

AesTables tables;

// Doubling in GF(2^8): shift left and reduce by the AES polynomial when the top bit falls out, so
// 0x80 gives 0x1B.
uint8_t xtime(uint8_t v) { return static_cast<uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1B : 0)); }

// Shift-and-add: each set bit of b adds the current multiple of a, which doubles per bit; gfMul(s,
// 3) equals s ^ xtime(s).
uint8_t gfMul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b) {
    if (b & 1) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

uint32_t pack(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return static_cast<uint32_t>(b0) | (static_cast<uint32_t>(b1) << 8) |
         (static_cast<uint32_t>(b2) << 16) | (static_cast<uint32_t>(b3) << 24);
}

// Moves each byte n places toward higher significance, taking a column byte from row 0 to row n; n
// 0 is handled apart because a 32-bit shift is undefined.
uint32_t rotl8(uint32_t v, int n) { return n == 0 ? v : (v << (8 * n)) | (v >> (32 - 8 * n)); }

}  // namespace

void buildAesTables() {
  if (tables.sbox[0] != 0) return;
  // Walk the multiplicative group with generator 3 to get every inverse.
  uint8_t power[256], logarithm[256] = {};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = x;
    logarithm[x] = static_cast<uint8_t>(i);
    // x ^ xtime(x) is x times 3, a generator, so the 255 powers reach every nonzero byte once.
    x = static_cast<uint8_t>(x ^ xtime(x));
  }
  uint8_t sbox[256];
  for (int i = 0; i < 256; ++i) {
    // The inverse of 3^log is 3^(255-log); the modulo sends log 0 (the byte 1) to power[0]. Zero
    // has no inverse and stays 0.
    uint8_t inverse = i == 0 ? 0 : power[(255 - logarithm[i]) % 255];
    uint8_t s = inverse;
    for (int r = 1; r <= 4; ++r)
      s = static_cast<uint8_t>(s ^ ((inverse << r) | (inverse >> (8 - r))));
    sbox[i] = static_cast<uint8_t>(s ^ 0x63);
  }
  for (int i = 0; i < 256; ++i) tables.invSbox[sbox[i]] = static_cast<uint8_t>(i);
  for (int i = 0; i < 256; ++i) {
    const uint8_t s = sbox[i];
    const uint8_t v = tables.invSbox[i];
    // The column (2s, s, s, 3s) for a byte in row 0; rotl8 places it for rows 1 to 3.
    const uint32_t e = pack(gfMul(s, 2), s, s, gfMul(s, 3));
    const uint32_t d = pack(gfMul(v, 14), gfMul(v, 9), gfMul(v, 13), gfMul(v, 11));
    const uint8_t k = static_cast<uint8_t>(i);
    // Uses the plain byte rather than an S-box entry, because round keys get InvMixColumns alone.
    const uint32_t m = pack(gfMul(k, 14), gfMul(k, 9), gfMul(k, 13), gfMul(k, 11));
    for (int r = 0; r < 4; ++r) {
      tables.enc[r][i] = rotl8(e, r);
      tables.dec[r][i] = rotl8(d, r);
      tables.invMix[r][i] = rotl8(m, r);
    }
  }
  // The S-box last: its first entry marks the tables as built.
  for (int i = 0; i < 256; ++i) tables.sbox[i] = sbox[i];
}

const AesTables& aesTables() { return tables; }

void aesExpandKey(const uint8_t key[16], uint8_t roundKeys[11][16]) {
  buildAesTables();
  uint32_t w[44];
  for (int i = 0; i < 4; ++i) w[i] = loadLe32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = 4; i < 44; ++i) {
    uint32_t t = w[i - 1];
    if (i % 4 == 0) {
      t = (t >> 8) | (t << 24);  // RotWord on the byte order above
      t = pack(tables.sbox[t & 0xFF], tables.sbox[(t >> 8) & 0xFF], tables.sbox[(t >> 16) & 0xFF],
               tables.sbox[t >> 24]) ^
          rcon;
      // Over the ten steps (i = 4, 8, ..., 40) rcon runs 1, 2, 4, ..., 0x80, 0x1B, 0x36.
      rcon = xtime(rcon);
    }
    w[i] = w[i - 4] ^ t;
  }
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 4; ++c) storeLe32(roundKeys[r] + 4 * c, w[4 * r + c]);
  secureWipe(w, sizeof(w));
}

void aesInvMixRoundKey(uint8_t roundKey[16]) {
  buildAesTables();
  for (int c = 0; c < 4; ++c) {
    const uint8_t* b = roundKey + 4 * c;
    const uint32_t v = tables.invMix[0][b[0]] ^ tables.invMix[1][b[1]] ^ tables.invMix[2][b[2]] ^
                       tables.invMix[3][b[3]];
    storeLe32(roundKey + 4 * c, v);
  }
}

}  // namespace zuk
