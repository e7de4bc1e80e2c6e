// The backend's way out of the process, behind endProcess.
#pragma once

namespace zuk {

// Ends the process at once with the code (stdio is flushed where the system keeps it).
[[noreturn]] void exitProcessNow(int code);

}  // namespace zuk
