// AES-128 decryption in CBC mode for encrypted headers and entry data. The key derivation
// (key_derivation.h) sets the key and IV; the header cursor and the data pipe then decrypt
// their buffers in place, the chain running on from call to call.
#pragma once

#include "crypt/header_decryptor.h"

namespace zuk {

class AesDecryptor : public HeaderDecryptor {
 public:
  AesDecryptor();
  ~AesDecryptor() override;
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // chain <- iv; round keys for the equivalent inverse cipher.
  void aesInit(const uint8_t key[16], const uint8_t iv[16]);
  void decryptBlock(const uint8_t input[16], uint8_t output[16]) const;
  // Decrypts the whole 16-byte blocks of input into output (which may be input) and
  // returns their byte count; a trailing partial block is neither decrypted nor consumed.
  int32_t cbcDecrypt(const uint8_t* input, int32_t length, uint8_t* output);
  void decryptInPlace(uint8_t* data, size_t size) override;

  const uint8_t* currentChain() const { return chain; }

 private:
  uint8_t chain[16];
  uint8_t roundKeys[11][16];  // 1..9 already through InvMixColumns
};

}  // namespace zuk
