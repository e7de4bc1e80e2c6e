// Multi-volume output: a finished single archive is cut into volumes of a given size. Each
// volume gets the marker and the main block (with the volume flags), the blocks that fit,
// and an end block announcing the next volume. An entry that does not fit is split: the
// part in each volume carries its own packed size and split flags, the CRC of its packed
// bytes when another part follows, and the whole entry's CRC in its last part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuk {

struct VolumeSettings {
  uint64_t volumeSize = 0;  // the largest volume file, in bytes
  bool oldNames = false;    // name.zuk, name.z00 ... instead of name.part1.zuk, name.part2.zuk
  std::string password;     // needed when the archive's headers are encrypted
  std::string modulePath;   // an installer module (native path) heading the first volume
  std::vector<uint8_t> translation;  // the translation block after the module, if any
};

// The first volume's name for the archive name given (engine form): new-style names get a
// ".part1" before the extension unless they carry a part number already.
std::string firstVolumeName(const std::string& archiveName, bool oldNames);

// The name of the volume after current, as the reader will look for it. False when the
// name leaves no room to count on, so that the next volume would reuse current's name.
bool nextVolumeFileName(const std::string& current, bool oldNames, std::string& next);

// Parses a size such as 1000, 64k, 10m or 2g (binary units). False on anything else.
bool parseVolumeSize(const std::string& text, uint64_t& size);

// Cuts the archive in the file source (engine path, the archive from its first byte) into
// volumes starting with firstName. The names written go to names. On failure nothing is
// left behind and error says why.
bool writeVolumes(const std::string& source, const std::string& firstName,
                  const VolumeSettings& settings, std::vector<std::string>& names,
                  std::string& error);

}  // namespace zuk
