// Keyed CBC decryptors for encrypted headers and entry data. The key comes from the
// password and the 8-byte salt; newKeyDerivation is set for archives or entries of
// version 36 and up.
#pragma once

#include "crypt/header_decryptor.h"

namespace zuk {

// A new decryptor owned by the caller (delete it), or null for an empty password.
HeaderDecryptor* makeDecryptor(const char* password, const uint8_t* salt, bool newKeyDerivation);

}  // namespace zuk
