// ServiceDataReader: an ArchiveReader that also unpacks the data of service blocks (the
// comment, security and stream blocks) through a data pipe of its own and, for compressed
// blocks, an LzDecoder made for each block it unpacks.
#pragma once

#include "archive/archive_reader.h"
#include "extract/data_pipe.h"

namespace zuk {

class ServiceDataReader : public ArchiveReader {
 public:
  explicit ServiceDataReader(char* passwordBuffer = nullptr) : ArchiveReader(passwordBuffer) {}
  // Out of line: the class's tables then live with the engine, which is built without RTTI.
  ~ServiceDataReader() override;

  // The archive comment as ANSI text; false when there is none (or it is old-style).
  bool GetComment(GrowBuffer<uint8_t>& text);
  // Unpacks the data of serviceBlock right after it was read, into buffer (resized to the
  // unpacked size) or into output when buffer is null. False on damage, an unknown
  // method or a missing password.
  bool ReadServiceData(GrowBuffer<uint8_t>* buffer, DiskFile* output);

 private:
  DataPipe servicePipe;

  bool ReadCommentText(GrowBuffer<uint8_t>& text);
};

}  // namespace zuk
