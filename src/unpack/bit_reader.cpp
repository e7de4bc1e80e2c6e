/*
 * Implements BitReader's byte reads and its refills from the source; each refill sets inputBorder
 * to inputEnd less kBorderMargin.
 */
#include "unpack/bit_reader.h"

#include "platform/runtime.h"

namespace zuk {

BitReader::BitReader(UnpackIo* input) : source(input) {
  // Reads past the valid bytes see stale data; start with defined bytes everywhere.
  std::memset(buffer, 0, sizeof buffer);
}

BitReader::~BitReader() = default;

uint32_t BitReader::readByte() {
  if (readPos > kBufferSize - kBorderMargin) (void)refill();
  if (readPos >= kBufferSize || readPos < 0) return 0;
  return buffer[readPos++];
}

bool BitReader::refill() {
  int32_t unread = inputEnd - readPos;
  if (unread < 0) return false;
  if (readPos > kMoveThreshold) {
    if (unread > 0) std::memmove(buffer, buffer + readPos, static_cast<size_t>(unread));
    readPos = 0;
    inputEnd = unread;
  }
  int32_t got = 0;
  // Asks for the free space rounded down to 16 bytes, so inputEnd 100 asks for 32656; unread bytes
  // were first slid to the front once over half the buffer was consumed.
  const int32_t want = (kBufferSize - inputEnd) & ~15;
  if (source) got = source->readPacked(buffer + inputEnd, want);
  if (got > 0) inputEnd += got < want ? got : want;
  inputBorder = inputEnd - kBorderMargin;
  if (got == -1) sourceFailed = true;
  return got != -1;
}

}  // namespace zuk
