// Feeds arbitrary bytes to the LZ decoder as PPM blocks. The first input byte picks the
// model's order; the arena is capped at 1..4 MiB so that runs stay fast and small.
#include <cstdint>
#include <cstring>
#include <vector>

#include "unpack/lz_decoder.h"

using namespace zuk;

namespace {
class FuzzIo : public UnpackIo {
 public:
  const uint8_t* data = nullptr;
  size_t size = 0, at = 0;
  int32_t readPacked(uint8_t* buffer, int32_t count) override {
    const size_t n =
        size - at < static_cast<size_t>(count) ? size - at : static_cast<size_t>(count);
    std::memcpy(buffer, data + at, n);
    at += n;
    return static_cast<int32_t>(n);
  }
  bool writeUnpacked(const uint8_t*, int32_t) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // A PPM block header with a restart, the order from the input, a capped memory size.
  std::vector<uint8_t> stream = {static_cast<uint8_t>(0xA0 | (data[0] & 0x5F)),
                                 static_cast<uint8_t>(data[1] & 3)};
  stream.insert(stream.end(), data + 2, data + size);
  static FuzzIo io;
  static LzDecoder decoder(io);  // one decoder: later inputs also meet a model left behind
  io.data = stream.data();
  io.size = stream.size();
  io.at = 0;
  decoder.expectedSize = 1 << 20;
  decoder.unpack(29, (data[0] & 0x80) != 0);
  return 0;
}
