// The filter machine on programs built with the assembler: flags of every arithmetic
// operation (byte mode included), jumps and relative targets, the stack, the step budget and
// disabled programs, the memory tail, and built-in recognition by forged CRCs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pack/filter_assembler.h"
#include "platform/crc32.h"
#include "unpack/builtin_filters.h"
#include "unpack/filter_machine.h"

namespace zuk {
namespace {

// Little-endian word read. p[3] is widened before the shift so that a top byte of 0x80 or more
// does not overflow an int.
uint32_t le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A machine with one compiled program, run as a pending filter would be.
struct Vm {
  FilterMachine m;
  CompiledFilter prog;
  // Set by runFilterProgram to where the output lies in machine memory. run slices the memory with
  // them.
  uint32_t outPos = 0, outSize = 0;

  // Memory must exist before setMemory or a run. EXPECT records a failure without ending the
  // constructor.
  Vm() { EXPECT_TRUE(m.ensureMemory()); }
  void load(const std::vector<uint8_t>& code) {
    // ASSERT inside this helper returns only from load, so the calling test keeps running after a
    // compile failure.
    ASSERT_TRUE(m.compileProgram(prog, code.data(), static_cast<uint32_t>(code.size())));
  }
  void load(const FilterAssembler& a) { load(a.finish()); }
  std::vector<uint8_t> run(const std::vector<uint8_t>& input, uint32_t r0 = 0, uint32_t r6 = 0) {
    m.setMemory(0, input.data(), static_cast<uint32_t>(input.size()));
    const uint32_t len = static_cast<uint32_t>(input.size());
    // Initial registers: R0 and R6 come from the caller, R3 is the work size and R4 the block
    // length. R7 is left to the machine; CallsAndTheStack expects it to be kFilterMemorySize.
    uint32_t regs[7] = {r0, 0, 0, kFilterWorkSize, len, 0, r6};
    uint8_t global[kFilterGlobalFixedSize] = {};
    // The fixed global area starts with these seven register values, four little-endian bytes
    // each. The block length is written at kGlobalBlockLength after that.
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 4; ++j) global[4 * i + j] = static_cast<uint8_t>(regs[i] >> (8 * j));
    for (int j = 0; j < 4; ++j)
      global[kGlobalBlockLength + j] = static_cast<uint8_t>(len >> (8 * j));
    // The static data comes from the compiled program itself, so StaticDataFollowsTheGlobalData
    // sees what setStaticData stored.
    FilterRunInput in{&prog,
                      global,
                      sizeof global,
                      prog.staticData.items,
                      static_cast<uint32_t>(prog.staticData.count),
                      {}};
    for (int i = 0; i < 7; ++i) in.initRegisters[i] = regs[i];
    m.runFilterProgram(in, outPos, outSize);
    // The output is the slice the machine reports. When the reported range lies outside the
    // memory, outSize comes back 0, as OutputOutsideTheMemoryIsEmpty shows.
    return std::vector<uint8_t>(m.mem() + outPos, m.mem() + outPos + outSize);
  }
};

// One flag case. Operand a goes in R0 and b in R1. After the operation, both R0 and the whole
// flags word must match exactly.
struct FlagCase {
  const char* name;
  FilterOpcode op;
  bool byteMode;
  uint32_t a, b;
  bool carryIn;
  uint32_t result;  // R0 afterwards
  uint32_t flags;
};

// Short names for the flag bits, to keep the table rows readable.
const uint32_t C = kFlagCarry, Z = kFlagZero, S = kFlagSign;

const FlagCase kFlagCases[] = {
    {"AddByteWraps", kOpAdd, true, 0xFF, 0x01, false, 0x00, 0},
    {"AddToZero", kOpAdd, false, 0xFFFFFFFF, 1, false, 0, Z},
    {"AddCarry", kOpAdd, false, 0xFFFFFFFF, 2, false, 1, C},
    {"AddSign", kOpAdd, false, 0x7FFFFFFF, 1, false, 0x80000000, S},
    {"SubBorrows", kOpSubtract, false, 1, 2, false, 0xFFFFFFFF, C | S},
    {"SubZero", kOpSubtract, false, 5, 5, false, 0, Z},
    {"CompareKeeps", kOpCompare, false, 1, 2, false, 1, C | S},
    {"IncByteWraps", kOpIncrement, true, 0xFF, 0, false, 0, 0},
    {"IncToZero", kOpIncrement, false, 0xFFFFFFFF, 0, false, 0, Z},
    {"DecNoCarry", kOpDecrement, false, 0, 0, false, 0xFFFFFFFF, S},
    {"Xor", kOpBitXor, false, 5, 5, false, 0, Z},
    {"And", kOpBitAnd, false, 0xF0F0F0F0, 0x8000FFFF, false, 0x8000F0F0, S},
    {"Or", kOpBitOr, false, 1, 2, false, 3, 0},
    {"TestKeeps", kOpTestBits, false, 1, 2, false, 1, Z},
    {"ShiftLeftByZero", kOpShiftLeft, false, 3, 0, false, 3, C},
    {"ShiftLeftCarry", kOpShiftLeft, false, 0x80000001, 1, false, 2, C},
    {"ShiftLeftMod32", kOpShiftLeft, false, 1, 33, false, 2, 0},
    {"ShiftRightCarry", kOpShiftRight, false, 3, 1, false, 1, C},
    {"ShiftArith", kOpShiftArith, false, 0x80000000, 4, false, 0xF8000000, S},
    {"NegateZero", kOpNegate, false, 0, 0, false, 0, Z},
    {"NegateOne", kOpNegate, false, 1, 0, false, 0xFFFFFFFF, C | S},
    {"AddCarryToZero", kOpAddCarry, false, 0xFFFFFFFF, 0, true, 0, Z},
    {"AddCarryFullCircle", kOpAddCarry, false, 5, 0xFFFFFFFF, true, 5, C},
    {"AddCarryNoCarryIn", kOpAddCarry, false, 5, 1, false, 6, 0},
    {"SubBorrowPlain", kOpSubBorrow, false, 5, 0, true, 4, 0},
    {"SubBorrowFullCircle", kOpSubBorrow, false, 5, 0xFFFFFFFF, true, 5, C},
    {"MultiplyKeepsFlags", kOpMultiply, false, 0x10000, 0x10000, false, 0, 0},
    {"Divide", kOpDivide, false, 7, 2, false, 3, 0},
    {"DivideByZero", kOpDivide, false, 7, 0, false, 7, 0},
    {"MoveSignExt", kOpMoveSignExt, false, 0, 0x180, false, 0xFFFFFF80, 0},
    {"MoveZeroExt", kOpMoveZeroExt, false, 0, 0x180, false, 0x80, 0},
    {"ExchangeByte", kOpExchange, true, 0x1234, 0x5678, false, 0x1278, 0},
    {"NotByte", kOpBitNot, true, 0x1200, 0, false, 0x12FF, 0},
};

TEST(VmFlags, EveryOperationSetsItsResultAndFlags) {
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(c.name);
    FilterAssembler a;
    if (c.carryIn) {  // 0 - 1 leaves the carry set
      a.op(kOpMove, reg(3), imm(0));
      a.op(kOpCompare, reg(3), imm(1));
    }
    a.op(kOpMove, reg(0), imm(c.a));
    a.op(kOpMove, reg(1), imm(c.b));
    // The argument count from the opcode's flag entry decides between the one-operand and the
    // two-operand form. For example, Negate and Increment use only R0.
    const uint32_t args = kFilterOpcodeFlags[c.op] & kOpArgMask;
    if (args == 2)
      a.op(c.op, reg(0), reg(1), c.byteMode);
    else
      a.op(c.op, reg(0), c.byteMode);
    Vm vm;
    vm.load(a);
    // The input block is arbitrary; only registers and flags are checked.
    vm.run({1, 2, 3});
    EXPECT_EQ(vm.m.R[0], c.result);
    EXPECT_EQ(vm.m.flags, c.flags) << std::hex << vm.m.flags;
  }
}

