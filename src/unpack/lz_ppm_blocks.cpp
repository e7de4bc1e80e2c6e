// PPM blocks of the LZ stream. Not decoded yet: a block that asks for PPM stops the entry,
// and the driver's CRC check reports it.
//
// To fill in: startPpmBlock reads the block header with the reader's readByte (the byte
// holding the announcing bit first) and may set ppmEscape; ppmStep decodes one byte and
// handles the escape codes (0 table block, 2 end, 3 filter, 4 and 5 matches through
// copyMatch, which must not overrun unwritten window bytes: PPM matches reach 287 bytes,
// beyond the main loop's flush margin).
#include "unpack/lz_decoder.h"

namespace zuk {

bool LzDecoder::startPpmBlock() { return false; }

bool LzDecoder::ppmStep() { return false; }

}  // namespace zuk
