// The installer's archive looked at without installing: --list prints its entries, --check
// decodes every entry and compares its CRC. Both write nothing to disk.
#pragma once

namespace zuk {

class ConsoleFrontEnd;

// Prints one line per entry on standard output (size, time, name; folders end with "/")
// and a total; the exit code.
int listEntries(const char* modulePath);

// Tests every entry with the engine; the console front end logs the errors, and one
// verdict line ends the run unless quiet. The exit code.
int checkEntries(const char* modulePath, ConsoleFrontEnd& console, bool quiet);

}  // namespace zuk
