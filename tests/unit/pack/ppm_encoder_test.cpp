// The packer's PPM writer against the decoder: round trips across orders, memory sizes and
// kinds of data, long repeats sent as matches, restarts of a full model, solid continuation.
#include "pack/ppm_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_decoder.h"
#include "support/ppm_packing.h"
#include "support/ppm_test_coders.h"

namespace zuk {
namespace {

// A long repeat that the model has forgotten (random data restarts a 1 MiB model several
// times) goes out as copies, at low orders and at high ones, where only the longest copies
// pay; the repeat straddles pieces of input.
TEST(PpmEncoder, LongRepeatsGoOutAsMatches) {
  const std::vector<uint8_t> random = test::ppmRandomSample(400000, 51);
  std::vector<uint8_t> data = random;
  const std::vector<uint8_t> text = test::ppmTextSample(25000, 52);
  data.insert(data.end(), text.begin(), text.end());
  data.insert(data.end(), random.begin(), random.end());
  for (uint32_t order : {4u, 8u, 16u}) {
    SCOPED_TRACE("order " + std::to_string(order));
    PpmEncoder encoder(PpmSettings{order, 1});
    const std::vector<uint8_t> packed = test::packPpmEntry(encoder, data, false);
    EXPECT_GT(encoder.restarts(), 0u);
    test::DecoderRun run;
    EXPECT_EQ(run.entry(packed, data.size(), false), data);
    EXPECT_LT(packed.size(), random.size() + text.size() / 2);
  }
}

struct RoundTripCase {
  const char* kind;
  uint32_t order;
  uint32_t megabytes;
  size_t size;
};

TEST(PpmEncoder, RoundTripsAcrossOrdersAndMemory) {
  const RoundTripCase cases[] = {
      {"text", 2, 1, 100000},  {"text", 6, 24, 200000},  {"text", 16, 2, 200000},
      {"text", 64, 8, 200000}, {"binary", 6, 1, 150000}, {"binary", 19, 4, 150000},
      {"random", 4, 1, 60000}, {"random", 64, 1, 60000}, {"text", 10, 1, 0},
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
    const std::vector<uint8_t> packed = test::packPpmEntry(encoder, data, false);
    test::DecoderRun run;
    EXPECT_EQ(run.entry(packed, data.size(), false), data);
    if (kind == "text") {
      EXPECT_LT(packed.size(), data.size() / 3);
    }
  }
}

TEST(PpmEncoder, RestartsWhenTheArenaIsExhausted) {
  const std::vector<uint8_t> data = test::ppmBinarySample(700000, 9);
  PpmEncoder encoder(PpmSettings{16, 1});
  const std::vector<uint8_t> packed = test::packPpmEntry(encoder, data, false);
  EXPECT_GT(encoder.restarts(), 0u);
  test::DecoderRun run;
  EXPECT_EQ(run.entry(packed, data.size(), false), data);
}

TEST(PpmEncoder, SolidEntryContinuesTheModel) {
  const std::vector<uint8_t> first = test::ppmTextSample(80000, 4);
  const std::vector<uint8_t> second = test::ppmTextSample(80000, 5);
  PpmEncoder encoder(PpmSettings{8, 4});
  const std::vector<uint8_t> packed1 = test::packPpmEntry(encoder, first, false);
  const std::vector<uint8_t> packed2 = test::packPpmEntry(encoder, second, true);
  ASSERT_FALSE(packed2.empty());
  EXPECT_EQ(packed2[0] & 0x20, 0) << "the second block keeps the model";
  // A model that has seen the first entry codes the second in fewer bytes.
  PpmEncoder alone(PpmSettings{8, 4});
  EXPECT_LT(packed2.size(), test::packPpmEntry(alone, second, false).size());

  test::DecoderRun run;
  EXPECT_EQ(run.entry(packed1, first.size(), false), first);
  EXPECT_EQ(run.entry(packed2, second.size(), true), second);
}

}  // namespace
}  // namespace zuk
