// What the terminal's password prompt needs of the backend.
#pragma once

namespace zuk {

// Turns off the echo of standard input when it is a terminal; true when it did, and then
// restoreInputEcho turns it on again.
bool hideInputEcho();
void restoreInputEcho();

}  // namespace zuk
