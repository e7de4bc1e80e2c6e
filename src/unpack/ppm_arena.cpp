/*
 * Keeps the PPM model's memory as offsets into one allocated block. startBytes sizes the block,
 * and initialize splits it into a text area below and a units area above. Allocation tries a
 * class's free list first, then the untouched gap between loUnit and hiUnit, and only then
 * allocUnitsSlow. The slow path merges neighbouring free blocks from time to time, splits a larger
 * free block, or carves units downward from unitsStart. Each free block keeps its list link in its
 * first four bytes.
 */
#include "unpack/ppm_arena.h"

#include "platform/portability.h"
#include "platform/runtime.h"

namespace zuk {

PpmArena::PpmArena() {
  // Class sizes in units run 1..4 in steps of 1, 6..12 by 2, 15..24 by 3 and 28..128 by 4, so
  // class 37 holds exactly kMaxUnits.
  for (int i = 0, units = 1; i < kClassCount; ++i) {
    unitsOfIndex[i] = static_cast<uint8_t>(units);
    units += i < 3 ? 1 : i < 7 ? 2 : i < 11 ? 3 : 4;
  }
  // indexOfUnits[k - 1] is the smallest class holding at least k units. For k = 5 that is class 4,
  // which holds 6 units.
  for (uint32_t k = 1, i = 0; k <= kMaxUnits; ++k) {
    if (unitsOfIndex[i] < k) ++i;
    indexOfUnits[k - 1] = static_cast<uint8_t>(i);
  }
}

PpmArena::~PpmArena() { release(); }

bool PpmArena::startBytes(uint32_t size) {
  // The same size keeps the memory and everything in it.
  if (size == arenaSize && memory) return true;
  const uint32_t units = size / kUnitSize * kUnitSize;
  // The units area reaches up to size, which may pass units + 12 by nothing; the slack
  // behind it holds the merge's ring head and is otherwise never written.
  const uint32_t needed = (size > units ? size : units) + kUnitSize + kSlack;
  // A smaller arena reuses the block it has: a fresh allocation of up to 256 MiB costs far
  // more than the model needs to start, and the part it does not use is fenced off below.
  if (!memory || needed > allocated) {
    release();
    allocated = needed;
    memory = static_cast<uint8_t*>(memAlloc(allocated));
    if (!memory) {
      allocated = 0;
      return false;
    }
  }
  ZUK_UNPOISON_MEMORY(memory, needed);
  ZUK_POISON_MEMORY(memory + needed, allocated - needed);
  memFill(memory + size, 0, needed - size);
  heapEnd = units;
  arenaSize = size;
  return true;
}

void PpmArena::release() {
  if (memory) {
    ZUK_UNPOISON_MEMORY(memory, allocated);
    memFree(memory);
  }
  memory = nullptr;
  allocated = arenaSize = heapEnd = 0;
  textPos = unitsStart = loUnit = hiUnit = 0;
}

void PpmArena::initialize() {
  for (uint32_t& head : freeLists) head = 0;
  textPos = 0;
  // Seven eighths go to units, in whole units since 84 is 7 * 12. For 1 MiB, size2 = 84 * 10922 =
  // 917448, and the text area below gets 131128 bytes.
  const uint32_t size2 = 84 * (arenaSize / 96);
  const uint32_t size1 = arenaSize - size2;
  unitsStart = loUnit = size1;
  hiUnit = loUnit + size2;
  glueCount = 0;
}

uint32_t PpmArena::allocUnitsSlow(int cls) {
  // glueCount is 0 after initialize and counts down only on the carving path. So the first slow
  // call merges, and so does the call after each 255 carvings; the wanted class is then tried
  // again.
  if (glueCount == 0) {
    glueCount = 255;
    glueFreeBlocks();
    if (freeLists[cls] != 0) return popFree(cls);
  }
  for (int i = cls + 1; i < kClassCount; ++i) {
    if (freeLists[i] != 0) {
      const uint32_t block = popFree(i);
      splitBlock(block, i, cls);
      return block;
    }
  }
  --glueCount;
  const uint32_t bytes = unitsOfIndex[cls] * kUnitSize;
  // Carving stops with 0 once the units would reach textPos.
  if (unitsStart - textPos > bytes) return unitsStart -= bytes;
  return 0;
}

void PpmArena::splitBlock(uint32_t block, int oldClass, int newClass) {
  // When no class holds exactly diff units, the tail goes back as two pieces. For example, 128
  // units cut to 1 leaves 127: 124 units go to class 36 and 3 to class 2.
  uint32_t diff = unitsOfIndex[oldClass] - unitsOfIndex[newClass];
  uint32_t tail = block + unitsOfIndex[newClass] * kUnitSize;
  int c = indexOfUnits[diff - 1];
  if (unitsOfIndex[c] != diff) {
    const uint32_t first = unitsOfIndex[c - 1];
    pushFree(tail, c - 1);
    tail += first * kUnitSize;
    diff -= first;
    c = indexOfUnits[diff - 1];
  }
  pushFree(tail, c);
}

uint32_t PpmArena::expandUnits(uint32_t block, uint32_t oldUnits) {
  // oldUnits must be below kMaxUnits. Equal classes mean the block already has room for one more
  // unit; 5 units sit in the 6-unit class, so nothing moves.
  const int i0 = indexOfUnits[oldUnits - 1];
  const int i1 = indexOfUnits[oldUnits];
  if (i0 == i1) return block;
  const uint32_t grown = allocUnits(i1);
  if (grown) {
    std::memcpy(memory + grown, memory + block, oldUnits * kUnitSize);
    pushFree(block, i0);
  }
  return grown;
}

uint32_t PpmArena::shrinkUnits(uint32_t block, uint32_t oldUnits, uint32_t newUnits) {
  const int i0 = indexOfUnits[oldUnits - 1];
  const int i1 = indexOfUnits[newUnits - 1];
  if (i0 == i1) return block;
  // A free block of the smaller class takes the contents and the whole old block is freed.
  // Otherwise the block keeps its start and its tail is freed.
  if (freeLists[i1] != 0) {
    const uint32_t moved = popFree(i1);
    std::memcpy(memory + moved, memory + block, newUnits * kUnitSize);
    pushFree(block, i0);
    return moved;
  }
  splitBlock(block, i0, i1);
  return block;
}

// Free blocks become ring nodes: mark 0xFFFF, size in units, next, previous.
void PpmArena::glueFreeBlocks() {
  const uint32_t head = arenaSize + 4;  // inside the slack, clear of the look-past bytes
  auto next = [this](uint32_t n) { return loadLe32(memory + n + 4); };
  auto prev = [this](uint32_t n) { return loadLe32(memory + n + 8); };
  auto setNext = [this](uint32_t n, uint32_t v) { storeLe32(memory + n + 4, v); };
  auto setPrev = [this](uint32_t n, uint32_t v) { storeLe32(memory + n + 8, v); };
  auto unlink = [&](uint32_t n) {
    setNext(prev(n), next(n));
    setPrev(next(n), prev(n));
  };

  // A zero first byte at the gap's start keeps the merge from taking the unused gap for a free
  // block.
  if (loUnit != hiUnit) memory[loUnit] = 0;
  setNext(head, head);
  setPrev(head, head);
  for (int i = 0; i < kClassCount; ++i) {
    while (freeLists[i] != 0) {
      const uint32_t p = popFree(i);
      const uint32_t after = next(head);
      setNext(p, after);
      setPrev(p, head);
      setPrev(after, p);
      setNext(head, p);
      storeLe16(memory + p, 0xFFFF);
      storeLe16(memory + p + 2, unitsOfIndex[i]);
    }
  }
  // Each node absorbs the free blocks that directly follow it in memory, while the size still fits
  // the 16-bit field.
  for (uint32_t p = next(head); p != head; p = next(p)) {
    for (;;) {
      const uint32_t p1 = p + loadLe16(memory + p + 2) * kUnitSize;
      if (loadLe16(memory + p1) != 0xFFFF) break;
      const uint32_t sum = uint32_t(loadLe16(memory + p + 2)) + loadLe16(memory + p1 + 2);
      if (sum >= 0x10000) break;
      unlink(p1);
      storeLe16(memory + p + 2, static_cast<uint16_t>(sum));
    }
  }
  // Merged blocks return in kMaxUnits pieces. A remainder with no exact class becomes the class
  // below plus k extra units; k is at most 3 because neighbouring class sizes differ by at most 4,
  // and class k - 1 holds exactly k units.
  while (next(head) != head) {
    uint32_t p = next(head);
    unlink(p);
    uint32_t size = loadLe16(memory + p + 2);
    for (; size > kMaxUnits; size -= kMaxUnits, p += kMaxUnits * kUnitSize)
      pushFree(p, kClassCount - 1);
    int c = indexOfUnits[size - 1];
    if (unitsOfIndex[c] != size) {
      --c;
      const uint32_t k = size - unitsOfIndex[c];
      pushFree(p + (size - k) * kUnitSize, static_cast<int>(k - 1));
    }
    pushFree(p, c);
  }
}

}  // namespace zuk
