#include "crypt/key_derivation.h"

#include "crypt/aes_tables.h"
#include "crypt/sha1.h"
#include "platform/encodings.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

DerivedKeyCache cache;

// The password cut to what the derivation uses, always terminated.
void boundedPassword(const char* password, char out[kMaxPasswordBytes + 1]) {
  int n = 0;
  while (n < kMaxPasswordBytes && password[n]) {
    out[n] = password[n];
    ++n;
  }
  out[n] = 0;
}

}  // namespace

DerivedKeyCache& derivedKeyCache() { return cache; }

DerivedKeyCache::DerivedKeyCache() { registerSecret(entries, sizeof entries); }

DerivedKeyCache::~DerivedKeyCache() {
  wipe();
  unregisterSecret(entries);
}

int DerivedKeyCache::find(const char* password, const uint8_t* salt, bool keepInput) const {
  char bounded[kMaxPasswordBytes + 1];
  boundedPassword(password, bounded);
  int found = -1;
  if (bounded[0] != 0) {
    for (int i = 0; i < kEntries && found < 0; ++i) {
      const DerivedKeyEntry& e = entries[i];
      if (!strEqual(e.password, bounded) || e.keepInput != keepInput) continue;
      if (salt ? (e.hasSalt && memEqual(e.salt, salt, 8)) : !e.hasSalt) found = i;
    }
  }
  secureWipe(bounded, sizeof(bounded));
  return found;
}

void DerivedKeyCache::store(const char* password, const uint8_t* salt, bool keepInput,
                            const uint8_t key[16], const uint8_t iv[16]) {
  DerivedKeyEntry& e = entries[next];
  boundedPassword(password, e.password);
  e.hasSalt = salt != nullptr;
  if (salt)
    memCopy(e.salt, salt, 8);
  else
    memFill(e.salt, 0, 8);
  e.keepInput = keepInput;
  memCopy(e.key, key, 16);
  memCopy(e.iv, iv, 16);
  next = (next + 1) % kEntries;
}

void DerivedKeyCache::wipe() {
  secureWipe(entries, sizeof(entries));
  next = 0;
}

void computeKeyAndIv(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[16],
                     uint8_t iv[16]) {
  // The password as UTF-16LE (at most 127 units), then the salt.
  char bounded[kMaxPasswordBytes + 1];
  boundedPassword(password, bounded);
  WideChar wide[kMaxPasswordBytes + 1];
  if (!ansiToWide(bounded, wide, kMaxPasswordBytes + 1)) wide[0] = 0;
  wide[kMaxPasswordBytes] = 0;
  uint8_t buffer[2 * kMaxPasswordBytes + 8];
  size_t length = 0;
  for (int i = 0; wide[i]; ++i) {
    buffer[length++] = static_cast<uint8_t>(wide[i]);
    buffer[length++] = static_cast<uint8_t>(wide[i] >> 8);
  }
  if (salt) {
    memCopy(buffer + length, salt, 8);
    length += 8;
  }

  Sha1Hash hash;
  sha1Init(hash);
  uint32_t digest[5];
  constexpr uint32_t kIvStep = kKeyDerivationRounds / 16;
  if (keepInput || length < 65) {
    // No whole 64-byte piece ever lies inside the buffer, or it would be kept anyway: the
    // rounds are one plain byte stream. Hash it in runs of rounds laid out side by side,
    // so the compression sees long stretches and only the round numbers are rewritten.
    constexpr uint32_t kRun = 64;
    const size_t unit = length + 3;
    uint8_t run[kRun * (2 * kMaxPasswordBytes + 8 + 3)];
    for (uint32_t r = 0; r < kRun; ++r) memCopy(run + r * unit, buffer, length);
    uint32_t round = 0;
    while (round < static_cast<uint32_t>(kKeyDerivationRounds)) {
      // A run ends right after each round whose state gives an IV byte.
      const uint32_t nextIv = (round + kIvStep - 1) / kIvStep * kIvStep;
      uint32_t end = round + kRun;
      if (end > nextIv + 1) end = nextIv + 1;
      if (end > static_cast<uint32_t>(kKeyDerivationRounds)) end = kKeyDerivationRounds;
      for (uint32_t r = round; r < end; ++r) {
        uint8_t* number = run + (r - round) * unit + length;
        number[0] = static_cast<uint8_t>(r);
        number[1] = static_cast<uint8_t>(r >> 8);
        number[2] = static_cast<uint8_t>(r >> 16);
      }
      sha1Update(hash, static_cast<const uint8_t*>(run), (end - round) * unit);
      round = end;
      if ((round - 1) % kIvStep == 0) {
        Sha1Hash copy = hash;
        sha1Final(copy, digest, true);
        iv[(round - 1) / kIvStep] = static_cast<uint8_t>(digest[4]);
      }
    }
    secureWipe(run, sizeof(run));
  } else {
    // Pieces of the buffer are transformed in place and carry into later rounds.
    for (uint32_t round = 0; round < static_cast<uint32_t>(kKeyDerivationRounds); ++round) {
      sha1Update(hash, buffer, length, false);
      uint8_t number[3] = {static_cast<uint8_t>(round), static_cast<uint8_t>(round >> 8),
                           static_cast<uint8_t>(round >> 16)};
      sha1Update(hash, number, 3, false);
      if (round % kIvStep == 0) {
        // IV bytes come from copies; the running hash goes on undisturbed.
        Sha1Hash copy = hash;
        sha1Final(copy, digest, false);
        iv[round / kIvStep] = static_cast<uint8_t>(digest[4]);
      }
    }
  }
  sha1Final(hash, digest, keepInput);
  for (int i = 0; i < 4; ++i) storeLe32(key + 4 * i, digest[i]);

  secureWipe(bounded, sizeof(bounded));
  secureWipe(wide, sizeof(wide));
  secureWipe(buffer, sizeof(buffer));
  secureWipe(digest, sizeof(digest));
}

bool derivedKeyAndIv(const char* password, const uint8_t* salt, bool keepInput, uint8_t key[16],
                     uint8_t iv[16]) {
  if (!password || password[0] == 0) return false;
  const int hit = cache.find(password, salt, keepInput);
  if (hit >= 0) {
    memCopy(key, cache.entry(hit).key, 16);
    memCopy(iv, cache.entry(hit).iv, 16);
    return true;
  }
  computeKeyAndIv(password, salt, keepInput, key, iv);
  cache.store(password, salt, keepInput, key, iv);
  return true;
}

void deriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt, bool keepInput,
               bool skipDerivation) {
  if (skipDerivation) return;
  uint8_t key[16], iv[16];
  if (derivedKeyAndIv(password, salt, keepInput, key, iv)) decryptor.aesInit(key, iv);
  secureWipe(key, sizeof(key));
  secureWipe(iv, sizeof(iv));
}

}  // namespace zuk
