// Timings for bench/compare_crypto.sh: one key derivation (uncached) and AES-128-CBC
// decryption throughput, in the engine's fast and table forms. Also writes the exact byte
// stream a derivation hashes, so another SHA-1 can hash the same bytes.
//
//   crypto_speed derive PASSWORD [salt]      best milliseconds of a few derivations
//   crypto_speed stream PASSWORD [salt] FILE the hashed bytes (keepInput set) into FILE
//   crypto_speed aes                         decryption throughput, MB/s (16 KiB buffers)
//   crypto_speed key PASSWORD [salt]         the derived key and IV in hex
// Add "tables" as the last argument for the table forms.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/key_derivation.h"
#include "platform/cpu_features.h"

namespace {

using Clock = std::chrono::steady_clock;
const uint8_t kSalt[8] = {0x5A, 0x75, 0x6B, 0x21, 1, 2, 3, 4};

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

int derive(const char* password, const uint8_t* salt) {
  double best = 1e9;
  uint8_t key[16], iv[16];
  for (int i = 0; i < 5; ++i) {
    auto t0 = Clock::now();
    zuk::computeKeyAndIv(password, salt, true, key, iv);
    best = std::min(best, seconds(t0, Clock::now()));
  }
  std::printf("%.3f\n", best * 1000);
  return 0;
}

int stream(const char* password, const uint8_t* salt, const char* path) {
  // ASCII passwords only: UTF-16LE is each byte followed by a zero.
  std::vector<uint8_t> unit;
  for (const char* p = password; *p; ++p) {
    unit.push_back(static_cast<uint8_t>(*p));
    unit.push_back(0);
  }
  if (salt) unit.insert(unit.end(), salt, salt + 8);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return 1;
  for (uint32_t i = 0; i < static_cast<uint32_t>(zuk::kKeyDerivationRounds); ++i) {
    const uint8_t number[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                               static_cast<uint8_t>(i >> 16)};
    std::fwrite(unit.data(), 1, unit.size(), f);
    std::fwrite(number, 1, 3, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

int aes() {
  std::vector<uint8_t> buffer(16384, 0x42);
  uint8_t key[16] = {1, 2, 3}, iv[16] = {4, 5, 6};
  zuk::AesDecryptor d;
  d.aesInit(key, iv);
  double best = 0;
  for (int run = 0; run < 3; ++run) {
    size_t bytes = 0;
    auto t0 = Clock::now();
    double elapsed = 0;
    while (elapsed < 0.3) {
      for (int i = 0; i < 64; ++i) d.decryptInPlace(buffer.data(), buffer.size());
      bytes += 64 * buffer.size();
      elapsed = seconds(t0, Clock::now());
    }
    best = std::max(best, bytes / elapsed / 1e6);
  }
  std::printf("%.1f\n", best);
  return 0;
}

int key(const char* password, const uint8_t* salt) {
  uint8_t k[16], iv[16];
  zuk::computeKeyAndIv(password, salt, true, k, iv);
  for (uint8_t b : k) std::printf("%02x", b);
  std::printf(" ");
  for (uint8_t b : iv) std::printf("%02x", b);
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.back() == "tables") {
    zuk::setCpuAcceleration(false);
    args.pop_back();
  }
  if (args.empty()) return 2;
  const uint8_t* salt = nullptr;
  if (args.size() >= 3 && args[2] == "salt") {
    salt = kSalt;
    args.erase(args.begin() + 2);
  }
  if (args[0] == "derive" && args.size() == 2) return derive(args[1].c_str(), salt);
  if (args[0] == "key" && args.size() == 2) return key(args[1].c_str(), salt);
  if (args[0] == "stream" && args.size() == 3)
    return stream(args[1].c_str(), salt, args[2].c_str());
  if (args[0] == "aes" && args.size() == 1) return aes();
  return 2;
}
