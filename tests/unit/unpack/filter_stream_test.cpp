// Filter definitions in LZ streams and the flush that runs them: programs by number, reuse,
// resets, chains, incomplete and wrapping blocks, output past the expected size, registers
// and global data, and a built-in filter chosen by its bytecode's CRC.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pack/filter_assembler.h"
#include "pack/ppm_encoder.h"
#include "support/bit_writer.h"
#include "support/byte_vectors.h"
#include "support/memory_decoder.h"
#include "unpack/builtin_filters.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

using Bytes = std::vector<uint8_t>;
using test::concat;
using test::DecoderRun;
using test::LzStreamBuilder;
using test::toBytes;

// Inverts every byte of the block.
Bytes invertProgram() {
  // R1 walks from 0 up to R4, the block length, and flips each byte by XOR with 0xFF in byte mode.
  // The loop exits once R1 is at least R4, so an empty block is left alone.
  FilterAssembler a;
  const auto loop = a.newLabel(), done = a.newLabel();
  a.op(kOpMove, reg(1), imm(0));
  a.bind(loop);
  a.op(kOpCompare, reg(1), reg(4));
  a.jump(kOpJumpAboveEqual, done);
  a.op(kOpBitXor, at(1), imm(0xFF), true);
  a.op(kOpIncrement, reg(1));
  a.jump(kOpJump, loop);
  a.bind(done);
  return a.finish();
}

// Adds k to the first byte.
Bytes addProgram(uint32_t k) {
  FilterAssembler a;
  // Byte-mode add, so the result wraps modulo 256. For example, 'c' + 2 becomes 'e'.
  a.op(kOpAdd, abs(0), imm(k), true);
  return a.finish();
}

// Keeps the first half of the block.
Bytes halveProgram() {
  // Sets the reported block length to R4 / 2, so only the first half is output. An 8-byte block
  // yields 4 bytes.
  FilterAssembler a;
  a.op(kOpMove, reg(0), reg(4));
  a.op(kOpShiftRight, reg(0), imm(1));
  a.op(kOpMove, abs(kFilterGlobalAddr + kGlobalBlockLength), reg(0));
  return a.finish();
}

// Writes R0, the first user global word and R6 over the first twelve bytes.
Bytes registersProgram() {
  FilterAssembler a;
  a.op(kOpMove, abs(0), reg(0));
  // The first word after the fixed global area is the start of the definition's global data.
  a.op(kOpMove, reg(1), abs(kFilterGlobalAddr + kFilterGlobalFixedSize));
  a.op(kOpMove, abs(4), reg(1));
  a.op(kOpMove, abs(8), reg(6));
  return a.finish();
}

struct Def {
  // The program number is sent as number + 1. A value of -1 sends nothing; -2 sends 0, the reset.
  int64_t number = -1;  // program number sent as number + 1; -1: not sent; -2: send 0 (reset)
  uint32_t start = 0;
  // Sets flag 0x40, which moves the block start 258 bytes further.
  bool plus258 = false;
  int64_t length = -1;  // -1: not sent
  // Pairs of register index (0 to 6) and initial value.
  std::vector<std::pair<int, uint32_t>> regs;
  Bytes code;  // for a new program
  Bytes global;
};

// Flag bits: 0x80 number, 0x40 start + 258, 0x20 length, 0x10 registers, 0x08 global data. The low
// three bits give the body size. The body fields follow in the same order, each number written
// with putNumber.
void emitDefinition(LzStreamBuilder& b, const Def& d) {
  FilterAssembler::Bits body;
  uint32_t flags = 0;
  if (d.number != -1) {
    flags |= 0x80;
    body.putNumber(d.number == -2 ? 0 : static_cast<uint32_t>(d.number + 1));
  }
  body.putNumber(d.start);
  if (d.plus258) flags |= 0x40;
  if (d.length >= 0) {
    flags |= 0x20;
    body.putNumber(static_cast<uint32_t>(d.length));
  }
  if (!d.regs.empty()) {
    flags |= 0x10;
    uint32_t mask = 0;
    for (const auto& r : d.regs) mask |= 1u << r.first;
    // A 7-bit mask of the registers given. Their values follow in register order, whatever order
    // regs lists them in.
    body.put(mask, 7);
    for (int i = 0; i < 7; ++i)
      for (const auto& r : d.regs)
        if (r.first == i) body.putNumber(r.second);
  }
  if (!d.code.empty()) {
    // The code sets no flag bit; only its size goes in front of it.
    body.putNumber(static_cast<uint32_t>(d.code.size()));
    for (uint8_t c : d.code) body.put(c, 8);
  }
  if (!d.global.empty()) {
    flags |= 0x08;
    body.putNumber(static_cast<uint32_t>(d.global.size()));
    for (uint8_t c : d.global) body.put(c, 8);
  }
  const Bytes bytes = body.bytes();
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  b.mainSymbol(kSymbolFilter);
  // The body size goes in the low three bits. Sizes 1 to 6 are sent as n - 1. For 7 to 262 the
  // bits hold 6 and an extra byte holds n - 7; for example, 10 becomes 6 then 3. Larger sizes use
  // 7 and a 16-bit size.
  if (n <= 6) {
    b.w.put(flags | (n - 1), 8);
  } else if (n < 7 + 256) {
    b.w.put(flags | 6, 8);
    b.w.put(n - 7, 8);
  } else {
    b.w.put(flags | 7, 8);
    b.w.put(n, 16);
  }
  for (uint8_t c : bytes) b.w.put(c, 8);
}

