// Data that the packer's filters are made for: machine-code-like executables and 16-bit
// stereo samples. Tests compare sizes with and without filters on these exact bytes, so a
// change to a generator changes what their thresholds mean.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zuk::test {

// Plain xorshift; the generators below depend on its exact sequence.
inline uint32_t xorshift32(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// An 'MZ' header, then common opcodes with calls and jumps (E8/E9 and a relative address)
// to `functions` targets spread over the file, as in code.
inline std::vector<uint8_t> fakeExecutable(size_t n, uint32_t seed, uint32_t functions) {
  std::vector<uint8_t> v(n);
  v[0] = 'M', v[1] = 'Z';
  std::vector<uint32_t> targets(functions);
  for (uint32_t& f : targets) f = xorshift32(seed) % static_cast<uint32_t>(n);
  static const uint8_t kOps[] = {0x8B, 0x45, 0x89, 0x55, 0x83, 0xC4, 0x50, 0x5D, 0xC3, 0x85};
  for (size_t i = 64; i < n;) {
    const uint32_t r = xorshift32(seed);
    if (r % 6 == 0 && i + 5 <= n) {
      v[i] = (r & 0x100) ? 0xE8 : 0xE9;
      const uint32_t rel = targets[(r >> 9) % functions] - static_cast<uint32_t>(i + 5);
      std::memcpy(&v[i + 1], &rel, 4);
      i += 5;
    } else {
      v[i++] = kOps[(r >> 12) % 10];
    }
  }
  return v;
}

// Interleaved 16-bit stereo samples of slowly varying tones.
inline std::vector<uint8_t> fakeAudio(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const double t = static_cast<double>(i / 4);
    const int16_t l = static_cast<int16_t>(9000 * std::sin(t / 41.0) + 2000 * std::sin(t / 7.3));
    const int16_t r = static_cast<int16_t>(7000 * std::cos(t / 57.0) + 1500 * std::sin(t / 5.1));
    std::memcpy(&v[i], &l, 2);
    std::memcpy(&v[i + 2], &r, 2);
  }
  return v;
}

}  // namespace zuk::test
