// GrowBuffer: a growable array of plain elements. Growing never constructs or zeroes
// elements; a failed allocation is the out-of-memory error and ends the process.
#pragma once

#include "platform/runtime.h"

namespace zuk {

// Ends the process with the out-of-memory exit code (error_reporter.cpp).
[[noreturn]] void reportMemoryError();

template <typename T>
class GrowBuffer {
 public:
  T* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  GrowBuffer() = default;
  explicit GrowBuffer(int32_t n) {
    if (n == 0) return;
    items = static_cast<T*>(memAlloc(sizeof(T) * static_cast<size_t>(n)));
    if (!items) reportMemoryError();
    count = capacity = n;
  }
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer() { memFree(items); }

  T& operator[](int32_t i) { return items[i]; }
  const T& operator[](int32_t i) const { return items[i]; }

  void addElements(int32_t n) {
    count += n;
    grow();
  }

  // Below the capacity the storage is neither freed nor moved.
  void setCount(int32_t n) {
    if (n > capacity)
      addElements(n - count);
    else
      count = n;
  }

  void pushElement(const T& v) {
    addElements(1);
    items[count - 1] = v;
  }

  void assignFrom(const GrowBuffer& other) {
    resetBuffer();
    setCount(other.count);
    if (other.count) memCopy(items, other.items, sizeof(T) * static_cast<size_t>(other.count));
  }

  void resetBuffer() {
    memFree(items);
    items = nullptr;
    count = capacity = 0;
  }

 private:
  // capacity + capacity / 4 + 32, raised to count when still smaller.
  void grow() {
    if (capacity >= count) return;
    int32_t newCapacity = capacity + capacity / 4 + 32;
    if (newCapacity < count) newCapacity = count;
    T* grown = static_cast<T*>(memRealloc(items, sizeof(T) * static_cast<size_t>(newCapacity)));
    if (!grown) reportMemoryError();
    items = grown;
    capacity = newCapacity;
  }
};

}  // namespace zuk
