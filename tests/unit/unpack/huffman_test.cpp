// Bit input, Huffman table build and decode (checked against a plain limit search on every
// 16-bit input), canonical code assignment and the code-length list of table blocks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/bit_writer.h"
#include "support/memory_decoder.h"
#include "unpack/bit_reader.h"
#include "unpack/bit_window.h"
#include "unpack/huffman_table.h"

namespace zuk {
namespace {

using test::BitWriter;
using test::MemoryUnpackIo;

// The decode rules written out directly: limits, first indexes, a linear search.
struct PlainTable {
  uint32_t limit[16] = {}, first[16] = {};
  std::vector<uint32_t> symbols;
  PlainTable(const std::vector<uint8_t>& lengths) : symbols(lengths.size(), 0) {
    uint32_t count[16] = {};
    for (uint8_t l : lengths) count[l & 15]++;
    count[0] = 0;
    uint32_t acc = 0, slot[16] = {};
    for (int n = 1; n < 16; ++n) {
      acc = 2 * (acc + count[n]);
      limit[n] = std::min<uint32_t>(acc << (15 - n), 0xFFFF);
      first[n] = first[n - 1] + count[n - 1];
      slot[n] = first[n];
    }
    for (size_t i = 0; i < lengths.size(); ++i)
      if (lengths[i] & 15) symbols[slot[lengths[i] & 15]++] = static_cast<uint32_t>(i);
  }
  uint32_t decode(uint32_t peek, uint32_t& n) const {
    const uint32_t v = peek & 0xFFFE;
    n = 15;
    for (uint32_t k = 1; k < 15; ++k)
      if (v < limit[k]) {
        n = k;
        break;
      }
    uint32_t index = first[n] + ((v - limit[n - 1]) >> (16 - n));
    if (index >= symbols.size()) index = 0;
    return symbols[index];
  }
};

// Decodes every 16-bit input through a BitReader over a buffer holding it and compares.
void expectSameAsPlain(const std::vector<uint8_t>& lengths) {
  HuffmanTable table;
  table.build(lengths.data(), static_cast<uint32_t>(lengths.size()));
  PlainTable plain(lengths);
  BitReader reader(nullptr);
  for (uint32_t v = 0; v < 0x10000; ++v) {
    reader.resetPosition();
    reader.buffer[0] = static_cast<uint8_t>(v >> 8);
    reader.buffer[1] = static_cast<uint8_t>(v);
    reader.buffer[2] = 0;
    uint32_t n;
    const uint32_t want = plain.decode(v, n);
    ASSERT_EQ(table.decode(reader), want) << "input " << v;
    ASSERT_EQ(static_cast<uint32_t>(reader.readPos * 8 + reader.bitPos), n) << "input " << v;
  }
}

TEST(HuffmanTable, DecodesLikeThePlainSearchForAnyLengths) {
  std::mt19937 rng(7);
  const std::vector<std::vector<uint8_t>> fixed = {
      std::vector<uint8_t>(20, 0),    // no codes at all
      {1, 1, 1},                      // over-full
      {1, 2, 3, 3, 0x15},             // length byte taken modulo 16
      {15, 15, 14},                   // incomplete, long codes only
      std::vector<uint8_t>(299, 9),   // incomplete, all quick
      std::vector<uint8_t>(299, 15),  // all long
  };
  for (const auto& l : fixed) expectSameAsPlain(l);
  for (int round = 0; round < 12; ++round) {
    const uint32_t count = std::uniform_int_distribution<uint32_t>(1, 299)(rng);
    const uint32_t maxLen = std::uniform_int_distribution<uint32_t>(1, 15)(rng);
    std::vector<uint8_t> l(count);
    for (auto& x : l)
      x = static_cast<uint8_t>(std::uniform_int_distribution<uint32_t>(0, maxLen)(rng));
    expectSameAsPlain(l);
  }
}

TEST(HuffmanTable, EdgeCasesOfIncompleteCodes) {
  // All lengths zero: symbol 0, 15 bits.
  {
    std::vector<uint8_t> l(17, 0);
    HuffmanTable t;
    t.build(l.data(), 17);
    BitReader r(nullptr);
    r.buffer[0] = 0xAB;
    r.buffer[1] = 0xCD;
    EXPECT_EQ(t.decode(r), 0u);
    EXPECT_EQ(r.readPos * 8 + r.bitPos, 15);
  }
  // Two codes of length 1 and 2 (0 and 10); input 11... matches none: 15 bits, and the index
  // computed from it lies past the symbols, so symbols[0].
  {
    std::vector<uint8_t> l = {0, 2, 0, 1};
    HuffmanTable t;
    t.build(l.data(), 4);
    BitReader r(nullptr);
    r.buffer[0] = 0xFF;
    r.buffer[1] = 0xFF;
    EXPECT_EQ(t.decode(r), 3u);  // symbols[0]: the length-1 symbol
    EXPECT_EQ(r.readPos * 8 + r.bitPos, 15);
    r.resetPosition();
    r.buffer[0] = 0x80;  // 10
    EXPECT_EQ(t.decode(r), 1u);
    EXPECT_EQ(r.readPos * 8 + r.bitPos, 2);
  }
}

TEST(HuffmanCodes, CanonicalAssignmentDecodesBack) {
  // Lengths 1..15 with room left; every symbol's code decodes to the symbol.
  std::vector<uint8_t> l = {2, 0, 3, 3, 4, 15, 15, 7, 0, 9, 12, 12, 13, 5, 6};
  std::vector<uint16_t> codes(l.size());
  assignCanonicalCodes(l.data(), static_cast<uint32_t>(l.size()), codes.data());
  EXPECT_EQ(codes[0], 0u);  // 00
  EXPECT_EQ(codes[2], 2u);  // 010
  EXPECT_EQ(codes[3], 3u);  // 011
  HuffmanTable t;
  t.build(l.data(), static_cast<uint32_t>(l.size()));
  for (size_t s = 0; s < l.size(); ++s) {
    if (!l[s]) continue;
    BitWriter w;
    w.put(codes[s], l[s]);
    w.put(0x5A5A, 16);
    BitReader r(nullptr);
    auto bytes = w.finish(4);
    std::memcpy(r.buffer, bytes.data(), bytes.size());
    EXPECT_EQ(t.decode(r), s);
    EXPECT_EQ(r.readPos * 8 + r.bitPos, l[s]);
  }
}

TEST(BitReader, PeekSkipAndRead) {
  BitReader r(nullptr);
  const uint8_t data[] = {0x01, 0xA5, 0xC3, 0xFF};
  std::memcpy(r.buffer, data, 4);
  r.skipBits(7);
  // Last bit of byte 0, all of byte 1, seven bits of byte 2.
  EXPECT_EQ(r.peek16(), (1u << 15) | (0xA5u << 7) | (0xC3u >> 1));
  EXPECT_EQ(r.readBits(1), 1u);
  EXPECT_EQ(r.readBits(8), 0xA5u);
  r.alignToByte();
  EXPECT_EQ(r.readPos, 2);
  EXPECT_EQ(r.bitPos, 0);
  EXPECT_EQ(r.readBits(12), 0xC3Fu);
}

// A chain of fields taken from one window after one ensure, the same fields read one by one
// through the reader, and the three-byte rule (v = b0 b1 b2 >> (8 - bitPos)) agree at every
// bit offset, also where the loads reach into the padding behind the buffer.
TEST(BitWindow, FieldsAgreeWithTheReaderAndTheThreeByteRule) {
  BitReader r(nullptr);
  std::mt19937 rng(11);
  for (int32_t i = 0; i < BitReader::kBufferSize; ++i) r.buffer[i] = static_cast<uint8_t>(rng());
  auto byteAt = [&](int32_t i) -> uint32_t {
    return i < BitReader::kBufferSize + BitReader::kPadding ? r.buffer[i] : 0;
  };
  const uint32_t widths[] = {1, 16, 7, 0, 9, 3, 15, 6};  // 57 bits: one ensure's worth
  for (int32_t start : {0, 1000, BitReader::kBufferSize - 40, BitReader::kBufferSize - 3,
                        BitReader::kMaxWindowPos}) {
    for (int32_t bit = 0; bit < 8; ++bit) {
      r.readPos = start;
      r.bitPos = bit;
      BitWindow w = r.window();
      w.ensure(BitWindow::kMaxEnsure);
      for (uint32_t n : widths) {
        const uint32_t v =
            (byteAt(r.readPos) << 16 | byteAt(r.readPos + 1) << 8 | byteAt(r.readPos + 2)) >>
                (8 - r.bitPos) &
            0xFFFF;
        ASSERT_EQ(r.peek16(), v) << start << "+" << bit;
        const uint32_t fromWindow = w.take(n);
        ASSERT_EQ(fromWindow, n ? v >> (16 - n) : 0) << start << "+" << bit << " n " << n;
        if (n) {
          ASSERT_EQ(r.readBits(n), fromWindow);
        }
      }
      ASSERT_EQ(w.position(), r.readPos * 8 + r.bitPos);
    }
  }
}

// Only damaged input drives a reader far past its buffer (a filter body longer than the
// buffer): it reads the zero padding, never beyond, and its position keeps counting.
TEST(BitWindow, ReaderFarPastTheBufferReadsPaddingAndKeepsCounting) {
  BitReader r(nullptr);
  std::memset(r.buffer, 0xFF, BitReader::kBufferSize);
  r.readPos = 0x9000;
  r.bitPos = 3;
  EXPECT_EQ(r.readBits(16), 0u);
  EXPECT_EQ(r.readPos, 0x9002);
  EXPECT_EQ(r.bitPos, 3);
  HuffmanTable t;
  const uint8_t lengths[] = {1, 1};
  t.build(lengths, 2);
  EXPECT_EQ(t.decode(r), 0u);
  EXPECT_EQ(r.readPos * 8 + r.bitPos, 0x9002 * 8 + 4);
}

TEST(BitReader, RefillMovesOnlyPastTheThreshold) {
  MemoryUnpackIo io;
  std::vector<uint8_t> data(0x10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  io.setInput(data);
  struct Case {
    int32_t readPos;
    int32_t wantReadPos;
    int32_t wantInputEnd;
  };
  // At 0x4000 the 0x2000 free bytes are appended; past it the 0x1FFF unread bytes move to
  // the front and 0x6000 more (the free space cut to a multiple of 16) follow.
  for (Case c : {Case{0x4000, 0x4000, 0x8000}, Case{0x4001, 0, 0x7FFF}}) {
    BitReader r(&io);
    io.readAt = 0;
    io.maxRead = 0x6000;
    ASSERT_TRUE(r.refill());
    ASSERT_EQ(r.inputEnd, 0x6000);
    r.readPos = c.readPos;
    ASSERT_TRUE(r.refill());
    EXPECT_EQ(r.readPos, c.wantReadPos);
    EXPECT_EQ(r.inputEnd, c.wantInputEnd);
    for (int32_t i = r.readPos; i < r.inputEnd; i += 0x100)
      ASSERT_EQ(r.buffer[i], data[i - r.readPos + c.readPos]);
    EXPECT_EQ(r.inputBorder, r.inputEnd - 30);
  }
}

TEST(BitReader, RefillAtTheEndOfDataAndOnErrors) {
  MemoryUnpackIo io;
  io.setInput({1, 2, 3});
  BitReader r(&io);
  ASSERT_TRUE(r.refill());
  EXPECT_EQ(r.inputEnd, 3);
  EXPECT_TRUE(r.refill());  // no more data still succeeds
  EXPECT_EQ(r.inputEnd, 3);
  r.readPos = 4;  // past the valid bytes
  const int readsBefore = io.reads;
  EXPECT_FALSE(r.refill());
  EXPECT_EQ(io.reads, readsBefore);
  r.readPos = 0;
  io.failReads = true;
  EXPECT_FALSE(r.refill());
}

TEST(BitReader, RequestsAreMultiplesOfSixteen) {
  MemoryUnpackIo io;
  io.setInput(std::vector<uint8_t>(100000, 1));
  io.maxRead = 1000;
  BitReader r(&io);
  ASSERT_TRUE(r.refill());
  EXPECT_EQ(r.inputEnd, 1000);
  io.maxRead = 1u << 20;
  ASSERT_TRUE(r.refill());
  EXPECT_EQ(r.inputEnd, 1000 + ((0x8000 - 1000) & ~15));
}

// Code-length list: builds a table block body (after its two header bits) by hand.
struct LengthList {
  BitWriter w;
  void preLengthsAllFive() {
    for (int i = 0; i < 20; ++i) w.put(5, 4);
  }
  bool read(const uint8_t* old, uint8_t* out) {
    MemoryUnpackIo io;
    io.setInput(w.finish(32));
    BitReader r(&io);
    if (!r.refill()) return false;
    HuffmanTable lengthCode;
    return readCodeLengths(r, lengthCode, old, out);
  }
};

TEST(HuffmanCodeLengths, DeltasRunsAndZeros) {
  LengthList l;
  l.preLengthsAllFive();
  uint8_t old[kTableListSize];
  for (uint32_t i = 0; i < kTableListSize; ++i) old[i] = static_cast<uint8_t>(i % 16);
  l.w.put(3, 5);                                       // entry 0: (3 + 0) & 15
  l.w.put(15, 5);                                      // entry 1: (15 + 1) & 15 = 0
  l.w.put(7, 5);                                       // entry 2: 9
  l.w.put(16, 5), l.w.put(2, 3);                       // entries 3..7 repeat 9
  l.w.put(19, 5), l.w.put(0, 7);                       // entries 8..18 zero
  l.w.put(17, 5), l.w.put(127, 7);                     // 138 copies of 0: 19..156
  l.w.put(18, 5), l.w.put(7, 3);                       // 10 zeros: 157..166
  for (uint32_t i = 167; i < 400; ++i) l.w.put(1, 5);  // old + 1
  l.w.put(18, 5), l.w.put(7, 3);                       // 10 zeros, only 4 fit
  uint8_t out[kTableListSize];
  ASSERT_TRUE(l.read(old, out));
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 9);
  for (int i = 3; i <= 7; ++i) EXPECT_EQ(out[i], 9) << i;
  for (int i = 8; i <= 166; ++i) EXPECT_EQ(out[i], 0) << i;
  for (uint32_t i = 167; i < 400; ++i) EXPECT_EQ(out[i], (old[i] + 1) & 15) << i;
  for (int i = 400; i < 404; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST(HuffmanCodeLengths, LengthCodeEscapes) {
  // Nibbles: 15 0 -> length 15 for symbol 0; 15 1 -> three zeros (1..3); then 4 fives (4..7);
  // 15 15 -> 17 zeros from 8, stopping at 20. Only symbols 0 (15 bits) and 4..7 (5 bits)
  // have codes, so symbol 4 is 00000, 5 is 00001, 6 is 00010, 7 is 00011, 0 is 001000000000000.
  LengthList l;
  l.w.put(15, 4), l.w.put(0, 4);
  l.w.put(15, 4), l.w.put(1, 4);
  for (int i = 0; i < 4; ++i) l.w.put(5, 4);
  l.w.put(15, 4), l.w.put(15, 4);
  for (uint32_t i = 0; i < kTableListSize / 2; ++i) {
    l.w.put(0x1000, 15);  // symbol 0: a length of (0 + old) = old
    l.w.put(2, 5);        // symbol 6
  }
  uint8_t old[kTableListSize] = {};
  for (uint32_t i = 0; i < kTableListSize; ++i) old[i] = 4;
  uint8_t out[kTableListSize];
  ASSERT_TRUE(l.read(old, out));
  for (uint32_t i = 0; i < kTableListSize; ++i) EXPECT_EQ(out[i], i % 2 ? 10 : 4) << i;
}

TEST(HuffmanCodeLengths, FailsWhenTheInputRunsOut) {
  LengthList l;
  l.preLengthsAllFive();
  for (int i = 0; i < 100; ++i) l.w.put(1, 5);
  uint8_t old[kTableListSize] = {}, out[kTableListSize];
  EXPECT_FALSE(l.read(old, out));
}

}  // namespace
}  // namespace zuk
