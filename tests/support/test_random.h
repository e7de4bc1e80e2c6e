// Reproducible pseudo-random test data (xorshift: no short cycles in any byte of the result).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace zuk::test {

inline uint32_t nextRandom(uint32_t& state) {
  state += 0x9E3779B9u;
  uint32_t x = state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x * 0x2545F491u >> 8;
}

// n bytes of lines made of a few short words, as in a script: long matches everywhere that
// part a few bytes on, so that a match finder meets many strings sharing long prefixes.
inline std::vector<uint8_t> wordLines(size_t n, uint32_t seed) {
  static const char* const words[] = {"endif", "\n", " ",   "syn", "keyword", "\"",
                                      "match", "if", "end", "=",   "e",       "\n\n"};
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[nextRandom(seed) % (sizeof words / sizeof *words)];
    v.insert(v.end(), w, w + std::strlen(w));
  }
  v.resize(n);
  return v;
}

}  // namespace zuk::test
