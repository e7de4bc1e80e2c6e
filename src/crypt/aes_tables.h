// The process-wide AES tables and the AES-128 key schedule shared by the decryptor and the
// encryptor. Nothing is stored in the program image: buildAesTables computes every table
// from GF(2^8) arithmetic the first time it is needed.
//
// Words pack four state bytes of one column, the first byte least significant.
#pragma once

#include "platform/portability.h"
#include "platform/secrets.h"
#include "platform/types.h"

namespace zuk {

struct AesTables {
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint32_t enc[4][256];     // SubBytes + MixColumns, one table per row
  uint32_t dec[4][256];     // InvSubBytes + InvMixColumns, one table per row
  uint32_t invMix[4][256];  // InvMixColumns of a round-key byte, one table per row
};

// Fills the tables unless the S-box already holds its first value (0x63).
void buildAesTables();
const AesTables& aesTables();

// AES-128 key schedule: 11 round keys of 16 bytes in the standard byte order.
void aesExpandKey(const uint8_t key[16], uint8_t roundKeys[11][16]);
// InvMixColumns over one 16-byte round key, in place.
void aesInvMixRoundKey(uint8_t roundKey[16]);

}  // namespace zuk
