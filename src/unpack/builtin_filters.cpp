/*
 * Recognizes filter bytecode by its length and CRC and runs native code in its place over the
 * filter's work memory. runBuiltinFilter reads the block size from regs[4] and each filter's
 * parameters from other registers. x86Calls and ia64Bundles rewrite the block in place. The other
 * four filters write their output behind the input at mem + size and record that position in the
 * global area, so they refuse blocks of half the work memory or more.
 */
#include "unpack/builtin_filters.h"

#include "platform/crc32.h"
#include "platform/portability.h"
#include "unpack/filter_machine.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zuk {

const BuiltinFilterSignature kBuiltinFilterSignatures[kBuiltinFilterCount] = {
    {53, 0xAD576887u, BuiltinFilterKind::X86Calls},
    {57, 0x3CD7E57Eu, BuiltinFilterKind::X86CallsJumps},
    {120, 0x3769893Fu, BuiltinFilterKind::Ia64Bundles},
    {29, 0x0E06077Du, BuiltinFilterKind::ChannelDelta},
    {149, 0x1C2C5DC8u, BuiltinFilterKind::PixelPredict},
    {216, 0xBC85E701u, BuiltinFilterKind::SamplePredict},
    {40, 0x46B9C560u, BuiltinFilterKind::EscapedCaps},
};

const BuiltinFilterSignature kPackerFilterSignatures[kPackerFilterCount] = {
    {71, 0x787CAA3Au, BuiltinFilterKind::X86CallsJumps},
    {53, 0x9B75899Eu, BuiltinFilterKind::ChannelDelta},
};

BuiltinFilterKind recognizeBuiltinFilter(const uint8_t* bytecode, uint32_t size) {
  bool lengthKnown = false;
  // The CRC is computed only for a length that some entry has.
  for (const BuiltinFilterSignature& s : kBuiltinFilterSignatures) lengthKnown |= s.length == size;
  for (const BuiltinFilterSignature& s : kPackerFilterSignatures) lengthKnown |= s.length == size;
  if (!lengthKnown) return BuiltinFilterKind::None;
  const uint32_t crc = crc32Of(bytecode, size);
  for (const BuiltinFilterSignature& s : kBuiltinFilterSignatures)
    if (s.length == size && s.crc == crc) return s.kind;
  for (const BuiltinFilterSignature& s : kPackerFilterSignatures)
    if (s.length == size && s.crc == crc) return s.kind;
  return BuiltinFilterKind::None;
}

namespace {

// Blocks for filters that write their output after the input must leave room for both.
constexpr uint32_t kHalfWork = kFilterWorkSize / 2;

// The first opcode byte (E8, or E8/E9 with jumps) at or after i and before end, or end. It
// compares sixteen bytes at a time where the processor can, else eight: x = 0 in exactly the
// bytes that are opcodes, and the lowest flagged byte of (x - 0x01..) & ~x & 0x80.. is the
// first zero byte of x (a borrow can only flag bytes above a zero one). Every read ends
// before end.
ZUK_FORCE_INLINE uint32_t findOpcode(const uint8_t* mem, uint32_t i, uint32_t end, bool jumps) {
  // Clearing the low bit makes E9 compare equal to E8, so jumps are found along with calls.
  const uint32_t opcodeMask = jumps ? 0xFE : 0xFF;
#if defined(__SSE2__)
  const __m128i mask16 = _mm_set1_epi8(static_cast<char>(opcodeMask));
  const __m128i opcode16 = _mm_set1_epi8(static_cast<char>(0xE8));
  for (; i + 16 <= end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + i));
    const uint32_t hits = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask16), opcode16)));
    // movemask sets one bit per matching byte, and the lowest set bit is the first match.
    if (hits) return i + lowestBit64(hits);
  }
#endif
  const uint64_t ignore = jumps ? 0xFEFEFEFEFEFEFEFEull : ~0ull;
  for (; i + 8 <= end; i += 8) {
    const uint64_t x = (loadLe64(mem + i) & ignore) ^ 0xE8E8E8E8E8E8E8E8ull;
    const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
    if (zero) return i + (lowestBit64(zero) >> 3);
  }
  for (; i < end; ++i)
    if ((mem[i] & opcodeMask) == 0xE8) return i;
  return end;
}

void x86Calls(uint8_t* mem, uint32_t size, uint32_t fileOffset, bool jumps) {
  // A block of four bytes or fewer has no room for an opcode and its operand.
  if (size >= kFilterWorkSize || size <= 4) return;
  // Opcode bytes at i < end; an operand may reach the block's last byte.
  const uint32_t end = size - 4;
  // A hit skips its four operand bytes, so they are never taken as opcodes.
  for (uint32_t i = findOpcode(mem, 0, end, jumps); i < end;
       i = findOpcode(mem, i + 5, end, jumps)) {
    // offset is the operand's place in the file: i = 10 and fileOffset 100 give 111, and a = 0x200
    // is stored as 0x191.
    const uint32_t offset = i + 1 + fileOffset;
    const uint32_t a = loadLe32(mem + i + 1);
    // A negative operand changes only when adding offset makes it non-negative: a = 0xFFFFFF00
    // with offset 300 is stored as 0x00FFFF00.
    if (a & 0x80000000u) {
      if (((a + offset) & 0x80000000u) == 0) storeLe32(mem + i + 1, a + 0x1000000);
    } else if (a < 0x1000000) {
      storeLe32(mem + i + 1, a - offset);
    }
  }
}