struct Stream {
  LzStreamBuilder b;
  Bytes plain;  // the bytes as decoded, before filters
  // A table block comes first, so the literals that follow can be coded.
  Stream() { b.tableBlock(); }
  void literals(const std::string& s) {
    for (char c : s) {
      b.literal(static_cast<uint8_t>(c));
      plain.push_back(static_cast<uint8_t>(c));
    }
  }
  void def(const Def& d) { emitDefinition(b, d); }
  // The default expected size is far above any output here, so only the stream itself ends the
  // entry.
  Bytes decode(int64_t expected = 1 << 24) {
    b.endOfEntry(false);
    return run.entry(b.finish(), expected, false);
  }
  DecoderRun run;
};

Bytes inverted(const std::string& s) {
  Bytes out;
  for (char c : s) out.push_back(static_cast<uint8_t>(~c));
  return out;
}

TEST(FilterStream, ProgramRunsOnItsBlock) {
  Stream s;
  // Start 2, length 5: bytes 2 to 6, "23456", are inverted.
  s.def({0, 2, false, 5, {}, invertProgram(), {}});
  s.literals("0123456789");
  EXPECT_EQ(s.decode(), concat({toBytes("01"), inverted("23456"), toBytes("789")}));
}

TEST(FilterStream, BadCheckBytePassesTheBlockThrough) {
  Stream s;
  Bytes code = invertProgram();
  code[0] ^= 0x01;
  s.def({0, 2, false, 5, {}, code, {}});
  s.literals("0123456789");
  EXPECT_EQ(s.decode(), toBytes("0123456789"));
}

TEST(FilterStream, ReusesTheLastProgramAndLength) {
  Stream s;
  s.def({0, 0, false, 3, {}, invertProgram(), {}});
  s.literals("abc");
  // No number and no length: the program and length 3 of the previous definition are reused for a
  // block at start 0, here "def".
  s.def({-1, 0, false, -1, {}, {}, {}});
  s.literals("defgh");
  EXPECT_EQ(s.decode(), concat({inverted("abcdef"), toBytes("gh")}));
}

TEST(FilterStream, StartIs258FurtherWithTheFlag) {
  Stream s;
  // The start is 2 + 258 = 260, so bytes 260 and 261 are inverted.
  s.def({0, 2, true, 2, {}, invertProgram(), {}});
  const std::string text(300, 'x');
  s.literals(text);
  Bytes want = toBytes(text);
  want[260] = want[261] = static_cast<uint8_t>(~'x');
  EXPECT_EQ(s.decode(), want);
}

TEST(FilterStream, ProgramNumberZeroResetsEverything) {
  Stream s;
  // Both pending filters are discarded by the reset before any flush runs them.
  s.def({0, 0, false, 2, {}, invertProgram(), {}});
  s.def({1, 2, false, 2, {}, addProgram(1), {}});
  s.literals("ab");
  s.def({-2, 0, false, 2, {}, addProgram(2), {}});  // program 0 anew
  s.literals("cdef");
  // After the reset, program 0 is the adder. 'c' + 2 gives 'e' and 'g' + 2 gives 'i', so the
  // output is "ab", "ed", "ef", "ih".
  s.def({0, 0, false, 2, {}, {}, {}});  // program 0 is now the adder
  s.literals("gh");
  const Bytes out = s.decode();
  EXPECT_EQ(out, toBytes("abedefih"));
}

