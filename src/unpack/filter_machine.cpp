// Running compiled programs: one switch per instruction over operands whose places were
// resolved at compile time; memory accesses wrap at the end of the memory, 32-bit ones
// reaching into the 4-byte tail.
#include "unpack/filter_machine.h"

#include "platform/portability.h"
#include "platform/runtime.h"
#include "unpack/builtin_filters.h"

namespace zuk {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "registers double as little-endian operand bytes"
#endif

FilterMachine::FilterMachine() : code(nullptr) {}

FilterMachine::~FilterMachine() { memFree(memory); }

// Allocates kFilterMemorySize plus the 4-byte tail only once; later calls return true at once
// without clearing, so each run starts from whatever the previous run left in memory.
bool FilterMachine::ensureMemory() {
  if (memory) return true;
  memory = static_cast<uint8_t*>(memAlloc(kFilterMemorySize + kFilterMemoryTail));
  if (!memory) return false;
  // A program that reads what it never wrote sees zeros on the first run.
  memFill(memory, 0, kFilterMemorySize + kFilterMemoryTail);
  return true;
}

// Clips rather than wraps: p = 0x3FFF0 with n = 0x20 copies only 0x10 bytes, an offset at or past
// kFilterMemorySize copies nothing, and the tail is never written here.
void FilterMachine::setMemory(uint32_t p, const uint8_t* data, uint32_t n) {
  if (p >= kFilterMemorySize) return;
  if (n > kFilterMemorySize - p) n = kFilterMemorySize - p;
  if (n) memMove(memory + p, data, n);
}

namespace {

// Flags for logical, increment and decrement results: Zero alone when the result is 0, otherwise
// bit 31 of the result as Sign; Carry is never set.
inline uint32_t zeroSign(uint32_t r) { return r == 0 ? kFlagZero : (r & kFlagSign); }

}  // namespace

// Every instruction decrements a local copy of stepBudget, but running out is checked only on a
// taken jump, call or return. The run ends with true at a Return on an empty stack, at a jump past
// the last instruction or at an opcode with no case, and with false when the budget runs out.
bool FilterMachine::execute(FilterInstruction* prog, int32_t count) {
  uint8_t* const mem = memory;
  uint32_t* const r = R;
  int32_t budget = stepBudget;
  FilterInstruction* ins = prog;
  const uint32_t end = static_cast<uint32_t>(count);

  // The bytes of an operand: a register or value slot, or a place in memory.
  auto place = [mem](const FilterOperand& op) -> uint8_t* {
    // The index register is added to the displacement and the sum is masked. R[8] stands in when
    // there is no index register and is held at 0. A 32-bit access at 0x3FFFE therefore reads two
    // bytes of the tail. Other operands point at a register or at the instruction's own value
    // field, read as little-endian bytes.
    if (op.kind == OperandKind::Memory)
      return mem + ((*op.target + op.displacement) & kFilterMemoryMask);
    return reinterpret_cast<uint8_t*>(op.target);
  };
  auto get = [](const uint8_t* p, bool byteMode) -> uint32_t {
    return byteMode ? *p : loadLe32(p);
  };
  auto set = [](uint8_t* p, bool byteMode, uint32_t v) {
    if (byteMode)
      *p = static_cast<uint8_t>(v);
    else
      storeLe32(p, v);
  };
  // R7 is masked as well, so a push from address 0 lands at 0x3FFFC.
  auto stackSlot = [mem](uint32_t sp) { return mem + (sp & kFilterMemoryMask); };

// A transfer of control: past the end ends the run well, otherwise it costs a step.
#define ZUK_JUMP_TO(target)          \
  {                                  \
    const uint32_t t_ = (target);    \
    if (t_ >= end) return true;      \
    if (--budget <= 0) return false; \
    ins = prog + t_;                 \
    continue;                        \
  }
#define ZUK_JUMP_IF(cond)                \
  if (cond) ZUK_JUMP_TO(get(a1, false)); \
  break

  for (;;) {
    uint8_t* const a1 = place(ins->op1);
    uint8_t* const a2 = place(ins->op2);
    const bool bm = ins->byteMode;
    switch (ins->opcode) {
      case kOpMove:
        set(a1, bm, get(a2, bm));
        break;
      case kOpCompare: {
        // Compare subtracts without storing; Carry marks a borrow: 1 - 2 gives 0xFFFFFFFF, which
        // exceeds 1, so Carry and Sign are set.
        const uint32_t a = get(a1, bm), res = a - get(a2, bm);
        flags = res == 0 ? kFlagZero : ((res > a ? kFlagCarry : 0) | (res & kFlagSign));
        break;
      }
      case kOpAdd: {
        const uint32_t a = get(a1, bm), res = a + get(a2, bm);
        // Carry marks unsigned overflow: 0xFFFFFFFF + 2 gives 1, below a. In byte mode the flags
        // come from the 32-bit sum of zero-extended bytes, so 0xFF + 1 gives 0x100 (neither Zero
        // nor Carry) while the stored byte is 0.
        flags = res == 0 ? kFlagZero : ((res < a ? kFlagCarry : 0) | (res & kFlagSign));
        set(a1, bm, res);
        break;
      }
      case kOpSubtract: {
        const uint32_t a = get(a1, bm), res = a - get(a2, bm);
        flags = res == 0 ? kFlagZero : ((res > a ? kFlagCarry : 0) | (res & kFlagSign));
        set(a1, bm, res);
        break;
      }
      case kOpJumpZero:
        ZUK_JUMP_IF(flags & kFlagZero);
      case kOpJumpNotZero:
        ZUK_JUMP_IF(!(flags & kFlagZero));
      case kOpIncrement: {
        const uint32_t res = get(a1, bm) + 1;
        flags = zeroSign(res);
        set(a1, bm, res);
        break;
      }
      case kOpDecrement: {
        const uint32_t res = get(a1, bm) - 1;
        flags = zeroSign(res);
        set(a1, bm, res);
        break;
      }
      case kOpJump:
        ZUK_JUMP_TO(get(a1, false));
      case kOpBitXor: {
        const uint32_t res = get(a1, bm) ^ get(a2, bm);
        flags = zeroSign(res);
        set(a1, bm, res);
        break;
      }
      case kOpBitAnd: {
        const uint32_t res = get(a1, bm) & get(a2, bm);
        flags = zeroSign(res);
        set(a1, bm, res);
        break;
      }
      case kOpBitOr: {
        const uint32_t res = get(a1, bm) | get(a2, bm);
        flags = zeroSign(res);
        set(a1, bm, res);
        break;
      }
      case kOpTestBits:
        flags = zeroSign(get(a1, bm) & get(a2, bm));
        break;
      case kOpJumpSign:
        ZUK_JUMP_IF(flags & kFlagSign);
      case kOpJumpNotSign:
        ZUK_JUMP_IF(!(flags & kFlagSign));
      case kOpJumpBelow:
        ZUK_JUMP_IF(flags & kFlagCarry);
      case kOpJumpBelowEqual:
        ZUK_JUMP_IF(flags & (kFlagCarry | kFlagZero));
      case kOpJumpAbove:
        ZUK_JUMP_IF(!(flags & (kFlagCarry | kFlagZero)));
      case kOpJumpAboveEqual:
        ZUK_JUMP_IF(!(flags & kFlagCarry));
      case kOpPushValue:
        r[7] -= 4;
        storeLe32(stackSlot(r[7]), get(a1, false));
        break;
      case kOpPopValue:
        set(a1, false, loadLe32(stackSlot(r[7])));
        r[7] += 4;
        break;
      case kOpCallSub:
        r[7] -= 4;
        storeLe32(stackSlot(r[7]), static_cast<uint32_t>(ins - prog) + 1);
        ZUK_JUMP_TO(get(a1, false));
      case kOpReturn: {
        // R7 starts at kFilterMemorySize, so a Return with nothing pushed ends the run well. This
        // includes the Return appended after every program.
        if (r[7] >= kFilterMemorySize) return true;
        const uint32_t t = loadLe32(stackSlot(r[7]));
        r[7] += 4;
        ZUK_JUMP_TO(t);
      }
      case kOpBitNot:
        set(a1, bm, ~get(a1, bm));
        break;
      case kOpShiftLeft: {
        const uint32_t a = get(a1, bm), b = get(a2, bm), res = a << (b & 31);
        // Carry is the last bit shifted out, taken as bit 31 of a shifted one place less: a =
        // 0x80000001 with b = 1 gives 2 and Carry. Counts are taken mod 32.
        flags = zeroSign(res) | (((a << ((b - 1) & 31)) & 0x80000000u) ? kFlagCarry : 0);
        set(a1, bm, res);
        break;
      }
      case kOpShiftRight: {
        const uint32_t a = get(a1, bm), b = get(a2, bm), res = a >> (b & 31);
        // Carry is bit 0 of a shifted one place less, the last bit shifted out: a = 3 with b = 1
        // gives 1 and Carry.
        flags = zeroSign(res) | ((a >> ((b - 1) & 31)) & kFlagCarry);
        set(a1, bm, res);
        break;
      }
      case kOpShiftArith: {
        const uint32_t a = get(a1, bm), b = get(a2, bm);
        const uint32_t res = static_cast<uint32_t>(static_cast<int32_t>(a) >> (b & 31));
        flags = zeroSign(res) | ((a >> ((b - 1) & 31)) & kFlagCarry);
        set(a1, bm, res);
        break;
      }
      case kOpNegate: {
        const uint32_t res = 0 - get(a1, bm);
        flags = res == 0 ? kFlagZero : (kFlagCarry | (res & kFlagSign));
        set(a1, bm, res);
        break;
      }
      case kOpPushAll: {
        const uint32_t sp = r[7];
        for (uint32_t i = 0; i < 8; ++i) storeLe32(stackSlot(sp - 4 - 4 * i), r[i]);
        r[7] = sp - 32;
        break;
      }
      case kOpPopAll: {
        const uint32_t sp = r[7];
        // Slots are read upward into R7 down to R0, so R7 gets back its saved value first and ends
        // where it was before PushAll. sp is kept apart because r[7] is overwritten in the first
        // step.
        for (uint32_t i = 0; i < 8; ++i) r[7 - i] = loadLe32(stackSlot(sp + 4 * i));
        break;
      }
      case kOpPushFlags:
        r[7] -= 4;
        storeLe32(stackSlot(r[7]), flags);
        break;
      case kOpPopFlags:
        flags = loadLe32(stackSlot(r[7]));
        r[7] += 4;
        break;
      case kOpMoveZeroExt:
        set(a1, false, *a2);
        break;
      case kOpMoveSignExt:
        set(a1, false, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*a2))));
        break;
      case kOpExchange: {
        const uint32_t a = get(a1, bm), b = get(a2, bm);
        set(a1, bm, b);
        set(a2, bm, a);
        break;
      }
      case kOpMultiply:
        set(a1, bm, get(a1, bm) * get(a2, bm));
        break;
      case kOpDivide: {
        const uint32_t b = get(a2, bm);
        // A zero divisor leaves the destination unchanged; neither Divide nor Multiply touches the
        // flags.
        if (b != 0) set(a1, bm, get(a1, bm) / b);
        break;
      }
      case kOpAddCarry: {
        // With a carry in, res == a also means a carry: a + 0xFFFFFFFF + 1 wraps to exactly a.
        const uint32_t a = get(a1, bm), c = flags & kFlagCarry, res = a + get(a2, bm) + c;
        flags = res == 0 ? kFlagZero
                         : (((res < a || (res == a && c)) ? kFlagCarry : 0) | (res & kFlagSign));
        set(a1, bm, res);
        break;
      }
      case kOpSubBorrow: {
        const uint32_t a = get(a1, bm), c = flags & kFlagCarry, res = a - get(a2, bm) - c;
        flags = res == 0 ? kFlagZero
                         : (((res > a || (res == a && c)) ? kFlagCarry : 0) | (res & kFlagSign));
        set(a1, bm, res);
        break;
      }
      case kOpNoOp:
        break;
      case kOpNativeFilter:
        // The kind sits directly in op1.value, placed there when compileProgram recognised the
        // bytecode.
        runBuiltinFilter(static_cast<BuiltinFilterKind>(ins->op1.value), mem, r);
        break;
      default:
        return true;
    }
    --budget;
    ++ins;
  }
