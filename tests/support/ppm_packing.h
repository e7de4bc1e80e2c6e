// PPM entries made by the packer's encoder, for the tests that decode them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pack/byte_sink.h"
#include "pack/ppm_encoder.h"

namespace zuk::test {

// One entry, handed over in pieces as the archive writer streams files.
inline std::vector<uint8_t> packPpmEntry(PpmEncoder& encoder, const std::vector<uint8_t>& data,
                                         bool solid) {
  VectorSink sink;
  EXPECT_TRUE(encoder.beginEntry(solid, sink));
  for (size_t at = 0; at < data.size(); at += 40000) {
    const size_t n = data.size() - at < 40000 ? data.size() - at : 40000;
    EXPECT_TRUE(encoder.encode(data.data() + at, n, sink));
  }
  EXPECT_TRUE(encoder.endEntry(sink));
  return sink.bytes;
}

}  // namespace zuk::test
