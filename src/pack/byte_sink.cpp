/*
 * Two sinks: VectorSink appends to a vector that tests read back, and FileSink writes a stdio file
 * while counting its own position, which Tell and Patch use instead of asking the stream. A
 * FileSink that fails once stays failed, so Close also reports earlier write errors.
 */
#include "pack/byte_sink.h"

#include <cassert>
#include <cstring>

namespace zuk {

bool VectorSink::Write(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + size);
  return true;
}

bool VectorSink::Patch(uint64_t offset, const void* data, size_t size) {
  assert(offset <= bytes.size() && size <= bytes.size() - offset);
  // The assert stops debug builds; release builds get false with the vector untouched.
  if (offset > bytes.size() || size > bytes.size() - offset) return false;
  if (size) std::memcpy(bytes.data() + offset, data, size);
  return true;
}

FileSink::~FileSink() { Close(); }

bool FileSink::Create(const std::string& path) {
  Close();
  file = std::fopen(path.c_str(), "wb");
  position = 0;
  failed = file == nullptr;
  return file != nullptr;
}

bool FileSink::Close() {
  if (file) {
    if (std::fclose(file) != 0) failed = true;
    file = nullptr;
  }
  return !failed;
}

bool FileSink::Write(const void* data, size_t size) {
  if (!file || failed) return false;
  if (size && std::fwrite(data, 1, size, file) != size) {
    failed = true;
    return false;
  }
  position += size;
  return true;
}

bool FileSink::Patch(uint64_t offset, const void* data, size_t size) {
  // Only bytes already written; a failed sink refuses whatever it is asked.
  assert(!file || failed || (offset <= position && size <= position - offset));
  if (!file || failed || offset > position || size > position - offset) return false;
  // fseek takes a long, which is 32 bits on some hosts: walk to large offsets in steps.
  bool ok = std::fseek(file, 0, SEEK_SET) == 0;
  for (uint64_t left = offset; ok && left > 0;) {
    // Example: offset 0x90000000 is reached by two steps of 0x40000000 and one of 0x10000000.
    long step = left > 0x40000000u ? 0x40000000L : static_cast<long>(left);
    ok = std::fseek(file, step, SEEK_CUR) == 0;
    left -= static_cast<uint64_t>(step);
  }
  ok = ok && std::fwrite(data, 1, size, file) == size;
  // Returning to the end lets the next Write append where position says it is.
  ok = std::fseek(file, 0, SEEK_END) == 0 && ok;
  if (!ok) failed = true;
  return ok;
}

}  // namespace zuk
