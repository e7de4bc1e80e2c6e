#include "sfx/win32/dialog_hook.h"

namespace zuk {

// The module carries no translation catalog yet: the English texts of the templates stand.
void dialogHook(HWND, UINT, const char*) {}

}  // namespace zuk
