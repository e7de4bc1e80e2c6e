// The filter machine: a small 32-bit virtual machine that runs the data filters of the
// compressed stream. Bytecode is compiled once per program into FilterInstructions whose
// operand targets are resolved up front, so running an instruction decodes nothing. Seven
// well-known programs are recognised by length and CRC-32 and run natively instead
// (builtin_filters.h).
#pragma once

#include "platform/grow_buffer.h"
#include "platform/types.h"
#include "unpack/bit_reader.h"

namespace zuk {

constexpr uint32_t kFilterMemorySize = 0x40000;
constexpr uint32_t kFilterMemoryMask = kFilterMemorySize - 1;
// 32-bit accesses near the end reach up to three bytes past the last address.
constexpr uint32_t kFilterMemoryTail = 4;
// Largest block a filter can work on; also where the global area starts.
constexpr uint32_t kFilterWorkSize = 0x3C000;
constexpr uint32_t kFilterGlobalAddr = 0x3C000;
constexpr uint32_t kFilterGlobalSize = 0x2000;
// The fixed part of the global area, and the offsets the run reads back.
constexpr uint32_t kFilterGlobalFixedSize = 0x40;
constexpr uint32_t kGlobalBlockLength = 0x1C;
constexpr uint32_t kGlobalBlockPos = 0x20;
constexpr uint32_t kGlobalWrittenLow = 0x24;
constexpr uint32_t kGlobalWrittenHigh = 0x28;
constexpr uint32_t kGlobalUseCount = 0x2C;
constexpr int32_t kFilterStepBudget = 25000000;

constexpr uint32_t kFlagCarry = 1;
constexpr uint32_t kFlagZero = 2;
constexpr uint32_t kFlagSign = 0x80000000u;

enum FilterOpcode : uint32_t {
  kOpMove = 0,
  kOpCompare,
  kOpAdd,
  kOpSubtract,
  kOpJumpZero,
  kOpJumpNotZero,
  kOpIncrement,
  kOpDecrement,
  kOpJump,
  kOpBitXor,
  kOpBitAnd,
  kOpBitOr,
  kOpTestBits,
  kOpJumpSign,
  kOpJumpNotSign,
  kOpJumpBelow,
  kOpJumpBelowEqual,
  kOpJumpAbove,
  kOpJumpAboveEqual,
  kOpPushValue,
  kOpPopValue,
  kOpCallSub,
  kOpReturn,
  kOpBitNot,
  kOpShiftLeft,
  kOpShiftRight,
  kOpShiftArith,
  kOpNegate,
  kOpPushAll,
  kOpPopAll,
  kOpPushFlags,
  kOpPopFlags,
  kOpMoveZeroExt,
  kOpMoveSignExt,
  kOpExchange,
  kOpMultiply,
  kOpDivide,
  kOpAddCarry,
  kOpSubBorrow,
  kOpNoOp,
  kOpNativeFilter,
  kFilterOpcodeCount
};

// Per opcode: operand count (bits 0..1), byte mode allowed, relative target conversion.
constexpr uint8_t kOpArgMask = 3;
constexpr uint8_t kOpByteMode = 4;
constexpr uint8_t kOpRelative = 8;
extern const uint8_t kFilterOpcodeFlags[kFilterOpcodeCount];

enum class OperandKind : uint8_t { Register, Immediate, Memory, NoOperand };

struct FilterOperand {
  OperandKind kind;
  uint32_t value;         // register number, immediate, or index register number (8 = none)
  uint32_t displacement;  // memory operands
  // Register or value slot the operand's bytes live in; for memory operands the index
  // register whose value is added to the displacement.
  uint32_t* target;
};

struct FilterInstruction {
  uint32_t opcode;
  bool byteMode;
  FilterOperand op1;
  FilterOperand op2;
};

// A compiled program: its instructions (always ending with a Return) and the static data its
// bytecode carried. The instruction array never moves once compiled: operands point into it.
struct CompiledFilter {
  GrowBuffer<FilterInstruction> code;
  GrowBuffer<uint8_t> staticData;
};

// What one run needs, taken from a pending filter.
struct FilterRunInput {
  CompiledFilter* program;
  const uint8_t* globalData;
  uint32_t globalSize;
  const uint8_t* staticData;
  uint32_t staticSize;
  uint32_t initRegisters[7];
};

// The variable-length number of filter definitions and bytecode.
uint32_t readFilterNumber(BitReader& reader);

class FilterMachine {
 public:
  FilterMachine();
  ~FilterMachine();
  FilterMachine(const FilterMachine&) = delete;
  FilterMachine& operator=(const FilterMachine&) = delete;

  // The memory is made on the first filter definition and kept (its contents too); false
  // when it cannot be had.
  [[nodiscard]] bool ensureMemory();
  bool hasMemory() const { return memory != nullptr; }
  uint8_t* mem() { return memory; }

  // Bytecode to instructions and static data; bad check bytes give a program that only
  // returns. False when memory failed (the program is then unusable).
  [[nodiscard]] bool compileProgram(CompiledFilter& program, const uint8_t* bytes, uint32_t size);

  // Runs a program over the memory; outputPos/outputSize get the area the global area names
  // afterwards (empty when it lies outside the memory). A run that fails disables the
  // program for later filters.
  void runFilterProgram(const FilterRunInput& filter, uint32_t& outputPos, uint32_t& outputSize);

  // Copies n bytes to offset p, cut at the end of the memory; overlap is fine.
  void setMemory(uint32_t p, const uint8_t* data, uint32_t n);

  // Executes instructions from 0 with the current registers; false when the budget ran out.
  bool execute(FilterInstruction* code, int32_t count);

  uint32_t R[9] = {};  // R0..R7, and R[8] = 0 for memory operands without an index register
  uint32_t flags = 0;
  // Steps one run may take. Fuzz targets lower it: under their instrumentation a looping
  // program would spend seconds reaching the full budget, for no new paths.
  int32_t stepBudget = kFilterStepBudget;

 private:
  uint8_t* memory = nullptr;  // kFilterMemorySize + kFilterMemoryTail bytes
  BitReader code;
  // Bytes of code's buffer from this index on are zero (as the reader allocated them): a
  // new program clears only what an earlier one left behind its own bytes.
  uint32_t codeDirtyEnd = 0;
};

}  // namespace zuk
