// The PPM context model of PPM blocks (variant H): contexts of up to 64 preceding bytes in
// the arena, symbol exclusion, secondary escape estimation, one-byte ("binary") contexts
// and a full restart when the arena runs out. The model is written once: the walk over the
// contexts (ppm_model_coding.h) takes a side that either decodes with a range decoder or
// encodes a known byte with a range encoder; statistics and updates are shared.
#pragma once

#include <cstring>

#include "platform/portability.h"
#include "platform/types.h"
#include "unpack/ppm_arena.h"
#include "unpack/ppm_range_decoder.h"

namespace zuk {

struct SeeContext {
  uint16_t sum;
  uint8_t shift;
  uint8_t countdown;
};

class PpmModel {
 public:
  static constexpr uint32_t kMaxOrder = 64;
  static constexpr uint32_t kMaxWeight = 124;

  PpmModel();
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Reads a PPM block header from in (flags first) and starts the range decoder on the
  // four bytes after it. escape is replaced when the block announces a new one. False
  // stops the entry: no model to continue, or order 1 (which also releases the arena), or
  // no memory for the arena (memoryFailed is then set).
  bool startBlock(PpmByteSource& in, uint8_t& escape);
  // The next byte, or -1 when the model's structure is found broken (damaged data).
  int decodeByte();

  // Starts a fresh model without reading anything (the encoder's side of a block with
  // bit 5; tests use byte sizes to force restarts).
  // False when the arena's memory cannot be had.
  [[nodiscard]] bool startFresh(uint32_t order, uint32_t megabytes) {
    return startFreshBytes(order, megabytes << 20);
  }
  [[nodiscard]] bool startFreshBytes(uint32_t order, uint32_t arenaBytes);
  bool hasModel() const { return arena.exists() && currentContext != 0; }
  // Forgets everything, as order 1 does.
  void release();

  // One step of the walk with any coder: a decode side yields the byte, an encode side
  // codes the byte it was given (ppm_model_coding.h). -1 on a broken structure.
  template <class Side>
  int codeByte(Side& side);

  RangeDecoder decoder;
  PpmArena arena;
  uint32_t orderLimit = 0;
  uint32_t restartCount = 0;  // for tests and statistics
  // startBlock could not get the arena's memory; stays set until the owner looks.
  bool memoryFailed = false;

 private:
  friend class PpmModelTestAccess;

  // Record layout inside the arena (12-byte contexts, 6-byte states).
  static void swapStates(uint8_t* a, uint8_t* b) {
    uint8_t t[6];
    std::memcpy(t, a, 6);
    std::memcpy(a, b, 6);
    std::memcpy(b, t, 6);
  }
  uint8_t* ptr(uint32_t ref) { return arena.at(ref); }
  // A context reference the model may follow: inside the units, above the text.
  bool usable(uint32_t ref) const { return ref > arena.textPos && ref <= arena.heapEnd; }

  void startModel(uint32_t order);
  void restartModel();
  void restartAfterExhaustion();
  void clearMask() {
    std::memset(maskStamp, 0, sizeof maskStamp);
    maskEpoch = 1;
  }

  template <class Side>
  bool codeBinary(Side& side, uint8_t* context);
  template <class Side>
  bool codeFirst(Side& side, uint32_t context);
  template <class Side>
  bool codeMasked(Side& side, uint32_t context);

  void rescale(uint32_t context);
  void updateModel();
  uint32_t createSuccessors(bool skip, uint8_t* p1);

  SeeContext seeTable[25][16];
  SeeContext seeFallback;
  uint32_t currentContext = 0;
  uint32_t longestContext = 0;
  uint8_t* lastState = nullptr;
  uint32_t maskedCount = 0;
  uint32_t escapeBase = 0;
  int32_t orderDrop = 0;
  int32_t runScore = 0;
  int32_t runScoreStart = 0;
  uint8_t maskStamp[256];
  uint8_t seeRowOfCount[256];
  uint8_t binColumnOfCount[256];
  uint8_t highByteFlag[256];
  uint8_t maskEpoch = 0;
  uint8_t lastWasHit = 0;
  uint8_t highBitsSeen = 0;
  uint16_t binaryWeights[128][64];
};

}  // namespace zuk
