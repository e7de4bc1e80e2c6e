// The packer's filter programs against the native filters of the same family: interpreted
// bytecode and native code give the same bytes on random blocks, the forward transforms are
// undone exactly, and detection by content.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "pack/filter_assembler.h"
#include "pack/filter_programs.h"
#include "unpack/builtin_filters.h"
#include "unpack/filter_machine.h"

namespace zuk {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs a block through bytecode on a machine (interpreted unless the CRC names a built-in).
Bytes runBytecode(FilterMachine& m, CompiledFilter& prog, const Bytes& block, uint32_t r0,
                  uint32_t r6) {
  memFill(m.mem(), 0, kFilterWorkSize);  // as fresh as the native side's memory
  // The block goes at address 0, and its length is written into the global area, where the program
  // finds it.
  m.setMemory(0, block.data(), static_cast<uint32_t>(block.size()));
  const uint32_t len = static_cast<uint32_t>(block.size());
  uint8_t global[kFilterGlobalFixedSize] = {};
  memCopy(global + kGlobalBlockLength, &len, 4);
  // The register values follow the same order as runNative: r0, then r3 set to the work size, r4
  // to the block length, and r6. The registers after r6 are left to the machine here.
  FilterRunInput in{&prog,
                    global,
                    sizeof global,
                    prog.staticData.items,
                    static_cast<uint32_t>(prog.staticData.count),
                    {r0, 0, 0, kFilterWorkSize, len, 0, r6}};
  uint32_t pos = 0, size = 0;
  // The program reports where its output lies and how long it is through pos and size. The result
  // is copied from the machine's memory at that place.
  m.runFilterProgram(in, pos, size);
  return Bytes(m.mem() + pos, m.mem() + pos + size);
}

// Sets up the native filter's memory by hand: the block at 0, the block length in the global area
// at kFilterGlobalAddr, and r7 set to the memory size. Afterwards the output position and length
// are read back from the same global fields.
Bytes runNative(BuiltinFilterKind kind, const Bytes& block, uint32_t r0, uint32_t r6) {
  Bytes mem(kFilterMemorySize + kFilterMemoryTail, 0);
  std::copy(block.begin(), block.end(), mem.begin());
  const uint32_t len = static_cast<uint32_t>(block.size());
  memCopy(mem.data() + kFilterGlobalAddr + kGlobalBlockLength, &len, 4);
  uint32_t regs[8] = {r0, 0, 0, kFilterWorkSize, len, 0, r6, kFilterMemorySize};
  runBuiltinFilter(kind, mem.data(), regs);
  uint32_t pos, size;
  memCopy(&pos, mem.data() + kFilterGlobalAddr + kGlobalBlockPos, 4);
  memCopy(&size, mem.data() + kFilterGlobalAddr + kGlobalBlockLength, 4);
  return Bytes(mem.begin() + pos, mem.begin() + pos + size);
}

// The same program with a byte after its final Return: never reached, but the CRC no longer
// names a native filter, so the machine interprets it.
Bytes interpreted(const Bytes& code) {
  Bytes b = code;
  b.push_back(0);  // XOR unchanged: the check byte stays right
  return b;
}

// Code-like bytes: many E8/E9 with near, far and negative targets.
Bytes randomCode(std::mt19937& rng, size_t n) {
  // About one byte in eight becomes E8 and one in sixteen becomes E9; the two cases never overlap,
  // since (r & 15) == 1 means r & 7 is 1. Any byte of E8 or above, whether chosen or random, gets
  // a 4-byte operand when bits 8 and 9 of r are clear and all four bytes fit (i + 4 < n).
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = static_cast<uint32_t>(rng());
    b[i] = (r & 7) == 0 ? 0xE8 : (r & 15) == 1 ? 0xE9 : static_cast<uint8_t>(r >> 8);
    if ((r & 0x300) == 0 && i + 4 < n && b[i] >= 0xE8) {
      const uint32_t r1 = static_cast<uint32_t>(rng()), r2 = static_cast<uint32_t>(rng());
      // The operands include small positive and negative values, values on either side of 2^24,
      // and arbitrary products.
      const uint32_t kinds[] = {r1 & 0xFFFF, 0 - (r2 & 0xFFFF), 0xFFFFFF00u,
                                0x00FFFFFFu, r1 * r2,           0x01000000u};
      const uint32_t v = kinds[rng() % 6];
      memCopy(&b[i + 1], &v, 4);
    }
  }
  return b;
}

TEST(BuiltinFilterEquivalence, X86ProgramMatchesTheNativeFilter) {
  FilterMachine m;
  ASSERT_TRUE(m.ensureMemory());
  CompiledFilter prog;
  const Bytes code = interpreted(x86FilterBytecode());
  ASSERT_TRUE(m.compileProgram(prog, code.data(), static_cast<uint32_t>(code.size())));
  // A count above 2 shows the machine compiled real instructions rather than taking the native
  // path.
  ASSERT_GT(prog.code.count, 2);  // interpreted
  std::mt19937 rng(11);
  // The sizes sit around the 5-byte instruction length and at both ends of the work area. The
  // offsets passed in r6 include values near 2^31 and 2^32, so the address arithmetic has to wrap
  // the same way on both sides.
  const uint32_t sizes[] = {
      0, 3, 4, 5, 9, 100, 4097, 0x10000, kFilterWorkSize - 1, kFilterWorkSize};
  const uint32_t offsets[] = {0, 1, 0x1000, 0x7FFFFFF0, 0xFFFFFFF0};
  for (uint32_t size : sizes) {
    for (uint32_t off : offsets) {
      const Bytes block = randomCode(rng, size);
      ASSERT_EQ(runBytecode(m, prog, block, 0, off),
                runNative(BuiltinFilterKind::X86CallsJumps, block, 0, off))
          << size << " " << off;
    }
  }
}

