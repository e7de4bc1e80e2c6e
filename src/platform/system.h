// System queries: the NT version that selects wide system calls, the tick counter, the
// periodic user-break poll, and the end of the process.
#pragma once

#include "platform/types.h"

namespace zuk {

// The Windows NT major version, or 0 outside the NT family; cached on first use. A non-zero
// answer permits the wide (W) system calls whenever a wide name is at hand.
//
// On POSIX the answer is 10: names given in wide form reach the disk through their UTF-8
// rendering, exactly as on a current NT system. The NT-only features (alternate streams and
// security descriptors) ask ntStreamsAndSecurity(), which is false there.
unsigned ntMajorVersion();
// Whether alternate data streams and security descriptors can be applied.
bool ntStreamsAndSecurity();
// Tests only: replace the cached answer (0 selects the ANSI calls).
void overrideNtMajorVersion(unsigned version);

uint32_t tickCount();

// Asks the system to back the whole 2 MiB pages inside [p, p + size) with large pages where
// it offers that on request: a buffer of many megabytes then costs a few page faults
// instead of thousands. Only a hint; nothing happens where the system has no such advice.
void adviseLargePages(void* p, size_t size);

// The path of the running program as the system writes it (its own separators); false when
// the system cannot tell or it does not fit size bytes.
bool executablePath(char* path, size_t size);

// The engine's periodic cancel check. Quiet for the first 100 ms after its first call;
// afterwards a cancelled run is stopped with UserCancelled (true: the caller returns) and
// otherwise one waiting window message is dispatched.
[[nodiscard]] bool pollUserBreak();
// Tests only: forget the poll's start time, and take its ticks from source (null: tickCount).
void resetUserBreakPoll();
void setUserBreakTickSource(uint32_t (*source)());

// Ends the process with the code; only the front ends' main functions call it. Tests may
// install a handler that sees the code first.
[[noreturn]] void endProcess(int code);
using ProcessEndHandler = void (*)(int code);
void setProcessEndHandler(ProcessEndHandler handler);

}  // namespace zuk
