// POSIX system queries: a fixed version answer, a monotonic tick counter, large-page
// advice, the process exit.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/backend_exit.h"
#include "platform/system.h"

namespace zuk {

namespace {

// Wide names reach the disk as UTF-8 here, which is what an NT system allows (see system.h).
constexpr unsigned kPosixNtMajor = 10;
unsigned ntAnswer = kPosixNtMajor;

}  // namespace

unsigned ntMajorVersion() { return ntAnswer; }

void adviseLargePages(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kLarge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

bool ntStreamsAndSecurity() { return false; }

void overrideNtMajorVersion(unsigned version) { ntAnswer = version; }

uint32_t tickCount() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // wraps like the Windows counter
}

bool executablePath(char* path, size_t size) {
  // readlink does not terminate, and fills the whole buffer when the path is cut short.
  const ssize_t n = readlink("/proc/self/exe", path, size);
  if (n <= 0 || static_cast<size_t>(n) >= size) return false;
  path[n] = 0;
  return true;
}

void exitProcessNow(int code) {
  fflush(nullptr);
  _exit(code);
}

}  // namespace zuk
