// The LZ encoder with filters against the decoder: executables and sample data, forced and
// detected, every filtered level, solid runs, entries that end up stored, and the gain.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pack/byte_sink.h"
#include "pack/lz_encoder.h"
#include "support/filter_samples.h"
#include "support/memory_decoder.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

using Bytes = std::vector<uint8_t>;
using test::fakeAudio;
using test::fakeExecutable;

// The threshold checks below were set on executables with this many call targets.
constexpr uint32_t kFunctions = 300;

// One packed entry. When the encoder ends it stored, the bytes are the entry's own bytes
// unchanged, so expectRoundTrip compares them directly instead of decoding them.
struct Packed {
  Bytes bytes;
  bool stored;
};

// Gives each entry its own sink and asks for solid continuation only from the second entry on.
// wentStored is read after endEntry, once the encoder has judged the whole entry.
std::vector<Packed> pack(LzEncoder& enc, const std::vector<Bytes>& entries, bool solid) {
  std::vector<Packed> out;
  for (size_t e = 0; e < entries.size(); ++e) {
    VectorSink sink;
    EXPECT_TRUE(enc.beginEntry(solid && e > 0, sink));
    const Bytes& d = entries[e];
    // Pieces of 70001 bytes, so they never line up with powers of two. A 700000-byte entry goes in
    // as nine full pieces and one of 69991 bytes.
    for (size_t at = 0; at < d.size(); at += 70001)
      EXPECT_TRUE(enc.encode(d.data() + at, std::min<size_t>(70001, d.size() - at), sink));
    EXPECT_TRUE(enc.endEntry(sink));
    out.push_back({sink.bytes, enc.wentStored()});
  }
  return out;
}

// Uses one DecoderRun for every entry, so a solid entry continues the window of the ones decoded
// before it. A stored entry never reaches the decoder.
void expectRoundTrip(const std::vector<Packed>& packed, const std::vector<Bytes>& entries,
                     bool solid) {
  test::DecoderRun run;
  for (size_t e = 0; e < entries.size(); ++e) {
    if (packed[e].stored) {
      EXPECT_EQ(packed[e].bytes, entries[e]);
      continue;
    }
    const Bytes out =
        run.entry(packed[e].bytes, static_cast<int64_t>(entries[e].size()), solid && e > 0);
    // Because this is an ASSERT, a size mismatch returns from the whole check, so later entries
    // are not compared.
    ASSERT_EQ(out.size(), entries[e].size()) << e;
    EXPECT_TRUE(out == entries[e]) << e;
  }
}

size_t total(const std::vector<Packed>& p) {
  size_t n = 0;
  for (const Packed& x : p) n += x.bytes.size();
  return n;
}

// Only the filtered output is decoded. The plain encoder serves only as the size to beat, at both
// levels, solid and not.
TEST(FilterPack, ExecutablesRoundTripAndShrink) {
  const std::vector<Bytes> entries = {fakeExecutable(700000, 7, kFunctions),
                                      fakeExecutable(300000, 9, kFunctions)};
  for (int level : {3, 5}) {
    for (bool solid : {false, true}) {
      LzEncoder plain(level, true);
      plain.setFilterMode(LzEncoder::FilterMode::Off);
      LzEncoder filtered(level, true);
      filtered.setFilterMode(LzEncoder::FilterMode::Auto);
      const auto a = pack(plain, entries, solid);
      const auto b = pack(filtered, entries, solid);
      expectRoundTrip(b, entries, solid);
      EXPECT_LT(total(b), total(a)) << level << solid;
    }
  }
}

TEST(FilterPack, SampleDataRoundTripsAndShrinks) {
  const std::vector<Bytes> entries = {fakeAudio(1200000), fakeAudio(100003)};
  LzEncoder plain(3, true);
  plain.setFilterMode(LzEncoder::FilterMode::Off);
  LzEncoder detected(3, true);
  detected.setFilterMode(LzEncoder::FilterMode::Auto);
  LzEncoder forced(3, true);
  forced.setFilterMode(LzEncoder::FilterMode::Delta, 4);
  const auto a = pack(plain, entries, true);
  const auto b = pack(detected, entries, true);
  const auto c = pack(forced, entries, true);
  expectRoundTrip(b, entries, true);
  expectRoundTrip(c, entries, true);
  // The filtered output must beat plain by over a tenth: a plain total of 1,000,000 bytes allows
  // at most 899,999.
  EXPECT_LT(total(b), total(a) * 9 / 10);
  EXPECT_LT(total(c), total(a) * 9 / 10);
}

// Forcing a filter must never break decoding, whatever the data is. The entries are noise, an E8
// byte with too few bytes after it for a full operand, a small executable and an empty entry.
TEST(FilterPack, ForcedFiltersOnAnyDataStillRoundTrip) {
  Bytes noise(600000);
  uint32_t s = 99;
  for (uint8_t& b : noise) b = static_cast<uint8_t>(test::xorshift32(s));
  Bytes small = {0xE8, 1, 2, 3};
  const std::vector<Bytes> entries = {noise, small, fakeExecutable(50000, 3, kFunctions), {}};
  for (auto mode : {LzEncoder::FilterMode::X86, LzEncoder::FilterMode::Delta}) {
    for (bool solid : {false, true}) {
      LzEncoder enc(4, true);
      enc.setFilterMode(mode, 3);
      expectRoundTrip(pack(enc, entries, solid), entries, solid);
    }
  }
}

}  // namespace
}  // namespace zuk
