// No decryption yet: the crypto layer provides the real factory.
#include "archive/decryptor_factory.h"

namespace zuk {

HeaderDecryptor* makeDecryptor(const char*, const uint8_t*, bool) { return nullptr; }

}  // namespace zuk
