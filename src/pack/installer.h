// Installer assembly: the self-extracting module first, the archive right after it. The
// module reads the archive from its own file and looks for it only in the first 512 KiB,
// so the module must be smaller than that and must not hold the archive marker itself.
#pragma once

#include <string>
#include <vector>

#include "pack/byte_sink.h"

namespace zuk {

// The largest module whose archive marker the module still finds.
constexpr uint64_t kMaxModuleSize = 0x80000 - 16;

// Copies the module at modulePath (a native path) into the sink, then the translation block
// when there is one. False, with the reason in error, when it cannot be read, is too large
// (with the block) or carries a marker of its own.
bool writeInstallerModule(const std::string& modulePath, ByteSink& sink, std::string& error,
                          const std::vector<uint8_t>& translation = {});

// True when the file starts like an ELF program (the result then gets execute permission).
bool isElfModule(const std::string& modulePath);

}  // namespace zuk
