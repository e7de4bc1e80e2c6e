// The names of the volumes of a multi-volume archive, on any name: the reader's next-name
// step in a buffer of exactly the engine's capacity (ASan sees a byte written past it), and
// the packer's sequence from an archive name as the volume writer walks it.
//
// Byte 0: bit 0 old-style names, bit 1 lead bytes of a double-byte code page; the rest is
// the name.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/volume_sequence.h"
#include "pack/volume_writer.h"
#include "platform/encodings.h"
#include "platform/paths.h"

using namespace zuk;

namespace {

// Up to the name part, as the engine sees it (a trail byte may look like a separator).
std::string folderPart(const std::string& name) {
  return name.substr(0, static_cast<size_t>(findNamePart(name.c_str()) - name.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool oldStyle = data[0] & 1;
  buildLeadByteTable();
  if (data[0] & 2) {
    // Shift-JIS lead bytes: a trail byte may look like a separator or a dot.
    for (int b = 0x81; b <= 0x9F; ++b) leadByteTable.isLead[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) leadByteTable.isLead[b] = true;
    leadByteTable.multiByte = true;
  }
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  name.resize(std::strlen(name.c_str()));
  if (name.size() >= static_cast<size_t>(kNameCapacity)) return 0;

  // The reader's step, in place, in a buffer of exactly the capacity.
  std::vector<char> buffer(kNameCapacity);
  std::memcpy(buffer.data(), name.c_str(), name.size() + 1);
  NextVolumeName(buffer.data(), oldStyle);
  if (std::memchr(buffer.data(), 0, buffer.size()) == nullptr) __builtin_trap();

  // The packer's sequence as the volume writer walks it: it stops where no name is left
  // (the count has no room, or wraps at the length limit to a name it wrote before). A
  // count that steps onto a separator ("x.[99" -> "x.\00") names a file in another
  // folder, which the writer then fails to create: the sequence ends there too.
  std::vector<std::string> names{firstVolumeName(name, oldStyle)};
  const std::string folder = folderPart(names[0]);
  for (int volume = 1; volume < 24; ++volume) {
    std::string next;
    if (!nextVolumeFileName(names.back(), oldStyle, next)) break;
    if (std::find(names.begin(), names.end(), next) != names.end()) break;
    if (folderPart(next) != folder) break;
    names.push_back(next);
  }
  return 0;
}
