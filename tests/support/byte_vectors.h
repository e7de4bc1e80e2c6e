// Byte vectors in tests: from text and back, as hex digits and back, and joined.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace zuk::test {

inline std::vector<uint8_t> toBytes(const std::string& s) { return {s.begin(), s.end()}; }

inline std::string toText(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Lower-case digits, two per byte.
inline std::string toHex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Two digits per byte; an odd last digit is ignored.
inline std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace zuk::test
