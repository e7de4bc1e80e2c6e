// Key and IV from a password and an optional 8-byte salt: 0x40000 rounds of SHA-1 over the
// password in UTF-16LE, the salt and the round number. Derivations are slow and recur (every
// encrypted header, every entry of a solid set), so the last four are remembered.
#pragma once

#include "crypt/aes_decryptor.h"
#include "platform/secrets.h"

namespace zuk {

constexpr int kKeyDerivationRounds = 0x40000;
// Passwords are at most 127 bytes plus the terminator.
constexpr int kMaxPasswordBytes = kPasswordCapacity - 1;

struct DerivedKeyEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[kPasswordCapacity];
  bool hasSalt;
  uint8_t salt[8];
  bool keepInput;
};

// Four entries replaced in turn by order of derivation; a hit does not refresh an entry.
// An entry with an empty password never matches: empty passwords are never derived.
class DerivedKeyCache {
 public:
  static constexpr int kEntries = 4;
  // The entries hold passwords and keys: finishing a stopped run wipes them too.
  DerivedKeyCache();
  ~DerivedKeyCache();
  DerivedKeyCache(const DerivedKeyCache&) = delete;
  DerivedKeyCache& operator=(const DerivedKeyCache&) = delete;

  // The first matching entry, or -1.
  int find(const char* password, const uint8_t* salt, bool keepInput) const;
  void store(const char* password, const uint8_t* salt, bool keepInput, const uint8_t key[16],
             const uint8_t iv[16]);
  const DerivedKeyEntry& entry(int index) const { return entries[index]; }
  int nextSlot() const { return next; }
  // Zeroes every entry; for the end of a run, so no password stays in memory.
  void wipe();

 private:
  DerivedKeyEntry entries[kEntries] = {};
  int next = 0;
};

// The process-wide cache.
DerivedKeyCache& derivedKeyCache();

// The derivation itself, bypassing the cache. salt may be null. With keepInput clear, the
// whole 64-byte pieces of the hashed buffer that SHA-1 transforms in place carry into the
// later rounds (see sha1.h).
void computeKeyAndIv(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[16],
                     uint8_t iv[16]);
// Through the cache. An empty password gives false and leaves key and iv alone.
bool derivedKeyAndIv(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[16],
                     uint8_t iv[16]);

// Keys the decryptor for the password and salt. Does nothing for an empty password or when
// skipDerivation is set (unpack versions below 29).
void deriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool keepInput,
               bool skipDerivation);

}  // namespace zuk
