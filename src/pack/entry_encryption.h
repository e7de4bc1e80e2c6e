// Encryption on the writing side: salts, the sink that encrypts an entry's packed bytes on
// their way into the archive, and encrypted block headers. Keys come from the same
// derivation the reader uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypt/aes_encryptor.h"
#include "pack/byte_sink.h"
#include "platform/secrets.h"

namespace zuk {

struct EncryptionSettings {
  std::string password;   // empty: nothing is encrypted
  bool headers = false;   // encrypt every block after the main block as well
  uint64_t saltSeed = 0;  // 0: fresh random salts; otherwise reproducible ones (tests)
};

// Every salt is new: random, or derived from the seed and a counter.
class SaltSource {
 public:
  explicit SaltSource(uint64_t saltSeed = 0) : seed(saltSeed), counter(0) {}
  void Next(uint8_t salt[8]);

 private:
  uint64_t seed;
  uint64_t counter;
};

// Up to 28 UTF-16 units (with a salt) both key derivations agree; beyond that data gets
// unpack version 36, whose derivation is the standard one. Both versions decode alike.
uint8_t encryptedUnpVersion(const std::string& password, uint8_t encoderVersion);

// Encrypts what is written through it in CBC mode and passes it on in whole blocks.
class EncryptingSink : public ByteSink {
 public:
  explicit EncryptingSink(ByteSink& destination) : target(destination) {}
  ~EncryptingSink() override;

  void Start(const std::string& password, const uint8_t salt[8], bool keepInput);
  bool Write(const void* data, size_t size) override;
  // Packed data is never patched once encrypted.
  bool Patch(uint64_t, const void*, size_t) override { return false; }
  uint64_t Tell() const override { return target.Tell() + pendingCount; }
  // Pads the last block with zeros and writes it.
  bool Finish();

 private:
  ByteSink& target;
  AesEncryptor aes;
  uint8_t pending[16] = {};
  size_t pendingCount = 0;
  std::vector<uint8_t> work;
};

// The salt, then the header encrypted in whole 16-byte units (zero padding).
std::vector<uint8_t> encryptHeaderBytes(const std::vector<uint8_t>& header,
                                        const std::string& password, const uint8_t salt[8],
                                        bool keepInput);

}  // namespace zuk
