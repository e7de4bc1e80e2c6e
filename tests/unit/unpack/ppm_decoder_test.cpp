// PPM blocks through the LZ decoder: missing models, order 1, escape codes, matches that pass
// the free window space, and damaged data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/ppm_encoder.h"
#include "support/memory_decoder.h"
#include "support/ppm_packing.h"
#include "support/ppm_test_coders.h"

namespace zuk {
namespace {

TEST(PpmDecoder, BlockWithoutModelFails) {
  // A PPM block that continues a model (bit 5 clear) on a decoder that never had one.
  const std::vector<uint8_t> packed = {0x85, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  test::DecoderRun run;
  EXPECT_TRUE(run.entry(packed, 10, false).empty());
}

TEST(PpmDecoder, OrderOneReleasesTheModel) {
  const std::vector<uint8_t> data = test::ppmTextSample(5000);
  PpmEncoder encoder(PpmSettings{6, 1});
  const std::vector<uint8_t> packed = test::packPpmEntry(encoder, data, false);
  test::DecoderRun run;
  ASSERT_EQ(run.entry(packed, data.size(), false), data);
  // Order bits 0 with a restart: order 1, which fails and drops the arena ...
  const std::vector<uint8_t> orderOne = {0xA0, 0x00, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(run.entry(orderOne, 10, false).empty());
  // ... so that a block continuing the model fails too.
  const std::vector<uint8_t> carryOn = {0x85, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(run.entry(carryOn, 10, true).empty());
}

TEST(PpmDecoder, EscapeCodesWithAChosenEscape) {
  PpmBlockWriter w;
  ASSERT_TRUE(w.beginBlock(true, PpmSettings{6, 1}, true, 'e'));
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

  test::DecoderRun run;
  EXPECT_EQ(run.entry(packed, expected.size() + 5, false), expected);
}

TEST(PpmDecoder, NewTableBlockSwitchesToAnotherPpmBlock) {
  PpmBlockWriter w;
  ASSERT_TRUE(w.beginBlock(true, PpmSettings{4, 1}, false, 2));
  ASSERT_TRUE(w.literal('A'));
  ASSERT_TRUE(w.endBlock(0));
  ASSERT_TRUE(w.beginBlock(false, PpmSettings{4, 1}, true, 'Z'));  // same model, new escape
  ASSERT_TRUE(w.literal('B'));
  ASSERT_TRUE(w.literal(2));
  ASSERT_TRUE(w.endBlock(2));
  test::DecoderRun run;
  const std::vector<uint8_t> expected = {'A', 'B', 2};
  EXPECT_EQ(run.entry(w.out(), 3, false), expected);
}

TEST(PpmDecoder, MatchLongerThanTheFreeWindowSpace) {
  // Fill the window to 270 bytes short of its end without a flush, then copy 287 bytes.
  PpmBlockWriter w;
  ASSERT_TRUE(w.beginBlock(true, PpmSettings{4, 1}, false, 2));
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
  test::DecoderRun run;
  const std::vector<uint8_t> out = run.entry(w.out(), expected.size(), false);
  ASSERT_EQ(out.size(), expected.size());
  EXPECT_TRUE(out == expected);
}

TEST(PpmDecoder, DamagedDataEndsTheEntryWithoutHarm) {
  const std::vector<uint8_t> data = test::ppmTextSample(30000, 7);
  PpmEncoder encoder(PpmSettings{8, 1});
  const std::vector<uint8_t> packed = test::packPpmEntry(encoder, data, false);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::vector<uint8_t> damaged = packed;
    const std::vector<uint8_t> noise = test::ppmRandomSample(damaged.size(), seed);
    for (size_t i = 8 + seed * 13 % 200; i < damaged.size(); i += 97 + seed)
      damaged[i] ^= noise[i] | 1;
    test::DecoderRun run;
    const std::vector<uint8_t> out = run.entry(damaged, data.size(), false);
    EXPECT_LE(out.size(), data.size());
    EXPECT_NE(out, data);
  }
}

}  // namespace
}  // namespace zuk
