// Filter definitions in the LZ stream and the pending-filter walk of the window flush. Not
// supported yet: a definition stops the entry (the driver's CRC check reports it), so no
// filter is ever pending and the flush writes the window as it is.
//
// To fill in: readLzFilterDefinition (after main symbol 257), resetFilters (every non-solid
// entry), and writeDueFilters, which walks the pending filters from border with avail bytes
// decoded (kWindowSize when the window is full), writes the plain bytes before each due
// block with writeSpan, the filter output whole (adding it to writtenSize), and leaves
// border/avail at what is still to write; on a block not yet complete it sets flushedPos to
// border and returns false.
#include "unpack/lz_decoder.h"

namespace zuk {

bool LzDecoder::readLzFilterDefinition() { return false; }

void LzDecoder::resetFilters() {}

bool LzDecoder::writeDueFilters(uint32_t& border, uint32_t& avail) {
  (void)border;
  (void)avail;
  return true;
}

}  // namespace zuk
