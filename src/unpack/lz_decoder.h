// LzDecoder turns the packed data of one entry (unpack versions 29 and 36) into its bytes
// through a 4 MiB cyclic window. One decoder serves a whole run, so solid entries continue
// from the previous entry's window and tables.
#pragma once

#include "unpack/lz_tables.h"
#include "unpack/unpack_io.h"

namespace zuk {

class LzDecoder {
 public:
  // Allocates the window (failure is the out-of-memory exit) and resets as for a non-solid
  // entry. The window is not cleared.
  explicit LzDecoder(UnpackIo& io);
  ~LzDecoder();
  LzDecoder(const LzDecoder&) = delete;
  LzDecoder& operator=(const LzDecoder&) = delete;

  // Unpacked size of the current entry; set by the caller before every unpack.
  int64_t expectedSize = 0;

  // Decodes one entry; solid continues the previous one. Only versions 29 and 36 are
  // decoded; others return at once and write nothing. The caller judges the result by the
  // CRC and byte counts it sees on the output side.
  void unpack(int version, bool solid);

 private:
  UnpackIo& io;
  uint8_t* window;
};

}  // namespace zuk