TEST(VmFlags, ExchangeSwapsBothOperands) {
  FilterAssembler a;
  a.op(kOpMove, reg(0), imm(1));
  a.op(kOpMove, reg(1), imm(2));
  a.op(kOpExchange, reg(0), reg(1));
  Vm vm;
  vm.load(a);
  vm.run({0});
  EXPECT_EQ(vm.m.R[0], 2u);
  EXPECT_EQ(vm.m.R[1], 1u);
}

TEST(VmCompile, BadCheckBytePassesTheBlockThrough) {
  FilterAssembler a;
  a.op(kOpMove, abs(0), imm(0x11111111));
  std::vector<uint8_t> code = a.finish();
  // Byte 0 is the check byte. With one bit flipped, the program compiles to a single instruction,
  // and the block passes through unchanged.
  code[0] ^= 1;
  Vm vm;
  vm.load(code);
  ASSERT_EQ(vm.prog.code.count, 1);
  EXPECT_EQ(vm.run({5, 6, 7, 8}), (std::vector<uint8_t>{5, 6, 7, 8}));
  // Restoring the byte makes the program run again and write 0x11111111 at address 0.
  code[0] ^= 1;
  vm.load(code);
  EXPECT_EQ(vm.run({5, 6, 7, 8}), (std::vector<uint8_t>{0x11, 0x11, 0x11, 0x11}));
}

