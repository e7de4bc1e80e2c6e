// PPM blocks through the LZ decoder: round trips from the packer's PPM writer, solid
// continuation, missing models, order 1, escape codes, matches that pass the free window
// space, and damaged data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/byte_sink.h"
#include "pack/ppm_encoder.h"
#include "support/bit_writer.h"
#include "support/ppm_test_coders.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

std::vector<uint8_t> packEntry(PpmEncoder& encoder, const std::vector<uint8_t>& data, bool solid) {
  VectorSink sink;
  EXPECT_TRUE(encoder.beginEntry(solid, sink));
  // In pieces, as the writer streams files.
  for (size_t at = 0; at < data.size(); at += 40000) {
    const size_t n = data.size() - at < 40000 ? data.size() - at : 40000;
    EXPECT_TRUE(encoder.encode(data.data() + at, n, sink));
  }
  EXPECT_TRUE(encoder.endEntry(sink));
  return sink.bytes;
}

std::vector<uint8_t> unpackEntry(LzDecoder& decoder, test::MemoryUnpackIo& io,
                                 const std::vector<uint8_t>& packed, size_t size, bool solid) {
  io.setInput(packed);
  io.output.clear();
  decoder.expectedSize = static_cast<int64_t>(size);
  decoder.unpack(29, solid);
  return io.output;
}

// A long repeat that the model has forgotten (random data restarts a 1 MiB model several
// times) goes out as copies, at low orders and at high ones, where only the longest copies
// pay; the repeat straddles pieces of input.
TEST(PpmDecoder, LongRepeatsGoOutAsMatches) {
  const std::vector<uint8_t> random = test::ppmRandomSample(400000, 51);
  std::vector<uint8_t> data = random;
  const std::vector<uint8_t> text = test::ppmTextSample(25000, 52);
  data.insert(data.end(), text.begin(), text.end());
  data.insert(data.end(), random.begin(), random.end());
  for (uint32_t order : {4u, 8u, 16u}) {
    SCOPED_TRACE("order " + std::to_string(order));
    PpmEncoder encoder(PpmSettings{order, 1});
    const std::vector<uint8_t> packed = packEntry(encoder, data, false);
    EXPECT_GT(encoder.restarts(), 0u);
    test::MemoryUnpackIo io;
    LzDecoder decoder(io);
    EXPECT_EQ(unpackEntry(decoder, io, packed, data.size(), false), data);
    EXPECT_LT(packed.size(), random.size() + text.size() / 2);
  }
}

struct RoundTripCase {
  const char* kind;
  uint32_t order;
  uint32_t megabytes;
  size_t size;
};

TEST(PpmDecoder, RoundTripsAcrossOrdersAndMemory) {
  const RoundTripCase cases[] = {
      {"text", 2, 1, 100000},   {"text", 6, 24, 200000},  {"text", 16, 2, 200000},
      {"text", 64, 8, 200000},  {"binary", 6, 1, 150000}, {"binary", 19, 4, 150000},
      {"random", 4, 1, 60000},  {"random", 64, 1, 60000}, {"text", 10, 1, 0},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " order " + std::to_string(c.order));
    const std::string kind = c.kind;
    std::vector<uint8_t> data = kind == "text"     ? test::ppmTextSample(c.size)
                                : kind == "binary" ? test::ppmBinarySample(c.size)
                                                   : test::ppmRandomSample(c.size);
    // Runs long enough for the run code, and the default escape byte in the data.
    data.insert(data.begin() + static_cast<long>(data.size() / 2), 300, 'x');
    data.insert(data.end(), 3, 2);
    PpmEncoder encoder(PpmSettings{c.order, c.megabytes});
    const std::vector<uint8_t> packed = packEntry(encoder, data, false);
    test::MemoryUnpackIo io;
    LzDecoder decoder(io);
    EXPECT_EQ(unpackEntry(decoder, io, packed, data.size(), false), data);
    if (kind == "text") {
      EXPECT_LT(packed.size(), data.size() / 3);
    }
  }
}

TEST(PpmDecoder, RestartsWhenTheArenaIsExhausted) {
  const std::vector<uint8_t> data = test::ppmBinarySample(700000, 9);
  PpmEncoder encoder(PpmSettings{16, 1});
  const std::vector<uint8_t> packed = packEntry(encoder, data, false);
  EXPECT_GT(encoder.restarts(), 0u);
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  EXPECT_EQ(unpackEntry(decoder, io, packed, data.size(), false), data);
}

TEST(PpmDecoder, SolidEntryContinuesTheModel) {
  const std::vector<uint8_t> first = test::ppmTextSample(80000, 4);
  const std::vector<uint8_t> second = test::ppmTextSample(80000, 5);
  PpmEncoder encoder(PpmSettings{8, 4});
  const std::vector<uint8_t> packed1 = packEntry(encoder, first, false);
  const std::vector<uint8_t> packed2 = packEntry(encoder, second, true);
  ASSERT_FALSE(packed2.empty());
  EXPECT_EQ(packed2[0] & 0x20, 0) << "the second block keeps the model";
  // A model that has seen the first entry codes the second in fewer bytes.
  PpmEncoder alone(PpmSettings{8, 4});
  EXPECT_LT(packed2.size(), packEntry(alone, second, false).size());

  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  EXPECT_EQ(unpackEntry(decoder, io, packed1, first.size(), false), first);
  EXPECT_EQ(unpackEntry(decoder, io, packed2, second.size(), true), second);
}

