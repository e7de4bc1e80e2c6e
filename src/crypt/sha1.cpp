/*
 * SHA-1 with a plain and an SHA-extension compression function, picked per call in sha1Compress.
 * Updates buffer partial input in Sha1Hash::block and compress each full 64-byte block; bitCount
 * is both the message length and, modulo 512 bits, the fill of that buffer. The keepInput-clear
 * update also rewrites every whole block it compresses straight from the caller's buffer through
 * leaveScheduleTail. sha1Init must come first, and sha1Final zeroes the hash, so a hash needs
 * sha1Init again before reuse.
 */
#include "crypt/sha1.h"

#include "platform/cpu_features.h"
#include "platform/portability.h"
#include "platform/runtime.h"

#if ZUK_X86_EXTENSIONS
#include <immintrin.h>
#endif

namespace zuk {

namespace {

inline uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// The plain compression function with a 16-word ring for the schedule.
void compressPortable(uint32_t state[5], const uint8_t* data, size_t count) {
  for (; count > 0; --count, data += 64) {
    uint32_t w[16];
    // Message words are big-endian per the standard.
    for (int t = 0; t < 16; ++t) w[t] = loadBe32(data + 4 * t);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
      // From round 16 the schedule word t overwrites slot t & 15, whose old value W[t-16] is one
      // of its own inputs.
      if (t >= 16)
        w[t & 15] = rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
      uint32_t f;
      if (t < 20)
        f = ((b & c) | (~b & d)) + 0x5A827999u;
      else if (t < 40)
        f = (b ^ c ^ d) + 0x6ED9EBA1u;
      else if (t < 60)
        f = ((b & c) | (b & d) | (c & d)) + 0x8F1BBCDCu;
      else
        f = (b ^ c ^ d) + 0xCA62C1D6u;
      // The additive constant is already folded into f for each group of twenty rounds.
      const uint32_t temp = rotl(a, 5) + f + e + w[t & 15];
      e = d;
      d = c;
      c = rotl(b, 30);
      b = a;
      a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

#if ZUK_X86_EXTENSIONS
// The same function with the SHA extensions.
ZUK_X86_TARGET("sha,ssse3,sse4.1")
void compressShaNi(uint32_t state[5], const uint8_t* data, size_t count) {
  // Reverses all 16 bytes of a load, turning four big-endian words into numbers with word 0 in the
  // top lane.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  // The shuffle reverses the word order so that a sits in lane 3, as the SHA instructions expect.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  // e travels in lane 3 and is added to the first message words before the first four rounds.
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  __m128i e1, m0, m1, m2, m3;
  for (; count > 0; --count, data += 64) {
    const __m128i abcdSave = abcd;
    const __m128i eSave = e0;
    m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0)), mask);
    e0 = _mm_add_epi32(e0, m0);
    e1 = abcd;
    // Each sha1rnds4 performs four rounds; its last operand selects the round function and
    // constant, 0 to 3, each used for five calls, 80 rounds in all.
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), mask);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    // msg1, xor and msg2 build the next four schedule words from the previous sixteen, interleaved
    // with the rounds that consume them.
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), mask);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), mask);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m3 = _mm_xor_si128(m3, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 1);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 1);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m3 = _mm_xor_si128(m3, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 2);
    m0 = _mm_sha1msg1_epu32(m0, m1);
    m3 = _mm_xor_si128(m3, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 2);
    m1 = _mm_sha1msg1_epu32(m1, m2);
    m0 = _mm_xor_si128(m0, m2);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    m0 = _mm_sha1msg2_epu32(m0, m3);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m2 = _mm_sha1msg1_epu32(m2, m3);
    m1 = _mm_xor_si128(m1, m3);
    e0 = _mm_sha1nexte_epu32(e0, m0);
    e1 = abcd;
    m1 = _mm_sha1msg2_epu32(m1, m0);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    m3 = _mm_sha1msg1_epu32(m3, m0);
    m2 = _mm_xor_si128(m2, m0);
    e1 = _mm_sha1nexte_epu32(e1, m1);
    e0 = abcd;
    m2 = _mm_sha1msg2_epu32(m2, m1);
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
    m3 = _mm_xor_si128(m3, m1);
    e0 = _mm_sha1nexte_epu32(e0, m2);
    e1 = abcd;
    m3 = _mm_sha1msg2_epu32(m3, m2);
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
    e1 = _mm_sha1nexte_epu32(e1, m3);
    e0 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);

    // sha1nexte rotates the final e and adds the saved e, which is the state[4] feed-forward; the
    // line below adds the saved a to d.
    e0 = _mm_sha1nexte_epu32(e0, eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  // The shuffle undoes the reversal so state[0] gets a again.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#endif

// What the in-place transform leaves in its block: the schedule words W64..W79.
void leaveScheduleTail(uint8_t* block) {
  uint32_t w[16];
  for (int t = 0; t < 16; ++t) w[t] = loadBe32(block + 4 * t);
  for (int t = 16; t < 80; ++t)
    w[t & 15] = rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
  // Stored least significant byte first, unlike the big-endian input, as sha1.h describes.
  for (int j = 0; j < 16; ++j) storeLe32(block + 4 * j, w[j]);
}

void updateBlocks(Sha1Hash& hash, const uint8_t* data, size_t length) {
  // Bytes already waiting in block: the byte count modulo 64.
  size_t fill = static_cast<size_t>(hash.bitCount >> 3) & 63;
  hash.bitCount += static_cast<uint64_t>(length) << 3;
  size_t done = 0;
  // Example: fill 10 and length 100 take 54 bytes to finish the block, then (100 - 54) / 64 is 0
  // whole blocks, and 46 bytes wait at the start of block.
  if (fill + length >= 64) {
    done = 64 - fill;
    memCopy(hash.block + fill, data, done);
    sha1Compress(hash.state, hash.block, 1);
    const size_t whole = (length - done) / 64;
    // Whole blocks are compressed straight from data, uncopied; a count of 0 returns at once.
    sha1Compress(hash.state, data + done, whole);
    done += whole * 64;
    fill = 0;
  }
  if (length > done) memCopy(hash.block + fill, data + done, length - done);
}

}  // namespace

