#include <windows.h>

#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

void expandToFullPath(const char* src, char* dest) {
  char full[kNameCapacity];
  DWORD n = GetFullPathNameA(src, kNameCapacity, full, nullptr);
  if (n == 0 || n >= static_cast<DWORD>(kNameCapacity)) {
    if (dest != src) {  // bounded: a longer source is outside the name model
      copyBounded(dest, src, kNameCapacity);
    }
    return;
  }
  strCopy(dest, full);
}

}  // namespace zuk
