// What the header cursor and the data pipe need of a decryptor: CBC decryption in place,
// continuing its chain.
#pragma once

#include "platform/types.h"

namespace zuk {

class HeaderDecryptor {
 public:
  virtual ~HeaderDecryptor() = default;
  // size is a multiple of 16.
  virtual void decryptInPlace(uint8_t* data, size_t size) = 0;
};

}  // namespace zuk