TEST(FilterStream, OneAboveDefinesTwoAboveFails) {
  Stream s;
  s.def({0, 0, false, 2, {}, invertProgram(), {}});
  s.literals("ab");
  s.def({1, 0, false, 2, {}, addProgram(1), {}});
  s.literals("cd");
  // Only programs 0 and 1 exist, so number 3 is two above the count. The entry stops there and
  // "ef" never appears. The adder on "cd" gives "dd".
  s.def({3, 0, false, 2, {}, addProgram(5), {}});  // stops the entry
  s.literals("ef");
  EXPECT_EQ(s.decode(), concat({inverted("ab"), toBytes("dd")}));
}

TEST(FilterStream, ChainedFiltersOnOneBlock) {
  for (uint32_t secondLength : {4u, 5u}) {
    Stream s;
    s.def({0, 0, false, 8, {}, halveProgram(), {}});
    // Both filters start at 0. Halving cuts the 8-byte block to 4 bytes. The inverter runs only
    // when its length, 4, matches that; with 5 the halved bytes pass through uninverted.
    s.def({1, 0, false, secondLength, {}, invertProgram(), {}});
    s.literals("abcdefghXY");
    const Bytes want =
        secondLength == 4 ? concat({inverted("abcd"), toBytes("XY")}) : toBytes("abcdXY");
    EXPECT_EQ(s.decode(), want) << secondLength;
  }
}

TEST(FilterStream, IncompleteBlockStopsTheFlushAtItsStart) {
  Stream s;
  s.literals("abc");
  s.def({0, 2, false, 100, {}, invertProgram(), {}});
  s.literals("defghij");
  // The block starts at 3 + 2 = 5 and asks for 100 bytes, but only 10 arrive. The flush stops at
  // the block's start, leaving "abcde".
  EXPECT_EQ(s.decode(), toBytes("abcde"));
}

TEST(FilterStream, FilterOutputIsNotCutAtTheExpectedSize) {
  Stream s;
  s.literals("ab");
  s.def({0, 0, false, 8, {}, invertProgram(), {}});
  s.literals("cdefghijklmn");
  // Expected size 4, yet "ab" and the whole 8-byte filtered block come out. Only the unfiltered
  // "klmn" is cut.
  EXPECT_EQ(s.decode(4), concat({toBytes("ab"), inverted("cdefghij")}));
}

TEST(FilterStream, RegistersAndGlobalData) {
  Stream s;
  s.literals("0123");
  // R0 0x11223344 lands little-endian as 44 33 22 11, followed by the global data 9 8 7 6. R6 ends
  // as 4, not 99.
  s.def({0, 0, false, 12, {{0, 0x11223344}, {6, 99}}, registersProgram(), {9, 8, 7, 6}});
  s.literals("abcdefghijkl");
  // R6 is the count of bytes written before the block, whatever the definition said.
  EXPECT_EQ(s.decode(),
            concat({toBytes("0123"), Bytes{0x44, 0x33, 0x22, 0x11, 9, 8, 7, 6, 4, 0, 0, 0}}));
}

TEST(FilterStream, BuiltinFilterSelectedByItsBytecode) {
  Bytes code(53, 0);
  // 53 bytes whose CRC is set to this value. The compiler then picks a built-in filter instead of
  // interpreting the code.
  ASSERT_TRUE(forgeBytecodeCrc(code, 40, 0xAD576887u));
  Stream s;
  s.literals(std::string(16, 'z'));
  s.def({0, 0, false, 9, {}, code, {}});
  // The value 0x1000 after E8 becomes 0x1000 - 17 = 0x0FEF.
  s.b.literal(0xE8), s.b.literal(0x00), s.b.literal(0x10), s.b.literal(0), s.b.literal(0);
  s.literals("1234");
  // Offset of the address: 1 in the block plus the 16 bytes written before it.
  EXPECT_EQ(s.decode(), concat({toBytes(std::string(16, 'z')), Bytes{0xE8, 0xEF, 0x0F, 0, 0},
                                toBytes("1234")}));
}

TEST(FilterStream, DefinitionCutByTheEndOfInputStopsTheEntry) {
  Stream s;
  s.literals("abc");
  s.b.mainSymbol(kSymbolFilter);
  // Flags 0x80 | 7 announce a 16-bit body size. The size 0x4000 is followed by a single body byte
  // before the input ends, so only "abc" is output.
  s.b.w.put(0x80 | 7, 8);
  s.b.w.put(0x4000, 16);
  s.b.w.put(0x12, 8);
  EXPECT_EQ(s.run.entry(s.b.finish(0), 100, false), toBytes("abc"));
}

