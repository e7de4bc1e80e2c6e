// A sink on the engine's DiskFile: an archive that is still being written when the run
// stops on a fatal error (a read error in an input, a write error the user does not retry)
// is deleted with every other unfinished output. Writes are gathered in a buffer: an
// archive of many small files would otherwise cost several system calls per entry. After
// a failed write every call fails (the DiskFile reported it and stopped the run).
#pragma once

#include <vector>

#include "pack/byte_sink.h"
#include "platform/disk_file.h"

namespace zuk {

class DiskFileSink : public ByteSink {
 public:
  // Creates the file, reporting "Cannot create %s" on failure.
  bool Create(const char* name, const WideChar* nameW);
  // Writes out what is buffered and closes the finished archive; until then destroying the
  // sink deletes the file.
  bool Close();
  bool Write(const void* data, size_t size) override;
  bool Patch(uint64_t offset, const void* data, size_t size) override;
  uint64_t Tell() const override { return position; }

 private:
  static constexpr size_t kBufferSize = 1 << 20;
  bool Flush();
  bool WriteThrough(const uint8_t* data, size_t size);

  DiskFile file;
  std::vector<uint8_t> pending;  // bytes from file offset position - pending.size() on
  uint64_t position = 0;
  bool failed = false;
};

}  // namespace zuk
