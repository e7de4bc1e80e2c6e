// Bytecode to instructions: check byte, built-in recognition, static data, then opcodes and
// operands until the end of the bytecode, with a Return appended.
#include "platform/crc32.h"
#include "unpack/builtin_filters.h"
#include "unpack/filter_machine.h"

namespace zuk {

// clang-format off
const uint8_t kFilterOpcodeFlags[kFilterOpcodeCount] = {
  /* Move */ 2 | kOpByteMode, /* Compare */ 2 | kOpByteMode, /* Add */ 2 | kOpByteMode,
  /* Subtract */ 2 | kOpByteMode, /* JumpZero */ 1 | kOpRelative, /* JumpNotZero */ 1 | kOpRelative,
  /* Increment */ 1 | kOpByteMode, /* Decrement */ 1 | kOpByteMode, /* Jump */ 1 | kOpRelative,
  /* BitXor */ 2 | kOpByteMode, /* BitAnd */ 2 | kOpByteMode, /* BitOr */ 2 | kOpByteMode,
  /* TestBits */ 2 | kOpByteMode, /* JumpSign */ 1 | kOpRelative, /* JumpNotSign */ 1 | kOpRelative,
  /* JumpBelow */ 1 | kOpRelative, /* JumpBelowEqual */ 1 | kOpRelative,
  /* JumpAbove */ 1 | kOpRelative, /* JumpAboveEqual */ 1 | kOpRelative,
  /* PushValue */ 1, /* PopValue */ 1, /* CallSub */ 1 | kOpRelative, /* Return */ 0,
  /* BitNot */ 1 | kOpByteMode, /* ShiftLeft */ 2 | kOpByteMode, /* ShiftRight */ 2 | kOpByteMode,
  /* ShiftArith */ 2 | kOpByteMode, /* Negate */ 1 | kOpByteMode, /* PushAll */ 0, /* PopAll */ 0,
  /* PushFlags */ 0, /* PopFlags */ 0, /* MoveZeroExt */ 2, /* MoveSignExt */ 2,
  /* Exchange */ 2 | kOpByteMode, /* Multiply */ 2 | kOpByteMode, /* Divide */ 2 | kOpByteMode,
  /* AddCarry */ 2 | kOpByteMode, /* SubBorrow */ 2 | kOpByteMode, /* NoOp */ 0,
  /* NativeFilter */ 0,
};
// clang-format on

uint32_t readFilterNumber(BitReader& reader) {
  // The top two bits of the peeked 16 choose the form. 00 takes a 4-bit value from bits 10..13 and
  // uses 6 bits (0x1400 gives 5). 01 takes an 8-bit value, or, when its next four bits are zero,
  // an 8-bit value with the upper 24 bits set. 10 reads 16 more bits; 11 reads 32, high half
  // first.
  const uint32_t v = reader.peek16();
  switch (v & 0xC000) {
    case 0:
      reader.skipBits(6);
      return (v >> 10) & 0xF;
    case 0x4000:
      if ((v & 0x3C00) == 0) {
        reader.skipBits(14);
        return 0xFFFFFF00u | ((v >> 2) & 0xFF);
      }
      reader.skipBits(10);
      return (v >> 6) & 0xFF;
    case 0x8000:
      reader.skipBits(2);
      return reader.readBits(16);
    default: {
      reader.skipBits(2);
      const uint32_t high = reader.readBits(16);
      return (high << 16) | reader.readBits(16);
    }
  }
}

namespace {

FilterOperand noOperand() { return FilterOperand{OperandKind::NoOperand, 0, 0, nullptr}; }

// Prefix 1 gives a register in 3 bits. 00 gives an immediate: 8 bits in byte mode, a number
// otherwise. 01 gives a memory operand indexed by a register, by a register plus displacement, or
// by a displacement alone, whose index 8 selects R[8].
FilterOperand decodeOperand(BitReader& in, bool byteMode) {
  FilterOperand op = noOperand();
  const uint32_t v = in.peek16();
  if (v & 0x8000) {
    op.kind = OperandKind::Register;
    op.value = (v >> 12) & 7;
    in.skipBits(4);
  } else if ((v & 0xC000) == 0) {
    op.kind = OperandKind::Immediate;
    if (byteMode) {
      op.value = (v >> 6) & 0xFF;
      in.skipBits(10);
    } else {
      in.skipBits(2);
      op.value = readFilterNumber(in);
    }
  } else {
    op.kind = OperandKind::Memory;
    if ((v & 0x2000) == 0) {
      op.value = (v >> 10) & 7;
      in.skipBits(6);
    } else if ((v & 0x1000) == 0) {
      op.value = (v >> 9) & 7;
      in.skipBits(7);
      op.displacement = readFilterNumber(in);
    } else {
      op.value = 8;
      in.skipBits(4);
      op.displacement = readFilterNumber(in);
    }
  }
  return op;
}

bool appendInstruction(CompiledFilter& program, uint32_t opcode, bool byteMode,
                       const FilterOperand& op1, const FilterOperand& op2) {
  FilterInstruction ins;
  ins.opcode = opcode;
  ins.byteMode = byteMode;
  ins.op1 = op1;
  ins.op2 = op2;
  return program.code.pushElement(ins);
}

// Immediate and absent operands point at their own value field inside the instruction, which is
// why targets are set only once the instruction array has stopped growing.
void resolveTarget(FilterOperand& op, uint32_t* registers) {
  if (op.kind == OperandKind::Register || op.kind == OperandKind::Memory)
    op.target = &registers[op.value];
  else
    op.target = &op.value;
}

}  // namespace

bool FilterMachine::compileProgram(CompiledFilter& program, const uint8_t* bytes, uint32_t size) {
  program.code.resetBuffer();
  program.staticData.resetBuffer();
  const uint32_t stored = size < static_cast<uint32_t>(BitReader::kBufferSize)
                              ? size
                              : static_cast<uint32_t>(BitReader::kBufferSize);
  if (stored) memCopy(code.buffer, bytes, stored);
  // Everything after the program reads zeros.
  if (codeDirtyEnd > stored) memFill(code.buffer + stored, 0, codeDirtyEnd - stored);
  codeDirtyEnd = stored;
  code.resetPosition();
  code.inputEnd = static_cast<int32_t>(stored);

  uint8_t check = 0;
  // The first byte must equal the XOR of all the others; otherwise, and for empty bytecode, the
  // program is only the appended Return.
  for (uint32_t i = 1; i < size; ++i) check ^= bytes[i];
  if (size != 0 && check == bytes[0]) {
    code.skipBits(8);
    // Recognition looks at the whole bytecode, and a match replaces the whole program with one
    // NativeFilter instruction ahead of the Return.
    const BuiltinFilterKind kind = recognizeBuiltinFilter(bytes, size);
    if (kind != BuiltinFilterKind::None) {
      FilterOperand op = noOperand();
      op.kind = OperandKind::Immediate;
      op.value = static_cast<uint32_t>(kind);
      if (!appendInstruction(program, kOpNativeFilter, false, op, noOperand())) return false;
    } else {
      const int32_t end = static_cast<int32_t>(size);
      if (code.readBits(1)) {
        const uint32_t n = readFilterNumber(code) + 1;
        // Static data takes the number plus one bytes, stopping early at the end of the bytecode.
        for (uint32_t i = 0; i < n && code.readPos < end; ++i)
          if (!program.staticData.pushElement(static_cast<uint8_t>(code.readBits(8))))
            return false;
      }
      while (code.readPos < end) {
        const uint32_t v = code.peek16();
        uint32_t opcode;
        if (v & 0x8000) {
          // Long opcodes take six bits, giving 32 - 24 = 8 up to 63 - 24 = 39, so NativeFilter
          // (40) can only come from recognition.
          opcode = (v >> 10) - 24;
          code.skipBits(6);
        } else {
          opcode = v >> 12;
          code.skipBits(4);
        }
        const uint8_t info = kFilterOpcodeFlags[opcode];
        bool byteMode = false;
        if (info & kOpByteMode) byteMode = code.readBits(1) != 0;
        FilterOperand op1 = noOperand(), op2 = noOperand();
        const uint32_t args = info & kOpArgMask;
        if (args >= 1) op1 = decodeOperand(code, byteMode);
        // The second operand is never decoded in byte mode, so an immediate there is always a full
        // number.
        if (args == 2) op2 = decodeOperand(code, false);
        if (args == 1 && (info & kOpRelative) && op1.kind == OperandKind::Immediate) {
          int32_t d = static_cast<int32_t>(op1.value);
          // Values from 256 up name instruction d - 256 directly. Smaller ones are offsets from
          // this instruction: 0..7 as they are, 8..15 give -8..-1, 16..135 give 8..127 and
          // 136..255 give -128..-9. 20 at index 5 targets 17; a target below 0 wraps to a huge
          // index, which execute treats as past the end.
          if (d >= 256) {
            d -= 256;
          } else {
            if (d >= 136)
              d -= 264;
            else if (d >= 16)
              d -= 8;
            else if (d >= 8)
              d -= 16;
            d += program.code.count;
          }
          op1.value = static_cast<uint32_t>(d);
        }
        if (!appendInstruction(program, opcode, byteMode, op1, op2)) return false;
      }
    }
  }
  if (!appendInstruction(program, kOpReturn, false, noOperand(), noOperand())) return false;

  // The array is final now: point every operand at where its bytes live.
  for (int32_t i = 0; i < program.code.count; ++i) {
    FilterInstruction& ins = program.code[i];
    resolveTarget(ins.op1, R);
    resolveTarget(ins.op2, R);
  }
  return true;
}

}  // namespace zuk
