// LZ decoder on hand-made streams: each test writes symbols through LzStreamBuilder and the
// same operations through a plain reference (unbounded history, byte-by-byte copies).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "support/bit_writer.h"
#include "support/byte_vectors.h"
#include "support/memory_decoder.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

using test::DecoderRun;
using test::LzStreamBuilder;
using test::toBytes;

// The stream and the bytes it must decode to, written side by side.
struct Script {
  LzStreamBuilder b;
  std::vector<uint8_t> out;  // every byte of the run (all entries)
  uint32_t recentDist[4] = {};
  uint32_t lastDist = 0, lastLen = 0;

  void copy(uint32_t length, uint32_t distance) {
    for (uint32_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  }
  void push(uint32_t d) {
    for (int i = 3; i > 0; --i) recentDist[i] = recentDist[i - 1];
    recentDist[0] = d;
  }
  void literal(uint8_t c) {
    b.literal(c);
    out.push_back(c);
  }
  void literals(const std::string& s) {
    for (char c : s) literal(static_cast<uint8_t>(c));
  }
  void match(uint32_t length, uint32_t distance, bool lowRepeatSymbol = false) {
    b.match(length, distance, lowRepeatSymbol);
    push(distance);
    lastDist = distance, lastLen = length;
    copy(length, distance);
  }
  void shortMatch(uint32_t distance) {
    b.shortMatch(distance);
    push(distance);
    lastDist = distance, lastLen = 2;
    copy(2, distance);
  }
  void recent(uint32_t i, uint32_t length) {
    b.recent(i, length);
    const uint32_t d = recentDist[i];
    for (uint32_t j = i; j > 0; --j) recentDist[j] = recentDist[j - 1];
    recentDist[0] = d;
    lastDist = d, lastLen = length;
    copy(length, d);
  }
  void repeatLast() {
    b.repeatLast();
    if (lastLen) copy(lastLen, lastDist);
  }
  // A pattern of period 251, then copies of it until total bytes exist.
  void fillTo(size_t total) {
    while (out.size() < 251 && out.size() < total)
      literal(static_cast<uint8_t>(out.size() * 37 + 11));
    while (out.size() < total) {
      const size_t left = total - out.size();
      uint32_t len = left > 258 ? 258 : static_cast<uint32_t>(left);
      if (left > 258 && left - 258 < 3) len = 255;  // keep every piece at least 3 long
      if (len < 3) {
        literal(out[out.size() - 251]);
        continue;
      }
      match(len, 251);
    }
  }
};

// The tests that reach every path of the fast loop run twice: with the processor's
// extensions (the BMI2 build of the loop where the processor has it) and without.
class LzDecoderLoops : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { setCpuAcceleration(GetParam()); }
  void TearDown() override { setCpuAcceleration(true); }
};
INSTANTIATE_TEST_SUITE_P(Extensions, LzDecoderLoops, ::testing::Bool());

TEST_P(LzDecoderLoops, LiteralsAndEveryMatchKind) {
  Script s;
  s.b.tableBlock();
  s.literals("abcdefghij");
  s.match(10, 1);  // distance 1 repeats the last byte
  s.literals("klmnopq");
  s.shortMatch(3);
  s.match(5, 7);
  s.recent(1, 4);  // distance 3 again, moved to the front
  s.repeatLast();
  s.match(20, 12);  // overlapping source, more than one chunk
  s.recent(3, 2);   // the oldest of four
  s.literal('z');
  s.b.endOfEntry(false);
  DecoderRun r;
  const auto out = r.entry(s.b.finish(), 1000, false);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 21), "abcdefghij" + std::string(10, 'j') + "k");
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(s.out.begin(), s.out.end()));
}

// The window copies take chunks whose size depends on the distance and the length: every
// short distance with lengths around the chunk sizes, against the byte-by-byte reference.
TEST_P(LzDecoderLoops, CopiesOfEveryShortDistanceAndLength) {
  Script s;
  s.b.tableBlock();
  for (uint32_t i = 0; i < 300; ++i) s.literal(static_cast<uint8_t>(i * 7 + (i >> 3)));
  const uint32_t distances[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,   12,  15,  16,  17,
                                20, 24, 31, 32, 33, 40, 64, 65, 250, 256, 300, 4000};
  uint8_t mark = 0;
  for (uint32_t d : distances) {
    for (uint32_t length = 3; length <= 40; ++length) {
      s.match(length, d);
      s.literal(++mark);
    }
    for (uint32_t length : {64u, 100u, 255u, 257u}) {
      s.match(length, d);
      s.recent(0, 2);
      s.literal(++mark);
    }
  }
  s.b.endOfEntry(false);
  DecoderRun r;
  const auto out = r.entry(s.b.finish(), 1 << 30, false);
  ASSERT_EQ(out.size(), s.out.size());
  EXPECT_TRUE(out == s.out);
}

