// --method=auto: PPM where a sample says it pays, LZ elsewhere; the result decodes.
#include <gtest/gtest.h>

#include "pack/byte_sink.h"
#include "pack/method_chooser.h"
#include "support/byte_vectors.h"
#include "support/memory_decoder.h"
#include "support/ppm_test_coders.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

using test::concat;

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
  MethodChooser chooser(4, true, PpmSettings{}, true, LzFilterChoice(), MethodTradeOff::sizeOnly());
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  for (const Case& c : cases) {
    VectorSink sink;
    ASSERT_TRUE(chooser.beginEntry(false, sink));
    ASSERT_TRUE(chooser.encode(c.data.data(), c.data.size(), sink));
    ASSERT_TRUE(chooser.endEntry(sink));
    EXPECT_EQ(chooser.choseLastPpm(), c.ppm);
    if (chooser.method() == 0x30) continue;  // stored: nothing to decode
    io.setInput(sink.bytes);
    io.output.clear();
    decoder.expectedSize = static_cast<int64_t>(c.data.size());
    decoder.unpack(29, false);
    EXPECT_TRUE(io.output == c.data);
  }
}

// A solid run switches between the methods entry by entry; one decoder runs through it all.
// Entry 3 repeats entry 2's bytes, which PPM copies from the window that LZ filled: with
// the x86 filter the window holds the filtered bytes, not the raw ones.
TEST(PpmMethodChooser, SolidRunSwitchesMethodsPerEntry) {
  const std::vector<uint8_t> random = test::ppmRandomSample(100000, 31);
  struct Entry {
    std::vector<uint8_t> data;
    bool ppm;
  };
  const Entry run[] = {
      {test::ppmTextSample(200000, 32), true},
      {random, false},
      {concat({test::ppmTextSample(150000, 33), random, test::ppmTextSample(30000, 34)}), true},
      {test::ppmTextSample(5000, 35), true},  // too small to judge: the run stays in PPM
      {test::ppmRandomSample(50000, 36), false},
      {test::ppmTextSample(5000, 37), false},  // stays in LZ
      {test::ppmTextSample(100000, 38), true},
  };
  for (LzEncoder::FilterMode filter : {LzEncoder::FilterMode::Off, LzEncoder::FilterMode::X86}) {
    SCOPED_TRACE(filter == LzEncoder::FilterMode::Off ? "no filter" : "x86 filter");
    MethodChooser chooser(5, true, PpmSettings{}, true, LzFilterChoice{filter, 0},
                          MethodTradeOff::sizeOnly());
    test::MemoryUnpackIo io;
    LzDecoder decoder(io);
    for (size_t i = 0; i < sizeof run / sizeof run[0]; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      const Entry& e = run[i];
      VectorSink sink;
      ASSERT_TRUE(chooser.beginEntry(i > 0, sink));
      // In pieces, as the writer hands them over.
      for (size_t at = 0; at < e.data.size(); at += 40000) {
        const size_t n = std::min<size_t>(40000, e.data.size() - at);
        ASSERT_TRUE(chooser.encode(e.data.data() + at, n, sink));
      }
      ASSERT_TRUE(chooser.endEntry(sink));
      EXPECT_EQ(chooser.choseLastPpm(), e.ppm);
      // The repeat of the random entry costs next to nothing as matches.
      if (i == 2 && filter == LzEncoder::FilterMode::Off) {
        EXPECT_LT(sink.bytes.size(), 100000u);
      }
      io.setInput(sink.bytes);
      io.output.clear();
      decoder.expectedSize = static_cast<int64_t>(e.data.size());
      decoder.unpack(29, i > 0);
      EXPECT_TRUE(io.output == e.data);
    }
  }
}

// A first entry that LZ stores never reaches the decoder; the PPM entry after it in the
// run must not refer to it.
TEST(PpmMethodChooser, StoredFirstEntryLeavesNoHistory) {
  const std::vector<uint8_t> random = test::ppmRandomSample(60000, 41);
  const std::vector<uint8_t> second = concat({test::ppmTextSample(150000, 42), random});
  MethodChooser chooser(5, true, PpmSettings{}, true, LzFilterChoice(), MethodTradeOff::sizeOnly());
  test::MemoryUnpackIo io;
  LzDecoder decoder(io);
  VectorSink first;
  ASSERT_TRUE(chooser.beginEntry(false, first));
  ASSERT_TRUE(chooser.encode(random.data(), random.size(), first));
  ASSERT_TRUE(chooser.endEntry(first));
  EXPECT_EQ(chooser.method(), 0x30);
  VectorSink sink;
  ASSERT_TRUE(chooser.beginEntry(true, sink));
  ASSERT_TRUE(chooser.encode(second.data(), second.size(), sink));
  ASSERT_TRUE(chooser.endEntry(sink));
  EXPECT_TRUE(chooser.choseLastPpm());
  io.setInput(sink.bytes);
  decoder.expectedSize = static_cast<int64_t>(second.size());
  decoder.unpack(29, true);
  EXPECT_TRUE(io.output == second);
}

}  // namespace
}  // namespace zuk

