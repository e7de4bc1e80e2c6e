// Keys an AES-128 CBC decryptor through the key derivation and its cache.
#include "crypt/decryptor_factory.h"

#include "crypt/key_derivation.h"

namespace zuk {

HeaderDecryptor* makeDecryptor(const char* password, const uint8_t* salt, bool newKeyDerivation) {
  if (!password || password[0] == 0) return nullptr;
  AesDecryptor* decryptor = new AesDecryptor;
  deriveKey(*decryptor, password, salt, newKeyDerivation, false);
  return decryptor;
}

}  // namespace zuk
