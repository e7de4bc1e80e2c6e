// SHA-1 for the key derivation. The one departure from the standard is keepInput: when it
// is clear, whole 64-byte pieces of the caller's data are transformed where they lie and
// left holding the last sixteen schedule words (W64..W79, least significant byte first),
// so a caller hashing the same buffer again hashes those words. Older archives depend on it.
#pragma once

#include "platform/types.h"

namespace zuk {

struct Sha1Hash {
  uint32_t state[5];
  uint64_t bitCount;
  uint8_t block[64];
};

void sha1Init(Sha1Hash& hash);
// data is changed only when keepInput is clear (see above).
void sha1Update(Sha1Hash& hash, uint8_t* data, size_t length, bool keepInput);
// The standard update: the caller's bytes are never touched.
void sha1Update(Sha1Hash& hash, const uint8_t* data, size_t length);
// The standard ending; digest gets H0..H4 as numbers. The hash is cleared afterwards.
void sha1Final(Sha1Hash& hash, uint32_t digest[5], bool keepInput);

// The standard 20-byte digest of a buffer.
void sha1Digest(const uint8_t* data, size_t length, uint8_t out[20]);

// The compression function over whole blocks, for the derivation's fast loop.
void sha1Compress(uint32_t state[5], const uint8_t* blocks, size_t count);

}  // namespace zuk
