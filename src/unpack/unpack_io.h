// The decoders' only contact with the outside: packed bytes come in, unpacked bytes go out.
// The extraction engine's data pipe implements it; tests and benchmarks use plain buffers.
#pragma once

#include "platform/types.h"

namespace zuk {

// How a decoder ended an entry.
enum class UnpackResult {
  Done,         // the data ended as it should (the CRC has the last word)
  BadData,      // the packed data is damaged: it ended early or broke the format's rules
  Stopped,      // the input or the output failed (readPacked -1, writeUnpacked false)
  OutOfMemory,  // the decoder could not get memory it needed
};

class UnpackIo {
 public:
  virtual ~UnpackIo() = default;
  // Up to count packed bytes into buffer: the count delivered, 0 at the end of the data,
  // -1 on failure (the decoder then stops).
  virtual int32_t readPacked(uint8_t* buffer, int32_t count) = 0;
  // Takes count unpacked bytes; false when the output cannot go on (the decoder then stops).
  virtual bool writeUnpacked(const uint8_t* data, int32_t count) = 0;
};

}  // namespace zuk
