#include "sfx/common/command_line.h"

#include "platform/runtime.h"

namespace zuk {

void parseCommandLine(const char* commandLine, char* passThrough, SfxScript& script) {
  passThrough[0] = 0;
  const char* from = commandLine;
  // A quoted program path: its blanks and slashes are not switches.
  if (from[0] == '"') {
    from = strFindChar(from + 1, '"');
    if (!from) return;
  }
  for (; *from; ++from)
    if (from[0] == ' ' && from[1] == '/') break;
  if (!*from) return;
  copyBounded(passThrough, from, kNameCapacity);

  bool nonBlank = false;
  int quotes = 0;
  for (int i = 0; passThrough[i]; ++i) {
    const char c = passThrough[i];
    if (c != ' ') nonBlank = true;
    if (c == '"') ++quotes;
    if (quotes & 1) continue;
    const bool switchStart = c == '/' || (c == '-' && (i == 0 || passThrough[i - 1] == ' '));
    if (!switchStart) continue;
    const char letter = passThrough[i + 1];
    const char after = letter ? passThrough[i + 2] : 0;
    if ((letter == 's' || letter == 'S') && (after == 0 || after == ' ')) {
      script.silentMode = 1;
      script.silentFromCommandLine = true;
      break;
    }
  }
  // Scanning may have stopped early; the buffer is blank only if every character is.
  if (!nonBlank) {
    for (const char* p = passThrough; *p; ++p)
      if (*p != ' ') nonBlank = true;
  }
  if (!nonBlank) passThrough[0] = 0;
}

}  // namespace zuk