// Reads four bytes little-endian; pos & 7 plus n stays within their 32 bits for the 20-bit fields
// used here.
uint32_t getBits(const uint8_t* bundle, uint32_t pos, uint32_t n) {
  return (loadLe32(bundle + pos / 8) >> (pos & 7)) & ((1u << n) - 1);
}

void setBits(uint8_t* bundle, uint32_t value, uint32_t pos, uint32_t n) {
  const uint32_t shift = pos & 7;
  const uint32_t mask = ((1u << n) - 1) << shift;
  const uint32_t bits = value << shift;
  uint8_t* p = bundle + pos / 8;
  for (int j = 0; j < 4; ++j) {
    p[j] = static_cast<uint8_t>((p[j] & ~(mask >> (8 * j))) | (bits >> (8 * j)));
  }
}

void ia64Bundles(uint8_t* mem, uint32_t size, uint32_t fileOffset) {
  static const uint8_t kSlotMask[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  if (size >= kFilterWorkSize || size <= 21) return;
  // Bundles are 16 bytes and fileOffset counts them; stopping 21 bytes short keeps the four-byte
  // accesses, which reach byte 18 of a bundle, below size.
  for (uint32_t p = 0; p < size - 21; p += 16, ++fileOffset) {
    uint8_t* bundle = mem + p;
    const uint32_t tmpl = bundle[0] & 0x1F;
    if (tmpl < 16) continue;
    // The entry is chosen by template minus 16, and its bit s selects slot s.
    const uint32_t m = kSlotMask[tmpl - 16];
    for (uint32_t s = 0; s < 3; ++s) {
      if (!(m & (1u << s))) continue;
      // Slot s begins at bit 5 + 41 * s, so slot 2 begins at bit 87.
      const uint32_t start = s * 41 + 5;
      if (getBits(bundle, start + 37, 4) != 5) continue;
      const uint32_t v = getBits(bundle, start + 13, 20);
      // The 20-bit field is reduced by fileOffset modulo 2^20.
      setBits(bundle, (v - fileOffset) & 0xFFFFF, start + 13, 20);
    }
  }
}

// Channel counts at or above the block size have nothing to do past the first size
// channels; 64-bit positions keep huge counts from wrapping back into the block.
void channelDelta(uint8_t* mem, uint32_t size, uint32_t channels) {
  // The position is stored even when the block is refused.
  storeLe32(mem + kFilterGlobalAddr + kGlobalBlockPos, size);
  if (size >= kHalfWork) return;
  const uint32_t used = channels < size ? channels : size;
  uint32_t src = 0;
  for (uint32_t c = 0; c < used; ++c) {
    uint8_t prev = 0;
    // Channel c fills bytes size + c, size + c + channels and so on from consecutive input bytes:
    // with size 6 and 2 channels, inputs 0..2 go to 6, 8, 10 and inputs 3..5 go to 7, 9, 11.
    for (uint64_t d = uint64_t{size} + c; d < 2ull * size; d += channels) {
      // Each output is the running byte difference of prev and the input.
      prev = static_cast<uint8_t>(prev - mem[src++]);
      mem[d] = prev;
    }
  }
}

uint32_t absDiff(int32_t a, int32_t b) { return static_cast<uint32_t>(a > b ? a - b : b - a); }

void pixelPredict(uint8_t* mem, uint32_t size, uint32_t r0, uint32_t posR) {
  storeLe32(mem + kFilterGlobalAddr + kGlobalBlockPos, size);
  if (size >= kHalfWork) return;
  // An r0 below 3 wraps to nearly 2^32, so no pixel ever has a row above it.
  const uint64_t width = static_cast<uint32_t>(r0 - 3);
  uint8_t* dest = mem + size;
  uint32_t src = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    uint32_t prev = 0;
    for (uint32_t i = c; i < size; i += 3) {
      uint32_t predicted = prev;
      // The row above must exist: i - width >= 3 as a true difference, never wrapped.
      if (uint64_t{i} >= width + 3) {
        const uint8_t* upper = dest + (i - width);
        const int32_t up = upper[0], upLeft = upper[-3];
        // The neighbour closest to left + up - upLeft is chosen, with ties going to left and then
        // up: left 10, up 20 and upLeft 15 give 15, so upLeft is picked.
        const int32_t p = static_cast<int32_t>(prev) + up - upLeft;
        const uint32_t pa = absDiff(p, static_cast<int32_t>(prev)), pb = absDiff(p, up),
                       pc = absDiff(p, upLeft);
        if (pa <= pb && pa <= pc)
          predicted = prev;
        else if (pb <= pc)
          predicted = static_cast<uint32_t>(up);
        else
          predicted = static_cast<uint32_t>(upLeft);
      }
      prev = static_cast<uint8_t>(predicted - mem[src++]);
      dest[i] = static_cast<uint8_t>(prev);
    }
  }
  // From byte posR on, every third byte and the byte two after it get the byte between them added.
  for (uint64_t i = posR; i + 2 < size; i += 3) {
    const uint8_t g = dest[i + 1];
    dest[i] = static_cast<uint8_t>(dest[i] + g);
    dest[i + 2] = static_cast<uint8_t>(dest[i + 2] + g);
  }
}

