// Little-endian byte building for hand-made archive blocks in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/crc32.h"

namespace zuk::test {

struct Bytes {
  std::vector<uint8_t> v;
  Bytes& u8(unsigned x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  Bytes& u16(unsigned x) {
    u8(x & 0xFF);
    return u8((x >> 8) & 0xFF);
  }
  Bytes& u32(uint32_t x) {
    u16(x & 0xFFFF);
    return u16(x >> 16);
  }
  Bytes& raw(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& s) {
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& fill(size_t n, uint8_t b) {
    v.insert(v.end(), n, b);
    return *this;
  }
  size_t size() const { return v.size(); }
};

// A complete header: common header with the given type and flags, then body; headSize and
// the header CRC over all bytes from offset 2 are filled in.
inline std::vector<uint8_t> makeHeader(uint8_t type, uint16_t flags, const Bytes& body) {
  Bytes h;
  h.u16(0).u8(type).u16(flags).u16(static_cast<unsigned>(7 + body.size())).raw(body.v);
  uint32_t crc = crc32Of(h.v.data() + 2, h.v.size() - 2);
  h.v[0] = static_cast<uint8_t>(crc & 0xFF);
  h.v[1] = static_cast<uint8_t>((crc >> 8) & 0xFF);
  return h.v;
}

}  // namespace zuk::test