TEST(LzDecoder, RepeatLastWithoutPreviousMatchProducesNothing) {
  Script s;
  s.b.tableBlock();
  s.repeatLast();
  s.literals("ab");
  s.repeatLast();
  s.shortMatch(2);
  s.repeatLast();
  s.b.endOfEntry(false);
  DecoderRun r;
  EXPECT_EQ(r.entry(s.b.finish(), 100, false), toBytes("ababab"));
}

TEST(LzDecoder, LowBitsRepeatReadsNoLowBitsForFifteenDistances) {
  Script s;
  s.b.tableBlock();
  s.fillTo(2000);
  s.match(4, 0x105);        // low bits 4 sent, remembered
  s.match(5, 0x135, true);  // symbol 16: low bits 4 again, and for the next 15
  for (uint32_t i = 0; i < 15; ++i) s.match(3 + i, 0x45 + 0x30 * i);  // all with low bits 4
  s.match(6, 0x2A);                                                   // low bits sent again (9)
  s.match(3, 0x3F0 + 0x10 * 2 + 7 + 1);
  s.b.endOfEntry(false);
  ASSERT_EQ(s.b.lowRepeat, 0u);
  DecoderRun r;
  EXPECT_EQ(r.entry(s.b.finish(), 1 << 20, false), s.out);
}

TEST_P(LzDecoderLoops, LengthBonusesAtTheirDistances) {
  Script s;
  s.b.tableBlock();
  s.fillTo(0x41000);
  for (uint32_t d : {0x1FFFu, 0x2000u, 0x2001u, 0x3FFFFu, 0x40000u, 0x40001u}) {
    s.literal('q');
    s.match(40, d);
  }
  s.match(260, 0x40000);  // the longest match: length code 27 with both bonuses
  s.b.endOfEntry(false);
  DecoderRun r;
  EXPECT_EQ(r.entry(s.b.finish(), 1 << 30, false), s.out);
}

TEST_P(LzDecoderLoops, WindowWrapAndSourcesBeforePositionZero) {
  Script s;
  s.b.tableBlock();
  s.fillTo(kWindowSize - 100);
  for (int i = 0; i < 300; ++i) s.literal(static_cast<uint8_t>(i * 13));  // crosses the end
  s.match(200, 290);       // source before position 0 of this cycle, across the end
  s.match(258, 0x3FFFF0);  // source far back, in the previous cycle
  s.recent(0, 100);
  s.b.endOfEntry(false);
  DecoderRun r;
  const auto out = r.entry(s.b.finish(), 1 << 30, false);
  ASSERT_EQ(out.size(), s.out.size());
  EXPECT_TRUE(out == s.out);
}

TEST(LzDecoder, MatchThatFillsTheWholeWindowIsWritten) {
  // After a flush the window holds kWindowSize free bytes; the flush margin leaves exactly
  // 260 when this match comes, and it fills them all.
  Script s;
  s.b.tableBlock();
  s.fillTo(kWindowSize - 260);
  s.match(260, 0x40000);
  s.literals("end");
  s.b.endOfEntry(false);
  DecoderRun r;
  const auto out = r.entry(s.b.finish(), 1 << 30, false);
  ASSERT_EQ(out.size(), s.out.size());
  EXPECT_TRUE(out == s.out);
}

TEST(LzDecoder, OutputStopsAtExpectedSize) {
  Script s;
  s.b.tableBlock();
  s.fillTo(kWindowSize + 300000);
  s.b.endOfEntry(false);
  const auto packed = s.b.finish();
  for (int64_t size :
       {int64_t{0}, int64_t{1000}, int64_t{kWindowSize - 100}, int64_t{kWindowSize + 5000}}) {
    DecoderRun r;
    const auto out = r.entry(packed, size, false);
    ASSERT_EQ(static_cast<int64_t>(out.size()), size);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), s.out.begin())) << size;
    // The first flush passing the size ends decoding: with a small size nothing after the
    // first window's worth was read.
    if (size < kWindowSize - 1000) {
      EXPECT_LT(r.decoder.writtenSize, int64_t{kWindowSize});
    }
  }
}

