// Reproducible pseudo-random test data (xorshift: no short cycles in any byte of the result).
#pragma once

#include <cstdint>

namespace zuk::test {

inline uint32_t nextRandom(uint32_t& state) {
  state += 0x9E3779B9u;
  uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x * 0x2545F491u >> 8;
}

}  // namespace zuk::test
