/*
 * Supplies salts, picks the unpack version an encrypted entry needs, and encrypts with AES in CBC
 * mode using a key and IV derived from password and salt. EncryptingSink is keyed by Start for
 * each entry, takes packed bytes of any size and passes them on in whole 16-byte blocks until
 * Finish pads the last one; encryptHeaderBytes keys and encrypts one header at once. Keys, IVs and
 * buffered bytes are wiped after use.
 */
#include "pack/entry_encryption.h"

#include <random>

#include "crypt/aes_tables.h"
#include "crypt/key_derivation.h"
#include "crypt/sha1.h"
#include "platform/encodings.h"
#include "format/format_constants.h"

namespace zuk {

namespace {

// Upper bound on each bulk encryption, the size of the scratch buffer work.
constexpr size_t kWorkSize = 0x10000;
// Passwords of up to this many UTF-16 units derive the same key both ways.
constexpr size_t kUnitsBothDerivationsAgree = 28;

void keyFor(const std::string& password, const uint8_t salt[8], bool keepInput, AesEncryptor& aes) {
  uint8_t key[16] = {}, iv[16] = {};
  derivedKeyAndIv(password.c_str(), salt, keepInput, key, iv);
  aes.aesInit(key, iv);
  secureWipe(key, sizeof(key));
  secureWipe(iv, sizeof(iv));
}

}  // namespace

void SaltSource::Next(uint8_t salt[8]) {
  if (seed == 0) {
    std::random_device random;
    // Two 32-bit draws, each spread little-endian over four salt bytes.
    for (int i = 0; i < 8; i += 4) {
      const uint32_t v = random();
      for (int k = 0; k < 4; ++k) salt[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return;
  }
  uint8_t input[16], digest[20];
  // The seed and the counter, both little-endian, are hashed; the counter rises with each call, so
  // one seed gives the same salt sequence every run and no input repeats.
  for (int k = 0; k < 8; ++k) {
    input[k] = static_cast<uint8_t>(seed >> (8 * k));
    input[8 + k] = static_cast<uint8_t>(counter >> (8 * k));
  }
  ++counter;
  sha1Digest(input, sizeof(input), digest);
  for (int k = 0; k < 8; ++k) salt[k] = digest[k];
}

uint8_t encryptedUnpVersion(const std::string& password, uint8_t encoderVersion) {
  WideChar wide[kMaxPasswordBytes + 1];
  std::string bounded = password.substr(0, kMaxPasswordBytes);
  size_t units = 0;
  // A password that does not convert counts as 0 units and keeps encoderVersion.
  if (ansiToWide(bounded.c_str(), wide, kMaxPasswordBytes + 1))
    while (units < kMaxPasswordBytes && wide[units]) ++units;
  secureWipe(wide, sizeof(wide));
  wipeString(bounded);
  return units > kUnitsBothDerivationsAgree ? kUnpackVersionNewKeys : encoderVersion;
}

EncryptingSink::~EncryptingSink() {
  secureWipe(pending, sizeof(pending));
  if (!work.empty()) secureWipe(work.data(), work.size());
}

void EncryptingSink::Start(const std::string& password, const uint8_t salt[8], bool keepInput) {
  keyFor(password, salt, keepInput, aes);
  pendingCount = 0;
  if (work.size() < kWorkSize) work.resize(kWorkSize);
}

bool EncryptingSink::Write(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Example: writes of 20 then 30 bytes send 16 and hold 4, then fill that block with 12, send
    // 16 more in bulk and hold 2.
    if (pendingCount > 0 || size < 16) {
      const size_t take = std::min(size, 16 - pendingCount);
      for (size_t i = 0; i < take; ++i) pending[pendingCount + i] = p[i];
      pendingCount += take;
      p += take;
      size -= take;
      if (pendingCount == 16) {
        aes.cbcEncrypt(pending, 16, pending);
        pendingCount = 0;
        if (!target.Write(pending, 16)) return false;
      }
      continue;
    }
    // Bulk path: whole blocks taken straight from the input, at most kWorkSize per pass.
    const size_t whole = std::min(size / 16 * 16, work.size());
    aes.cbcEncrypt(p, whole, work.data());
    if (!target.Write(work.data(), whole)) return false;
    p += whole;
    size -= whole;
  }
  return true;
}

bool EncryptingSink::Finish() {
  if (pendingCount == 0) return true;
  for (size_t i = pendingCount; i < 16; ++i) pending[i] = 0;
  aes.cbcEncrypt(pending, 16, pending);
  pendingCount = 0;
  return target.Write(pending, 16);
}

std::vector<uint8_t> encryptHeaderBytes(const std::vector<uint8_t>& header,
                                        const std::string& password, const uint8_t salt[8],
                                        bool keepInput) {
  AesEncryptor aes;
  keyFor(password, salt, keepInput, aes);
  size_t rounded = (header.size() + 15) / 16 * 16;
  // Example: a 30-byte header gives 32 encrypted bytes, 40 with the salt; an empty one still gives
  // one block.
  if (rounded == 0) rounded = 16;
  std::vector<uint8_t> out(salt, salt + 8);
  out.resize(8 + rounded, 0);
  std::copy(header.begin(), header.end(), out.begin() + 8);
  aes.cbcEncrypt(out.data() + 8, rounded, out.data() + 8);
  return out;
}

}  // namespace zuk
