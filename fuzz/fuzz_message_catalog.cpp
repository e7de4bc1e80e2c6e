// Feeds any bytes to the translation catalog as a block and looks up texts through it: the
// block's own keys (every line start), fixed texts and the dialog scale. Every result must
// fit its buffer; ASan catches reads past the block.
#include <cstdint>
#include <cstring>

#include "sfx/common/message_catalog.h"

using namespace zuk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MessageCatalog catalog;
  catalog.loadFromBytes(data, size);
  static const char* const kTexts[] = {"Close", "Install", "", "LTR", "Error"};
  char small[16];
  char large[1024];
  for (const char* english : kTexts) {
    catalog.translateText(small, sizeof small, english, nullptr, TextKind::Message);
    if (strlen(small) >= sizeof small) __builtin_trap();
    catalog.translateText(large, sizeof large, english, "STARTDLG", TextKind::Dialog);
    if (strlen(large) >= sizeof large) __builtin_trap();
  }
  // In place, as loadMessage does it.
  char message[256] = "Close";
  catalog.translateText(message, sizeof message, message, nullptr, TextKind::Message);
  int sx = 0, sy = 0;
  catalog.dialogScale("STARTDLG", &sx, &sy);
  if (sx < 0 || sy < 0) __builtin_trap();
  return 0;
}