TEST(VmCompile, StaticDataFollowsTheGlobalData) {
  FilterAssembler a;
  a.setStaticData({0xAA, 0xBB, 0xCC, 0xDD});
  // Static data sits right after the fixed global area. The word read there is stored at address
  // 0, so only the first four bytes change and the fifth byte, 9, stays.
  a.op(kOpMove, reg(0), abs(kFilterGlobalAddr + kFilterGlobalFixedSize));
  a.op(kOpMove, abs(0), reg(0));
  Vm vm;
  vm.load(a);
  EXPECT_EQ(vm.prog.staticData.count, 4);
  EXPECT_EQ(vm.run({0, 0, 0, 0, 9}), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 9}));
}

TEST(VmCompile, RelativeTargets) {
  struct Case {
    uint32_t encoded;
    int64_t target;
  } cases[] = {{0, 200},  {7, 207},   {8, 192}, {15, 199}, {16, 208},         {135, 327},
               {136, 72}, {255, 191}, {256, 0}, {300, 44}, {0xFFFFFFFF, 199}, {0xFFFFFF00, -56}};
  for (const Case& c : cases) {
    FilterAssembler a;
    // 200 no-ops put the jump at index 200, so targets on both sides of it can be seen.
    for (int i = 0; i < 200; ++i) a.op(kOpNoOp);
    a.jumpRaw(kOpJump, c.encoded);
    Vm vm;
    vm.load(a);
    // The resolved target is stored in op1.value. Expected values pass through a uint32_t cast, so
    // the row for -56 compares against its wrapped value.
    EXPECT_EQ(vm.prog.code[200].op1.value, static_cast<uint32_t>(c.target)) << c.encoded;
  }
}

TEST(VmRun, ReturnWithEmptyStackAndJumpsPastTheEndEndTheRun) {
  // A jump to 5256, far past the program's end, and a return with an empty stack each end the run
  // before the write of 0xEEEEEEEE. Either way the block comes back unchanged.
  for (uint32_t target : {256u + 5000u, 0u}) {
    FilterAssembler a;
    if (target)
      a.jumpRaw(kOpJump, target);
    else
      a.op(kOpReturn);
    a.op(kOpMove, abs(0), imm(0xEEEEEEEE));
    Vm vm;
    vm.load(a);
    EXPECT_EQ(vm.run({1, 2, 3, 4}), (std::vector<uint8_t>{1, 2, 3, 4}));
  }
}

