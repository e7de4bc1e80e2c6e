// Which instruction-set extensions the fast paths may use: detected once, on first use, for
// the whole process. Every fast path gives the same bytes as the plain form it replaces.
#pragma once

namespace zuk {

struct CpuFeatures {
  bool aesNi = false;  // AES-NI (with SSE4.1 for the loads and extracts around it)
  bool shaNi = false;  // SHA extensions (with SSSE3 for the byte shuffles)
  bool clmul = false;  // carry-less multiply (with SSE4.1), for CRC-32
  bool bmi2 = false;   // shifts by a register without the flags (shlx, shrx), for bit readers
};

const CpuFeatures& cpuFeatures();

// Tests and benchmarks switch the fast paths off (false) or back to what the processor has
// (true) to compare both forms.
void setCpuAcceleration(bool enabled);

}  // namespace zuk
