/*
 * Growth goes through the reallocate function chosen at construction, memRealloc by default, and a
 * refusal is recorded rather than fatal, so callers check each Write or Reserve and read
 * outOfMemory afterwards.
 */
#include "pack/fallible_buffer.h"

#include <cstring>

#include "platform/runtime.h"

namespace zuk {

FallibleBuffer::FallibleBuffer(Reallocate realloc) : reallocate(realloc ? realloc : memRealloc) {}

FallibleBuffer::~FallibleBuffer() { memFree(block); }

FallibleBuffer::FallibleBuffer(FallibleBuffer&& other) noexcept
    : reallocate(other.reallocate),
      block(other.block),
      used(other.used),
      capacity(other.capacity),
      failed(other.failed) {
  // The source is left empty and usable, owning no block.
  other.block = nullptr;
  other.used = other.capacity = 0;
  other.failed = false;
}

FallibleBuffer& FallibleBuffer::operator=(FallibleBuffer&& other) noexcept {
  if (this != &other) {
    memFree(block);
    reallocate = other.reallocate;
    block = other.block;
    used = other.used;
    capacity = other.capacity;
    failed = other.failed;
    other.block = nullptr;
    other.used = other.capacity = 0;
    other.failed = false;
  }
  return *this;
}

bool FallibleBuffer::Reserve(size_t size) {
  if (size <= capacity) return true;
  // Grows to exactly size; on failure block and capacity keep their old values.
  void* grown = reallocate(block, size);
  if (!grown) {
    failed = true;
    return false;
  }
  block = static_cast<uint8_t*>(grown);
  capacity = size;
  return true;
}

bool FallibleBuffer::Write(const void* data, size_t size) {
  if (size == 0) return true;
  if (size > capacity - used) {
    // Doubling keeps the copies of a growing entry few.
    size_t want = capacity < 4096 ? 4096 : capacity * 2;
    if (want - used < size) want = used + size;
    if (!Reserve(want)) return false;
  }
  std::memcpy(block + used, data, size);
  used += size;
  return true;
}

bool FallibleBuffer::Patch(uint64_t offset, const void* data, size_t size) {
  if (offset > used || size > used - offset) return false;
  if (size) std::memcpy(block + offset, data, size);
  return true;
}

void FallibleBuffer::Clear() {
  used = 0;
  // block and capacity stay, so the next entry reuses the memory.
  failed = false;
}

void FallibleBuffer::Release() {
  memFree(block);
  block = nullptr;
  used = capacity = 0;
}

}  // namespace zuk
