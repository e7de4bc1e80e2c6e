// Compiler and processor details in one place: branch hints, forced inlining, byte-order
// loads and stores at any alignment, bit scans, byte swaps and prefetches, and the gate for
// x86 instruction-set extensions. Everything has a plain form for compilers without the
// builtins; the loads compile to single moves where the host allows unaligned access.
#pragma once

#include <cstring>

#include "platform/types.h"

#if defined(__GNUC__) || defined(__clang__)
#define ZUK_GNU_BUILTINS 1
#else
#define ZUK_GNU_BUILTINS 0
#endif

#if ZUK_GNU_BUILTINS
#define ZUK_LIKELY(x) __builtin_expect(!!(x), 1)
#define ZUK_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define ZUK_FORCE_INLINE inline __attribute__((always_inline))
#define ZUK_FORCE_INLINE_LAMBDA __attribute__((always_inline))  // after a lambda's parameters
#elif defined(_MSC_VER)
#define ZUK_LIKELY(x) (x)
#define ZUK_UNLIKELY(x) (x)
#define ZUK_FORCE_INLINE __forceinline
#define ZUK_FORCE_INLINE_LAMBDA
#else
#define ZUK_LIKELY(x) (x)
#define ZUK_UNLIKELY(x) (x)
#define ZUK_FORCE_INLINE inline
#define ZUK_FORCE_INLINE_LAMBDA
#endif

// x86 code paths that use instruction-set extensions (AES-NI, SHA, carry-less multiply):
// compiled where the compiler can target them per function, taken only when the processor
// has them (platform/cpu_features.h). ZUK_X86_TARGET also realigns the stack, which 32-bit
// Windows callers leave at 4 bytes while SSE spills need 16.
#if ZUK_GNU_BUILTINS && (defined(__i386__) || defined(__x86_64__))
#define ZUK_X86_EXTENSIONS 1
#define ZUK_X86_TARGET(features) __attribute__((target(features), force_align_arg_pointer))
#else
#define ZUK_X86_EXTENSIONS 0
#endif
// The same gate for x86-64 alone: hot loops compiled twice, where the second copy pays for
// itself on 64-bit hosts and would only make the 32-bit installer module larger.
#if ZUK_X86_EXTENSIONS && defined(__x86_64__)
#define ZUK_X86_64_EXTENSIONS 1
#else
#define ZUK_X86_64_EXTENSIONS 0
#endif

#if ZUK_GNU_BUILTINS && defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZUK_LITTLE_ENDIAN 1
#elif defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64) || defined(_M_ARM64))
#define ZUK_LITTLE_ENDIAN 1
#else
#define ZUK_LITTLE_ENDIAN 0  // unknown or big-endian: loads assemble bytes one by one
#endif

// Marks memory that a block keeps but does not use now as unreadable under AddressSanitizer,
// so that reuse of a larger block hides no overrun; plain builds compile these to nothing.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZUK_ADDRESS_SANITIZER)
#define ZUK_ADDRESS_SANITIZER 1
#endif
#ifdef ZUK_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define ZUK_POISON_MEMORY(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZUK_UNPOISON_MEMORY(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZUK_POISON_MEMORY(p, n) ((void)(p), (void)(n))
#define ZUK_UNPOISON_MEMORY(p, n) ((void)(p), (void)(n))
#endif

namespace zuk {

// Byte swaps.
ZUK_FORCE_INLINE uint32_t byteSwap32(uint32_t v) {
#if ZUK_GNU_BUILTINS
  return __builtin_bswap32(v);
#else
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
#endif
}
ZUK_FORCE_INLINE uint64_t byteSwap64(uint64_t v) {
#if ZUK_GNU_BUILTINS
  return __builtin_bswap64(v);
#else
  return (static_cast<uint64_t>(byteSwap32(static_cast<uint32_t>(v))) << 32) |
         byteSwap32(static_cast<uint32_t>(v >> 32));
#endif
}

// Little-endian loads and stores at any address.
ZUK_FORCE_INLINE uint16_t loadLe16(const void* p) {
#if ZUK_LITTLE_ENDIAN
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
#else
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
#endif
}
ZUK_FORCE_INLINE uint32_t loadLe32(const void* p) {
#if ZUK_LITTLE_ENDIAN
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
#else
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
#endif
}
ZUK_FORCE_INLINE uint64_t loadLe64(const void* p) {
#if ZUK_LITTLE_ENDIAN
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
#else
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return loadLe32(b) | (static_cast<uint64_t>(loadLe32(b + 4)) << 32);
#endif
}
ZUK_FORCE_INLINE void storeLe16(void* p, uint32_t value) {
  const uint16_t v = static_cast<uint16_t>(value);
#if ZUK_LITTLE_ENDIAN
  std::memcpy(p, &v, 2);
#else
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
#endif
}
ZUK_FORCE_INLINE void storeLe32(void* p, uint32_t v) {
#if ZUK_LITTLE_ENDIAN
  std::memcpy(p, &v, 4);
#else
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
#endif
}

// Big-endian loads at any address (bit streams read most significant bit first, SHA-1
// words).
ZUK_FORCE_INLINE uint32_t loadBe32(const void* p) {
#if ZUK_LITTLE_ENDIAN
  return byteSwap32(loadLe32(p));
#else
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
#endif
}
ZUK_FORCE_INLINE uint64_t loadBe64(const void* p) {
#if ZUK_LITTLE_ENDIAN
  return byteSwap64(loadLe64(p));
#else
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return (static_cast<uint64_t>(loadBe32(b)) << 32) | loadBe32(b + 4);
#endif
}

// Bit scans; v must not be 0.
ZUK_FORCE_INLINE uint32_t highestBit32(uint32_t v) {
#if ZUK_GNU_BUILTINS
  return 31 - static_cast<uint32_t>(__builtin_clz(v));
#else
  uint32_t n = 0;
  while (v >>= 1) ++n;
  return n;
#endif
}
ZUK_FORCE_INLINE uint32_t lowestBit64(uint64_t v) {
#if ZUK_GNU_BUILTINS
  return static_cast<uint32_t>(__builtin_ctzll(v));
#else
  uint32_t n = 0;
  while (!(v & 1)) {
    v >>= 1;
    ++n;
  }
  return n;
#endif
}

// A hint that p will be read soon; never faults.
ZUK_FORCE_INLINE void prefetchRead(const void* p) {
#if ZUK_GNU_BUILTINS
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace zuk
