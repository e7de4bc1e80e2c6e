// Placeholder decoder: owns its window and accepts the calls, but decodes nothing yet, so a
// compressed entry fails its CRC check cleanly.
#include "unpack/lz_decoder.h"

#include "platform/error_reporter.h"
#include "platform/runtime.h"

namespace zuk {

LzDecoder::LzDecoder(UnpackIo& input) : io(input), window(nullptr) {
  window = static_cast<uint8_t*>(memAlloc(kWindowSize));
  if (!window) errorReporter().reportMemoryError();
}

LzDecoder::~LzDecoder() { memFree(window); }

void LzDecoder::unpack(int version, bool solid) {
  (void)solid;
  if (version != 29 && version != 36) return;
  (void)io;
}

}  // namespace zuk
