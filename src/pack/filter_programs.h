// The packer's filters: our own programs for the filter machine (x86 call/jump addresses and
// byte deltas over N channels), the forward transforms they undo, detection by content, and
// the definition bodies that announce a filtered block in the LZ stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuk {

enum class PackFilterKind { None, X86, Delta };

// Largest block one filter covers; delta blocks keep room for their output after the input.
constexpr uint32_t kPackX86BlockMax = 0x3C000 - 1;
constexpr uint32_t kPackDeltaBlockMax = 0x1E000 - 1;
constexpr uint32_t kPackDeltaMaxChannels = 32;

// E8/E9 addresses, the same transform as the built-in X86CallsJumps (interpreted: too long
// to carry the built-in's length).
const std::vector<uint8_t>& x86FilterBytecode();
// Byte deltas over R0 channels, the same transform as the built-in ChannelDelta.
const std::vector<uint8_t>& deltaFilterBytecode();

// Forward transforms. x86: in place; false when some address cannot be represented (the
// block then stays unfiltered; data is left unchanged). delta: out gets size bytes.
bool x86Encode(uint8_t* data, uint32_t size, uint32_t fileOffset);
void deltaEncode(const uint8_t* in, uint8_t* out, uint32_t size, uint32_t channels);

// Which filter suits data by content: executables and libraries (MZ/PE, ELF, Mach-O headers,
// or dense E8/E9 with near targets) get X86; fixed-stride records (tables, raw images,
// audio) get Delta with the channel count that predicts best.
PackFilterKind detectPackFilter(const uint8_t* data, size_t size, uint32_t& channels);

// The body of a definition (flags in out[0], the body after it) for a block starting start
// bytes after the current position, length bytes long, with the given program number;
// newProgram sends the bytecode, r0 sets R0 when not 0.
struct FilterDefinitionBytes {
  uint8_t flags;
  std::vector<uint8_t> body;
};
FilterDefinitionBytes makeFilterDefinition(uint32_t programNumber, bool newProgram,
                                           const std::vector<uint8_t>& bytecode, uint32_t start,
                                           uint32_t length, uint32_t r0);

}  // namespace zuk
