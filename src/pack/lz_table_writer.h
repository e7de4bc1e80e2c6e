// The table block of the LZ stream: the 404 code lengths of a block's four alphabets, sent
// either fresh or as differences to the previous block's lengths, whichever is smaller,
// run-length coded and Huffman coded with the 20-symbol length code.
#pragma once

#include <cstdint>

#include "pack/lz_bit_writer.h"
#include "unpack/lz_tables.h"

namespace zuk {

// Bits a table block needs (its two header bits included, alignment not), sent as
// differences to oldLengths (delta) or fresh.
uint32_t tableBlockBits(const uint8_t* newLengths, const uint8_t* oldLengths, bool delta);

// Writes the table block in its smaller form; the caller has aligned the writer to a byte.
void writeTableBlock(LzBitWriter& out, const uint8_t* newLengths, const uint8_t* oldLengths);

}  // namespace zuk