void sha1Compress(uint32_t state[5], const uint8_t* blocks, size_t count) {
  // With no blocks, neither implementation needs to run.
  if (count == 0) return;
#if ZUK_X86_EXTENSIONS
  // Checked on every call, so either path may serve any block.
  if (cpuFeatures().shaNi) {
    compressShaNi(state, blocks, count);
    return;
  }
#endif
  compressPortable(state, blocks, count);
}

void sha1Init(Sha1Hash& hash) {
  // The standard initial chaining values.
  hash.state[0] = 0x67452301u;
  hash.state[1] = 0xEFCDAB89u;
  hash.state[2] = 0x98BADCFEu;
  hash.state[3] = 0x10325476u;
  hash.state[4] = 0xC3D2E1F0u;
  hash.bitCount = 0;
}

void sha1Update(Sha1Hash& hash, const uint8_t* data, size_t length) {
  updateBlocks(hash, data, length);
}

void sha1Update(Sha1Hash& hash, uint8_t* data, size_t length, bool keepInput) {
  if (keepInput) {
    updateBlocks(hash, data, length);
    return;
  }
  // The same buffering as updateBlocks, except whole blocks are taken one at a time so each can be
  // rewritten after it is compressed.
  size_t fill = static_cast<size_t>(hash.bitCount >> 3) & 63;
  hash.bitCount += static_cast<uint64_t>(length) << 3;
  size_t done = 0;
  if (fill + length >= 64) {
    done = 64 - fill;
    // The bytes that finish a partial block are copied, so the caller's buffer is rewritten only
    // in the whole 64-byte pieces that follow.
    memCopy(hash.block + fill, data, done);
    sha1Compress(hash.state, hash.block, 1);
    // Whole pieces of the caller's buffer are transformed where they lie.
    for (; done + 64 <= length; done += 64) {
      sha1Compress(hash.state, data + done, 1);
      // Runs after the compression, which needs the original words; the piece then holds W64..W79.
      leaveScheduleTail(data + done);
    }
    fill = 0;
  }
  if (length > done) memCopy(hash.block + fill, data + done, length - done);
}

void sha1Final(Sha1Hash& hash, uint32_t digest[5], bool keepInput) {
  uint8_t lengthBytes[8];
  const uint64_t bits = hash.bitCount;
  // The bit length goes last, most significant byte first.
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  uint8_t pad[64] = {0x80};
  const size_t fill = static_cast<size_t>(bits >> 3) & 63;
  // Pads to 56 bytes modulo 64 so the length ends a block: fill 20 pads 36 bytes, fill 60 pads 60
  // and ends a second block at 128.
  const size_t padLength = fill < 56 ? 56 - fill : 120 - fill;
  // keepInput reaches only these local pad and length buffers, so the caller's data is not touched
  // here.
  sha1Update(hash, pad, padLength, keepInput);
  sha1Update(hash, lengthBytes, 8, keepInput);
  for (int i = 0; i < 5; ++i) digest[i] = hash.state[i];
  // Through a volatile pointer so the clearing stores are kept though the hash is not read again.
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&hash);
  for (size_t i = 0; i < sizeof(hash); ++i) wipe[i] = 0;
}

void sha1Digest(const uint8_t* data, size_t length, uint8_t out[20]) {
  Sha1Hash hash;
  sha1Init(hash);
  sha1Update(hash, data, length);
  uint32_t words[5];
  sha1Final(hash, words, true);
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(words[i] >> (24 - 8 * k));
}

}  // namespace zuk
