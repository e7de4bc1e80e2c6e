// Where the archive writer puts its bytes: memory for tests, a stdio file for the command.
// Header fields that are known only after the data (sizes, CRCs) are patched in place, so a
// sink can also overwrite bytes it already holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zuk {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const void* data, size_t size) = 0;
  // Overwrites bytes written earlier; offset + size must not pass Tell().
  virtual bool Patch(uint64_t offset, const void* data, size_t size) = 0;
  virtual uint64_t Tell() const = 0;
};

class VectorSink : public ByteSink {
 public:
  bool Write(const void* data, size_t size) override;
  bool Patch(uint64_t offset, const void* data, size_t size) override;
  uint64_t Tell() const override { return bytes.size(); }

  std::vector<uint8_t> bytes;
};

class FileSink : public ByteSink {
 public:
  FileSink() = default;
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Creates or truncates the file at a native path.
  bool Create(const std::string& path);
  // Flushes and closes; false when any write failed on the way.
  bool Close();
  bool Write(const void* data, size_t size) override;
  bool Patch(uint64_t offset, const void* data, size_t size) override;
  uint64_t Tell() const override { return position; }

 private:
  std::FILE* file = nullptr;
  uint64_t position = 0;
  bool failed = false;
};

}  // namespace zuk
