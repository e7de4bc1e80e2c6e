// AES-128 encryption in CBC mode, for the packer. The same rules as the decryptor: whole
// 16-byte blocks only, the chain running on from call to call; the caller pads the data.
#pragma once

#include "platform/types.h"

namespace zuk {

class AesEncryptor {
 public:
  AesEncryptor();
  ~AesEncryptor();
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  void aesInit(const uint8_t key[16], const uint8_t iv[16]);
  void encryptBlock(const uint8_t input[16], uint8_t output[16]) const;
  // Encrypts the whole blocks of input into output (which may be input); returns their
  // byte count. A trailing partial block is left alone.
  size_t cbcEncrypt(const uint8_t* input, size_t length, uint8_t* output);

  const uint8_t* currentChain() const { return chain; }

 private:
  uint8_t chain[16];
  uint8_t roundKeys[11][16];
};

}  // namespace zuk
