// The PPM range decoder's bytes come from the LZ decoder's bit reader.
#pragma once

#include "unpack/bit_reader.h"
#include "unpack/ppm_range_decoder.h"

namespace zuk {

class PpmBitReaderSource : public PpmByteSource {
 public:
  explicit PpmBitReaderSource(BitReader& r) : reader(r) {}
  uint32_t readByte() override { return reader.readByte(); }

 private:
  BitReader& reader;
};

}  // namespace zuk