TEST(PpmDecoder, BlockWithoutModelFails) {
  // A PPM block that continues a model (bit 5 clear) on a decoder that never had one.
  const std::vector<uint8_t> packed = {0x85, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  EXPECT_TRUE(unpackEntry(decoder, io, packed, 10, false).empty());
}

TEST(PpmDecoder, OrderOneReleasesTheModel) {
  const std::vector<uint8_t> data = test::ppmTextSample(5000);
  PpmEncoder encoder(PpmSettings{6, 1});
  const std::vector<uint8_t> packed = packEntry(encoder, data, false);
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  ASSERT_EQ(unpackEntry(decoder, io, packed, data.size(), false), data);
  // Order bits 0 with a restart: order 1, which fails and drops the arena ...
  const std::vector<uint8_t> orderOne = {0xA0, 0x00, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(unpackEntry(decoder, io, orderOne, 10, false).empty());
  // ... so that a block continuing the model fails too.
  const std::vector<uint8_t> carryOn = {0x85, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(unpackEntry(decoder, io, carryOn, 10, true).empty());
}

TEST(PpmDecoder, EscapeCodesWithAChosenEscape) {
  PpmBlockWriter w;
  w.beginBlock(true, PpmSettings{6, 1}, true, 'e');
  std::vector<uint8_t> expected;
  for (const char* s = "abcdef"; *s; ++s) {  // 'e' goes as escape + 1
    ASSERT_TRUE(w.literal(static_cast<uint8_t>(*s)));
    expected.push_back(static_cast<uint8_t>(*s));
  }
  ASSERT_TRUE(w.symbol('e') && w.symbol(200));  // escape + 6..255: the escape byte itself
  expected.push_back('e');
  ASSERT_TRUE(w.run(10));  // ten more copies of the last byte
  expected.insert(expected.end(), 10, 'e');
  ASSERT_TRUE(w.match(7, 40));  // distance 7, length 40: repeats the last seven bytes
  for (int i = 0; i < 40; ++i) expected.push_back(expected[expected.size() - 7]);
  ASSERT_TRUE(w.literal(2));  // the default escape is a plain byte now
  expected.push_back(2);
  ASSERT_TRUE(w.endBlock(2));
  std::vector<uint8_t> packed = w.out();
  packed.push_back(0xEE);  // past the end code: never read as data

  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  EXPECT_EQ(unpackEntry(decoder, io, packed, expected.size() + 5, false), expected);
}

TEST(PpmDecoder, NewTableBlockSwitchesToAnotherPpmBlock) {
  PpmBlockWriter w;
  w.beginBlock(true, PpmSettings{4, 1}, false, 2);
  ASSERT_TRUE(w.literal('A'));
  ASSERT_TRUE(w.endBlock(0));
  w.beginBlock(false, PpmSettings{4, 1}, true, 'Z');  // same model, new escape
  ASSERT_TRUE(w.literal('B'));
  ASSERT_TRUE(w.literal(2));
  ASSERT_TRUE(w.endBlock(2));
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  const std::vector<uint8_t> expected = {'A', 'B', 2};
  EXPECT_EQ(unpackEntry(decoder, io, w.out(), 3, false), expected);
}

TEST(PpmDecoder, MatchLongerThanTheFreeWindowSpace) {
  // Fill the window to 270 bytes short of its end without a flush, then copy 287 bytes.
  PpmBlockWriter w;
  w.beginBlock(true, PpmSettings{4, 1}, false, 2);
  std::vector<uint8_t> expected = test::ppmRandomSample(1000, 11);
  for (uint8_t b : expected) ASSERT_TRUE(w.literal(b));
  auto copy = [&](uint32_t distance, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  const size_t fill = 0x400000 - 270;
  while (expected.size() + 287 <= fill) {
    ASSERT_TRUE(w.match(1000, 287));
    copy(1000, 287);
  }
  while (expected.size() < fill) {
    ASSERT_TRUE(w.literal(static_cast<uint8_t>(expected.size())));
    expected.push_back(static_cast<uint8_t>(expected.size()));
  }
  ASSERT_TRUE(w.match(1000, 287));
  copy(1000, 287);
  ASSERT_TRUE(w.endBlock(2));
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  const std::vector<uint8_t> out = unpackEntry(decoder, io, w.out(), expected.size(), false);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(PpmDecoder, DamagedDataEndsTheEntryWithoutHarm) {
  const std::vector<uint8_t> data = test::ppmTextSample(30000, 7);
  PpmEncoder encoder(PpmSettings{8, 1});
  const std::vector<uint8_t> packed = packEntry(encoder, data, false);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::vector<uint8_t> damaged = packed;
    const std::vector<uint8_t> noise = test::ppmRandomSample(damaged.size(), seed);
    for (size_t i = 8 + seed * 13 % 200; i < damaged.size(); i += 97 + seed) damaged[i] ^= noise[i] | 1;
    test::MemoryUnpackIo io;
    LzDecoder decoder(io);
    const std::vector<uint8_t> out = unpackEntry(decoder, io, damaged, data.size(), false);
    EXPECT_LE(out.size(), data.size());
    EXPECT_NE(out, data);
  }
}

}  // namespace
}  // namespace zuk
