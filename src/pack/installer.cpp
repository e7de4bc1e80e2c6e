/*
 * Copies a self-extracting module into the installer output ahead of the archive, then the
 * optional translation block. Modules that cannot be read, are empty, are too large, or contain
 * the archive marker are refused with a reason. ELF modules are recognised by their first four
 * bytes.
 */
#include "pack/installer.h"

#include <cstdio>
#include <vector>

#include "archive/block_records.h"

namespace zuk {

namespace {

// Reading stops once more than limit bytes are held, which is already enough for the caller's size
// check to fail; only a read error, not a short file, gives false.
bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, uint64_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() <= limit)
    bytes.insert(bytes.end(), buffer, buffer + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

bool writeInstallerModule(const std::string& modulePath, ByteSink& sink, std::string& error,
                          const std::vector<uint8_t>& translation) {
  std::vector<uint8_t> module;
  if (!readWhole(modulePath, module, kMaxModuleSize)) {
    error = "cannot read the module " + modulePath;
    return false;
  }
  // The translation block is written right after the module, so the two together must stay within
  // the stretch the module searches.
  if (module.size() + translation.size() > kMaxModuleSize) {
    error = "the module " + modulePath + (translation.empty() ? "" : " with the translation") +
            " is larger than 512 KiB; the archive after it would not be found";
    return false;
  }
  // Every offset is tried against kMarker, because the module must not carry the marker the
  // archive is found by.
  for (size_t i = 0; i + kMarkerSize <= module.size(); ++i) {
    bool same = true;
    for (int k = 0; k < kMarkerSize && same; ++k) same = module[i + k] == kMarker[k];
    if (same) {
      error = "the module " + modulePath + " holds an archive marker of its own";
      return false;
    }
  }
  if (module.empty()) {
    error = "the module " + modulePath + " is empty";
    return false;
  }
  if (!sink.Write(module.data(), module.size()) ||
      (!translation.empty() && !sink.Write(translation.data(), translation.size()))) {
    error = "cannot write the module";
    return false;
  }
  return true;
}

bool isElfModule(const std::string& modulePath) {
  std::FILE* f = std::fopen(modulePath.c_str(), "rb");
  if (!f) return false;
  unsigned char head[4] = {};
  size_t n = std::fread(head, 1, 4, f);
  std::fclose(f);
  return n == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
}

}  // namespace zuk