TEST(VmRun, CallsAndTheStack) {
  FilterAssembler a;
  const auto sub = a.newLabel();
  a.op(kOpMove, reg(2), imm(0x1234));
  // The pushed value sits under the call's return address. After the subroutine returns, the pop
  // takes it into R3.
  a.op(kOpPushValue, reg(2));
  a.jump(kOpCallSub, sub);
  a.op(kOpPopValue, reg(3));
  a.op(kOpMove, reg(1), imm(7));
  a.op(kOpReturn);
  a.bind(sub);
  a.op(kOpMove, reg(0), imm(5));
  a.op(kOpReturn);
  Vm vm;
  vm.load(a);
  vm.run({0});
  EXPECT_EQ(vm.m.R[0], 5u);
  EXPECT_EQ(vm.m.R[1], 7u);
  EXPECT_EQ(vm.m.R[3], 0x1234u);
  // Push, call, return and pop balance out, so R7, the stack pointer, ends where it started.
  EXPECT_EQ(vm.m.R[7], kFilterMemorySize);
}

TEST(VmRun, PushAllAndPopAllRestoreEveryRegister) {
  FilterAssembler a;
  for (uint32_t r = 0; r < 7; ++r) a.op(kOpMove, reg(r), imm(0x100 + r));
  a.op(kOpPushAll);
  // Overwrites R6 with R7 so that PopAll has to restore it as well.
  a.op(kOpMove, reg(6), reg(7));
  for (uint32_t r = 0; r < 6; ++r) a.op(kOpMove, reg(r), imm(0));
  // PushFlags and PopFlags cancel out, so the stack is back where PopAll expects the saved
  // registers.
  a.op(kOpPushFlags);
  a.op(kOpPopFlags);
  a.op(kOpPopAll);
  Vm vm;
  vm.load(a);
  vm.run({0});
  for (uint32_t r = 0; r < 7; ++r) EXPECT_EQ(vm.m.R[r], 0x100 + r);
  EXPECT_EQ(vm.m.R[7], kFilterMemorySize);
  EXPECT_EQ(le32(vm.m.mem() + kFilterMemorySize - 4), 0x100u);              // R0 first
  EXPECT_EQ(le32(vm.m.mem() + kFilterMemorySize - 32), kFilterMemorySize);  // R7 last
}

TEST(VmRun, WordAccessNearTheEndReachesTheTail) {
  FilterAssembler a;
  // A word write at 0x3FFFE spans four bytes and runs into 0x40000 and 0x40001, which the tail
  // provides.
  a.op(kOpMove, abs(0x3FFFE), imm(0x44332211));
  a.op(kOpMove, reg(0), abs(0x3FFFE));
  a.op(kOpMove, reg(1), at(2, 0x7FFFF));  // wraps to 0x3FFFF
  Vm vm;
  vm.load(a);
  vm.run({0});
  EXPECT_EQ(vm.m.mem()[0x3FFFE], 0x11);
  EXPECT_EQ(vm.m.mem()[0x3FFFF], 0x22);
  EXPECT_EQ(vm.m.mem()[0x40000], 0x33);
  EXPECT_EQ(vm.m.mem()[0x40001], 0x44);
  EXPECT_EQ(vm.m.R[0], 0x44332211u);
  // Only the low three bytes are checked, since the top byte comes from the tail beyond 0x40001.
  EXPECT_EQ(vm.m.R[1] & 0xFFFFFF, 0x443322u);
}

TEST(VmRun, ImmediateDestinationPersistsAcrossRuns) {
  FilterAssembler a;
  // An immediate as the destination changes the operand stored in the compiled program. Two runs
  // turn 10 into 12.
  a.op(kOpIncrement, imm(10));
  Vm vm;
  vm.load(a);
  vm.run({0});
  vm.run({0});
  EXPECT_EQ(vm.prog.code[0].op1.value, 12u);
}

