// Which of the processor's crypto instructions the fast paths may use. Detected once with
// cpuid; every fast path gives the same bytes as the table forms it replaces.
#pragma once

namespace zuk {

struct CryptoCpu {
  bool aesNi = false;  // AES-NI (with SSE4.1 for the loads and extracts around it)
  bool shaNi = false;  // SHA extensions (with SSSE3 for the byte shuffles)
};

const CryptoCpu& cryptoCpu();

// Tests and benchmarks switch the fast paths off (false) or back to what the processor has
// (true) to compare both forms.
void setCryptoAcceleration(bool enabled);

}  // namespace zuk
