/*
 * Converts UTF-8 catalog texts for the Windows calls. isValidUtf8 decides whether a text is UTF-8
 * or already in the ANSI code page. catalogTextToWide feeds the wide window-text call, and
 * catalogTextToAnsi recodes messages in place through 1024-unit scratch buffers. translateMessage
 * ties the catalog into message loading and falls back to English when recoding fails.
 */
#include "sfx/win32/catalog_text.h"

#include "platform/messages.h"
#include "sfx/common/message_catalog.h"

namespace zuk {

namespace {

constexpr int kTextCapacity = 1024;

bool isValidUtf8(const char* text) {
  // Asking only for the length with MB_ERR_INVALID_CHARS fails on any invalid sequence, so a
  // positive count means valid UTF-8.
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0) > 0;
}

void translateMessage(char* text, size_t capacity) {
  // The English is saved first because translateText writes its result over the same buffer it
  // reads.
  char english[kTextCapacity];
  lstrcpynA(english, text, static_cast<int>(sizeof english));
  messageCatalog().translateText(text, capacity, text, nullptr, TextKind::Message);
  if (!catalogTextToAnsi(text, capacity)) lstrcpynA(text, english, static_cast<int>(capacity));
}

}  // namespace

bool catalogTextToWide(const char* text, wchar_t* out, int capacity) {
  if (capacity <= 0) return false;
  const UINT codePage = isValidUtf8(text) ? CP_UTF8 : CP_ACP;
  if (MultiByteToWideChar(codePage, 0, text, -1, out, capacity) > 0) return true;
  // On failure, such as a text longer than capacity, out is left as an empty string.
  out[0] = 0;
  return false;
}

bool catalogTextToAnsi(char* text, size_t capacity) {
  if (!isValidUtf8(text)) return true;  // written in the ANSI code page already
  // Pure ASCII reads the same in UTF-8 and ANSI, so it needs no recoding.
  bool plain = true;
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x80) plain = false;
  if (plain) return true;
  wchar_t wide[kTextCapacity];
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, kTextCapacity) <= 0) return false;
  char ansi[kTextCapacity];
  BOOL lossy = FALSE;
  // With WC_NO_BEST_FIT_CHARS the lossy flag reports any character that has no exact ANSI form, so
  // nothing becomes a look-alike.
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, sizeof ansi,
                                         nullptr, &lossy);
  // length counts the terminator, so a result of exactly capacity bytes still fits.
  if (length <= 0 || lossy || static_cast<size_t>(length) > capacity) return false;
  lstrcpynA(text, ansi, static_cast<int>(capacity));
  return true;
}

void installAnsiMessageCatalog() { setMessageTranslator(translateMessage); }

void setCatalogText(HWND window, const char* text) {
  wchar_t wide[kTextCapacity];
  if (catalogTextToWide(text, wide, kTextCapacity) && SetWindowTextW(window, wide)) return;
  // Without the wide call (old systems) the ANSI form is the best there is.
  char ansi[kTextCapacity];
  lstrcpynA(ansi, text, static_cast<int>(sizeof ansi));
  // The result is ignored: a text that cannot be recoded is still set as it stands.
  catalogTextToAnsi(ansi, sizeof ansi);
  SetWindowTextA(window, ansi);
}

}  // namespace zuk
