// The LZ encoder with filters against the decoder: executables and sample data, forced and
// detected, every filtered level, solid runs, entries that end up stored, and the gain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pack/byte_sink.h"
#include "pack/lz_encoder.h"
#include "unpack/lz_decoder.h"

namespace zuk {
namespace {

using Bytes = std::vector<uint8_t>;

class MemoryIo : public UnpackIo {
 public:
  int32_t readPacked(uint8_t* buffer, int32_t count) override {
    const size_t n = std::min<size_t>(static_cast<size_t>(count), packed.size() - readPos);
    if (n) std::memcpy(buffer, packed.data() + readPos, n);
    readPos += n;
    return static_cast<int32_t>(n);
  }
  void writeUnpacked(const uint8_t* data, int32_t count) override {
    out.insert(out.end(), data, data + count);
  }
  Bytes packed;
  size_t readPos = 0;
  Bytes out;
};

uint32_t next(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// Machine-code-like bytes: calls and jumps to a few hundred functions, relative as in code.
Bytes fakeExecutable(size_t n, uint32_t seed) {
  Bytes v(n);
  v[0] = 'M', v[1] = 'Z';
  uint32_t functions[300];
  for (uint32_t& f : functions) f = next(seed) % static_cast<uint32_t>(n);
  static const uint8_t kOps[] = {0x8B, 0x45, 0x89, 0x55, 0x83, 0xC4, 0x50, 0x5D, 0xC3, 0x85};
  for (size_t i = 64; i < n;) {
    const uint32_t r = next(seed);
    if (r % 6 == 0 && i + 5 <= n) {
      v[i] = (r & 0x100) ? 0xE8 : 0xE9;
      const uint32_t rel = functions[(r >> 9) % 300] - static_cast<uint32_t>(i + 5);
      std::memcpy(&v[i + 1], &rel, 4);
      i += 5;
    } else {
      v[i++] = kOps[(r >> 12) % 10];
    }
  }
  return v;
}

// Interleaved 16-bit stereo samples of slowly varying tones.
Bytes fakeAudio(size_t n) {
  Bytes v(n);
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const double t = static_cast<double>(i / 4);
    const int16_t l = static_cast<int16_t>(9000 * std::sin(t / 41.0) + 2000 * std::sin(t / 7.3));
    const int16_t r = static_cast<int16_t>(7000 * std::cos(t / 57.0) + 1500 * std::sin(t / 5.1));
    std::memcpy(&v[i], &l, 2);
    std::memcpy(&v[i + 2], &r, 2);
  }
  return v;
}

struct Packed {
  Bytes bytes;
  bool stored;
};

std::vector<Packed> pack(LzEncoder& enc, const std::vector<Bytes>& entries, bool solid) {
  std::vector<Packed> out;
  for (size_t e = 0; e < entries.size(); ++e) {
    VectorSink sink;
    EXPECT_TRUE(enc.beginEntry(solid && e > 0, sink));
    const Bytes& d = entries[e];
    for (size_t at = 0; at < d.size(); at += 70001)
      EXPECT_TRUE(enc.encode(d.data() + at, std::min<size_t>(70001, d.size() - at), sink));
    EXPECT_TRUE(enc.endEntry(sink));
    out.push_back({sink.bytes, enc.wentStored()});
  }
  return out;
}

void expectRoundTrip(const std::vector<Packed>& packed, const std::vector<Bytes>& entries, bool solid) {
  MemoryIo io;
  LzDecoder dec(io);
  for (size_t e = 0; e < entries.size(); ++e) {
    if (packed[e].stored) {
      EXPECT_EQ(packed[e].bytes, entries[e]);
      continue;
    }
    io.packed = packed[e].bytes;
    io.readPos = 0;
    io.out.clear();
    dec.expectedSize = static_cast<int64_t>(entries[e].size());
    dec.unpack(29, solid && e > 0);
    ASSERT_EQ(io.out.size(), entries[e].size()) << e;
    EXPECT_TRUE(io.out == entries[e]) << e;
  }
}

size_t total(const std::vector<Packed>& p) {
  size_t n = 0;
  for (const Packed& x : p) n += x.bytes.size();
  return n;
}

TEST(FilterPack, ExecutablesRoundTripAndShrink) {
  const std::vector<Bytes> entries = {fakeExecutable(700000, 7), fakeExecutable(300000, 9)};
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
  EXPECT_LT(total(b), total(a) * 9 / 10);
  EXPECT_LT(total(c), total(a) * 9 / 10);
}

TEST(FilterPack, ForcedFiltersOnAnyDataStillRoundTrip) {
  Bytes noise(600000);
  uint32_t s = 99;
  for (uint8_t& b : noise) b = static_cast<uint8_t>(next(s));
  Bytes small = {0xE8, 1, 2, 3};
  const std::vector<Bytes> entries = {noise, small, fakeExecutable(50000, 3), {}};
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