namespace zuk {
namespace {

TEST(PpmMethodChooser, PpmOptionValues) {
  struct Case {
    const char* value;
    bool ok;
    uint32_t order, megabytes;
  };
  const Case cases[] = {
      {"", true, 16, 64},        {"8", true, 8, 64},   {"6:24", true, 6, 24}, {"20:1", true, 19, 1},
      {"64:256", true, 64, 256}, {"1", false, 16, 64}, {"65", false, 16, 64}, {"8:0", false, 8, 64},
      {"8:257", false, 8, 64},   {"x", false, 16, 64},
  };
  for (const Case& c : cases) {
    PpmSettings s;
    EXPECT_EQ(parsePpmOption(c.value, s), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(s.order, c.order) << c.value;
      EXPECT_EQ(s.megabytes, c.megabytes) << c.value;
    }
  }
  EXPECT_NE(makeEntryEncoder("", 5, true, PpmSettings{}), nullptr);
  EXPECT_EQ(makeEntryEncoder("ppm", 3, true, PpmSettings{})->method(), 0x35);
  EXPECT_EQ(makeEntryEncoder("deflate", 3, true, PpmSettings{}), nullptr);
}

}  // namespace
}  // namespace zuk

namespace zuk {
namespace {

using test::concat;

// One entry of three parts: packed data (LZ), text (PPM), packed data again (LZ). Each
// coder's part refers back to bytes the other coded: the text part ends with a copy of
// the first part, the last part starts with one. The solid entry after it must still
// decode: both coders came out of the entry in step with the decoder.
TEST(PpmMethodChooser, EntrySwitchesMethodsPartByPart) {
  const size_t kPart = MethodChooser::kPartSize;
  const std::vector<uint8_t> first = test::ppmRandomSample(kPart, 51);
  std::vector<uint8_t> text = test::ppmTextSample(kPart - 150000, 52);
  text.insert(text.end(), first.begin(), first.begin() + 150000);
  std::vector<uint8_t> last(first.begin() + 100000, first.begin() + 100000 + kPart / 2);
  const std::vector<uint8_t> fresh = test::ppmRandomSample(kPart / 2, 53);
  last.insert(last.end(), fresh.begin(), fresh.end());
  const std::vector<uint8_t> entry = concat({first, text, last});
  const std::vector<uint8_t> next = test::ppmTextSample(100000, 54);
  for (LzEncoder::FilterMode filter : {LzEncoder::FilterMode::Off, LzEncoder::FilterMode::X86}) {
    SCOPED_TRACE(filter == LzEncoder::FilterMode::Off ? "no filter" : "x86 filter");
    MethodChooser chooser(4, true, PpmSettings{}, true, LzFilterChoice{filter, 0},
                          MethodTradeOff::sizeOnly());
    test::MemoryUnpackIo io;
    LzDecoder decoder(io);
    VectorSink sink;
    ASSERT_TRUE(chooser.beginEntry(false, sink));
    // In pieces that do not line up with the parts.
    for (size_t at = 0; at < entry.size(); at += 300000) {
      const size_t n = std::min<size_t>(300000, entry.size() - at);
      ASSERT_TRUE(chooser.encode(entry.data() + at, n, sink));
    }
    ASSERT_TRUE(chooser.endEntry(sink));
    EXPECT_EQ(chooser.partsOfLastEntry(), 3u);
    EXPECT_EQ(chooser.ppmPartsOfLastEntry(), 1u);
    EXPECT_FALSE(chooser.choseLastPpm());
    // The copies cost next to nothing: only the text and the fresh random bytes remain.
    EXPECT_LT(sink.bytes.size(), kPart + kPart / 2 + 300000);
    io.setInput(sink.bytes);
    decoder.expectedSize = static_cast<int64_t>(entry.size());
    decoder.unpack(29, false);
    EXPECT_TRUE(io.output == entry);

    VectorSink sink2;
    ASSERT_TRUE(chooser.beginEntry(true, sink2));
    ASSERT_TRUE(chooser.encode(next.data(), next.size(), sink2));
    ASSERT_TRUE(chooser.endEntry(sink2));
    io.setInput(sink2.bytes);
    io.output.clear();
    decoder.expectedSize = static_cast<int64_t>(next.size());
    decoder.unpack(29, true);
    EXPECT_TRUE(io.output == next);
  }
}

// The default weighs extraction time: PPM must save, per byte of input, what its slower
// decoding costs at the download speed.
TEST(PpmMethodChooser, TradeOffWeighsSavedBytesAgainstDecodingTime) {
  struct Case {
    MethodTradeOff model;
    uint64_t saved, part;
    bool worth;
  };
  const Case cases[] = {
      {MethodTradeOff(), 150000, 1000000, true},  // 0.15 s to download, 0.15 s to decode
      {MethodTradeOff(), 149999, 1000000, false},
      {MethodTradeOff{100000, 150}, 15000, 1000000, true},  // a slow line: 0.15 s
      {MethodTradeOff::sizeOnly(), 1, 1000000, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.model.worthIt(c.saved, c.part), c.worth) << c.saved << " of " << c.part;

  // Ordinary text saves far less than that, and goes LZ by default.
  const std::vector<uint8_t> text = test::ppmTextSample(300000, 55);
  for (bool sizeOnly : {false, true}) {
    MethodChooser chooser(4, true, PpmSettings{}, true, LzFilterChoice(),
                          sizeOnly ? MethodTradeOff::sizeOnly() : MethodTradeOff());
    VectorSink sink;
    ASSERT_TRUE(chooser.beginEntry(false, sink));
    ASSERT_TRUE(chooser.encode(text.data(), text.size(), sink));
    ASSERT_TRUE(chooser.endEntry(sink));
    EXPECT_EQ(chooser.choseLastPpm(), sizeOnly);
  }
}

}  // namespace
}  // namespace zuk
