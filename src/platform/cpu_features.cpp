/*
 * Queries CPUID once, on the first call of either function, and keeps both what the processor
 * reports and the set the fast paths read. setCpuAcceleration switches the active set between the
 * detected one and an all-false one.
 */
#include "platform/cpu_features.h"

#include "platform/portability.h"

#if ZUK_X86_EXTENSIONS
#include <cpuid.h>
#endif

namespace zuk {

namespace {

CpuFeatures detect() {
  CpuFeatures cpu;
#if ZUK_X86_EXTENSIONS
  unsigned a = 0, b = 0, c = 0, d = 0;
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  // Without leaf 1, or when CPUID fails, every feature stays false.
  if (maxLeaf < 1 || !__get_cpuid(1, &a, &b, &c, &d)) return cpu;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  cpu.aesNi = sse41 && (c & (1u << 25)) != 0;
  cpu.clmul = sse41 && (c & (1u << 1)) != 0;
  // Leaf 7 is read only when the processor reports that it has it.
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    cpu.shaNi = ssse3 && sse41 && (b & (1u << 29)) != 0;
    cpu.bmi2 = (b & (1u << 8)) != 0;
  }
#endif
  return cpu;
}

struct CpuState {
  CpuFeatures detected;
  CpuFeatures active;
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

const CpuFeatures& cpuFeatures() { return state().active; }

void setCpuAcceleration(bool enabled) {
  CpuState& s = state();
  s.active = enabled ? s.detected : CpuFeatures();
}

}  // namespace zuk
