// expandToFullPath without a system call that does it: the current directory joined with the
// name, with "." and ".." resolved lexically (symbolic links are not followed, as a
// Windows full path does not follow them either). The result is in engine form: '\'
// separators, starting with '\' for the root. A drive prefix ("C:") has no meaning here
// and is treated as an ordinary first component.
#include <unistd.h>

#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// Appends the components of text to out (length len), resolving "." and "..".
bool appendComponents(const char* text, char* out, size_t& len) {
  const char* p = text;
  while (*p) {
    while (isSeparator(*p)) ++p;
    if (*p == 0) break;
    const char* end = p;
    while (*end && !isSeparator(*end)) ++end;
    size_t n = static_cast<size_t>(end - p);
    if (n == 1 && p[0] == '.') {
      // stays here
    } else if (n == 2 && p[0] == '.' && p[1] == '.') {
      while (len > 1 && out[len - 1] != '\\') --len;  // back to the separator before it
      if (len > 1) --len;                             // keep the root itself
      out[len] = 0;
    } else {
      if (len + (len > 1 ? 1 : 0) + n >= static_cast<size_t>(kNameCapacity)) return false;
      if (len > 1) out[len++] = '\\';
      memCopy(out + len, p, n);
      len += n;
      out[len] = 0;
    }
    p = end;
  }
  return true;
}

}  // namespace

void expandToFullPath(const char* src, char* dest) {
  char full[kNameCapacity];
  size_t len = 1;
  full[0] = '\\';
  full[1] = 0;
  bool ok = src[0] != 0;
  if (ok && !isSeparator(src[0])) {
    char cwd[kNameCapacity];
    ok = getcwd(cwd, sizeof cwd) != nullptr && appendComponents(cwd, full, len);
  }
  ok = ok && appendComponents(src, full, len);
  // A trailing separator survives, as in a Windows full path.
  if (ok && isSeparator(src[strLength(src) - 1]) && len > 1) {
    ok = len + 1 < static_cast<size_t>(kNameCapacity);
    if (ok) {
      full[len++] = '\\';
      full[len] = 0;
    }
  }
  if (!ok) {
    if (dest != src) {  // bounded: a longer source is outside the name model
      copyBounded(dest, src, kNameCapacity);
    }
    return;
  }
  strCopy(dest, full);
}

}  // namespace zuk
