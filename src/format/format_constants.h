// Numbers of the archive format that several layers name: unpack versions, compression
// methods and host systems. They form a layer of their own, headers only, just above the
// platform: the decoder, the container, the extraction driver, the packer and the command
// all take them from here without depending on each other. The platform knows no format.
#pragma once

#include "platform/types.h"

namespace zuk {

// Unpack versions. 29 and 36 name the same compressed stream and decode alike; they differ
// in key derivation only.
constexpr int kUnpackVersionLz = 29;
// The unpacked size of an entry whose header gives none (0xFFFFFFFF without large sizes):
// very large, a size no data reaches.
constexpr uint64_t kUnpSizeNotGiven = uint64_t{0x7FFFFFFF} << 32;
// From this version on, the keys of encrypted data are derived with the version flag; as
// a main block's encryption version, the same holds for encrypted headers, and a higher
// encryption version is not understood.
constexpr int kUnpackVersionNewKeys = 36;
// Below kUnpackVersionLz, encrypted data gets no derived key.
constexpr int kFirstKeyedVersion = kUnpackVersionLz;
// From version 20 on, folders are marked by the entry flags (before, by the folder
// attribute), and each volume part of a split entry carries its packed data's CRC.
constexpr int kFirstVersionWithFolderFlags = 20;
constexpr int kFirstVersionWithPartCrc = 20;

inline bool isDecodableVersion(int version) {
  return version == kUnpackVersionLz || version == kUnpackVersionNewKeys;
}

// Methods: stored, or compressed at levels 1 (fastest) to 5 (best).
constexpr uint8_t kMethodStored = 0x30;
constexpr int kMaxMethodLevel = 5;
constexpr uint8_t kMethodBest = kMethodStored + kMaxMethodLevel;
inline uint8_t methodOfLevel(int level) { return static_cast<uint8_t>(kMethodStored + level); }
inline bool isKnownMethod(uint8_t method) {
  return method >= kMethodStored && method <= kMethodBest;
}

// Host systems. Entries from hosts up to kLastWindowsHost carry Windows attributes; the
// packer writes kHostWindows. Attributes of hosts from kFirstUnknownHost on are replaced as
// soon as the entry is read, those of the hosts between when it is extracted.
constexpr uint8_t kLastWindowsHost = 2;
constexpr uint8_t kHostWindows = 2;
// Entries packed on a POSIX system: fileAttr holds the Unix mode, type bits included.
constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kFirstUnknownHost = 6;

}  // namespace zuk
