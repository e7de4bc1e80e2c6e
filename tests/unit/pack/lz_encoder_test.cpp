// The LZ encoder against the real decoder, over memory buffers: every level, solid and
// not, inputs larger than the window and the pathological ones.
#include "pack/lz_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pack/byte_sink.h"
#include "pack/huffman_builder.h"
#include "support/memory_decoder.h"
#include "support/test_random.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(test::nextRandom(seed));
  return v;
}

std::vector<uint8_t> text(size_t n, uint32_t seed) {
  static const char* words[] = {
      "the",    "window", "archive", "of",      "match",    "and", "decoder", "a",     "length",
      "table",  "entry",  "bits",    "Huffman", "distance", "to",  "solid",   "block", "is",
      "stream", "setup",  "\n",      "int",     "return",   "{",   "}"};
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[test::nextRandom(seed) % (sizeof words / sizeof *words)];
    v.insert(v.end(), w, w + std::strlen(w));
    v.push_back(test::nextRandom(seed) % 7 == 0 ? ',' : ' ');
  }
  v.resize(n);
  return v;
}

// Records of 16 bytes with slowly changing fields: long distances with equal low bits.
std::vector<uint8_t> records(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i % 16 < 4) ? i / 16 : (i % 16) * 7);
  for (size_t i = 0; i < n; i += 97) v[i] ^= static_cast<uint8_t>(test::nextRandom(seed));
  return v;
}

std::vector<uint8_t> periodic(size_t n, size_t period) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>("abcdefghijklmnop"[i % period]);
  return v;
}

// Half random, half copies of itself from up to 3.5 MiB back, past the window size in all.
std::vector<uint8_t> farRepeats(size_t n, uint32_t seed) {
  std::vector<uint8_t> v = randomBytes(n, seed);
  for (size_t at = 1 << 20; at + 4096 < n; at += 65536) {
    size_t back = 4096 + test::nextRandom(seed) % std::min<size_t>(at - 4096, 3584u << 10);
    std::memcpy(v.data() + at, v.data() + at - back, 4096);
  }
  return v;
}

// Text with copies of earlier stretches of it, longer than the top level takes at once, so
// that long matches cross the ends of the stretches that level parses twice.
std::vector<uint8_t> textWithCopies(size_t n, uint32_t seed) {
  std::vector<uint8_t> v = text(n, seed);
  for (size_t at = 5000; at + 3000 < n; at += 7919) {
    const size_t len = 100 + test::nextRandom(seed) % 2000;
    const size_t back = 1 + test::nextRandom(seed) % (at - 1);
    std::memmove(v.data() + at, v.data() + at - back, std::min(len, back));
  }
  return v;
}

// Packs entries with one encoder, the way the archive writer drives it.
std::vector<std::vector<uint8_t>> pack(LzEncoder& enc,
                                       const std::vector<std::vector<uint8_t>>& entries, bool solid,
                                       size_t piece = 100000, bool continuesEarlier = false) {
  std::vector<std::vector<uint8_t>> packed;
  for (size_t e = 0; e < entries.size(); ++e) {
    VectorSink sink;
    EXPECT_TRUE(enc.beginEntry(solid && (e > 0 || continuesEarlier), sink));
    const auto& data = entries[e];
    for (size_t at = 0; at < data.size(); at += piece)
      EXPECT_TRUE(enc.encode(data.data() + at, std::min(piece, data.size() - at), sink));
    EXPECT_TRUE(enc.endEntry(sink));
    packed.push_back(sink.bytes);
  }
  return packed;
}

void expectRoundTrip(int level, const std::vector<std::vector<uint8_t>>& entries, bool solid) {
  LzEncoder enc(level, false);
  auto packed = pack(enc, entries, solid);
  test::DecoderRun run;
  for (size_t e = 0; e < entries.size(); ++e) {
    const std::vector<uint8_t> out =
        run.entry(packed[e], static_cast<int64_t>(entries[e].size()), solid && e > 0);
    ASSERT_EQ(out.size(), entries[e].size()) << "level " << level << " entry " << e;
    ASSERT_TRUE(out == entries[e]) << "level " << level << " entry " << e;
    // The stream ends exactly where the encoder ended it.
    EXPECT_GE(run.io.readAt, packed[e].size());
  }
}

