// The PPM model's memory: one block of 1..256 MiB cut into 12-byte units, with 38 size
// classes and free lists, a text area that grows up from the bottom and a never-used gap
// in the units area. Records refer to each other by 32-bit offsets from the block's start,
// so memory use, and with it the moment of every model restart, is the same on every build.
#pragma once

#include <cassert>
#include <cstring>

#include "platform/portability.h"
#include "platform/types.h"

namespace zuk {

class PpmArena {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kClassCount = 38;
  static constexpr uint32_t kMaxUnits = 128;

  PpmArena();
  ~PpmArena();
  PpmArena(const PpmArena&) = delete;
  PpmArena& operator=(const PpmArena&) = delete;

  // Prepares megabytes << 20 bytes (1..256). The same size as before keeps the memory and
  // its contents; a smaller one keeps the memory block. False, with no arena, when the
  // memory cannot be had.
  [[nodiscard]] bool start(uint32_t megabytes) {
    assert(megabytes >= 1 && megabytes <= 256);
    return startBytes(megabytes << 20);
  }
  // Any size from a few kilobytes up: tests use small arenas to force restarts.
  [[nodiscard]] bool startBytes(uint32_t size);
  void release();
  bool exists() const { return arenaSize != 0; }
  // Empties the arena (every model restart).
  void initialize();

  // Each returns a reference, or 0 when the memory is exhausted.
  uint32_t allocContext() {
    if (hiUnit != loUnit) return hiUnit -= kUnitSize;
    if (freeLists[0] != 0) return popFree(0);
    return allocUnitsSlow(0);
  }
  uint32_t allocUnits(int cls) {
    if (freeLists[cls] != 0) return popFree(cls);
    const uint32_t bytes = unitsOfIndex[cls] * kUnitSize;
    if (hiUnit - loUnit >= bytes) {
      const uint32_t block = loUnit;
      loUnit += bytes;
      return block;
    }
    return allocUnitsSlow(cls);
  }
  // A block of the next larger class with the old contents, or 0 (the old block then stays).
  uint32_t expandUnits(uint32_t block, uint32_t oldUnits);
  uint32_t shrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits);
  void freeUnits(uint32_t block, int cls) { pushFree(block, cls); }

  uint8_t* at(uint32_t ref) { return memory + ref; }
  const uint8_t* at(uint32_t ref) const { return memory + ref; }
  int classOfUnits(uint32_t units) const { return indexOfUnits[units - 1]; }

  // The size asked for (0 without an arena) and the bounds the model checks against.
  uint32_t arenaSize = 0;
  uint32_t heapEnd = 0;
  uint32_t textPos = 0;
  uint32_t unitsStart = 0;
  uint32_t loUnit = 0;
  uint32_t hiUnit = 0;
  uint8_t glueCount = 0;
  uint32_t freeLists[kClassCount] = {};
  uint8_t unitsOfIndex[kClassCount];
  uint8_t indexOfUnits[kMaxUnits];

  // Bytes behind the units: the ring head of the merge, and slack so that a damaged
  // reference near the end is still read inside the allocation.
  static constexpr uint32_t kSlack = 2048;

 private:
  void pushFree(uint32_t block, int cls) {
    storeLe32(memory + block, freeLists[cls]);
    freeLists[cls] = block;
  }
  uint32_t popFree(int cls) {
    const uint32_t block = freeLists[cls];
    freeLists[cls] = loadLe32(memory + block);
    return block;
  }
  uint32_t allocUnitsSlow(int cls);
  void splitBlock(uint32_t block, int oldClass, int newClass);
  void glueFreeBlocks();

  uint8_t* memory = nullptr;
  uint32_t allocated = 0;
};

}  // namespace zuk
