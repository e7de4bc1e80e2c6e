/*
 * Sets up and restarts the PPM model. The constructor fills the tables that map counts and bytes
 * to rows and columns of the weight tables. startBlock reads a block header and either continues
 * the model already in the arena or sizes a new arena and builds a fresh model. restartModel
 * rebuilds the root context with every byte at weight one and resets the adaptive weights;
 * startModel needs the arena started first. restartAfterExhaustion reuses restartModel when the
 * arena fills, and leaves maskEpoch at 0 so codeByte clears the exclusion stamps after the byte.
 */
#include "unpack/ppm_model.h"

#include "unpack/ppm_model_coding.h"

namespace zuk {

namespace {
constexpr uint16_t kBinaryStart[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051};
}

PpmModel::PpmModel() {
  std::memset(seeTable, 0, sizeof seeTable);
  seeFallback = SeeContext{0, 7, 0};
  std::memset(maskStamp, 0, sizeof maskStamp);
  std::memset(binaryWeights, 0, sizeof binaryWeights);
  // Bytes from 0x40 up get flag 8, lower bytes 0; the flag shifts the column used in the binary
  // weights and the SEE table.
  for (int i = 0; i < 256; ++i) highByteFlag[i] = i < 0x40 ? 0 : 8;
  binColumnOfCount[0] = 0;
  binColumnOfCount[1] = 2;
  for (int i = 2; i < 11; ++i) binColumnOfCount[i] = 4;
  for (int i = 11; i < 256; ++i) binColumnOfCount[i] = 6;
  for (int i = 0; i < 3; ++i) seeRowOfCount[i] = static_cast<uint8_t>(i);
  // Past the first three counts each value covers one count more than the last: counts 3..8 map to
  // 3,4,4,5,5,5, then four counts get 6, and so on.
  for (int i = 3, value = 3, left = 1, step = 1; i < 256; ++i) {
    seeRowOfCount[i] = static_cast<uint8_t>(value);
    if (--left == 0) {
      left = ++step;
      ++value;
    }
  }
}

bool PpmModel::startBlock(PpmByteSource& in, uint8_t& escape) {
  // Bit 5 asks for a fresh model, bit 6 announces a new escape byte, and the low five bits give
  // the order.
  const uint32_t flags = in.readByte();
  const bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  // Without bit 5 the block continues the previous model, so an arena must already exist.
  if (reset)
    megabytes = in.readByte();
  else if (!arena.exists())
    return false;
  if (flags & 0x40) escape = static_cast<uint8_t>(in.readByte());
  // The decoder's four bytes follow the optional megabytes and escape bytes, so it starts only
  // after both are read.
  decoder.init(in);
  if (reset) {
    uint32_t order = (flags & 0x1F) + 1;
    // The five bits give orders 1..32; above 16 each step counts three, e.g. bits 16 give order 17
    // → 16 + 3 = 19, and bits 31 give 64, the maximum.
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      release();
      return false;
    }
    // A megabytes byte of 0 still asks for 1 MB.
    if (!arena.start(megabytes + 1)) {
      memoryFailed = true;
      release();
      return false;
    }
    startModel(order);
  }
  // True only when a root context exists to decode with.
  return currentContext != 0;
}

int PpmModel::decodeByte() {
  PpmDecodeSide<RangeDecoder> side(decoder);
  return codeByte(side);
}

bool PpmModel::startFreshBytes(uint32_t order, uint32_t arenaBytes) {
  if (!arena.startBytes(arenaBytes)) {
    release();
    return false;
  }
  startModel(order);
  return true;
}

void PpmModel::release() {
  arena.release();
  currentContext = longestContext = 0;
  lastState = nullptr;
}

void PpmModel::startModel(uint32_t order) {
  // Stamps start zeroed, so the epoch starts at 1 so that no byte counts as excluded.
  maskEpoch = 1;
  orderLimit = order;
  restartCount = 0;
  restartModel();
  // A shift of 7 keeps the fallback's countdown from ever running, because codeMasked only counts
  // down below shift 7.
  seeFallback.shift = 7;
}

void PpmModel::restartModel() {
  std::memset(maskStamp, 0, sizeof maskStamp);
  arena.initialize();
  // E.g. order 6 gives -7, and order 20 is capped at 12, giving -13.
  runScoreStart = -static_cast<int32_t>(orderLimit < 12 ? orderLimit : 12) - 1;

  const uint32_t root = arena.allocContext();
  currentContext = longestContext = root;
  uint8_t* cp = ptr(root);
  // Context layout: state count at 0, weight sum at 2, state block at 4, shorter context at 8; the
  // root has no shorter context.
  storeLe32(cp + 8, 0);
  orderDrop = static_cast<int32_t>(orderLimit);
  storeLe16(cp, 256);
  storeLe16(cp + 2, 257);
  // 256 six-byte states fill 128 units of 12 bytes; each state is its byte, its weight and a
  // 32-bit successor.
  const uint32_t block = arena.allocUnits(arena.classOfUnits(128));
  storeLe32(cp + 4, block);
  uint8_t* s = ptr(block);
  lastState = s;
  for (uint32_t i = 0; i < 256; ++i, s += 6) {
    s[0] = static_cast<uint8_t>(i);
    s[1] = 1;
    storeLe32(s + 2, 0);
  }
  runScore = runScoreStart;
  lastWasHit = 0;

  for (int i = 0; i < 128; ++i)
    for (int k = 0; k < 8; ++k) {
      // Each of the eight starting values is repeated in every group of eight columns, and larger
      // state weights (row i) give values nearer 0x4000, the full probability of 2^14.
      const uint16_t value = static_cast<uint16_t>(0x4000 - kBinaryStart[k] / (i + 2));
      for (int m = 0; m < 64; m += 8) binaryWeights[i][k + m] = value;
    }
  for (int i = 0; i < 25; ++i)
    for (int k = 0; k < 16; ++k)
      seeTable[i][k] = SeeContext{static_cast<uint16_t>((5 * i + 10) << 3), 3, 4};
}

void PpmModel::restartAfterExhaustion() {
  ++restartCount;
  restartModel();
  // An epoch of 0 tells codeByte to clear the stamps once the byte is done.
  maskEpoch = 0;
}

}  // namespace zuk
