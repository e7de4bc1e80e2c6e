// PPM blocks of the LZ stream: the block header, and one PPM step with its escape codes.
#include "unpack/lz_decoder.h"

namespace zuk {

bool LzDecoder::startPpmBlock() { return ppm.startBlock(ppmInput, ppmEscape); }

bool LzDecoder::ppmStep() {
  const int c = ppm.decodeByte();
  if (c < 0) return false;
  if (c != ppmEscape) {
    window[unpackPos++] = static_cast<uint8_t>(c);
    return true;
  }
  const int e = ppm.decodeByte();
  switch (e) {
    case -1:
    case kPpmEndOfEntry:
      return false;
    case kPpmNewTables:
      return readTableBlock();
    case kPpmFilter:
      return readPpmFilterDefinition();
    case kPpmMatch: {
      uint32_t distance = 0;
      for (int i = 0; i < 3; ++i) {
        const int b = ppm.decodeByte();
        if (b < 0) return false;
        distance = (distance << 8) | static_cast<uint32_t>(b);
      }
      const int length = ppm.decodeByte();
      if (length < 0) return false;
      return copyPpmMatch(static_cast<uint32_t>(length) + kPpmMatchLengthMin,
                          distance + kPpmMatchDistanceMin);
    }
    case kPpmRun: {
      const int length = ppm.decodeByte();
      if (length < 0) return false;
      return copyPpmMatch(static_cast<uint32_t>(length) + kPpmRunLengthMin, 1);
    }
    default:
      window[unpackPos++] = ppmEscape;
      return true;
  }
}

bool LzDecoder::copyPpmMatch(uint32_t length, uint32_t distance) {
  // Never overwrite bytes that have not been written out: copy what fits, write the window
  // out, go on. Copying in pieces gives the same bytes, since the copy runs byte by byte.
  while (length != 0) {
    uint32_t room = windowFull                ? 0
                    : flushedPos == unpackPos ? kWindowSize
                                              : ((flushedPos - unpackPos) & kWindowMask);
    if (room == 0) {
      flushWindow();
      if (writtenSize > expectedSize || outputFailed) return false;
      room = windowFull                ? 0
             : flushedPos == unpackPos ? kWindowSize
                                       : ((flushedPos - unpackPos) & kWindowMask);
      if (room == 0) return false;  // a pending filter holds the window
    }
    const uint32_t n = length < room ? length : room;
    copyMatch(n, distance);
    length -= n;
  }
  return true;
}

}  // namespace zuk