struct Case {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<Case> cases() {
  return {
      {"empty", {}},
      {"one byte", {42}},
      {"text", text(300000, 1)},
      {"random", randomBytes(200000, 2)},
      {"zeros 5 MiB", std::vector<uint8_t>(5u << 20, 0)},
      {"period 1..3",
       [] {
         auto v = periodic(70000, 1);
         auto b = periodic(70000, 3);
         v.insert(v.end(), b.begin(), b.end());
         return v;
       }()},
      {"records", records(400000, 3)},
      {"text with long copies", textWithCopies(400000, 6)},
  };
}

TEST(LzEncoderTest, RoundTripsEveryLevel) {
  for (const Case& c : cases())
    for (int level = 1; level <= 5; ++level) {
      SCOPED_TRACE(c.name);
      expectRoundTrip(level, {c.data}, false);
    }
}

// The decoder tells damage from an ending: data that ends before the size is bad data, a
// size not given is no size to reach, and an output that refuses bytes stops it.
TEST(LzEncoderTest, DecoderResultTellsHowTheEntryEnded) {
  const std::vector<uint8_t> data = text(100000, 9);
  LzEncoder enc(3, false);
  const auto packed = pack(enc, {data}, false);
  test::DecoderRun run;
  EXPECT_TRUE(run.entry(packed[0], static_cast<int64_t>(data.size()), false) == data);
  EXPECT_EQ(run.result, UnpackResult::Done);
  const std::vector<uint8_t> out = run.entry(packed[0], kUnpSizeNotGiven, false);
  EXPECT_EQ(run.result, UnpackResult::Done);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << out.size();
  const std::vector<uint8_t> cut(packed[0].begin(), packed[0].begin() + packed[0].size() / 2);
  run.entry(cut, static_cast<int64_t>(data.size()), false);
  EXPECT_EQ(run.result, UnpackResult::BadData);
  run.io.failWrites = true;
  run.io.writes = 0;
  run.entry(packed[0], static_cast<int64_t>(data.size()), false);
  EXPECT_EQ(run.result, UnpackResult::Stopped);
  EXPECT_EQ(run.io.writes, 1);  // nothing more is offered once the output refused
}

TEST(LzEncoderTest, RoundTripsBeyondTheWindow) {
  std::vector<uint8_t> data = farRepeats(9u << 20, 4);
  std::vector<uint8_t> t = text(2u << 20, 5);
  data.insert(data.end(), t.begin(), t.end());
  for (int level : {1, 3, 5}) expectRoundTrip(level, {data}, false);
}

// The fast levels search noise ever more sparsely; a second copy of noise seen before, after
// more noise, must still be found soon after it starts.
TEST(LzEncoderTest, FindsACopyOfNoiseAfterMoreNoise) {
  const std::vector<uint8_t> copied = randomBytes(256u << 10, 21);
  std::vector<uint8_t> data = copied;
  const std::vector<uint8_t> noise = randomBytes(1u << 20, 22);
  data.insert(data.end(), noise.begin(), noise.end());
  data.insert(data.end(), copied.begin(), copied.end());
  for (int level : {1, 3}) {
    SCOPED_TRACE(level);
    LzEncoder enc(level, false);
    const size_t size = pack(enc, {data}, false)[0].size();
    EXPECT_LT(size, copied.size() + noise.size() + (16u << 10));
    expectRoundTrip(level, {data}, false);
  }
}

TEST(LzEncoderTest, SolidEntriesContinueWindowAndTables) {
  std::vector<std::vector<uint8_t>> entries = {text(50000, 6),       text(50000, 6),     {},
                                               randomBytes(3000, 7), records(200000, 8), {1, 2, 3},
                                               text(120000, 6)};
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    expectRoundTrip(level, entries, true);
    expectRoundTrip(level, entries, false);
  }
}

// Many small files of lines in one solid run: every entry ends within a longest match of
// the data, and later entries search the positions there again with more data after them.
TEST(LzEncoderTest, SolidRunOfSmallFilesOfLines) {
  std::vector<std::vector<uint8_t>> entries;
  uint32_t seed = 1000;
  for (uint32_t e = 0; e < 60; ++e)
    entries.push_back(test::wordLines(1 + test::nextRandom(seed) % 3000, 100 + e));
  for (int level = 1; level <= 5; ++level) {
    SCOPED_TRACE(level);
    expectRoundTrip(level, entries, true);
  }
}

TEST(LzEncoderTest, SolidEntriesReferToEarlierOnes) {
  std::vector<uint8_t> a = randomBytes(100000, 9);
  LzEncoder solid(3, false), alone(3, false);
  auto s = pack(solid, {a, a}, true);
  auto n = pack(alone, {a, a}, false);
  EXPECT_LT(s[1].size(), n[1].size() / 20);
}

