#include "unpack/bit_reader.h"

#include "platform/error_reporter.h"
#include "platform/runtime.h"

namespace zuk {

BitReader::BitReader(UnpackIo* input) : buffer(nullptr), source(input) {
  buffer = static_cast<uint8_t*>(memAlloc(kBufferSize + kPadding));
  if (!buffer) errorReporter().reportMemoryError();
  // Reads past the valid bytes see stale data; start with defined bytes everywhere.
  std::memset(buffer, 0, kBufferSize + kPadding);
}

BitReader::~BitReader() { memFree(buffer); }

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
  const int32_t want = (kBufferSize - inputEnd) & ~15;
  if (source) got = source->readPacked(buffer + inputEnd, want);
  if (got > 0) inputEnd += got < want ? got : want;
  inputBorder = inputEnd - kBorderMargin;
  return got != -1;
}

}  // namespace zuk
