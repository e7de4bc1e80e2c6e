// --method=auto: PPM where a sample says it pays, LZ elsewhere; the result decodes.
#include <gtest/gtest.h>

#include "pack/byte_sink.h"
#include "pack/method_chooser.h"
#include "support/bit_writer.h"
#include "support/ppm_test_coders.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

// One MethodChooser handles three entries in turn through BeginEntry, Encode and EndEntry. After
// each entry, choseLastPpm reports the choice: PPM is expected for text and not for random data.
TEST(PpmMethodChooser, PicksPerEntryAndDecodes) {
  struct Case {
    std::vector<uint8_t> data;
    bool ppm;
  };
  const Case cases[] = {
      {test::ppmTextSample(200000, 21), true},
      {test::ppmRandomSample(100000, 22), false},
      {test::ppmTextSample(50000, 23), true},
  };
  MethodChooser chooser(4, true, PpmSettings{});
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  for (const Case& c : cases) {
    VectorSink sink;
    // The chooser is reused for each entry, so any state that carries over between entries is
    // exercised too.
    ASSERT_TRUE(chooser.BeginEntry(false, sink));
    ASSERT_TRUE(chooser.Encode(c.data.data(), c.data.size(), sink));
    ASSERT_TRUE(chooser.EndEntry(sink));
    // The choice is checked before decoding, so a wrong pick is reported even if the output would
    // still decode.
    EXPECT_EQ(chooser.choseLastPpm(), c.ppm);
    if (chooser.Method() == 0x30) continue;  // stored: nothing to decode
    io.setInput(sink.bytes);
    io.output.clear();
    decoder.expectedSize = static_cast<int64_t>(c.data.size());
    decoder.unpack(29, false);
    EXPECT_TRUE(io.output == c.data);
  }
}

}  // namespace
}  // namespace zuk

namespace zuk {
namespace {

// parsePpmOption reads "order" or "order:megabytes". Per the rows, an empty value keeps the
// defaults 6 and 24, orders 1 and 65 fail while 64 passes, megabytes 0 and 257 fail while 256
// passes, and "20:1" gives order 19.
TEST(PpmMethodChooser, PpmOptionValues) {
  struct Case {
    const char* value;
    bool ok;
    uint32_t order, megabytes;
  };
  const Case cases[] = {
      {"", true, 6, 24},     {"8", true, 8, 24},     {"16:64", true, 16, 64},
      {"20:1", true, 19, 1}, {"64:256", true, 64, 256}, {"1", false, 6, 24},
      {"65", false, 6, 24},  {"8:0", false, 8, 24},  {"8:257", false, 8, 24},
      {"x", false, 6, 24},
  };
  for (const Case& c : cases) {
    PpmSettings s;
    EXPECT_EQ(parsePpmOption(c.value, s), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(s.order, c.order) << c.value;
      EXPECT_EQ(s.megabytes, c.megabytes) << c.value;
    }
  }
  // makeEntryEncoder returns an encoder for an empty name, one with method 0x35 for "ppm", and
  // null for a name it does not know.
  EXPECT_NE(makeEntryEncoder("", 5, true, PpmSettings{}), nullptr);
  EXPECT_EQ(makeEntryEncoder("ppm", 3, true, PpmSettings{})->Method(), 0x35);
  EXPECT_EQ(makeEntryEncoder("deflate", 3, true, PpmSettings{}), nullptr);
}

}  // namespace
}  // namespace zuk