TEST(VmRun, EndlessLoopFailsAndDisablesTheProgram) {
  FilterAssembler a;
  a.op(kOpIncrement, abs(0), true);
  const auto loop = a.newLabel();
  a.bind(loop);
  a.op(kOpNoOp);
  a.jump(kOpJump, loop);
  Vm vm;
  vm.load(a);
  // After the step budget stops the loop, the first run's output still holds the incremented byte.
  // The program's first instruction is then replaced by a return, so the next run passes the block
  // through.
  EXPECT_EQ(vm.run({1, 1}), (std::vector<uint8_t>{2, 1}));
  EXPECT_EQ(vm.prog.code[0].opcode, static_cast<uint32_t>(kOpReturn));
  EXPECT_EQ(vm.run({1, 1}), (std::vector<uint8_t>{1, 1}));
}

TEST(VmRun, OutputOutsideTheMemoryIsEmpty) {
  FilterAssembler a;
  // Output position 0x3FFF0 with length 0x10 is rejected. The run reports an empty output at
  // position 0.
  a.op(kOpMove, abs(kFilterGlobalAddr + kGlobalBlockPos), imm(0x3FFF0));
  a.op(kOpMove, abs(kFilterGlobalAddr + kGlobalBlockLength), imm(0x10));
  Vm vm;
  vm.load(a);
  EXPECT_TRUE(vm.run({1, 2}).empty());
  EXPECT_EQ(vm.outPos, 0u);
}

TEST(VmCompile, ForgedCrcSelectsEachBuiltinFilter) {
  std::mt19937 rng(7);
  for (const BuiltinFilterSignature& s : kBuiltinFilterSignatures) {
    // Random bytes of the signature's length. forgeBytecodeCrc then alters bytes so that the whole
    // block's CRC equals the signature's CRC, which the next line checks.
    std::vector<uint8_t> code(s.length);
    for (uint8_t& b : code) b = static_cast<uint8_t>(rng());
    ASSERT_TRUE(forgeBytecodeCrc(code, s.length - 5, s.crc));
    EXPECT_EQ(crc32Of(code.data(), code.size()), s.crc);
    Vm vm;
    vm.load(code);
    // A recognised signature compiles to two instructions: the native filter, with the kind as its
    // operand, and one more.
    ASSERT_EQ(vm.prog.code.count, 2);
    EXPECT_EQ(vm.prog.code[0].opcode, static_cast<uint32_t>(kOpNativeFilter));
    EXPECT_EQ(vm.prog.code[0].op1.value, static_cast<uint32_t>(s.kind));
    // One byte changed: the check byte fails, or the bytecode is interpreted.
    code[3] ^= 0x40;
    vm.load(code);
    EXPECT_NE(vm.prog.code[0].opcode, static_cast<uint32_t>(kOpNativeFilter));
    code[0] ^= 0x40;
    vm.load(code);
    EXPECT_NE(vm.prog.code[0].opcode, static_cast<uint32_t>(kOpNativeFilter));
  }
}

TEST(VmCompile, NumbersRoundTrip) {
  // Values on both sides of 16, 256, 0x10000 and 0xFFFFFF00, plus the extremes 0 and 0xFFFFFFFF.
  const uint32_t values[] = {0,      15,      16,         255,        256,
                             0xFFFF, 0x10000, 0xFFFFFEFF, 0xFFFFFF00, 0xFFFFFFFF};
  FilterAssembler::Bits bits;
  for (uint32_t v : values) bits.putNumber(v);
  std::vector<uint8_t> bytes = bits.bytes();
  // A reader with no I/O; the encoded bytes are copied straight into its buffer.
  BitReader r(nullptr);
  memCopy(r.buffer, bytes.data(), bytes.size());
  for (uint32_t v : values) EXPECT_EQ(readFilterNumber(r), v);
}

}  // namespace
}  // namespace zuk
