// Code lengths for a block's alphabets: Huffman lengths limited to a maximum (15 for the LZ
// stream), so that the decoder's canonical tables can be built from them.
#pragma once

#include <cstdint>

namespace zuk {

// lengths[i] receives the code length of symbol i (0 when freq[i] is 0). A single used
// symbol gets length 1. count is at most 512.
void buildCodeLengths(const uint32_t* freq, uint32_t count, uint32_t maxLength, uint8_t* lengths);

// Bits needed to send the symbols counted in freq with these lengths.
uint64_t codedBits(const uint32_t* freq, const uint8_t* lengths, uint32_t count);

}  // namespace zuk
