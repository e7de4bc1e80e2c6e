/*
 * Encodes filter-machine instructions into bytecode and forges a chosen CRC-32 for it. The op,
 * jump and bind calls only record Items and label indices, and finish() encodes them afterwards
 * through Bits, so a jump may name a label that is bound later. The first byte is reserved and
 * filled last with a check byte, which forgeBytecodeCrc recomputes each time it rewrites its five
 * patch bytes.
 */
#include "pack/filter_assembler.h"

#include <utility>

#include "platform/crc32.h"

namespace zuk {

// Writes the low n bits of value highest first, from the top of the last byte down, and appends a
// zero byte at every byte boundary. Example: put(5, 3) on an empty writer gives 0xA0.
void FilterAssembler::Bits::put(uint32_t value, uint32_t n) {
  for (uint32_t i = n; i-- > 0;) {
    if ((bitCount & 7) == 0) data.push_back(0);
    if ((value >> i) & 1) data.back() |= static_cast<uint8_t>(0x80 >> (bitCount & 7));
    ++bitCount;
  }
}

// A two-bit tag gives the width: 00 means four bits, 01 eight, 10 sixteen and 11 thirty-two. The
// eight-bit form is used only from 16 up, so its top nibble is never zero. That frees 01 0000 for
// values from 0xFFFFFF00, which are sent as their low byte.
void FilterAssembler::Bits::putNumber(uint32_t v) {
  if (v < 16) {
    put(0, 2);
    put(v, 4);
  } else if (v < 256) {
    put(1, 2);
    put(v, 8);
  } else if (v >= 0xFFFFFF00u) {
    put(1, 2);
    put(0, 4);
    put(v & 0xFF, 8);
  } else if (v < 0x10000) {
    put(2, 2);
    put(v, 16);
  } else {
    put(3, 2);
    put(v >> 16, 16);
    put(v & 0xFFFF, 16);
  }
}

std::vector<uint8_t> FilterAssembler::Bits::bytes() const { return data; }

void FilterAssembler::op(FilterOpcode opcode, bool byteMode) {
  code.push_back(Item{opcode, byteMode, AsmOperand(), AsmOperand(), -1, 0});
}

void FilterAssembler::op(FilterOpcode opcode, const AsmOperand& a, bool byteMode) {
  code.push_back(Item{opcode, byteMode, a, AsmOperand(), -1, 0});
}

void FilterAssembler::op(FilterOpcode opcode, const AsmOperand& a, const AsmOperand& b,
                         bool byteMode) {
  code.push_back(Item{opcode, byteMode, a, b, -1, 0});
}

FilterAssembler::Label FilterAssembler::newLabel() {
  labels.push_back(-1);
  return static_cast<Label>(labels.size() - 1);
}

// A label bound after the last instruction points at the Return that finish() appends there.
void FilterAssembler::bind(Label label) { labels[label] = static_cast<int64_t>(code.size()); }

void FilterAssembler::jump(FilterOpcode opcode, Label label) {
  code.push_back(Item{opcode, false, imm(0), AsmOperand(), static_cast<int32_t>(label), 0});
}

void FilterAssembler::jumpRaw(FilterOpcode opcode, uint32_t encoded) {
  code.push_back(Item{opcode, false, imm(encoded), AsmOperand(), -1, 0});
}

// Prefixes are 1 for a register, 00 for an immediate, 010 for memory at a register, 0110 for a
// register plus displacement and 0111 for an absolute address; none begins another. Any index of 8
// or more takes the absolute form.
void FilterAssembler::putOperand(Bits& out, const AsmOperand& o, bool byteMode) {
  switch (o.kind) {
    case OperandKind::Register:
      out.put(8 | (o.value & 7), 4);
      break;
    case OperandKind::Immediate:
      out.put(0, 2);
      if (byteMode)
        out.put(o.value & 0xFF, 8);
      else
        out.putNumber(o.value);
      break;
    case OperandKind::Memory:
      if (o.value >= 8) {
        out.put(7, 4);
        out.putNumber(o.displacement);
      } else if (o.displacement == 0) {
        out.put(0x10 | (o.value & 7), 6);
      } else {
        out.put(0x30 | (o.value & 7), 7);
        out.putNumber(o.displacement);
      }
      break;
    case OperandKind::NoOperand:
      break;
  }
}

std::vector<uint8_t> FilterAssembler::finish() const {
  Bits out;
  out.put(0, 8);  // the check byte, set below
  if (staticData.empty()) {
    out.put(0, 1);
  } else {
    out.put(1, 1);
    out.putNumber(static_cast<uint32_t>(staticData.size() - 1));
    for (uint8_t b : staticData) out.put(b, 8);
  }
  std::vector<Item> items = code;
  items.push_back(Item{kOpReturn, false, AsmOperand(), AsmOperand(), -1, 0});
  for (size_t i = 0; i < items.size(); ++i) {
    Item it = items[i];
    if (it.label >= 0) {
      // Short relative forms where the distance fits, the absolute form otherwise.
      const int64_t target = labels[static_cast<size_t>(it.label)];
      const int64_t delta = target - static_cast<int64_t>(i);
      int64_t d;
      // Distances 0 to 7 stay as they are, -8 to -1 become 8 to 15, 8 to 127 become 16 to 135,
      // -128 to -9 become 136 to 255, and farther targets are sent as their index plus 256.
      // Example: a jump from index 20 back to 0 has delta -20 and goes out as 244.
      if (delta >= 0 && delta <= 7)
        d = delta;
      else if (delta >= -8 && delta <= -1)
        d = delta + 16;
      else if (delta >= 8 && delta <= 127)
        d = delta + 8;
      else if (delta >= -128 && delta <= -9)
        d = delta + 264;
      else
        d = target + 256;
      it.a = imm(static_cast<uint32_t>(d));
    }
    const uint32_t opcode = it.opcode;
    // Opcodes below 8 take four bits starting with 0. From 8 on, opcode + 24 fills six bits
    // starting with 1, so 8 goes out as 100000.
    if (opcode < 8)
      out.put(opcode, 4);
    else
      out.put(opcode + 24, 6);
    const uint8_t info = kFilterOpcodeFlags[opcode];
    if (info & kOpByteMode) out.put(it.byteMode ? 1 : 0, 1);
    const uint32_t args = info & kOpArgMask;
    if (args >= 1) putOperand(out, it.a, it.byteMode);
    // The second operand is always coded in its full form.
    if (args == 2) putOperand(out, it.b, false);
  }
  std::vector<uint8_t> bytes = out.bytes();
  uint8_t check = 0;
  for (size_t i = 1; i < bytes.size(); ++i) check ^= bytes[i];
  bytes[0] = check;
  return bytes;
}

namespace {

constexpr size_t kPatchBytes = 5;

// Writes the patch little-endian, refreshes the check byte and returns the CRC of the whole
// buffer; the buffer keeps the change.
uint32_t crcWithPatch(std::vector<uint8_t>& bytes, size_t at, uint64_t patch) {
  for (size_t i = 0; i < kPatchBytes; ++i) bytes[at + i] = static_cast<uint8_t>(patch >> (8 * i));
  uint8_t check = 0;
  for (size_t i = 1; i < bytes.size(); ++i) check ^= bytes[i];
  bytes[0] = check;
  return crc32Of(bytes.data(), bytes.size());
}

}  // namespace

bool forgeBytecodeCrc(std::vector<uint8_t>& bytecode, size_t patchOffset, uint32_t crc) {
  // The patch must stay clear of index 0, since the check byte there is derived from it.
  if (patchOffset < 1 || patchOffset + kPatchBytes > bytecode.size()) return false;
  // The CRC of the bytecode, check byte included, is affine in the patch bits: solve for them.
  const uint32_t base = crcWithPatch(bytecode, patchOffset, 0);
  constexpr size_t kBits = 8 * kPatchBytes;
  uint32_t column[kBits];
  uint64_t combo[kBits];
  for (size_t i = 0; i < kBits; ++i) {
    column[i] = crcWithPatch(bytecode, patchOffset, uint64_t{1} << i) ^ base;
    combo[i] = uint64_t{1} << i;
  }
  // Gaussian elimination over GF(2): rows are patch bits, reduced on the CRC bits.
  size_t rank = 0;
  uint32_t pivotBit[kBits] = {};
  // Each pass takes the next CRC bit, finds a row having it and clears it from every other row, so
  // in the end each pivot bit is set in its own row alone. At most 32 of the 40 rows get a pivot.
  for (uint32_t bit = 0; bit < 32 && rank < kBits; ++bit) {
    size_t pivot = rank;
    while (pivot < kBits && !((column[pivot] >> bit) & 1)) ++pivot;
    if (pivot == kBits) continue;
    std::swap(column[pivot], column[rank]);
    std::swap(combo[pivot], combo[rank]);
    for (size_t j = 0; j < kBits; ++j) {
      if (j != rank && ((column[j] >> bit) & 1)) {
        column[j] ^= column[rank];
        combo[j] ^= combo[rank];
      }
    }
    pivotBit[rank++] = 1u << bit;
  }
  uint32_t want = crc ^ base;
  uint64_t patch = 0;
  for (size_t r = 0; r < rank; ++r) {
    // Only row r has its pivot bit set.
    if (want & pivotBit[r]) {
      want ^= column[r];
      patch ^= combo[r];
    }
  }
  // The wanted CRC is out of reach, so the buffer is left with a zero patch and a matching check
  // byte.
  if (want != 0) {
    crcWithPatch(bytecode, patchOffset, 0);
    return false;
  }
  return crcWithPatch(bytecode, patchOffset, patch) == crc;
}

}  // namespace zuk
