// ArchiveWriter produces a Zuk archive block by block: the marker and main block, an
// optional comment, file and folder entries with their service blocks, and the end block.
// The same inputs always give the same bytes. Every operation returns false on failure and
// leaves the reason in Error(); nothing is thrown.
//
// Raw operations write any header the caller assembles, valid or not, for tests that need
// damaged or hostile archives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/block_writer.h"
#include "pack/byte_sink.h"
#include "pack/entry_encoder.h"
#include "pack/entry_encryption.h"
#include "pack/name_encoder.h"
#include "platform/file_ops.h"

namespace zuk {

struct ArchiveOptions {
  bool solid = false;
  bool newNumbering = false;
  bool volume = false;
  bool firstVolume = false;
  bool locked = false;
  bool hasEncryptVersion = false;
  uint8_t encryptVersion = 0;
  uint16_t extraFlags = 0;  // further main flags, written as given
  // A password encrypts file data (each entry with its own salt) and, with headers set,
  // every block after the main block; encryptVersion defaults to kUnpackVersionNewKeys then.
  EncryptionSettings encryption;
};

struct EntryInfo {
  std::u16string name;  // relative path with backslash separators
  bool folder = false;
  // Windows attributes (folders always get kAttrFolder), or the mode for kHostUnix
  uint32_t attributes = kAttrArchive;
  FileStamp mtime;                  // local time; unset stores 1980-01-01 without extended time
  FileStamp ctime, atime, arcTime;  // stored in the extended-time field when set
  bool extendedTime = true;         // store the modification time to the 100 ns unit
  NameForm nameForm = NameForm::Auto;
  uint8_t hostOs = kHostWindows;
  bool hasSalt = false;
  uint8_t salt[8] = {};
  bool versioned = false;
  bool largeSizes = false;  // write the high size words even for small entries
  uint16_t extraFlags = 0;  // further entry flags (FileEncrypted ...), written as given
};

struct ServiceInfo {
  std::string name;              // "CMT", "ACL", "STM" ...
  std::vector<uint8_t> subData;  // kept in the header; the stream name for "STM"
  std::vector<uint8_t> data;     // the block's data
  uint32_t fileAttr = 0;
  uint8_t hostOs = kHostWindows;
};

struct EndOptions {
  uint16_t flags = 0;
  uint32_t arcDataCrc = 0;  // with EndHasDataCrc
  uint16_t volNumber = 0;   // with EndHasVolNumber
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(ByteSink& sink) : out(sink) {}
  ~ArchiveWriter() { wipeString(crypt.password); }

  // The marker and the main block.
  bool Start(const ArchiveOptions& options);
  // The archive comment; only before the first entry, where readers look for it. UTF-16
  // text is given as little-endian bytes and marked in the block's attributes.
  bool AddComment(const std::vector<uint8_t>& text, bool utf16, EntryEncoder* encoder = nullptr);
  bool AddFolder(const EntryInfo& info);
  // A file streamed in pieces. sizeHint decides whether the 64-bit size fields are needed.
  bool BeginFile(const EntryInfo& info, uint64_t sizeHint, EntryEncoder* encoder = nullptr);
  bool WriteData(const void* data, size_t size);
  bool EndFile();
  bool AddFile(const EntryInfo& info, const void* data, size_t size,
               EntryEncoder* encoder = nullptr);
  // A file whose data was packed ahead: size bytes with this CRC-32 became packed's bytes.
  // The same archive bytes as streaming the data through the encoder that packed them.
  bool AddPackedFile(const EntryInfo& info, uint64_t size, uint32_t dataCrc,
                     PrepackedEncoder& packed);
  // A service block after the last entry ("ACL", "STM") or anywhere else.
  bool AddService(const ServiceInfo& info, EntryEncoder* encoder = nullptr);
  bool Finish(const EndOptions& end = EndOptions());

  // The header the writer would give an entry of this size and CRC, for tests to alter
  // and write with WriteEntryRaw.
  bool PrepareEntry(const EntryInfo& info, uint64_t packSize, uint64_t unpSize, uint32_t crc,
                    RawEntryHeader& header);
  bool WriteRaw(const std::vector<uint8_t>& bytes);
  bool WriteEntryRaw(const RawEntryHeader& header, const std::vector<uint8_t>& data);

  const std::string& Error() const { return error; }
  uint64_t Offset() const { return out.Tell(); }
  // The packed size of the last entry or service block written: what its data became.
  uint64_t LastPackedSize() const { return lastPacked; }

 private:
  bool Fail(const std::string& why);
  bool WriteHeader(const RawEntryHeader& header);
  bool BeginStream(RawEntryHeader header, EntryEncoder* encoder, bool solid);
  bool EndStream();
  // The header as stored: encrypted behind its salt when headers are encrypted.
  std::vector<uint8_t> Sealed(std::vector<uint8_t> bytes) const;

  ByteSink& out;
  std::string error;
  StoreEncoder store;
  bool started = false;
  bool solidArchive = false;
  bool anyEntry = false;
  bool anyFile = false;

  // The entry being streamed.
  bool streaming = false;
  RawEntryHeader pending;
  EntryEncoder* encoder = nullptr;
  uint64_t headerOffset = 0;
  uint64_t dataOffset = 0;
  uint64_t unpacked = 0;
  uint32_t crc = 0;
  uint64_t lastPacked = 0;

  // Encryption; an empty password means none.
  EncryptionSettings crypt;
  SaltSource salts;
  uint8_t headerSalt[8] = {};
  bool headerKeepInput = false;
  EncryptingSink dataSink{out};
  ByteSink* dataOut = &out;  // where the encoder writes: out, or dataSink
  uint8_t dataVersion = 0;
};

}  // namespace zuk