void samplePredict(uint8_t* mem, uint32_t size, uint32_t channels) {
  storeLe32(mem + kFilterGlobalAddr + kGlobalBlockPos, size);
  if (size >= kHalfWork) return;
  const uint32_t used = channels < size ? channels : size;
  uint8_t* dest = mem + size;
  uint32_t src = 0;
  for (uint32_t c = 0; c < used; ++c) {
    uint32_t prev = 0, prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t err[7] = {};
    uint32_t n = 0;
    for (uint64_t i = c; i < size; i += channels, ++n) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      // The weights act as signed values in 32-bit wrapping arithmetic, and only the low byte of
      // the prediction is kept.
      uint32_t pred = ((8 * prev + k1 * d1 + k2 * d2 + k3 * d3) >> 3) & 0xFF;
      const uint32_t cur = mem[src++];
      pred -= cur;
      dest[i] = static_cast<uint8_t>(pred);
      prevDelta = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(pred - prev)));
      prev = pred;
      // e is the input as a signed byte times 8; each err[j] sums how far e lies from zero or from
      // plus or minus one delta.
      const int32_t e = static_cast<int32_t>(static_cast<int8_t>(cur)) * 8;
      const int32_t s1 = static_cast<int32_t>(d1), s2 = static_cast<int32_t>(d2),
                    s3 = static_cast<int32_t>(d3);
      err[0] += absDiff(e, 0);
      err[1] += absDiff(e, s1);
      err[2] += absDiff(e, -s1);
      err[3] += absDiff(e, s2);
      err[4] += absDiff(e, -s2);
      err[5] += absDiff(e, s3);
      err[6] += absDiff(e, -s3);
      // Every 32 samples, the first included, the weight for the smallest error moves one step and
      // the sums restart. Ties go to the lower index, so a win by err[0] changes nothing. Each
      // weight stays within -17..16.
      if (n % 32 == 0) {
        uint32_t best = 0;
        for (uint32_t j = 1; j < 7; ++j)
          if (err[j] < err[best]) best = j;
        for (uint32_t& x : err) x = 0;
        const int32_t sk1 = static_cast<int32_t>(k1), sk2 = static_cast<int32_t>(k2),
                      sk3 = static_cast<int32_t>(k3);
        switch (best) {
          case 1:
            if (sk1 >= -16) --k1;
            break;
          case 2:
            if (sk1 < 16) ++k1;
            break;
          case 3:
            if (sk2 >= -16) --k2;
            break;
          case 4:
            if (sk2 < 16) ++k2;
            break;
          case 5:
            if (sk3 >= -16) --k3;
            break;
          case 6:
            if (sk3 < 16) ++k3;
            break;
          default:
            break;
        }
      }
    }
  }
}

void escapedCaps(uint8_t* mem, uint32_t size) {
  if (size >= kHalfWork) return;
  uint32_t src = 0, dst = size;
  while (src < size) {
    uint8_t b = mem[src++];
    // Byte 2 escapes the byte after it: 2, 2 gives 2, and 2, 0x61 gives 0x41.
    if (b == 2) {
      b = mem[src++];
      if (b != 2) b = static_cast<uint8_t>(b - 32);
    }
    mem[dst++] = b;
  }
  storeLe32(mem + kFilterGlobalAddr + kGlobalBlockLength, dst - size);
  storeLe32(mem + kFilterGlobalAddr + kGlobalBlockPos, size);
}

}  // namespace

void runBuiltinFilter(BuiltinFilterKind kind, uint8_t* mem, const uint32_t* regs) {
  const uint32_t size = regs[4];
  switch (kind) {
    case BuiltinFilterKind::X86Calls:
      x86Calls(mem, size, regs[6], false);
      break;
    case BuiltinFilterKind::X86CallsJumps:
      x86Calls(mem, size, regs[6], true);
      break;
    case BuiltinFilterKind::Ia64Bundles:
      // The value is shifted to count 16-byte bundles, not bytes.
      ia64Bundles(mem, size, regs[6] >> 4);
      break;
    case BuiltinFilterKind::ChannelDelta:
      channelDelta(mem, size, regs[0]);
      break;
    case BuiltinFilterKind::PixelPredict:
      pixelPredict(mem, size, regs[0], regs[1]);
      break;
    case BuiltinFilterKind::SamplePredict:
      samplePredict(mem, size, regs[0]);
      break;
    case BuiltinFilterKind::EscapedCaps:
      escapedCaps(mem, size);
      break;
    case BuiltinFilterKind::None:
      break;
  }
}

}  // namespace zuk
