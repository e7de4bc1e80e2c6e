// The few C++ runtime pieces the module uses, defined here so that the static link takes
// none of the standard library's exception, thread and message-formatting machinery, which
// would triple the module's size. The module has one thread and no exceptions.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "platform/error_reporter.h"
#include "platform/runtime.h"

namespace {

// Nothing can return from here (a container expects its memory): the out-of-memory report,
// then the end of the stopped run and of the process, with exit code 8 as in the engine.
[[noreturn]] void outOfMemory() {
  zuk::errorReporter().reportMemoryError();
  zuk::errorReporter().exitWithCode(zuk::OutOfMemory);
}

// Storage is the process heap, like everything else.
void* allocate(std::size_t size) {
  void* block = zuk::memAlloc(size ? size : 1);
  if (!block) outOfMemory();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return zuk::memAlloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return zuk::memAlloc(size ? size : 1);
}
void operator delete(void* block) noexcept { zuk::memFree(block); }
void operator delete[](void* block) noexcept { zuk::memFree(block); }
void operator delete(void* block, std::size_t) noexcept { zuk::memFree(block); }
void operator delete[](void* block, std::size_t) noexcept { zuk::memFree(block); }

// What the containers would throw: a length past what memory can hold, or a bad index that
// the code never makes. Both end the run as the out-of-memory case does.
namespace std {
void __throw_length_error(const char*) { outOfMemory(); }
void __throw_logic_error(const char*) { outOfMemory(); }
void __throw_out_of_range(const char*) { outOfMemory(); }
void __throw_out_of_range_fmt(const char*, ...) { outOfMemory(); }
void __throw_invalid_argument(const char*) { outOfMemory(); }
void __throw_bad_alloc() { outOfMemory(); }
void __throw_bad_array_new_length() { outOfMemory(); }
}  // namespace std

// Function-local statics on the one thread: no lock, just the "done" byte.
extern "C" int __cxa_guard_acquire(std::uint64_t* guard) {
  return *reinterpret_cast<unsigned char*>(guard) == 0;
}
extern "C" void __cxa_guard_release(std::uint64_t* guard) {
  *reinterpret_cast<unsigned char*>(guard) = 1;
}
extern "C" void __cxa_guard_abort(std::uint64_t*) {}
// A pure virtual call is a programming error; end quietly rather than pull in the handler.
extern "C" void __cxa_pure_virtual() { zuk::errorReporter().exitWithCode(zuk::FatalError); }

// The string members the module calls, built here without exceptions: the library's own
// copies would bring the whole exception machinery with them.
template class std::basic_string<char>;

// Formatted output goes to the system's C runtime: the engine's formats are the plain ones
// (%s, %d, %u, %c, %x, widths, %.*s) that it has always understood, and formatText already
// terminates a result that was cut. The C99 formatter of the static runtime, with its
// floating-point conversion, would add some 30 KiB.
extern "C" int __cdecl __mingw_vsnprintf(char* dest, std::size_t size, const char* format,
                                         va_list args) {
  return _vsnprintf(dest, size, format, args);
}