TEST(FilterStream, DefinitionInAPpmBlock) {
  // The body of a definition as the LZ path would send it, in PPM symbols after escape, 3.
  LzStreamBuilder lz;
  emitDefinition(lz, {0, 1, false, 3, {}, invertProgram(), {}});
  std::vector<uint8_t> bits = lz.finish(0);
  // Drop the main symbol (12 bits) in front: what remains is flags, length and body.
  FilterAssembler::Bits rest;
  // Copies the bits from bit 12 on as whole bytes. Trailing bits that do not fill a byte are
  // dropped.
  for (size_t i = 12; i + 8 <= bits.size() * 8; i += 8) {
    uint32_t v = 0;
    for (size_t k = 0; k < 8; ++k) v = (v << 1) | ((bits[(i + k) / 8] >> (7 - (i + k) % 8)) & 1);
    rest.put(v, 8);
  }
  const Bytes def = rest.bytes();
  const uint32_t flags = def[0];
  // Reads the size the way emitDefinition writes it for bodies of 1 to 262 bytes.
  const size_t length = (flags & 7) == 6 ? def[1] + 7u : (flags & 7) + 1u;
  const size_t total = 1 + ((flags & 7) == 6 ? 1 : 0) + length;

  for (bool cut : {false, true}) {
    PpmBlockWriter w;
    ASSERT_TRUE(w.beginBlock(true, PpmSettings{4, 1}, false, 2));
    ASSERT_TRUE(w.symbol(2) && w.symbol(3));
    // When cut, the last byte of the definition is left out.
    for (size_t i = 0; i < (cut ? total - 1 : total); ++i) ASSERT_TRUE(w.symbol(def[i]));
    if (cut) {  // the entry ends inside the definition: nothing of it may run
      ASSERT_TRUE(w.endBlock(2));
    } else {
      for (char c : std::string("abcdef")) ASSERT_TRUE(w.literal(static_cast<uint8_t>(c)));
      ASSERT_TRUE(w.endBlock(2));
    }
    DecoderRun run;
    // Start 1, length 3: "bcd" is inverted. A cut definition produces no output at all.
    EXPECT_EQ(run.entry(w.out(), 6, false),
              cut ? Bytes{} : concat({toBytes("a"), inverted("bcd"), toBytes("ef")}));
  }
}

TEST(FilterStream, BlockWrappingTheWindowEnd) {
  LzStreamBuilder b;
  b.tableBlock();
  Bytes plain;
  auto fillTo = [&](size_t total) {
    // 251 literals first, so that every later byte can be copied from 251 bytes back.
    while (plain.size() < 251) {
      const uint8_t c = static_cast<uint8_t>(plain.size() * 37 + 11);
      b.literal(c);
      plain.push_back(c);
    }
    while (plain.size() < total) {
      const size_t left = total - plain.size();
      const uint32_t len = left >= 258 ? 258 : static_cast<uint32_t>(left);
      // A remainder shorter than 3 is sent as literals, since matches here are at least 3 long.
      if (len < 3) {
        b.literal(plain[plain.size() - 251]);
        plain.push_back(plain[plain.size() - 251]);
        continue;
      }
      // Matches of up to 258 bytes at distance 251. The plain copy grows byte by byte, because the
      // source can overlap the bytes being written.
      b.match(len, 251);
      for (uint32_t i = 0; i < len; ++i) plain.push_back(plain[plain.size() - 251]);
    }
  };
  fillTo(0x3FFF00);
  // The definition sits at 0x3FFF00 with start 0xF0. The 0x20-byte block covers 0x3FFFF0 to
  // 0x40000F and crosses 0x400000.
  emitDefinition(b, {0, 0xF0, false, 0x20, {}, invertProgram(), {}});
  fillTo(0x400200);
  b.endOfEntry(false);
  DecoderRun run;
  const Bytes out = run.entry(b.finish(), static_cast<int64_t>(plain.size()), false);
  Bytes want = plain;
  for (size_t i = 0x3FFFF0; i < 0x400010; ++i) want[i] = static_cast<uint8_t>(~want[i]);
  ASSERT_EQ(out.size(), want.size());
  // Comparing with EXPECT_TRUE avoids printing two vectors of several megabytes on failure.
  EXPECT_TRUE(out == want);
}

}  // namespace
}  // namespace zuk
