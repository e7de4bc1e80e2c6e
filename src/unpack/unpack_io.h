// The decoders' only contact with the outside: packed bytes come in, unpacked bytes go out.
// The extraction engine's data pipe implements it; tests and benchmarks use plain buffers.
#pragma once

#include "platform/types.h"

namespace zuk {

class UnpackIo {
 public:
  virtual ~UnpackIo() = default;
  // Up to count packed bytes into buffer: the count delivered, 0 at the end of the data,
  // -1 on failure (the decoder then stops).
  virtual int32_t readPacked(uint8_t* buffer, int32_t count) = 0;
  // Takes count unpacked bytes.
  virtual void writeUnpacked(const uint8_t* data, int32_t count) = 0;
};

}  // namespace zuk