TEST(LzDecoder, SolidEntriesKeepWindowDistancesAndTables) {
  Script s;
  DecoderRun r;
  s.b.tableBlock();
  s.literals("solid window ");
  s.match(6, 13);
  s.b.endOfEntry(false);  // the next entry keeps these tables
  auto out1 = r.entry(s.b.finish(), 100, false);
  EXPECT_EQ(out1, s.out);

  size_t start = s.out.size();
  s.recent(0, 6);  // distance of the previous entry's match
  s.repeatLast();
  s.literals("!");
  s.b.endOfEntry(true);  // the next entry brings new tables
  auto out2 = r.entry(s.b.finish(), 100, true);
  EXPECT_EQ(out2, std::vector<uint8_t>(s.out.begin() + start, s.out.end()));

  start = s.out.size();
  for (uint32_t i = 0; i < 256; ++i) s.b.lengths[i] = i == 'w' ? 2 : 9;
  assignCanonicalCodes(s.b.lengths, kMainSymbols, s.b.mainCodes);
  s.b.tableBlock(true);  // delta against the previous lengths
  s.literals("www");
  s.match(12, 30);
  s.b.newTablesFollow();  // a second table block inside the entry
  for (uint32_t i = 0; i < 256; ++i) s.b.lengths[i] = 9;
  assignCanonicalCodes(s.b.lengths, kMainSymbols, s.b.mainCodes);
  s.b.tableBlock(false);
  s.literals("xyz");
  s.repeatLast();
  s.b.endOfEntry(false);
  auto out3 = r.entry(s.b.finish(), 100, true);
  EXPECT_EQ(out3, std::vector<uint8_t>(s.out.begin() + start, s.out.end()));

  // A non-solid entry starts over: no previous match to repeat.
  Script fresh;
  fresh.b.tableBlock();
  fresh.repeatLast();
  fresh.b.recent(0, 3);  // distance 0: the window bytes stay as they were
  fresh.literals("ok");
  fresh.b.endOfEntry(false);
  auto out4 = r.entry(fresh.b.finish(), 100, false);
  EXPECT_EQ(std::vector<uint8_t>(out4.begin() + 3, out4.end()), toBytes("ok"));
  EXPECT_EQ(out4.size(), 5u);
}

TEST(LzDecoder, OtherVersionsDoNothingAndLeaveTheStateAlone) {
  Script s;
  DecoderRun r;
  s.b.tableBlock();
  s.literals("keep me");
  s.b.endOfEntry(false);
  ASSERT_EQ(r.entry(s.b.finish(), 100, false, 36), s.out);
  const int reads = r.io.reads;
  for (int version : {20, 26, 0, 30}) {
    EXPECT_TRUE(r.entry({1, 2, 3, 4}, 100, false, version).empty()) << version;
    EXPECT_EQ(r.io.reads, reads) << version;
  }
  const size_t start = s.out.size();
  s.match(4, 7);
  s.b.endOfEntry(false);
  EXPECT_EQ(r.entry(s.b.finish(), 100, true, 29),
            std::vector<uint8_t>(s.out.begin() + start, s.out.end()));
}

TEST(LzDecoder, DamagedStreamsStopWithWhatWasDecoded) {
  Script s;
  s.b.tableBlock();
  s.fillTo(10000);
  s.b.endOfEntry(false);
  const auto packed = s.b.finish();
  {
    // Cut short: decoding runs a little into stale bytes, then stops; what came before the
    // cut is intact.
    DecoderRun r;
    const auto out = r.entry(std::vector<uint8_t>(packed.begin(), packed.end() - 30), 10000, false);
    ASSERT_GT(out.size(), 5000u);
    EXPECT_LT(out.size(), 10000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 5000, s.out.begin()));
  }
  {
    // A failing read at the start writes nothing.
    DecoderRun r;
    r.io.failReads = true;
    EXPECT_TRUE(r.entry(packed, 10000, false).empty());
  }
  {
    // A table block asking for PPM, and a filter definition, stop the entry.
    DecoderRun r;
    EXPECT_TRUE(r.entry({0x80, 0x12, 0x34, 0x56}, 100, false).empty());
    Script f;
    f.b.tableBlock();
    f.literals("before");
    f.b.mainSymbol(kSymbolFilter);
    f.literals("after");
    EXPECT_EQ(r.entry(f.b.finish(), 100, false), toBytes("before"));
  }
}

TEST(LzDecoder, SmallReadsGiveTheSameResult) {
  Script s;
  s.b.tableBlock();
  s.fillTo(50000);
  s.literals("tail");
  s.b.endOfEntry(false);
  const auto packed = s.b.finish();
  for (size_t chunk : {size_t{16}, size_t{1000}, size_t{0x5000}}) {
    DecoderRun r;
    r.io.maxRead = chunk;
    EXPECT_EQ(r.entry(packed, 50004, false), s.out) << chunk;
  }
}

}  // namespace
}  // namespace zuk
