// The progress bar's percentage from the engine's total and done sizes.
#pragma once

#include <cstdint>

namespace zuk {

// Only the low 32 bits of both count; past a million both lose 8 bits so that done * 100
// stays in range. No total shows 0, done past the total 100.
inline int progressPercent(uint64_t total64, uint64_t done64) {
  uint32_t total = static_cast<uint32_t>(total64);
  uint32_t done = static_cast<uint32_t>(done64);
  if (done > 1000000) {
    total >>= 8;
    done >>= 8;
  }
  if (total == 0) return 0;
  if (done > total) return 100;
  return static_cast<int>(uint64_t(done) * 100 / total);
}

}  // namespace zuk
