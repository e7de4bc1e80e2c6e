// ArchiveReader: a DiskFile opened on an installer or archive that knows where the archive
// starts inside it and reads its blocks one at a time: finds the marker, checks headers,
// decrypts encrypted headers, finds blocks by kind and service blocks by name. Unpacking
// the data of service blocks (the comment, security and stream blocks) needs the data pipe
// and the decoder: ServiceDataReader (extract/service_data_reader.h) adds it.
#pragma once

#include "archive/block_records.h"
#include "crypt/header_decryptor.h"
#include "platform/disk_file.h"
#include "platform/secrets.h"

namespace zuk {

// The marker is searched in the first 512 KiB of a self-extracting file.
constexpr uint32_t kMarkerSearchSize = 0x80000;
// Encrypted headers start at or after this distance from the marker; an old-style comment
// block sits there.
constexpr uint32_t kFirstEncryptedOffset = 20;

class ArchiveReader : public DiskFile {
 public:
  // passwordBuffer: kPasswordCapacity bytes for encrypted headers and service data,
  // filled by asking the front end when it is empty and headers are encrypted. Without one
  // the reader uses an empty buffer of its own.
  explicit ArchiveReader(char* passwordBuffer = nullptr);
  ~ArchiveReader() override;

  // Finds the marker, reads and checks the main block, derives solid/comment/encrypted
  // flags and looks ahead for a "CMT" block. enableBroken accepts a damaged main block.
  bool IsArchive(bool enableBroken);
  // Finds the marker and reads the block after it: true when that is a main block (its
  // CRC unchecked). Reports nothing and asks for no password: a probe before a run.
  bool StartsWithMainBlock();
  // OpenOrReport, then IsArchive(false); a non-archive is reported and closed.
  bool OpenChecked(const char* fileName, const WideChar* fileNameW);
  // IsArchive; a non-archive is reported and stops the run with FatalError (false).
  bool CheckOrStop(bool enableBroken);

  // Reads, decodes and checks the block at the current position: the header size, or 0
  // when no block could be read (always 0 once the run is stopped).
  int32_t ReadHeader();
  void SeekToNext();
  // Reads blocks until one of that kind (never past the end block): its size or 0.
  int32_t SearchBlock(uint8_t kind);
  // Reads blocks until a service block of that name: its size or 0.
  int32_t SearchService(const char* serviceName);

  // The password buffer (kPasswordCapacity bytes); empty when none is known.
  char* Password() { return password; }

  uint32_t markerPos = 0;
  int64_t curBlockPos = 0;
  int64_t nextBlockPos = 0;
  uint8_t lastType = 0;
  BlockHeader lastHeader;  // common header of the last block read
  ArchiveMainBlock mainBlock;
  FileEntryBlock fileBlock;
  FileEntryBlock serviceBlock;
  EndBlock endBlock;
  uint16_t calcHeadCrc = 0;
  bool brokenHeader = false;
  // The file ended inside a block: a header or an entry's data cut short. Reported once per
  // reader as "Unexpected end of archive".
  bool cutShort = false;
  // The last ReadHeader found the end of the file where the next block would start, with
  // nothing cut short. Old archives end so, without an end block; front ends that know the
  // archive should have one (the last block read was not an end block) call it truncated.
  bool atEndOfFile = false;
  bool solid = false;
  bool hasComment = false;
  bool encryptedHeaders = false;
  uint8_t headerSalt[8] = {};

 private:
  char* password;
  char ownPassword[kPasswordCapacity] = {};
  HeaderDecryptor* headerDecryptor = nullptr;  // owned; set up per encrypted header

  bool FindMarker();
  // False, with the file closed and the run stopped as cancelled, without a password.
  bool PrepareHeaderDecryption();
  bool AcceptEncryptedEnd();
  void ReportCorruptHeader(const char* entryName);
  // The file ended inside a block: reported once, Warning; 0.
  int32_t ReportCutShort();
  // An encrypted header failed its check: reported as such, the archive closed; 0.
  int32_t RejectEncryptedHeader();
};

}  // namespace zuk
