// HeaderCursor pulls the bytes of one block header from the archive (decrypting them when
// headers are encrypted) and hands out little-endian fields. SavedFilePosition puts a file
// back where it was after a look-ahead, unless it was closed meanwhile.
#pragma once

#include "crypt/header_decryptor.h"
#include "platform/disk_file.h"
#include "platform/grow_buffer.h"

namespace zuk {

class HeaderCursor {
 public:
  explicit HeaderCursor(DiskFile& source) : file(&source) {}

  void Init(DiskFile& f);
  void SetDecryptor(HeaderDecryptor* d) { decryptor = d; }
  // Delivers n more header bytes. With a decryptor whole 16-byte units are fetched and the
  // decrypted surplus is kept for the next call.
  void Read(int32_t n);

  // Getters past the delivered bytes return zeros and never leave the buffer.
  uint8_t GetByte();
  uint16_t GetWord();
  uint32_t GetDword();
  void GetBytes(void* dest, int32_t n);
  void Skip(int32_t n) { readPos += n; }

  // The raw CRC-32 register over bytes 2.. of the header, up to readPos when partial, else
  // up to dataSize; 0xFFFFFFFF for fewer than 3 bytes.
  uint32_t HeaderCrc(bool partial) const;

  int32_t DataSize() const { return dataSize; }
  // The file ended before all the bytes asked for could be fetched.
  bool CutShort() const { return cutShort; }
  int32_t ReadPos() const { return readPos; }
  // Bytes taken from the file (more than delivered when decrypting).
  int32_t BytesFetched() const { return buffer.count; }
  const uint8_t* Data() const { return buffer.items; }

 private:
  GrowBuffer<uint8_t> buffer;
  DiskFile* file;
  int32_t dataSize = 0;
  int32_t readPos = 0;
  bool cutShort = false;
  HeaderDecryptor* decryptor = nullptr;
};

class SavedFilePosition {
 public:
  SavedFilePosition() = default;
  explicit SavedFilePosition(DiskFile& f) { Save(f); }
  void Save(DiskFile& f);
  void Restore();

 private:
  DiskFile* file = nullptr;
  int64_t position = 0;
  uint32_t closeCount = 0;
};

}  // namespace zuk
