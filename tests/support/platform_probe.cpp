/*
 * Answers at run time whether the build targets Windows, decided by _WIN32.
 */
#include "support/platform_probe.h"

namespace zuk {

bool runningOnWindows() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

}  // namespace zuk
