// Native versions of the seven filter programs encoders send most: recognised by bytecode
// length and CRC-32, run on the machine's registers and memory without interpretation.
#pragma once

#include "platform/types.h"

namespace zuk {

enum class BuiltinFilterKind : uint32_t {
  None = 0,
  X86Calls = 1,
  X86CallsJumps = 2,
  Ia64Bundles = 3,
  PixelPredict = 4,
  SamplePredict = 5,
  ChannelDelta = 6,
  EscapedCaps = 7,
};

struct BuiltinFilterSignature {
  uint32_t length;
  uint32_t crc;
  BuiltinFilterKind kind;
};
constexpr int kBuiltinFilterCount = 7;
extern const BuiltinFilterSignature kBuiltinFilterSignatures[kBuiltinFilterCount];
// Our packer's own programs for two of the kinds (pack/filter_programs.cpp): they compute
// exactly what the native filters compute (tests compare them on random blocks), so they
// run natively here too instead of through the interpreter.
constexpr int kPackerFilterCount = 2;
extern const BuiltinFilterSignature kPackerFilterSignatures[kPackerFilterCount];

// The kind whose length and CRC-32 the bytecode has, or None.
BuiltinFilterKind recognizeBuiltinFilter(const uint8_t* bytecode, uint32_t size);

// Runs a filter on machine memory (kFilterMemorySize bytes plus the tail) with registers
// R0..R7; the result is left in memory and in the global area's position and size. Nothing
// outside the memory is touched whatever the registers hold.
void runBuiltinFilter(BuiltinFilterKind kind, uint8_t* mem, const uint32_t* regs);

}  // namespace zuk