#undef ZUK_JUMP_IF
#undef ZUK_JUMP_TO
}

void FilterMachine::runFilterProgram(const FilterRunInput& filter, uint32_t& outputPos,
                                     uint32_t& outputSize) {
  for (int i = 0; i < 7; ++i) R[i] = filter.initRegisters[i];
  // Global data is cut to 0x2000 bytes at 0x3C000, and static data fills only the room left after
  // it. With 0x1F00 bytes of global data, at most 0x100 bytes of static data are copied.
  const uint32_t g = filter.globalSize < kFilterGlobalSize ? filter.globalSize : kFilterGlobalSize;
  if (g) memCopy(memory + kFilterGlobalAddr, filter.globalData, g);
  const uint32_t room = kFilterGlobalSize - g;
  const uint32_t s = filter.staticSize < room ? filter.staticSize : room;
  if (s) memCopy(memory + kFilterGlobalAddr + g, filter.staticData, s);
  R[7] = kFilterMemorySize;
  R[8] = 0;
  flags = 0;

  CompiledFilter& program = *filter.program;
  if (!execute(program.code.items, program.code.count)) {
    // The compiled program is shared by every later filter that names the same program, so each of
    // them now ends at once.
    program.code[0].opcode = kOpReturn;
  }
  uint32_t pos = loadLe32(memory + kFilterGlobalAddr + kGlobalBlockPos) & kFilterMemoryMask;
  uint32_t size = loadLe32(memory + kFilterGlobalAddr + kGlobalBlockLength) & kFilterMemoryMask;
  // Both values are below 0x40000, so the sum cannot overflow; an area reaching the end, such as
  // pos 0x3F000 with size 0x1000, gives an empty output.
  if (pos + size >= kFilterMemorySize) pos = size = 0;
  outputPos = pos;
  outputSize = size;
}

}  // namespace zuk
