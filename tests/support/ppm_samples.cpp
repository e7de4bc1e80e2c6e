/*
 * Makes repeatable PPM test inputs from a seed: prose-like text from a fixed word list, binary
 * made of number tables and opcode runs, and uniform random bytes. All three draw from the same
 * linear congruential step, so the same size and seed always give the same bytes.
 */
#include "ppm_test_coders.h"

#include <cstring>

namespace zuk::test {

namespace {
// One linear congruential step; only the upper 24 bits are returned, because the low bits of such
// a generator repeat with short periods.
uint32_t nextRandom(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}
}  // namespace

std::vector<uint8_t> ppmTextSample(size_t size, uint32_t seed) {
  static const char* const words[] = {
      "the",    "of",   "and",     "archive", "window",    "model", "context", "a",      "to",
      "in",     "is",   "that",    "decoder", "for",       "byte",  "with",    "as",     "it",
      "block",  "on",   "be",      "stream",  "by",        "this",  "table",   "which",  "from",
      "escape", "or",   "restart", "symbol",  "range",     "not",   "are",     "weight", "order",
      "memory", "an",   "but",     "all",     "Installer", "Setup", "files",   "folder", "copy",
      "when",   "each", "new",     "old",     "entry"};
  const size_t wordCount = sizeof words / sizeof words[0];
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  uint32_t state = seed;
  size_t sentence = 0;
  while (out.size() < size) {
    // Skewed word choice so that some words are frequent, as in prose.
    const uint32_t r = nextRandom(state);
    // Squaring the residue skews the choice toward low indexes. With 50 words, a residue of 7
    // gives 49/50 = 0, and the top residue 49 gives 2401/50 = 48, so early words dominate and
    // index 49 is never reached.
    const size_t index = (r % wordCount) * (r % wordCount) / wordCount;
    const char* w = words[index];
    out.insert(out.end(), w, w + std::strlen(w));
    if (++sentence % 11 == 0) {
      out.push_back('.');
      out.push_back(nextRandom(state) % 4 == 0 ? '\n' : ' ');
    } else {
      out.push_back(nextRandom(state) % 9 == 0 ? ',' : ' ');
      if (out.back() == ',') out.push_back(' ');
    }
  }
  // The last word can run up to 11 bytes past size (9 letters plus ", "), which the 16 reserved
  // bytes cover; the tail is cut here.
  out.resize(size);
  return out;
}

std::vector<uint8_t> ppmBinarySample(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  uint32_t state = seed, value = 1000;
  while (out.size() < size) {
    const uint32_t kind = nextRandom(state) % 8;
    if (kind < 5) {  // slowly growing little-endian numbers, as in tables
      value += nextRandom(state) % 64;
      // Each record is four little-endian bytes of value, which grows by 0 to 63 per record.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    } else if (kind < 7) {  // a few opcode-like patterns
      static const uint8_t code[] = {0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10, 0xE8, 0x00, 0x00, 0xC3};
      const size_t n = 3 + nextRandom(state) % 7;
      out.insert(out.end(), code, code + n);
    } else {
      out.push_back(static_cast<uint8_t>(nextRandom(state)));
      out.push_back(0);
    }
  }
  // Records overshoot by at most 9 bytes, so cutting here gives exactly size bytes.
  out.resize(size);
  return out;
}

std::vector<uint8_t> ppmRandomSample(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t state = seed;
  for (auto& b : out) b = static_cast<uint8_t>(nextRandom(state));
  return out;
}

}  // namespace zuk::test
