#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace zuk {

namespace {

CryptoCpu detect() {
  CryptoCpu cpu;
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf < 1 || !__get_cpuid(1, &a, &b, &c, &d)) return cpu;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  cpu.aesNi = sse41 && (c & (1u << 25)) != 0;
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    cpu.shaNi = ssse3 && sse41 && (b & (1u << 29)) != 0;
  }
#endif
  return cpu;
}

struct CpuState {
  CryptoCpu detected;
  CryptoCpu active;
  bool ready = false;
};

CpuState& state() {
  static CpuState s;
  if (!s.ready) {
    s.detected = detect();
    s.active = s.detected;
    s.ready = true;
  }
  return s;
}

}  // namespace

const CryptoCpu& cryptoCpu() { return state().active; }

void setCryptoAcceleration(bool enabled) {
  CpuState& s = state();
  s.active = enabled ? s.detected : CryptoCpu();
}

}  // namespace zuk
