// DataPipe: the only path entry data takes. Packed bytes of the current entry come from the
// archive (limited to the entry's packed size, continued into the next volume, decrypted,
// with a CRC of a split part's packed bytes); unpacked bytes go to a file, to memory, or
// nowhere in test mode, always with their CRC-32.
#pragma once

#include "crypt/header_decryptor.h"
#include "unpack/unpack_io.h"

namespace zuk {

class ArchiveReader;
class DiskFile;
struct FileEntryBlock;

class DataPipe {
 public:
  DataPipe();
  virtual ~DataPipe();
  DataPipe(const DataPipe&) = delete;
  DataPipe& operator=(const DataPipe&) = delete;

  // Every field back to its initial value: no archive, file, memory output or decryption.
  void ResetPipe();
  // Sets those given and leaves the others.
  void AttachFiles(ArchiveReader* archive, DiskFile* output);
  // version 0 (or an empty password) means no decryption; salt may be null.
  void SetDecryption(const char* password, int version, bool newKeyDerivation, const uint8_t* salt);
  // Output goes to memory from now on; chunks that do not fit the room left are dropped.
  void SetMemoryOutput(uint8_t* memory, uint32_t size);

  // Bytes delivered, 0 at the end of the entry's data, -1 on failure: a read error or a
  // cancel (both stop the run), or a next volume that could not be had (volumeSwitchFailed).
  int32_t ReadPacked(uint8_t* buffer, int32_t count);
  // False when the output failed or the run was cancelled (both stop the run).
  bool WriteUnpacked(const uint8_t* data, int32_t count);
  // Copies packed to unpacked bytes unchanged, writing at most size bytes but reading the
  // packed data to its end. False when a read, the output or the memory failed.
  bool CopyStored(int64_t size);

  // The pipe as the decoders see it: their reads and writes are ReadPacked and
  // WriteUnpacked.
  UnpackIo& AsUnpackIo() { return unpackIo; }

  int64_t packedLeft;
  bool progressOn;
  bool testMode;
  bool skipUnpackedCrc;
  ArchiveReader* srcArchive;
  DiskFile* destFile;
  // The block whose split flag decides whether the packed CRC runs; null: the archive's
  // current file entry.
  const FileEntryBlock* splitHeader;
  int decryptVersion;
  bool continuesInNextVolume;
  bool volumeSwitchFailed;
  int64_t archiveSize;
  int64_t packedRead;
  int64_t unpackedWritten;
  uint32_t unpackedCrc;  // running register; complement it for the CRC
  uint32_t packedCrc;    // running register of the current split part
  bool toMemory;
  uint8_t* memPtr;
  uint32_t memLeft;

 private:
  class PipeUnpackIo : public UnpackIo {
   public:
    explicit PipeUnpackIo(DataPipe& owner) : pipe(owner) {}
    int32_t readPacked(uint8_t* buffer, int32_t count) override {
      return pipe.ReadPacked(buffer, count);
    }
    bool writeUnpacked(const uint8_t* data, int32_t count) override {
      return pipe.WriteUnpacked(data, count);
    }

   private:
    DataPipe& pipe;
  };

  HeaderDecryptor* decryptor;  // owned; null without decryption
  PipeUnpackIo unpackIo{*this};
  void DropDecryptor();
};

}  // namespace zuk