TEST(LzEncoderTest, StoresWhatDoesNotShrink) {
  std::vector<uint8_t> noise = randomBytes(50000, 10);
  LzEncoder enc(3, true);
  auto packed = pack(enc, {noise}, false);
  EXPECT_TRUE(enc.wentStored());
  EXPECT_EQ(enc.method(), 0x30);
  EXPECT_TRUE(packed[0] == noise);

  std::vector<uint8_t> words = text(50000, 11);
  packed = pack(enc, {words}, false);
  EXPECT_FALSE(enc.wentStored());
  EXPECT_EQ(enc.method(), 0x33);
  EXPECT_LT(packed[0].size(), words.size() / 2);

  // Large incompressible input is passed through once it is judged.
  std::vector<uint8_t> big = randomBytes(20u << 20, 12);
  packed = pack(enc, {big}, false, 1 << 20);
  EXPECT_TRUE(enc.wentStored());
  EXPECT_TRUE(packed[0] == big);
}

// An entry still undecided after its first 8 MiB holds one copy of itself, not two: the
// packed bytes alone, decoded back when it goes stored. Noise after the check, a little
// noise and then text that wins (packed), noise throughout (stored), at a fast level and
// a lazy one.
TEST(LzEncoderTest, UndecidedLargeEntryHoldsOneCopy) {
  const std::vector<uint8_t> noise = randomBytes(12u << 20, 30);
  std::vector<uint8_t> noiseThenText = randomBytes(9u << 20, 31);  // then text
  const std::vector<uint8_t> words = text(6u << 20, 32);
  noiseThenText.insert(noiseThenText.end(), words.begin(), words.end());
  for (int level : {1, 4}) {
    for (const std::vector<uint8_t>* data : {&noise, const_cast<const std::vector<uint8_t>*>(&noiseThenText)}) {
      SCOPED_TRACE(level);
      LzEncoder enc(level, true);
      VectorSink sink;
      ASSERT_TRUE(enc.beginEntry(false, sink));
      for (size_t at = 0; at < data->size(); at += 1 << 20)
        ASSERT_TRUE(enc.encode(data->data() + at, std::min<size_t>(1 << 20, data->size() - at),
                               sink));
      // The first 8 MiB were held twice, in memory, until the check.
      EXPECT_LT(enc.undecidedBytesHeld(), data->size() + data->size() / 16);
      ASSERT_TRUE(enc.endEntry(sink));
      const bool packs = data == &noiseThenText;
      EXPECT_EQ(enc.wentStored(), !packs);
      if (!packs) {
        EXPECT_TRUE(sink.bytes == *data);
      } else {
        test::DecoderRun run;
        EXPECT_TRUE(run.entry(sink.bytes, static_cast<int64_t>(data->size()), false) == *data);
      }
    }
  }
}

TEST(LzEncoderTest, OnlyTheFirstEntryOfASolidRunMayBeStored) {
  const std::vector<uint8_t> words = text(200000, 15);
  const std::vector<std::vector<uint8_t>> entries = {
      randomBytes(1000, 16), words, randomBytes(30000, 17), words, {}};
  for (int level : {1, 5}) {
    LzEncoder enc(level, true);
    test::DecoderRun run;
    for (size_t e = 0; e < entries.size(); ++e) {
      SCOPED_TRACE(e);
      auto packed = pack(enc, {entries[e]}, true, 100000, e > 0);
      // The stored first entry never reaches the decoder; the rest continue one stream.
      ASSERT_EQ(enc.wentStored(), e == 0);
      if (enc.wentStored()) {
        EXPECT_TRUE(packed[0] == entries[e]);
        continue;
      }
      if (e == 3) {
        EXPECT_LT(packed[0].size(), 1000u);
      }
      // As the archive flags it: after the first file, solid.
      ASSERT_TRUE(run.entry(packed[0], static_cast<int64_t>(entries[e].size()), e > 0) ==
                  entries[e]);
    }
  }
}

