// The module's command line: everything from the first " /" on is handed to the setup
// programs, and "/s" (or "-s" after a blank) in that tail selects silent mode 1.
#pragma once

#include "sfx/common/front_end_state.h"

namespace zuk {

// Fills passThrough (kNameCapacity bytes) and may set script.silentMode to 1.
void parseCommandLine(const char* commandLine, char* passThrough, SfxScript& script);

}  // namespace zuk
