// SHA-1 (with the keepInput rule), the key derivation and its cache, AES-128 CBC.
// Every test that can runs twice: with the processor's crypto instructions and with the
// table forms, which must give the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/aes_encryptor.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "platform/cpu_features.h"
#include "platform/encodings.h"
#include "support/byte_vectors.h"

namespace zuk {
namespace {

using test::fromHex;
using test::toHex;

// A linear congruential generator that keeps bits 23 to 30 of each state as a byte. The same seed
// always gives the same bytes, so expected data can be rebuilt at will.
std::vector<uint8_t> pseudoRandom(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return v;
}

// Runs the body with the fast paths on (when the processor has them) and off.
class CryptoForms : public ::testing::TestWithParam<bool> {
 protected:
  // setCpuAcceleration picks the form for the whole test, and TearDown switches acceleration back
  // on for the tests that follow.
  void SetUp() override { setCpuAcceleration(GetParam()); }
  void TearDown() override { setCpuAcceleration(true); }
};

// Names each instance Accelerated or Tables in the test output.
std::string formName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Accelerated" : "Tables";
}

// ---------------------------------------------------------------------------- SHA-1

class Sha1 : public CryptoForms {};

std::string digestHex(const std::string& text) {
  uint8_t d[20];
  sha1Digest(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d);
  return toHex(d, 20);
}

// The empty message, the three-character and 56-character standard messages, and a million 'a'
// bytes, which span many blocks.
TEST_P(Sha1, StandardDigests) {
  EXPECT_EQ(digestHex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(digestHex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(digestHex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(digestHex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// With keepInput set the result is the standard digest however the data is split, and the
// caller's bytes stay as they were.
TEST_P(Sha1, KeepInputGivesTheStandardDigestForAnySplit) {
  const std::vector<uint8_t> original = pseudoRandom(1000, 7);
  uint8_t expected[20];
  sha1Digest(original.data(), original.size(), expected);
  // Steps below, at and just above the 64-byte block size, plus a single call for all 1000 bytes.
  for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u, 1000u}) {
    std::vector<uint8_t> data = original;
    Sha1Hash hash;
    sha1Init(hash);
    for (size_t at = 0; at < data.size(); at += step)
      sha1Update(hash, data.data() + at, std::min(step, data.size() - at), true);
    // sha1Final hands back the five state words, and each is compared with four digest bytes read
    // most significant first.
    uint32_t words[5];
    sha1Final(hash, words, true);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(words[i], (uint32_t(expected[4 * i]) << 24) |
                              (uint32_t(expected[4 * i + 1]) << 16) |
                              (uint32_t(expected[4 * i + 2]) << 8) | expected[4 * i + 3])
          << "step " << step;
    // With keepInput true the caller's buffer is left untouched.
    EXPECT_EQ(data, original);
    // The hash holds nothing afterwards.
    EXPECT_EQ(hash.state[0], 0u);
    EXPECT_EQ(hash.bitCount, 0u);
  }
}

// W64..W79 of a 64-byte piece, least significant byte first: what an in-place transform
// leaves behind.
std::vector<uint8_t> scheduleTail(const uint8_t* piece) {
  uint32_t w[80];
  // Sixteen big-endian words from the piece; each later word is the XOR of four earlier ones,
  // rotated left by one.
  for (int t = 0; t < 16; ++t)
    w[t] = (uint32_t(piece[4 * t]) << 24) | (uint32_t(piece[4 * t + 1]) << 16) |
           (uint32_t(piece[4 * t + 2]) << 8) | piece[4 * t + 3];
  for (int t = 16; t < 80; ++t) {
    const uint32_t v = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    w[t] = (v << 1) | (v >> 31);
  }
  std::vector<uint8_t> out;
  for (int t = 64; t < 80; ++t)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w[t] >> (8 * k)));
  return out;
}

// With keepInput clear, whole pieces that lie inside the caller's buffer after the first
// block is completed are overwritten; the digest itself is still the standard one.
TEST_P(Sha1, KeepInputClearOverwritesWholePiecesInTheCallersBuffer) {
  struct Case {
    size_t before;  // bytes hashed earlier: the fill of the block
    size_t length;
    std::vector<size_t> pieces;  // offsets overwritten
  };
  // Incoming bytes first complete the internal block, then each full 64-byte piece is hashed in
  // place, and a shorter tail is buffered. Even with fill 0 the first 64 bytes go to the block, so
  // 128 bytes overwrite only the piece at 64. With fill 10 and length 118, 54 bytes finish the
  // block and the piece at 54 ends exactly at 118. With fill 1 and length 262, pieces start at 63,
  // 127 and 191, and 7 bytes remain.
  const Case cases[] = {
      {0, 63, {}},   {0, 64, {}},     {0, 127, {}},  {0, 128, {64}}, {0, 200, {64, 128}},
      {10, 117, {}}, {10, 118, {54}}, {63, 65, {1}}, {63, 64, {}},   {1, 262, {63, 127, 191}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> prefix = pseudoRandom(c.before, 3);
    const std::vector<uint8_t> original = pseudoRandom(c.length, 11);
    std::vector<uint8_t> data = original;
    Sha1Hash hash;
    sha1Init(hash);
    // The prefix sets how full the internal block is before the buffer under test arrives.
    sha1Update(hash, prefix.data(), prefix.size(), false);
    sha1Update(hash, data.data(), data.size(), false);
    uint32_t words[5];
    sha1Final(hash, words, false);

    std::vector<uint8_t> all = prefix;
    all.insert(all.end(), original.begin(), original.end());
    uint8_t expected[20];
    sha1Digest(all.data(), all.size(), expected);
    // Only the first word of the digest over prefix plus input is compared.
    EXPECT_EQ(words[0], (uint32_t(expected[0]) << 24) | (uint32_t(expected[1]) << 16) |
                            (uint32_t(expected[2]) << 8) | expected[3]);

    // The expected buffer is the input bytes with each listed piece replaced by its schedule tail.
    std::vector<uint8_t> want = original;
    for (size_t at : c.pieces) {
      std::vector<uint8_t> tail = scheduleTail(original.data() + at);
      std::copy(tail.begin(), tail.end(), want.begin() + static_cast<long>(at));
    }
    EXPECT_EQ(data, want) << "fill " << c.before << " length " << c.length;
  }
}

// ---------------------------------------------------------------------------- derivation

class KeyDerivation : public CryptoForms {};

// key and iv are the expected 16 bytes each, in hex; salted selects kSalt or no salt.
struct DerivationVector {
  std::string password;
  bool salted;
  bool keepInput;
  const char* key;
  const char* iv;
};

const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const char kLong[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqr"
    "stuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ012";  // 127 characters

// Computed with an independent SHA-1 (Python's hashlib) from the definition: the password
// in UTF-16LE, the salt, the 3-byte round number, 0x40000 rounds; for keepInput clear the
// whole pieces hashed in place replaced by their schedule words.
const DerivationVector kVectors[] = {
    {"password", false, true, "9b64ecb17a232951bb95744bace06808",
     "353b447f82c586792fc594e64c4e67f9"},
    {"secret", true, true, "314a51b4340e3b8ba5f7aff403cd9ade", "79aa8ac594acd9f03b00e3333fd486eb"},
    {"secret", true, false, "314a51b4340e3b8ba5f7aff403cd9ade", "79aa8ac594acd9f03b00e3333fd486eb"},
    {kLong, true, true, "e8c440ab6101e0be601297e9f08e546e", "8cef10f0fc860704e4cb3c475e70cd39"},
    {kLong, true, false, "5c0701532e05bbc75307ade0b870bdfc", "8c6733d89181e3bcd881068a26399113"},
    {"0123456789abcdefghijklmnopqrstuvwxyz", false, false, "6d95a05e6a82bd11c960d9e32dec159e",
     "254b58d662b1de6cf1447fda4215d255"},
    {"0123456789abcdefghijklmnopqrstuvwxyz", false, true, "7e65536ace318d13cc03780b7495dfba",
     "25fee995f7a6e043e25b40c2e1c92252"},
};

// Both entries for "secret" agree across keepInput because the buffer stays under 65 bytes, while
// the kLong and 36-character pairs differ.
TEST_P(KeyDerivation, MatchesIndependentVectors) {
  for (const DerivationVector& v : kVectors) {
    uint8_t key[16], iv[16];
    computeKeyAndIv(v.password.c_str(), v.salted ? kSalt : nullptr, v.keepInput, key, iv);
    EXPECT_EQ(toHex(key, 16), v.key) << v.password.size() << " chars, keepInput " << v.keepInput;
    EXPECT_EQ(toHex(iv, 16), v.iv) << v.password.size() << " chars, keepInput " << v.keepInput;
  }
}

TEST_P(KeyDerivation, NonAsciiPasswordGoesThroughTheCodePageToUtf16) {
  // The e-acute and the euro sign pass through the ANSI code page before the derivation turns the
  // password back into UTF-16.
  const WideChar wide[] = {0xE9, 't', 0xE9, ' ', 0x20AC, 0};
  char ansi[32];
  ASSERT_TRUE(wideToAnsi(wide, ansi, sizeof(ansi)));
  uint8_t key[16], iv[16];
  computeKeyAndIv(ansi, kSalt, true, key, iv);
  EXPECT_EQ(toHex(key, 16), "ba67b2bceec1d2db86d6cc62ae9e9766");
  EXPECT_EQ(toHex(iv, 16), "eb0de5f4b5e5f28ee5b5f1d950c7201a");
}

// keepInput matters only once the hashed buffer reaches 65 bytes: 28 characters with a
// salt (64 bytes) or 32 without are the same either way, one more character is not.
TEST(KeyDerivationRules, KeepInputMattersFrom65HashedBytes) {
  struct Case {
    size_t characters;
    bool salted;
    bool same;
  };
  const Case cases[] = {{28, true, true},
                        {29, true, false},
                        {32, false, true},
                        {33, false, false},
                        {127, false, false}};
  for (const Case& c : cases) {
    // Prefixes of kLong are ASCII, two UTF-16LE bytes per character: 28 × 2 + 8 = 64, 29 × 2 + 8 =
    // 66, 32 × 2 = 64 and 33 × 2 = 66.
    const std::string password = std::string(kLong).substr(0, c.characters);
    uint8_t keyKeep[16], ivKeep[16], keyClear[16], ivClear[16];
    computeKeyAndIv(password.c_str(), c.salted ? kSalt : nullptr, true, keyKeep, ivKeep);
    computeKeyAndIv(password.c_str(), c.salted ? kSalt : nullptr, false, keyClear, ivClear);
    // Counts as the same only if both the key and the IV match.
    const bool same =
        toHex(keyKeep, 16) == toHex(keyClear, 16) && toHex(ivKeep, 16) == toHex(ivClear, 16);
    EXPECT_EQ(same, c.same) << c.characters << " characters, salt " << c.salted;
  }
}

TEST(KeyDerivationRules, PasswordsAreCutAt127Bytes) {
  const std::string at127(kLong);
  uint8_t key127[16], iv127[16], key128[16], iv128[16], key126[16], iv126[16];
  computeKeyAndIv(at127.c_str(), kSalt, true, key127, iv127);
  computeKeyAndIv((at127 + "X").c_str(), kSalt, true, key128, iv128);
  computeKeyAndIv(at127.substr(0, 126).c_str(), kSalt, true, key126, iv126);
  // The 128-character password gives the same key as kLong, so the byte past 127 is ignored, while
  // cutting to 126 changes the key.
  EXPECT_EQ(toHex(key127, 16), toHex(key128, 16));
  EXPECT_NE(toHex(key127, 16), toHex(key126, 16));
}

INSTANTIATE_TEST_SUITE_P(Forms, Sha1, ::testing::Values(true, false), formName);
INSTANTIATE_TEST_SUITE_P(Forms, KeyDerivation, ::testing::Values(true, false), formName);

// A password no other test uses, so the process-wide cache starts without it.
std::string freshPassword(const char* tag) {
  // The counter is shared by the whole process, so every call returns a new password, even across
  // tests.
  static int counter = 0;
  return std::string("cache-") + tag + "-" + std::to_string(++counter);
}

TEST(KeyDerivationCache, EntriesAreReplacedInTurnAndHitsDoNotRefresh) {
  DerivedKeyCache& cache = derivedKeyCache();
  uint8_t key[16], iv[16];
  // The cache lives for the whole process, so the test starts from whatever slot is next instead
  // of 0; slots are filled in turn, modulo 4.
  const int start = cache.nextSlot();
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    names.push_back(freshPassword("turn"));
    // A miss derives the key and IV and stores them in the next slot.
    ASSERT_TRUE(derivedKeyAndIv(names.back().c_str(), kSalt, true, key, iv));
    EXPECT_EQ(cache.entry((start + i) % 4).password, names.back());
  }
  // Four insertions bring the next slot back to the starting one.
  EXPECT_EQ(cache.nextSlot(), start);
  // A hit on the oldest entry does not save it from being replaced next.
  ASSERT_TRUE(derivedKeyAndIv(names[0].c_str(), kSalt, true, key, iv));
  EXPECT_EQ(cache.nextSlot(), start);
  const std::string fifth = freshPassword("turn");
  ASSERT_TRUE(derivedKeyAndIv(fifth.c_str(), kSalt, true, key, iv));
  // The fifth password takes the starting slot and evicts names[0], even though it was just used;
  // the sixth takes the following slot.
  EXPECT_EQ(cache.entry(start).password, fifth);
  EXPECT_EQ(cache.find(names[0].c_str(), kSalt, true), -1);
  EXPECT_EQ(cache.find(names[1].c_str(), kSalt, true), (start + 1) % 4);
  const std::string sixth = freshPassword("turn");
  ASSERT_TRUE(derivedKeyAndIv(sixth.c_str(), kSalt, true, key, iv));
  EXPECT_EQ(cache.entry((start + 1) % 4).password, sixth);
}

TEST(KeyDerivationCache, SaltFlagAndPasswordAreAllPartOfTheKey) {
  DerivedKeyCache& cache = derivedKeyCache();
  const std::string password = freshPassword("parts");
  // An all-zero salt forms a different cache key from having no salt at all.
  const uint8_t zeros[8] = {};
  uint8_t key[4][16], iv[4][16];
  ASSERT_TRUE(derivedKeyAndIv(password.c_str(), nullptr, true, key[0], iv[0]));
  ASSERT_TRUE(derivedKeyAndIv(password.c_str(), zeros, true, key[1], iv[1]));
  ASSERT_TRUE(derivedKeyAndIv(password.c_str(), zeros, false, key[2], iv[2]));
  ASSERT_TRUE(derivedKeyAndIv(password.c_str(), kSalt, true, key[3], iv[3]));
  // Four separate entries: no salt and a zero salt differ, and so do the two flags.
  EXPECT_GE(cache.find(password.c_str(), nullptr, true), 0);
  EXPECT_GE(cache.find(password.c_str(), zeros, true), 0);
  EXPECT_GE(cache.find(password.c_str(), zeros, false), 0);
  // This combination was never derived, so it has no entry.
  EXPECT_EQ(cache.find(password.c_str(), nullptr, false), -1);
  EXPECT_NE(toHex(key[0], 16), toHex(key[1], 16));
  EXPECT_EQ(toHex(key[1], 16), toHex(key[2], 16));  // short: the flag makes no difference
  // A hit gives what the derivation gave.
  uint8_t again[16], againIv[16];
  ASSERT_TRUE(derivedKeyAndIv(password.c_str(), zeros, true, again, againIv));
  EXPECT_EQ(toHex(again, 16), toHex(key[1], 16));
  EXPECT_EQ(toHex(againIv, 16), toHex(iv[1], 16));
}

TEST(KeyDerivationCache, EmptyPasswordAndOldVersionsLeaveTheDecryptorAlone) {
  AesDecryptor decryptor;
  // Only the first key byte and the first three IV bytes are non-zero; the remaining bytes are
  // zero-filled.
  const uint8_t key[16] = {9};
  const uint8_t iv[16] = {1, 2, 3};
  decryptor.aesInit(key, iv);
  const int slot = derivedKeyCache().nextSlot();
  // An empty password leaves the decryptor's chain at the IV it was given.
  deriveKey(decryptor, "", kSalt, true, false);
  EXPECT_EQ(toHex(decryptor.currentChain(), 16), toHex(iv, 16));
  // The same holds when the last argument is true, even for a password the cache has not seen.
  deriveKey(decryptor, freshPassword("skip").c_str(), kSalt, true, true);
  EXPECT_EQ(toHex(decryptor.currentChain(), 16), toHex(iv, 16));
  // Neither call took a cache slot.
  EXPECT_EQ(derivedKeyCache().nextSlot(), slot);
  EXPECT_EQ(derivedKeyCache().find("", nullptr, true), -1);
  EXPECT_EQ(derivedKeyCache().find("", nullptr, false), -1);

  const std::string password = freshPassword("init");
  // A normal call derives the key and IV, caches them and sets the decryptor's chain to the cached
  // IV.
  deriveKey(decryptor, password.c_str(), kSalt, true, false);
  const int hit = derivedKeyCache().find(password.c_str(), kSalt, true);
  ASSERT_GE(hit, 0);
  EXPECT_EQ(toHex(decryptor.currentChain(), 16), toHex(derivedKeyCache().entry(hit).iv, 16));
}

// ---------------------------------------------------------------------------- AES

class Aes : public CryptoForms {};

// One decryptor and one call over all the data, the reference the split and in-place tests compare
// with.
std::vector<uint8_t> decryptAll(const std::vector<uint8_t>& key, const std::vector<uint8_t>& iv,
                                const std::vector<uint8_t>& data) {
  AesDecryptor d;
  d.aesInit(key.data(), iv.data());
  std::vector<uint8_t> out(data.size());
  d.cbcDecrypt(data.data(), static_cast<int32_t>(data.size()), out.data());
  return out;
}

TEST_P(Aes, Fips197ExamplesDecryptAsSingleBlocks) {
  struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Vector vectors[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  // A zero IV makes the CBC XOR a no-op, so decrypting one CBC block equals decrypting the raw
  // block.
  const std::vector<uint8_t> zeroIv(16, 0);
  for (const Vector& v : vectors) {
    const std::vector<uint8_t> key = fromHex(v.key);
    AesDecryptor d;
    d.aesInit(key.data(), zeroIv.data());
    uint8_t out[16];
    d.decryptBlock(fromHex(v.cipher).data(), out);
    EXPECT_EQ(toHex(out, 16), v.plain);
    EXPECT_EQ(toHex(decryptAll(key, zeroIv, fromHex(v.cipher)).data(), 16), v.plain);

    AesEncryptor e;
    e.aesInit(key.data(), zeroIv.data());
    e.encryptBlock(fromHex(v.plain).data(), out);
    EXPECT_EQ(toHex(out, 16), v.cipher);
  }
}

// The CBC example of NIST SP 800-38A (F.2.1/F.2.2), four chained blocks.
TEST_P(Aes, CbcExampleBothWays) {
  const std::vector<uint8_t> key = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const std::vector<uint8_t> iv = fromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> plain = fromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::vector<uint8_t> cipher = fromHex(
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  // Both directions chain through all four blocks from the same IV.
  EXPECT_EQ(decryptAll(key, iv, cipher), plain);
  AesEncryptor e;
  e.aesInit(key.data(), iv.data());
  std::vector<uint8_t> out(plain.size());
  // cbcEncrypt returns the number of bytes it processed, here all 64.
  EXPECT_EQ(e.cbcEncrypt(plain.data(), plain.size(), out.data()), plain.size());
  EXPECT_EQ(out, cipher);
}

TEST_P(Aes, PartialBlocksAreNeitherDecryptedNorConsumed) {
  const std::vector<uint8_t> key = fromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<uint8_t> iv = fromHex("f0e0d0c0b0a090807060504030201000");
  const std::vector<uint8_t> data = pseudoRandom(48, 5);
  AesDecryptor d;
  d.aesInit(key.data(), iv.data());
  std::vector<uint8_t> buffer = data;
  // Fewer than 16 bytes: nothing is decrypted, and both the buffer and the chain stay unchanged.
  EXPECT_EQ(d.cbcDecrypt(buffer.data(), 15, buffer.data()), 0);
  EXPECT_EQ(buffer, data);
  EXPECT_EQ(toHex(d.currentChain(), 16), toHex(iv.data(), 16));
  // A null input, a zero length and a negative length also do nothing and return 0.
  EXPECT_EQ(d.cbcDecrypt(nullptr, 32, buffer.data()), 0);
  EXPECT_EQ(d.cbcDecrypt(buffer.data(), 0, buffer.data()), 0);
  EXPECT_EQ(d.cbcDecrypt(buffer.data(), -16, buffer.data()), 0);

  // Of 20 bytes only the first block is decrypted; the 4 bytes after it stay as they were.
  EXPECT_EQ(d.cbcDecrypt(buffer.data(), 20, buffer.data()), 16);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 16, buffer.end()),
            std::vector<uint8_t>(data.begin() + 16, data.end()));
  // The chain becomes the last ciphertext block consumed, here the first block of data.
  EXPECT_EQ(toHex(d.currentChain(), 16), toHex(data.data(), 16));
  const std::vector<uint8_t> whole = decryptAll(key, iv, data);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16),
            std::vector<uint8_t>(whole.begin(), whole.begin() + 16));
}

TEST_P(Aes, SplitCallsAndInPlaceGiveTheSameAsOneCall) {
  const std::vector<uint8_t> key = pseudoRandom(16, 21);
  const std::vector<uint8_t> iv = pseudoRandom(16, 22);
  // 8-block groups and single blocks both take part at this size.
  const std::vector<uint8_t> data = pseudoRandom(16 * 27, 23);
  const std::vector<uint8_t> whole = decryptAll(key, iv, data);

  AesDecryptor once;
  once.aesInit(key.data(), iv.data());
  std::vector<uint8_t> separate(data.size());
  once.cbcDecrypt(data.data(), static_cast<int32_t>(data.size()), separate.data());

  AesDecryptor split;
  split.aesInit(key.data(), iv.data());
  std::vector<uint8_t> inPlace = data;
  // Pieces of 1, 10 and 16 blocks; the chain carries across calls, so the result matches a single
  // call.
  split.decryptInPlace(inPlace.data(), 16);
  split.decryptInPlace(inPlace.data() + 16, 16 * 10);
  split.decryptInPlace(inPlace.data() + 16 * 11, inPlace.size() - 16 * 11);
  EXPECT_EQ(inPlace, whole);
  EXPECT_EQ(separate, whole);
  EXPECT_EQ(toHex(split.currentChain(), 16), toHex(once.currentChain(), 16));
  // After CBC decryption the chain holds the last ciphertext block.
  EXPECT_EQ(toHex(split.currentChain(), 16), toHex(data.data() + data.size() - 16, 16));
}

TEST_P(Aes, EncryptionRoundTripsInPieces) {
  const std::vector<uint8_t> key = pseudoRandom(16, 31);
  const std::vector<uint8_t> iv = pseudoRandom(16, 32);
  const std::vector<uint8_t> plain = pseudoRandom(16 * 40, 33);
  AesEncryptor e;
  e.aesInit(key.data(), iv.data());
  std::vector<uint8_t> cipher = plain;
  // Encryption keeps the chain between calls, so 3 blocks and then the rest decrypt as one stream
  // from the first IV.
  EXPECT_EQ(e.cbcEncrypt(cipher.data(), 16 * 3, cipher.data()), 48u);
  EXPECT_EQ(e.cbcEncrypt(cipher.data() + 48, cipher.size() - 48 + 7, cipher.data() + 48),
            cipher.size() - 48);
  EXPECT_EQ(decryptAll(key, iv, cipher), plain);
}

INSTANTIATE_TEST_SUITE_P(Forms, Aes, ::testing::Values(true, false), formName);

// Both forms on the same random keys and data.
TEST(AesForms, AcceleratedAndTableFormsAgree) {
  // Data lengths run from 1 to 13 blocks, seed % 13 + 1.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const std::vector<uint8_t> key = pseudoRandom(16, seed);
    const std::vector<uint8_t> iv = pseudoRandom(16, seed + 100);
    const std::vector<uint8_t> data = pseudoRandom(16 * (seed % 13 + 1), seed + 200);
    setCpuAcceleration(true);
    const std::vector<uint8_t> fast = decryptAll(key, iv, data);
    setCpuAcceleration(false);
    const std::vector<uint8_t> tables = decryptAll(key, iv, data);
    // Acceleration is switched back on before the assertion, because a failing ASSERT_EQ leaves
    // the test at once.
    setCpuAcceleration(true);
    ASSERT_EQ(fast, tables) << "seed " << seed;
  }
}

}  // namespace
}  // namespace zuk