// The top level's finder thread searches ahead of the parse; the bytes must not depend on
// it: long copies across the stretches parsed twice, runs that end segments early, a first
// entry stored after it was parsed, entries of every size fed in pieces of two sizes.
TEST(LzEncoderTest, TopLevelGivesTheSameBytesWithItsFinderThread) {
  std::vector<uint8_t> zerosThenText(300000, 0);
  const std::vector<uint8_t> t = text(200000, 26);
  zerosThenText.insert(zerosThenText.end(), t.begin(), t.end());
  const std::vector<std::vector<uint8_t>> entries = {randomBytes(60000, 23),
                                                     textWithCopies(500000, 24),
                                                     {},
                                                     records(250000, 25),
                                                     zerosThenText,
                                                     text(20000, 27),
                                                     {1, 2, 3},
                                                     farRepeats(1200000, 28)};
  const struct {
    bool solid;
    size_t piece;
  } runs[] = {{true, 100000}, {true, 7777}, {false, 100000}};
  for (const auto& r : runs) {
    SCOPED_TRACE(std::to_string(r.solid) + " " + std::to_string(r.piece));
    LzEncoder one(5, true), two(5, true);
    two.setThreads(2);
    EXPECT_TRUE(pack(one, entries, r.solid, r.piece) == pack(two, entries, r.solid, r.piece));
  }
  expectRoundTrip(5, entries, true);
}

// Stream positions are 32-bit: before they would wrap, everything the encoder and its
// finders hold moves down by a multiple of the window. An encoder that starts just below
// that point must code the same bytes as one that starts at the origin: with history and
// filled finder tables at the move, a stored entry whose going back crosses it, solid and
// not, the top level with its finder thread. One that starts just below 2^32 moves at once.
TEST(LzEncoderTest, StreamPositionsMoveDownBeforeTheyWrap) {
  const std::vector<std::vector<uint8_t>> entries = {
      randomBytes(70000, 40), textWithCopies(1u << 19, 41), farRepeats(3u << 19, 42)};
  const uint32_t starts[] = {kRebaseAt - (1u << 20) - 12345, 0xFFFFFFFFu - (1u << 20)};
  for (int level = 1; level <= 5; ++level) {
    for (bool solid : {true, false}) {
      LzEncoder reference(level, true);
      const auto expected = pack(reference, entries, solid, 65536);
      for (uint32_t start : starts) {
        SCOPED_TRACE("level " + std::to_string(level) + " solid " + std::to_string(solid) +
                     " start " + std::to_string(start));
        LzEncoder shifted(level, true);
        shifted.setThreads(2);
        shifted.setStreamPosition(start);
        const auto packed = pack(shifted, entries, solid, 65536);
        ASSERT_EQ(packed.size(), expected.size());
        for (size_t e = 0; e < packed.size(); ++e) EXPECT_TRUE(packed[e] == expected[e]) << e;
        EXPECT_TRUE(packed[0] == entries[0]);  // stored
        test::DecoderRun run;
        for (size_t e = 1; e < entries.size(); ++e)
          ASSERT_TRUE(run.entry(packed[e], static_cast<int64_t>(entries[e].size()),
                                solid && e > 1) == entries[e])
              << e;
      }
    }
  }
}

TEST(LzEncoderTest, HigherLevelsAreSmaller) {
  std::vector<uint8_t> data = text(1u << 20, 13);
  std::vector<uint8_t> r = records(1u << 20, 14);
  data.insert(data.end(), r.begin(), r.end());
  size_t sizes[6] = {};
  for (int level = 1; level <= 5; ++level) {
    LzEncoder enc(level, false);
    sizes[level] = pack(enc, {data}, false)[0].size();
  }
  EXPECT_LE(sizes[3], sizes[1]);
  EXPECT_LE(sizes[5], sizes[3]);
}

TEST(HuffmanBuilderTest, LimitsLengthsAndKeepsKraft) {
  // Fibonacci weights would give codes far deeper than 15 bits.
  uint32_t freq[40];
  uint32_t a = 1, b = 1;
  for (uint32_t& f : freq) {
    f = a;
    uint32_t c = a + b;
    a = b;
    b = c;
  }
  uint8_t lengths[40];
  buildCodeLengths(freq, 40, 15, lengths);
  uint64_t kraft = 0;
  for (uint8_t l : lengths) {
    ASSERT_GE(l, 1);
    ASSERT_LE(l, 15);
    kraft += 1u << (15 - l);
  }
  EXPECT_EQ(kraft, 1u << 15);

  uint32_t single[5] = {0, 0, 7, 0, 0};
  buildCodeLengths(single, 5, 15, lengths);
  EXPECT_EQ(lengths[2], 1);
  EXPECT_EQ(lengths[0] + lengths[1] + lengths[3] + lengths[4], 0);
}

}  // namespace
}  // namespace zuk
