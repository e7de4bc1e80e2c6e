// Builds filter-machine bytecode from C++: instructions with register, immediate and memory
// operands, labels for jumps (encoded relative where they reach, absolute otherwise), static
// data, and the check byte. Used by the packer's filter programs and by tests.
#pragma once

#include <cstdint>
#include <vector>

#include "unpack/filter_machine.h"

namespace zuk {

struct AsmOperand {
  OperandKind kind = OperandKind::NoOperand;
  uint32_t value = 0;  // register, immediate, or index register (8 = none)
  uint32_t displacement = 0;
};

inline AsmOperand reg(uint32_t r) { return {OperandKind::Register, r, 0}; }
inline AsmOperand imm(uint32_t v) { return {OperandKind::Immediate, v, 0}; }
// [r + displacement]
inline AsmOperand at(uint32_t r, uint32_t displacement = 0) {
  return {OperandKind::Memory, r, displacement};
}
// [address]
inline AsmOperand abs(uint32_t address) { return {OperandKind::Memory, 8, address}; }

class FilterAssembler {
 public:
  using Label = uint32_t;

  // Instructions without operands, with one or with two; byteMode only where allowed.
  void op(FilterOpcode opcode, bool byteMode = false);
  void op(FilterOpcode opcode, const AsmOperand& a, bool byteMode = false);
  void op(FilterOpcode opcode, const AsmOperand& a, const AsmOperand& b, bool byteMode = false);

  Label newLabel();
  // The label stands for the next instruction.
  void bind(Label label);
  // A jump or call to a label.
  void jump(FilterOpcode opcode, Label label);
  // A jump or call with the raw target number as the bytecode carries it.
  void jumpRaw(FilterOpcode opcode, uint32_t encoded);

  void setStaticData(const std::vector<uint8_t>& data) { staticData = data; }

  // Number of instructions so far (the index the next one gets).
  uint32_t size() const { return static_cast<uint32_t>(code.size()); }

  // The bytecode: check byte, static data, instructions, then a Return so that the padding
  // bits of the last byte are never reached.
  std::vector<uint8_t> finish() const;

  // The bit writers of the encodings, for tests and definitions.
  class Bits {
   public:
    void put(uint32_t value, uint32_t n);
    void putNumber(uint32_t v);
    std::vector<uint8_t> bytes() const;  // zero-padded to a byte
    uint64_t count() const { return bitCount; }

   private:
    std::vector<uint8_t> data;
    uint64_t bitCount = 0;
  };

 private:
  struct Item {
    FilterOpcode opcode;
    bool byteMode;
    AsmOperand a, b;
    int32_t label;  // jump target label, or -1
    uint32_t rawTarget;
  };
  static void putOperand(Bits& out, const AsmOperand& o, bool byteMode);

  std::vector<Item> code;
  std::vector<int64_t> labels;  // instruction index, -1 while unbound
  std::vector<uint8_t> staticData;
};

// Rewrites the 5 bytes at patchOffset (>= 1) so that the bytecode keeps a valid check byte and
// gets the CRC-32 crc; false when no such bytes exist (never in practice: 40 free bits).
bool forgeBytecodeCrc(std::vector<uint8_t>& bytecode, size_t patchOffset, uint32_t crc);

}  // namespace zuk
