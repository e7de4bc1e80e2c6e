// A sink on the engine's DiskFile: an archive that is still being written when the process
// ends on a fatal error (a read error in an input, a write error the user does not retry)
// is deleted with every other unfinished output.
#pragma once

#include "pack/byte_sink.h"
#include "platform/disk_file.h"

namespace zuk {

class DiskFileSink : public ByteSink {
 public:
  // Creates the file, reporting "Cannot create %s" on failure.
  bool Create(const char* name, const WideChar* nameW);
  // Closes the finished archive; until then destroying the sink deletes the file.
  bool Close() { return file.Close(); }
  bool Write(const void* data, size_t size) override;
  bool Patch(uint64_t offset, const void* data, size_t size) override;
  uint64_t Tell() const override { return position; }

 private:
  DiskFile file;
  uint64_t position = 0;
};

}  // namespace zuk
