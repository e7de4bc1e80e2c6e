// Feeds arbitrary bytes to the LZ decoder as up to three entries of a run, the later ones
// solid or not, through a memory UnpackIo in reads of varying size.
//
// Layout: byte 0 flags (bit 0/1: entry 2/3 solid, bit 2: version 36 instead of 29, bits 3..5:
// read size class), bytes 1..2 expected size in KiB (little-endian), bytes 3..4 and 5..6 the
// lengths of entries 1 and 2; the rest is the packed data, entry 3 taking what is left.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filter_steps.h"
#include "unpack/lz_decoder.h"

using namespace zuk;

namespace {

class FuzzIo : public UnpackIo {
 public:
  const uint8_t* data = nullptr;
  size_t left = 0;
  size_t maxRead = 1;
  int64_t written = 0;
  int32_t readPacked(uint8_t* buffer, int32_t count) override {
    if (count < 0) __builtin_trap();
    const size_t n = std::min({static_cast<size_t>(count), left, maxRead});
    std::memcpy(buffer, data, n);
    data += n;
    left -= n;
    return static_cast<int32_t>(n);
  }
  bool writeUnpacked(const uint8_t* bytes, int32_t count) override {
    if (count < 0) __builtin_trap();
    // Touch the bytes so the sanitizer sees every read.
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < count; i += 4096) sink = sink ^ bytes[i];
    if (count) sink = sink ^ bytes[count - 1];
    written += count;
    return true;
  }
};

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  static FuzzIo io;
  static LzDecoder* decoder = new LzDecoder(io);
  decoder->setFilterStepBudget(kFuzzFilterSteps);
  const uint8_t flags = data[0];
  const int64_t expected = static_cast<int64_t>(le16(data + 1)) * 1024 + (flags & 0x40 ? 7 : 0);
  size_t lengths[3] = {le16(data + 3), le16(data + 5), 0};
  const size_t sizes[8] = {1, 16, 100, 4096, 0x8000, 3, 64, 1000};
  io.maxRead = sizes[(flags >> 3) & 7];
  const uint8_t* p = data + 7;
  size_t rest = size - 7;
  lengths[0] = std::min(lengths[0], rest);
  lengths[1] = std::min(lengths[1], rest - lengths[0]);
  lengths[2] = rest - lengths[0] - lengths[1];
  const int version = (flags & 4) ? 36 : 29;
  for (int e = 0; e < 3; ++e) {
    io.data = p;
    io.left = lengths[e];
    io.written = 0;
    decoder->expectedSize = expected;
    const bool solid = e == 0 ? false : ((flags >> (e - 1)) & 1) != 0;
    decoder->unpack(version, solid);
    // Nothing reaches the output that the decoder did not count. Plain writes stop at the
    // expected size, but a filter's output is written whole, so the output may pass it.
    if (io.written > decoder->writtenSize) __builtin_trap();
    p += lengths[e];
  }
  return 0;
}
