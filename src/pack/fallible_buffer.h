// Bytes in memory whose growth may fail without ending the process: a write that finds no
// memory returns false and the buffer remembers it, so that a packing thread can hand the
// failure to the thread that reports errors. The allocation function can be given, so that
// tests can make it fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pack/byte_sink.h"

namespace zuk {

class FallibleBuffer : public ByteSink {
 public:
  // Like realloc: null when the block cannot be had (the old one then stays as it was).
  using Reallocate = void* (*)(void* block, size_t size);

  explicit FallibleBuffer(Reallocate reallocate = nullptr);
  ~FallibleBuffer() override;
  FallibleBuffer(FallibleBuffer&& other) noexcept;
  FallibleBuffer& operator=(FallibleBuffer&& other) noexcept;
  FallibleBuffer(const FallibleBuffer&) = delete;
  FallibleBuffer& operator=(const FallibleBuffer&) = delete;

  bool Write(const void* data, size_t size) override;
  bool Patch(uint64_t offset, const void* data, size_t size) override;
  uint64_t Tell() const override { return used; }

  // Room for at least `size` bytes in all; false (and outOfMemory) when there is none.
  bool Reserve(size_t size);
  // Empty again, the memory kept; a recorded failure is forgotten.
  void Clear();
  // Gives the memory back.
  void Release();

  uint8_t* Data() { return block; }
  const uint8_t* Data() const { return block; }
  size_t Size() const { return used; }
  size_t Capacity() const { return capacity; }
  bool outOfMemory() const { return failed; }

 private:
  Reallocate reallocate;
  uint8_t* block = nullptr;
  size_t used = 0;
  size_t capacity = 0;
  bool failed = false;
};

}  // namespace zuk
