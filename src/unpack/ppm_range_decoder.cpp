/*
 * Starts the range decoder over the full range, its code built from four big-endian bytes.
 */
#include "unpack/ppm_range_decoder.h"

namespace zuk {

void RangeDecoder::init(PpmByteSource& source) {
  input = &source;
  low = 0;
  code = 0;
  range = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) code = (code << 8) | input->readByte();
}

}  // namespace zuk
