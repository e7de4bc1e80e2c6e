// The checksum in a Windows program's header covers the whole file. An installer is the
// module with an archive appended, so the module's own checksum no longer fits it: zuk a
// computes it again over the whole installer, as a linker would, so that checking tools
// find the installer sound before it is signed (signing computes it again once more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zuk {

// The file offset of the checksum field when head (the file's first bytes) starts like a
// PE program; 0 when it does not.
size_t peChecksumOffset(const uint8_t* head, size_t size);

// Folds data (which starts at file offset `offset`, even) into a running PE checksum: a
// one's complement sum of 16-bit little-endian words with the checksum field's own four
// bytes counted as zero. The file's length is added at the end.
class PeChecksum {
 public:
  explicit PeChecksum(size_t checksumOffset) : field(checksumOffset) {}
  void add(const uint8_t* data, size_t size, uint64_t offset);
  uint32_t finish(uint64_t fileLength) const;

 private:
  size_t field;
  uint32_t sum = 0;
};

// Computes and stores the checksum of the PE program at path (a native path). A file that
// is not a PE program is left alone (true). False, with the reason, when it cannot be
// read or written.
bool UpdatePeChecksum(const std::string& path, std::string& error);

}  // namespace zuk
