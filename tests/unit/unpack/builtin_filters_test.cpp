// The native filters on machine memory: the stated examples, the edge cases per filter, and
// hostile registers that must never reach outside the memory.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/builtin_filters.h"
#include "unpack/filter_machine.h"

namespace zuk {
namespace {

// Guard size on each side of the machine memory. Both guards are filled with 0xA5, so guardsIntact
// catches any stray write that lands up to 4096 bytes outside the memory and its tail.
constexpr uint32_t kGuard = 4096;

// Test harness: a padded byte buffer plus eight registers, run the way the machine would run them.
// Addresses taken from mem are machine addresses, so address 0 is the start of the block.
struct Memory {
  // Guard bytes on both sides show any write outside the machine memory.
  std::vector<uint8_t> raw =
      std::vector<uint8_t>(kGuard + kFilterMemorySize + kFilterMemoryTail + kGuard, 0xA5);
  // mem starts just past the front guard, so a write to mem[-1] changes guard bytes and not some
  // other memory.
  uint8_t* mem = raw.data() + kGuard;
  // Eight registers, zeroed. run sets only R0, R1, R4, R6 and R7; the others keep whatever earlier
  // runs left in them.
  uint32_t regs[8] = {};

  // Writes v into the global area, lowest byte first. For example, 0x12345678 is stored as 78 56
  // 34 12 at kFilterGlobalAddr + offset.
  void setGlobal(uint32_t offset, uint32_t v) {
    for (int j = 0; j < 4; ++j)
      mem[kFilterGlobalAddr + offset + j] = static_cast<uint8_t>(v >> (8 * j));
  }
  // Reads back a little-endian word. p[3] is widened to uint32_t before the shift by 24, so a top
  // byte of 0x80 or more cannot land in the sign bit of an int.
  uint32_t global(uint32_t offset) const {
    const uint8_t* p = mem + kFilterGlobalAddr + offset;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  // Places the block and the global area as a run would, and runs the filter.
  std::vector<uint8_t> run(BuiltinFilterKind kind, const std::vector<uint8_t>& block,
                           uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r6 = 0) {
    // The block goes to machine address 0, where the filters expect their input.
    std::copy(block.begin(), block.end(), mem);
    const uint32_t size = static_cast<uint32_t>(block.size());
    // The filter may rewrite the block length and position in the global area. The result is read
    // back from there, not taken from the input size.
    setGlobal(kGlobalBlockLength, size);
    setGlobal(kGlobalBlockPos, 0);
    // R4 carries the block size and R7 the memory size. r0, r1 and r6 are per-filter parameters.
    // The case names show their use: the channel count in r0 for ChannelDelta, and the file offset
    // in r6 for the x86 filters.
    regs[0] = r0, regs[1] = r1, regs[4] = size, regs[6] = r6, regs[7] = kFilterMemorySize;
    runBuiltinFilter(kind, mem, regs);
    // The output is mem[pos, pos + n), as the filter reported it. A filter that moves its output
    // past the block is therefore read from that new place.
    const uint32_t pos = global(kGlobalBlockPos), n = global(kGlobalBlockLength);
    return std::vector<uint8_t>(mem + pos, mem + pos + n);
  }
  // Checks both guards inward from each end, and stops at the first changed byte.
  bool guardsIntact() const {
    for (uint32_t i = 0; i < kGuard; ++i)
      if (raw[i] != 0xA5 || raw[raw.size() - 1 - i] != 0xA5) return false;
    return true;
  }
};

using Bytes = std::vector<uint8_t>;

// One table row: the filter kind, the input block, the three register values passed to run, and
// the exact output expected.
struct Case {
  const char* name;
  BuiltinFilterKind kind;
  Bytes in;
  uint32_t r0, r1, r6;
  Bytes out;
};

// clang-format off
const Case kCases[] = {
    {"E8AbsoluteToRelative", BuiltinFilterKind::X86Calls, {0xE8, 0x00, 0x10, 0, 0, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0xE8, 0xFF, 0x0F, 0, 0, 0x90, 0x90, 0x90, 0x90}},
    {"E8WithFileOffset", BuiltinFilterKind::X86Calls, {0xE8, 0x00, 0x10, 0, 0, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0x100,
     {0xE8, 0xFF, 0x0E, 0, 0, 0x90, 0x90, 0x90, 0x90}},
    {"E8LargeValueKept", BuiltinFilterKind::X86Calls, {0xE8, 0, 0, 0, 0x01, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0xE8, 0, 0, 0, 0x01, 0x90, 0x90, 0x90, 0x90}},
    {"E8NegativeBecomesPositive", BuiltinFilterKind::X86Calls, {0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 0x90, 0x90, 0x90}},
    {"E8StillNegativeKept", BuiltinFilterKind::X86Calls, {0x90, 0xE8, 0x00, 0xFF, 0xFF, 0xFF, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0x90, 0xE8, 0x00, 0xFF, 0xFF, 0xFF, 0x90, 0x90, 0x90, 0x90}},
    {"E9IgnoredByCalls", BuiltinFilterKind::X86Calls, {0xE9, 0x00, 0x10, 0, 0, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0xE9, 0x00, 0x10, 0, 0, 0x90, 0x90, 0x90, 0x90}},
    {"E9TranslatedByJumps", BuiltinFilterKind::X86CallsJumps, {0xE9, 0x00, 0x10, 0, 0, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0xE9, 0xFF, 0x0F, 0, 0, 0x90, 0x90, 0x90, 0x90}},
    {"E8InLastFourBytesKept", BuiltinFilterKind::X86Calls, {0x90, 0x90, 0x90, 0x90, 0xE8, 0x00, 0x10, 0}, 0, 0, 0,
     {0x90, 0x90, 0x90, 0x90, 0xE8, 0x00, 0x10, 0}},
    {"AddressBytesSkipped", BuiltinFilterKind::X86Calls, {0xE8, 0xE8, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90}, 0, 0, 0,
     {0xE8, 0xE7, 0x00, 0x00, 0x00, 0x90, 0x90, 0x90, 0x90, 0x90}},
    {"EscapedCaps", BuiltinFilterKind::EscapedCaps, {2, 0x61, 2, 2, 0x62}, 0, 0, 0, {0x41, 2, 0x62}},
    {"ChannelDeltaTwoChannels", BuiltinFilterKind::ChannelDelta, {1, 2, 3, 4}, 2, 0, 0, {0xFF, 0xFD, 0xFD, 0xF9}},
    {"ChannelDeltaOneChannel", BuiltinFilterKind::ChannelDelta, {1, 1, 1}, 1, 0, 0, {0xFF, 0xFE, 0xFD}},
    {"SampleNoChannels", BuiltinFilterKind::SamplePredict, {0, 0, 0, 0}, 0, 0, 0, {0xA5, 0xA5, 0xA5, 0xA5}},
    {"SampleOneChannelFirstSteps", BuiltinFilterKind::SamplePredict, {1, 2}, 1, 0, 0, {0xFF, 0xFD}},
    {"PixelNoRowAbove", BuiltinFilterKind::PixelPredict, {1, 2, 3, 4, 5, 6}, 103, 0, 0,
     {0xFC, 0xFD, 0xF8, 0xF6, 0xF9, 0xEE}},
    {"PixelWithRowAbove", BuiltinFilterKind::PixelPredict, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 9, 2, 0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

TEST(BuiltinFilterCases, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh Memory, so guards and leftover bytes from an earlier case cannot
    // affect it.
    Memory m;
    // Fills the 16 bytes after the input with 0xA5. Output read from past the block then becomes
    // visible, as in SampleNoChannels, where four zero input bytes come back as 0xA5.
    for (uint32_t i = 0; i < 16; ++i) m.mem[c.in.size() + i] = 0xA5;
    EXPECT_EQ(m.run(c.kind, c.in, c.r0, c.r1, c.r6), c.out);
    EXPECT_TRUE(m.guardsIntact());
  }
}

TEST(BuiltinFilterCases, Ia64BundleAddressMinusOffset) {
  // Two 16-byte bundles. Only the first is set up; the all-zero second one must stay unchanged.
  Bytes in(32, 0);
  in[0] = 0x10;                                 // template 16: slot 2 only
  in[15] = 0x50;                                // slot 2 op type 5
  in[12] = 0x50, in[13] = 0x34, in[14] = 0x12;  // slot 2 address field 0x12345
  Bytes out = in;
  out[13] = 0x33;  // 0x12345 - (0x100 >> 4)
  Memory m;
  EXPECT_EQ(m.run(BuiltinFilterKind::Ia64Bundles, in, 0, 0, 0x100), out);
  in[0] = 0x14;  // template 20: no slots
  EXPECT_EQ(m.run(BuiltinFilterKind::Ia64Bundles, in, 0, 0, 0x100), in);
}

TEST(BuiltinFilterCases, TooLargeBlocksAreLeftAlone) {
  Memory m;
  // A block of kFilterWorkSize bytes, every one an E8 opcode. It comes back unchanged, because the
  // x86 filter does not touch a block of this size.
  Bytes big(kFilterWorkSize, 0xE8);
  EXPECT_EQ(m.run(BuiltinFilterKind::X86CallsJumps, big), big);
  Bytes half(kFilterWorkSize / 2, 7);
  // ChannelDelta on a half-size block moves the reported position to the end of the block. The
  // byte there still holds the 0xE8 left by the previous run.
  m.run(BuiltinFilterKind::ChannelDelta, half, 1);
  EXPECT_EQ(m.global(kGlobalBlockPos), kFilterWorkSize / 2);
  EXPECT_EQ(m.mem[kFilterWorkSize / 2], 0xE8);  // nothing written after the block
  // Same size for EscapedCaps, which leaves the position at 0.
  m.run(BuiltinFilterKind::EscapedCaps, half);
  EXPECT_EQ(m.global(kGlobalBlockPos), 0u);
}

// The x86 filters look for opcodes 8 or 16 bytes at a time: on blocks dense with E8 and E9
// (runs, neighbours, opcodes near the end) and on blocks where they are rare (long stretches
// without one, then one at any place in a stretch) they must agree with a byte-by-byte walk
// at every size.
TEST(BuiltinFilterCases, X86FiltersAgreeWithTheByteWalk) {
  // The reference walk. Each E8 (and each E9 when jumps is set) that starts before the last four
  // bytes has the 32-bit little-endian value after it rewritten. Its offset is the index of that
  // value plus the file offset.
  auto byteWalk = [](Bytes b, uint32_t fileOffset, bool jumps) {
    const uint32_t size = static_cast<uint32_t>(b.size());
    // The size > 4 test keeps size - 4 from wrapping for sizes 0 to 4. An opcode among the last
    // four bytes is never translated, as E8InLastFourBytesKept expects.
    for (uint32_t i = 0; size > 4 && i < size - 4;) {
      const uint8_t op = b[i++];
      if (op != 0xE8 && !(jumps && op == 0xE9)) continue;
      uint32_t a = b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
      const uint32_t offset = i + fileOffset;
      // Negative value: it gains 0x1000000 only when adding the offset makes it non-negative. For
      // example, E8 FF FF FF FF at index 1 gives offset 2, 0xFFFFFFFF + 2 = 1, so the value
      // becomes 0x00FFFFFF.
      if (a & 0x80000000u) {
        if (((a + offset) & 0x80000000u) == 0) a += 0x1000000;
      } else if (a < 0x1000000) {
        // Non-negative value below 0x1000000: the offset is subtracted. For example, E8 00 10 00
        // 00 with file offset 0x100 gives 0x1000 - 0x101 = 0x0EFF. Values of 0x1000000 and above
        // are kept as they are.
        a -= offset;
      }
      for (int j = 0; j < 4; ++j) b[i + j] = static_cast<uint8_t>(a >> (8 * j));
      // Skipping the four value bytes keeps an E8 inside a value from being read as an opcode, as
      // in AddressBytesSkipped.
      i += 4;
    }
    return b;
  };
  // A fixed seed makes every failure reproducible.
  std::mt19937 rng(5);
  const uint8_t alphabet[] = {0xE8, 0xE9, 0xEA, 0xE0, 0x00, 0xFF, 0x01, 0x68};
  Memory m;
  // Checks every size from 0 to 39, then 40, 77, and so on up to 299 in steps of 37.
  for (uint32_t size = 0; size < 300; size += size < 40 ? 1 : 37) {
    for (int round = 0; round < 8; ++round) {
      Bytes block(size);
      // On odd rounds each byte is a 0x90 filler, except with a 1-in-24 chance it is picked from
      // the alphabet. On even rounds every byte comes from the alphabet.
      const bool sparse = round % 2 == 1;
      for (uint8_t& b : block) b = sparse && rng() % 24 != 0 ? 0x90 : alphabet[rng() % 8];
      // Two times in three the offset is below 0x2000000; otherwise it may be any 32-bit value.
      const uint32_t offset = rng() % 3 ? rng() % 0x2000000 : rng();
      for (bool jumps : {false, true}) {
        const BuiltinFilterKind kind =
            jumps ? BuiltinFilterKind::X86CallsJumps : BuiltinFilterKind::X86Calls;
        // ASSERT stops at the first mismatch, and the message names the size, the round and the
        // filter.
        ASSERT_EQ(m.run(kind, block, 0, 0, offset), byteWalk(block, offset, jumps))
            << size << " " << round << " " << jumps;
      }
    }
  }
}

TEST(BuiltinFilterCases, HostileRegistersStayInsideTheMemory) {
  const uint32_t values[] = {0,          1,          2,          3,         4,       21,
                             22,         0x1DFFF,    0x1E000,    0x3BFFF,   0x3C000, 0x7FFFFFFF,
                             0x80000000, 0xFFFFFFF0, 0xFFFFFFFD, 0xFFFFFFFF};
  const BuiltinFilterKind kinds[] = {
      BuiltinFilterKind::X86Calls,      BuiltinFilterKind::X86CallsJumps,
      BuiltinFilterKind::Ia64Bundles,   BuiltinFilterKind::PixelPredict,
      BuiltinFilterKind::SamplePredict, BuiltinFilterKind::ChannelDelta,
      BuiltinFilterKind::EscapedCaps};
  Memory m;
  // Fills the whole memory with a varied pattern, so the filters run over non-trivial data.
  for (uint32_t i = 0; i < kFilterMemorySize; ++i)
    m.mem[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  for (BuiltinFilterKind kind : kinds) {
    for (uint32_t size : values) {
      for (uint32_t r0 : {0u, 1u, 3u, 7u, 0x1000u, 0xFFFFFFFFu}) {
        // The registers are not reset between runs. R1 and R6 are derived from r0 and the size,
        // and wrap as uint32_t; for example, 0xFFFFFFFF * 5 gives 0xFFFFFFFB.
        m.regs[0] = r0, m.regs[1] = r0 * 3, m.regs[4] = size, m.regs[6] = size * 5;
        runBuiltinFilter(kind, m.mem, m.regs);
      }
    }
  }
  // Only the guards are checked. Whatever the filters produce from these registers does not matter
  // here.
  EXPECT_TRUE(m.guardsIntact());
}

}  // namespace
}  // namespace zuk