TEST(BuiltinFilterEquivalence, DeltaProgramMatchesTheNativeFilter) {
  FilterMachine m;
  ASSERT_TRUE(m.ensureMemory());
  CompiledFilter prog;
  const Bytes code = interpreted(deltaFilterBytecode());
  ASSERT_TRUE(m.compileProgram(prog, code.data(), static_cast<uint32_t>(code.size())));
  ASSERT_GT(prog.code.count, 2);
  std::mt19937 rng(3);
  // The sizes include one byte past kPackDeltaBlockMax, and the channel counts include 0 and huge
  // values, so both sides must agree even outside the usual ranges.
  const uint32_t sizes[] = {0, 1, 7, 100, 4096, kPackDeltaBlockMax, kPackDeltaBlockMax + 1};
  const uint32_t channels[] = {0, 1, 2, 3, 4, 7, 16, 99, 0xFFFFFFFF, 0xFFFFFF00};
  for (uint32_t size : sizes) {
    Bytes block(size);
    // Each block is filled once for its size and then reused for every channel count.
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    for (uint32_t ch : channels) {
      ASSERT_EQ(runBytecode(m, prog, block, ch, 0),
                runNative(BuiltinFilterKind::ChannelDelta, block, ch, 0))
          << size << " " << ch;
    }
  }
}

TEST(BuiltinFilterEquivalence, OurProgramsRunNatively) {
  const struct {
    const Bytes& code;
    BuiltinFilterKind kind;
  } cases[] = {{x86FilterBytecode(), BuiltinFilterKind::X86CallsJumps},
               {deltaFilterBytecode(), BuiltinFilterKind::ChannelDelta}};
  for (const auto& c : cases) {
    // Recognition matches the exact bytecode. The copy with a byte appended must give None, which
    // is what lets the equivalence tests force interpretation.
    EXPECT_EQ(recognizeBuiltinFilter(c.code.data(), static_cast<uint32_t>(c.code.size())), c.kind);
    const Bytes other = interpreted(c.code);
    EXPECT_EQ(recognizeBuiltinFilter(other.data(), static_cast<uint32_t>(other.size())),
              BuiltinFilterKind::None);
  }
}

TEST(BuiltinFilterEquivalence, ForwardTransformsAreUndone) {
  std::mt19937 rng(9);
  for (uint32_t off : {0u, 5000u, 0x7FFFFF00u}) {
    const Bytes block = randomCode(rng, 0x20000);
    Bytes enc = block;
    // When x86Encode reports false, the block must be left untouched, and there is nothing to
    // undo.
    if (!x86Encode(enc.data(), static_cast<uint32_t>(enc.size()), off)) {
      EXPECT_EQ(enc, block);
      continue;
    }
    EXPECT_EQ(runNative(BuiltinFilterKind::X86CallsJumps, enc, 0, off), block) << off;
  }
  for (uint32_t ch : {1u, 2u, 3u, 4u, 12u}) {
    Bytes block(50000);
    for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
    Bytes enc(block.size());
    // Encodes from one buffer into a separate one, then decodes with the same channel count, which
    // must give back the original bytes.
    deltaEncode(block.data(), enc.data(), static_cast<uint32_t>(block.size()), ch);
    EXPECT_EQ(runNative(BuiltinFilterKind::ChannelDelta, enc, ch, 0), block) << ch;
  }
}

TEST(BuiltinFilterEquivalence, DetectionByContent) {
  uint32_t channels = 0;
  Bytes exe(8192, 0x90);
  // An MZ start followed by NOP filler is enough for the detector to choose X86.
  exe[0] = 'M', exe[1] = 'Z';
  EXPECT_EQ(detectPackFilter(exe.data(), exe.size(), channels), PackFilterKind::X86);
  Bytes audio(65536);
  // Each 4-byte frame holds two 16-bit samples, left then right, as slow waves with small ripples
  // on top.
  for (size_t i = 0; i < audio.size(); i += 4) {
    const double t = static_cast<double>(i) / 4;
    const int16_t l = static_cast<int16_t>(8000 * std::sin(t / 37.0) + 300 * std::sin(t / 3.1));
    const int16_t r = static_cast<int16_t>(6000 * std::cos(t / 53.0) + 200 * std::sin(t / 2.3));
    memCopy(&audio[i], &l, 2);
    memCopy(&audio[i + 2], &r, 2);
  }
  EXPECT_EQ(detectPackFilter(audio.data(), audio.size(), channels), PackFilterKind::Delta);
  // The channel count found matches the 4-byte frame width.
  EXPECT_EQ(channels, 4u);
  Bytes text(65536);
  std::mt19937 rng(1);
  for (uint8_t& b : text) b = static_cast<uint8_t>('a' + rng() % 26);
  // Random lowercase letters must get no filter. The channel count is not checked in this case.
  EXPECT_EQ(detectPackFilter(text.data(), text.size(), channels), PackFilterKind::None);
}

}  // namespace
}  // namespace zuk
