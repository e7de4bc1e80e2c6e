#include "platform/secrets.h"

#include <cstdint>

namespace zuk {

namespace {
struct SecretSlot {
  void* data;
  size_t size;
};
SecretSlot gSecrets[kMaxSecrets] = {};
}  // namespace

void secureWipe(void* data, size_t size) {
  volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void wipeString(std::string& secret) {
  if (!secret.empty()) secureWipe(&secret[0], secret.size());
  secret.clear();
}

void registerSecret(void* data, size_t size) {
  for (SecretSlot& slot : gSecrets) {
    if (slot.data == nullptr) {
      slot = {data, size};
      return;
    }
  }
}

void unregisterSecret(const void* data) {
  for (SecretSlot& slot : gSecrets)
    if (slot.data == data) slot = {nullptr, 0};
}

void wipeRegisteredSecrets() {
  // The table is emptied too: a process-end handler that jumps back (a test harness) must
  // not leave it pointing into frames it abandoned.
  for (SecretSlot& slot : gSecrets) {
    if (slot.data) secureWipe(slot.data, slot.size);
    slot = {nullptr, 0};
  }
}

}  // namespace zuk
