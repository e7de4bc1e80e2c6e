/*
 * Provides the packer's two filter programs, each assembled once into bytecode, along with the
 * forward transforms those programs undo. It also holds content detection, which picks a filter
 * and a channel count, and builds the definition body that announces a filtered block. x86Encode
 * must mirror x86Program case by case, and deltaEncode the delta program; otherwise the unpacked
 * block differs from the input.
 */
#include "pack/filter_programs.h"

#include <cmath>
#include <cstring>

#include "pack/filter_assembler.h"
#include "platform/portability.h"
#include "unpack/builtin_filters.h"

namespace zuk {

namespace {

// Registers of the x86 program.
enum : uint32_t { rByte = 0, rPos = 1, rOffset = 2, rLimit = 3, rSize = 4, rSum = 5, rFile = 6 };

// E8/E9 addresses: rPos walks the block, rOffset is the address's position in the file.
FilterAssembler x86Program() {
  FilterAssembler a;
  const auto loop = a.newLabel(), found = a.newLabel(), positive = a.newLabel(),
             next = a.newLabel(), done = a.newLabel();
  // Blocks of kFilterWorkSize or more, or of 4 bytes or less, are left unchanged, as x86Encode
  // leaves them.
  a.op(kOpCompare, reg(rSize), imm(kFilterWorkSize));
  a.jump(kOpJumpAboveEqual, done);
  a.op(kOpMove, reg(rLimit), reg(rSize));
  a.op(kOpSubtract, reg(rLimit), imm(4));
  a.jump(kOpJumpBelowEqual, done);  // size <= 4
  a.op(kOpMove, reg(rPos), imm(0));
  a.bind(loop);
  a.op(kOpCompare, reg(rPos), reg(rLimit));
  a.jump(kOpJumpAboveEqual, done);
  a.op(kOpMoveZeroExt, reg(rByte), at(rPos));
  a.op(kOpIncrement, reg(rPos));
  a.op(kOpSubtract, reg(rByte), imm(0xE8));
  a.jump(kOpJumpZero, found);
  a.op(kOpDecrement, reg(rByte));
  a.jump(kOpJumpNotZero, loop);
  a.bind(found);
  // rOffset is the file position of the 32-bit value after the E8 or E9. A value from 0 below
  // 0x1000000 loses rOffset. A negative one gains 0x1000000 only when adding rOffset makes it
  // non-negative. Any other value stays. Example: with file offset 0x1000 and E8 at 0x10, a stored
  // 0x1031 minus 0x1011 gives 0x20.
  a.op(kOpMove, reg(rOffset), reg(rPos));
  a.op(kOpAdd, reg(rOffset), reg(rFile));
  a.op(kOpMove, reg(rByte), at(rPos));
  a.op(kOpCompare, reg(rByte), imm(0));
  a.jump(kOpJumpNotSign, positive);
  a.op(kOpMove, reg(rSum), reg(rByte));
  a.op(kOpAdd, reg(rSum), reg(rOffset));
  a.jump(kOpJumpSign, next);
  a.op(kOpAdd, reg(rByte), imm(0x1000000));
  a.op(kOpMove, at(rPos), reg(rByte));
  a.jump(kOpJump, next);
  a.bind(positive);
  a.op(kOpCompare, reg(rByte), imm(0x1000000));
  a.jump(kOpJumpAboveEqual, next);
  a.op(kOpSubtract, reg(rByte), reg(rOffset));
  a.op(kOpMove, at(rPos), reg(rByte));
  a.bind(next);
  a.op(kOpAdd, reg(rPos), imm(4));
  a.jump(kOpJump, loop);
  a.bind(done);
  return a;
}

}  // namespace

const std::vector<uint8_t>& x86FilterBytecode() {
  static const std::vector<uint8_t> code = x86Program().finish();
  return code;
}

const std::vector<uint8_t>& deltaFilterBytecode() {
  static const std::vector<uint8_t> code = [] {
    enum : uint32_t {
      rChannels = 0,
      rSrc = 1,
      rChannel = 2,
      rDest = 3,
      rLength = 4,
      rPrev = 5,
      rEnd = 6
    };
    FilterAssembler a;
    const auto outer = a.newLabel(), inner = a.newLabel(), next = a.newLabel(), done = a.newLabel();
    // The output goes from offset rLength on, right after the input, so both halves must fit in
    // the work area; rLength is also written into the global at kGlobalBlockPos.
    a.op(kOpMove, abs(kFilterGlobalAddr + kGlobalBlockPos), reg(rLength));
    a.op(kOpCompare, reg(rLength), imm(kFilterWorkSize / 2));
    a.jump(kOpJumpAboveEqual, done);
    a.op(kOpMove, reg(rSrc), imm(0));
    a.op(kOpMove, reg(rChannel), imm(0));
    a.op(kOpMove, reg(rEnd), reg(rLength));
    a.op(kOpAdd, reg(rEnd), reg(rLength));
    a.bind(outer);
    a.op(kOpCompare, reg(rChannel), reg(rChannels));
    a.jump(kOpJumpAboveEqual, done);
    a.op(kOpCompare, reg(rChannel), reg(rLength));
    a.jump(kOpJumpAboveEqual, done);
    a.op(kOpMove, reg(rDest), reg(rLength));
    a.op(kOpAdd, reg(rDest), reg(rChannel));
    a.op(kOpMove, reg(rPrev), imm(0));
    a.bind(inner);
    a.op(kOpCompare, reg(rDest), reg(rEnd));
    a.jump(kOpJumpAboveEqual, next);
    // Each output byte is the previous one minus the next input byte. Starting from 0, this turns
    // deltaEncode's values back, since 0 - (0 - x) gives x.
    a.op(kOpSubtract, reg(rPrev), at(rSrc), true);
    a.op(kOpMove, at(rDest), reg(rPrev), true);
    a.op(kOpIncrement, reg(rSrc));
    a.op(kOpAdd, reg(rDest), reg(rChannels));
    a.jump(kOpJumpBelowEqual, next);  // the position wrapped: past every block
    a.jump(kOpJump, inner);
    a.bind(next);
    a.op(kOpIncrement, reg(rChannel));
    a.jump(kOpJump, outer);
    a.bind(done);
    return a.finish();
  }();
  return code;
}

bool x86Encode(uint8_t* data, uint32_t size, uint32_t fileOffset) {
  if (size >= kFilterWorkSize || size <= 4) return true;
  std::vector<uint8_t> original(data, data + size);
  for (uint32_t i = 0; i < size - 4;) {
    const uint8_t b = data[i++];
    if (b != 0xE8 && b != 0xE9) continue;
    const uint32_t offset = i + fileOffset;
    const uint32_t x = loadLe32(data + i);
    const int32_t sx = static_cast<int32_t>(x);
    const uint32_t a = x + offset;
    uint32_t e;
    // An address that lands from 0 below 0x1000000 once offset is added is stored that way. Values
    // at 0x1000000 or above, and negatives still negative after adding offset, stay as they are.
    // The rest drop by 0x1000000 and must come out negative, yet non-negative with offset added.
    // Example: offset 0x1011 turns x = 0x20 into 0x1031.
    if (static_cast<int32_t>(a) >= 0 && a < 0x1000000) {
      e = a;
    } else if (sx >= 0x1000000) {
      e = x;
    } else if (sx < 0 && static_cast<int32_t>(x + offset) < 0) {
      e = x;
    } else {
      e = x - 0x1000000;
      if (!(static_cast<int32_t>(e) < 0 && static_cast<int32_t>(e + offset) >= 0)) {
        // Earlier addresses may already be rewritten, so the copy restores the whole block.
        std::memcpy(data, original.data(), size);
        return false;
      }
    }
    storeLe32(data + i, e);
    i += 4;
  }
  return true;
}

void deltaEncode(const uint8_t* in, uint8_t* out, uint32_t size, uint32_t channels) {
  uint32_t dst = 0;
  for (uint32_t c = 0; c < channels && c < size; ++c) {
    uint8_t prev = 0;
    // The output is channel-major, all of channel 0 and then channel 1, because the program reads
    // rSrc straight through. A 64-bit index keeps i + channels from wrapping.
    for (uint64_t i = c; i < size; i += channels) {
      out[dst++] = static_cast<uint8_t>(prev - in[i]);
      prev = in[i];
    }
  }
}

namespace {

bool looksExecutable(const uint8_t* d, size_t n) {
  if (n >= 64 && d[0] == 'M' && d[1] == 'Z') return true;
  if (n >= 16 && d[0] == 0x7F && d[1] == 'E' && d[2] == 'L' && d[3] == 'F') return true;
  if (n >= 4) {
    const uint32_t magic = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t>(d[3]) << 24);
    if (magic == 0xFEEDFACEu || magic == 0xFEEDFACFu) return true;
  }
  // Machine code without a known header: many E8 with small relative targets.
  size_t calls = 0, near = 0;
  for (size_t i = 0; i + 5 <= n; ++i) {
    if (d[i] != 0xE8) continue;
    ++calls;
    const int32_t rel = static_cast<int32_t>(d[i + 1] | (d[i + 2] << 8) | (d[i + 3] << 16) |
                                             (static_cast<uint32_t>(d[i + 4]) << 24));
    if (rel > -0x100000 && rel < 0x100000) ++near;
  }
  // Needs at least 4096 bytes, more than one E8 per 200 bytes and over 80 percent of their signed
  // targets within 0x100000. Example: 8192 bytes need 41 E8s, and 41 E8s need 33 near ones.
  return n >= 4096 && calls * 200 > n && near * 10 > calls * 8;
}

// Order-0 entropy in bits of a byte histogram.
double entropyBits(const uint32_t* hist, size_t total) {
  double bits = 0;
  for (int i = 0; i < 256; ++i) {
    if (!hist[i]) continue;
    const double p = static_cast<double>(hist[i]) / static_cast<double>(total);
    bits -= static_cast<double>(hist[i]) * std::log2(p);
  }
  return bits;
}

// The stride whose byte deltas have clearly less order-0 entropy than the bytes themselves.
// Judged on the first 64 KiB, and not at all for text: trying every stride costs as much as
// a good part of the compression itself.
uint32_t bestDeltaChannels(const uint8_t* d, size_t n) {
  if (n < 4096) return 0;
  const size_t sample = n < (1u << 16) ? n : (1u << 16);
  uint32_t hist[256] = {};
  for (size_t i = 0; i < sample; ++i) ++hist[d[i]];
  size_t textBytes = hist[0x09] + hist[0x0A] + hist[0x0D];  // tab, line feed, return
  for (int c = 0x20; c < 0x7F; ++c) textBytes += hist[c];
  // Data that is nine tenths printable or whitespace counts as text.
  if (textBytes * 10 >= sample * 9) return 0;
  const double raw = entropyBits(hist, sample) / static_cast<double>(sample);
  uint32_t best = 0;
  double bestBits = raw;
  for (uint32_t ch = 1; ch <= kPackDeltaMaxChannels; ++ch) {
    uint32_t h[256] = {};
    for (size_t i = ch; i < sample; ++i) ++h[static_cast<uint8_t>(d[i] - d[i - ch])];
    const double bits = entropyBits(h, sample - ch) / static_cast<double>(sample - ch);
    // A larger stride must earn its place.
    if (bits < bestBits - 0.05) {
      best = ch;
      bestBits = bits;
    }
  }
  // Worth a filter only when the deltas save a good part of every byte.
  if (best == 0 || bestBits > raw * 0.8) return 0;
  return best;
}

}  // namespace

PackFilterKind detectPackFilter(const uint8_t* data, size_t size, uint32_t& channels) {
  channels = 0;
  // X86 wins over Delta whenever both fit, and channels then stays 0.
  if (looksExecutable(data, size)) return PackFilterKind::X86;
  channels = bestDeltaChannels(data, size);
  return channels ? PackFilterKind::Delta : PackFilterKind::None;
}

FilterDefinitionBytes makeFilterDefinition(uint32_t programNumber, bool newProgram,
                                           const std::vector<uint8_t>& bytecode, uint32_t start,
                                           uint32_t length, uint32_t r0) {
  FilterAssembler::Bits body;
  uint8_t flags = 0x80 | 0x20;
  body.putNumber(programNumber + 1);
  body.putNumber(start);
  body.putNumber(length);
  if (r0 != 0) {
    flags |= 0x10;
    // When r0 is set, a seven-bit field with only its lowest bit set comes before R0's value.
    body.put(1, 7);
    body.putNumber(r0);
  }
  if (newProgram) {
    body.putNumber(static_cast<uint32_t>(bytecode.size()));
    for (uint8_t b : bytecode) body.put(b, 8);
  }
  return FilterDefinitionBytes{flags, body.bytes()};
}

}  // namespace zuk
