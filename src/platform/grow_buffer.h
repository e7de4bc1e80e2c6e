// GrowBuffer: a growable array of plain elements. Growing never constructs or zeroes
// elements. A failed allocation reports the out-of-memory error, which stops the run, and
// leaves the buffer as it was: every call that grows returns false then, and its caller
// returns.
#pragma once

#include "platform/runtime.h"

namespace zuk {

// Logs the out-of-memory error and stops the run with its code (error_reporter.cpp).
void reportMemoryError();

template <typename T>
class GrowBuffer {
 public:
  T* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;

  GrowBuffer() = default;
  // Check count (or items) after it: a failed allocation leaves the buffer empty.
  explicit GrowBuffer(int32_t n) {
    if (n == 0) return;
    items = static_cast<T*>(memAlloc(sizeof(T) * static_cast<size_t>(n)));
    if (!items) {
      reportMemoryError();
      return;
    }
    count = capacity = n;
  }
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer() { memFree(items); }

  T& operator[](int32_t i) { return items[i]; }
  const T& operator[](int32_t i) const { return items[i]; }

  [[nodiscard]] bool addElements(int32_t n) {
    if (n > 0x7FFFFFFF - count) {
      reportMemoryError();
      return false;
    }
    if (!grow(count + n)) return false;
    count += n;
    return true;
  }

  // Below the capacity the storage is neither freed nor moved.
  [[nodiscard]] bool setCount(int32_t n) {
    if (n > capacity) return addElements(n - count);
    count = n;
    return true;
  }

  [[nodiscard]] bool pushElement(const T& v) {
    if (!addElements(1)) return false;
    items[count - 1] = v;
    return true;
  }

  [[nodiscard]] bool assignFrom(const GrowBuffer& other) {
    resetBuffer();
    if (!setCount(other.count)) return false;
    if (other.count) memCopy(items, other.items, sizeof(T) * static_cast<size_t>(other.count));
    return true;
  }

  void resetBuffer() {
    memFree(items);
    items = nullptr;
    count = capacity = 0;
  }

 private:
  // Room for wanted elements: capacity + capacity / 4 + 32, raised to wanted when still
  // smaller. False, with the buffer unchanged, when the memory cannot be had.
  bool grow(int32_t wanted) {
    if (capacity >= wanted) return true;
    int32_t newCapacity = capacity + capacity / 4 + 32;
    if (newCapacity < wanted) newCapacity = wanted;
    T* grown = static_cast<T*>(memRealloc(items, sizeof(T) * static_cast<size_t>(newCapacity)));
    if (!grown) {
      reportMemoryError();
      return false;
    }
    items = grown;
    capacity = newCapacity;
    return true;
  }
};

}  // namespace zuk
