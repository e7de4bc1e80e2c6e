#include "extract/link_target.h"

namespace zuk {

namespace {

bool isSlash(char c) { return c == '/' || c == '\\'; }

// The length of the part that starts at p.
int partLength(const char* p) {
  int n = 0;
  while (p[n] && !isSlash(p[n])) ++n;
  return n;
}

bool isDot(const char* p, int n) { return n == 1 && p[0] == '.'; }
bool isDotDot(const char* p, int n) { return n == 2 && p[0] == '.' && p[1] == '.'; }

}  // namespace

bool linkTargetStaysInside(const char* entryName, const char* target) {
  if (!target[0] || target[0] == '/') return false;
  // How deep the link's folder lies: the parts of its name but the last.
  int depth = 0;
  for (const char* p = entryName; *p;) {
    const int n = partLength(p);
    if (!p[n]) break;  // the link's own name
    if (n > 0 && !isDot(p, n)) ++depth;
    p += n + 1;
  }
  bool climbing = true;
  for (const char* p = target;;) {
    const int n = partLength(p);
    if (isDotDot(p, n)) {
      if (!climbing || --depth < 0) return false;
    } else if (n > 0 && !isDot(p, n)) {
      climbing = false;
    }
    if (!p[n]) break;
    p += n + 1;
  }
  return true;
}

}  // namespace zuk
