/*
 * Builds an archive byte by byte: Start writes the marker and main block, and entries then follow
 * one at a time until Finish writes the end block. A folder is written as a single header. A file
 * or service block is streamed: BeginStream writes a provisional header and remembers its offset,
 * WriteData feeds the encoder and a running CRC, and EndStream writes the header again in place
 * with the final method, sizes and CRC. Every failure stores its reason in error through Fail and
 * returns false. When headers are encrypted, Sealed wraps each header after the main block with
 * the password and the header salt.
 */
#include "pack/archive_writer.h"

#include "platform/crc32.h"

namespace zuk {

namespace {

// Sizes from here on need the high words: an unpSize of 0xFFFFFFFF means "unknown", and
// packed data may come out a little larger than the input.
constexpr uint64_t kLargeSizeThreshold = 0xF0000000u;

// For example, 0x100000005 splits into low 5 and high 1.
uint32_t low32(uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFFFFFu); }
uint32_t high32(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

}  // namespace

// Returning false lets callers write "return Fail(...)" in one step.
bool ArchiveWriter::Fail(const std::string& why) {
  error = why;
  return false;
}

bool ArchiveWriter::Start(const ArchiveOptions& options) {
  if (started) return Fail("archive already started");
  uint16_t flags = options.extraFlags;
  if (options.solid) flags |= MainSolid;
  if (options.newNumbering) flags |= MainNewNumbering;
  if (options.volume) flags |= MainVolume;
  if (options.firstVolume) flags |= MainFirstVolume;
  if (options.locked) flags |= MainLocked;
  crypt = options.encryption;
  // One salt source serves the header salt and each encrypted entry, each drawing the next salt in
  // turn.
  salts = SaltSource(crypt.saltSeed);
  bool hasEncryptVersion = options.hasEncryptVersion;
  uint8_t encryptVersion = options.encryptVersion;
  if (!crypt.password.empty() && crypt.headers) {
    flags |= MainEncryptedHeaders;
    // Header encryption defaults to version 36, which selects key derivation with the version
    // flag.
    if (!hasEncryptVersion) encryptVersion = kUnpackVersionNewKeys;
    hasEncryptVersion = true;
    headerKeepInput = encryptVersion >= kUnpackVersionNewKeys;
    salts.Next(headerSalt);
  } else {
    // Without a password no header is encrypted, so Sealed passes bytes through and service blocks
    // stay unencrypted.
    crypt.headers = false;
  }
  if (hasEncryptVersion) flags |= MainHasEncryptVersion;

  RawBlock main;
  main.headType = Main;
  main.flags = flags;
  putLe16(main.body, 0);  // highPosAv
  putLe32(main.body, 0);  // posAv
  if (hasEncryptVersion) main.body.push_back(encryptVersion);

  // The marker and the main block are never sealed.
  std::vector<uint8_t> bytes(kMarker, kMarker + kMarkerSize);
  std::vector<uint8_t> header = serializeBlock(main);
  bytes.insert(bytes.end(), header.begin(), header.end());
  started = true;
  solidArchive = options.solid;
  return WriteRaw(bytes);
}

bool ArchiveWriter::PrepareEntry(const EntryInfo& info, uint64_t packSize, uint64_t unpSize,
                                 uint32_t dataCrc, RawEntryHeader& h) {
  h = RawEntryHeader();
  NameField field;
  if (!buildNameField(info.name, info.nameForm, field)) return Fail("name cannot be stored");
  h.name = field.bytes;

  uint16_t flags = info.extraFlags;
  if (field.unicode) flags |= FileUnicodeName;
  if (info.folder) flags |= FileDirectoryMask;
  if (info.versioned) flags |= FileVersioned;
  // 0xFFFFFFFF in a 32-bit field means an unknown size, so 0xFFFFFFFF itself already needs the
  // high words.
  if (info.largeSizes || packSize > 0xFFFFFFFEu || unpSize > 0xFFFFFFFEu) flags |= FileLargeSizes;
  if (info.hasSalt) {
    flags |= FileHasSalt;
    for (int i = 0; i < 8; ++i) h.salt[i] = info.salt[i];
  }

  FileStamp mtime = clampToDosRange(info.mtime);
  h.fileTime = stampToDos(mtime);
  // The order is mtime, ctime, atime, then arcTime; mtime joins only with extendedTime set, since
  // the DOS time already holds it.
  const FileStamp* times[4] = {info.extendedTime && stampIsSet(info.mtime) ? &info.mtime : nullptr,
                               &info.ctime, &info.atime, &info.arcTime};
  bool anyTime = false;
  for (const FileStamp* t : times) anyTime = anyTime || (t && stampIsSet(*t));
  if (anyTime) {
    flags |= FileExtendedTime;
    h.extTimes = encodeExtendedTimes(times, h.fileTime);
  }

  h.headType = File;
  h.flags = flags;
  h.packSize = low32(packSize);
  h.highPackSize = high32(packSize);
  h.unpSize = low32(unpSize);
  h.highUnpSize = high32(unpSize);
  h.hostOs = info.hostOs;
  h.fileCrc = dataCrc;
  // Only a provisional method: BeginStream replaces it with the encoder's method.
  h.method = kMethodStored;
  // A POSIX mode already says what the entry is; 0x10 there would be a permission bit.
  h.fileAttr = info.folder && info.hostOs <= kLastWindowsHost ? (info.attributes | kAttrFolder)
                                                              : info.attributes;
  return true;
}

bool ArchiveWriter::WriteRaw(const std::vector<uint8_t>& bytes) {
  // Also guards headers: BeginStream writes its header before it sets streaming.
  if (streaming) return Fail("an entry is still open");
  if (!out.Write(bytes.data(), bytes.size())) return Fail("write failed");
  return true;
}

std::vector<uint8_t> ArchiveWriter::Sealed(std::vector<uint8_t> bytes) const {
  if (!crypt.headers) return bytes;
  return encryptHeaderBytes(bytes, crypt.password, headerSalt, headerKeepInput);
}

bool ArchiveWriter::WriteHeader(const RawEntryHeader& header) {
  std::vector<uint8_t> bytes = serializeEntryHeader(header);
  // Headers longer than 0xFFFF bytes are refused.
  if (bytes.size() > 0xFFFF) return Fail("header too large");
  return WriteRaw(Sealed(bytes));
}

bool ArchiveWriter::WriteEntryRaw(const RawEntryHeader& header, const std::vector<uint8_t>& data) {
  return WriteHeader(header) && WriteRaw(data);
}

bool ArchiveWriter::AddFolder(const EntryInfo& info) {
  if (!started) return Fail("archive not started");
  EntryInfo folder = info;
  folder.folder = true;
  RawEntryHeader header;
  if (!PrepareEntry(folder, 0, 0, 0, header) || !WriteHeader(header)) return false;
  anyEntry = true;
  return true;
}

bool ArchiveWriter::BeginStream(RawEntryHeader header, EntryEncoder* enc, bool solid) {
  // A null encoder means storing through the writer's own store encoder.
  encoder = enc ? enc : &store;
  header.method = encoder->method();
  header.unpVersion = encoder->unpVersion();
  if (solid) header.flags |= FileSolid;
  dataOut = &out;
  // File data is encrypted whenever there is a password; service data only when headers are
  // encrypted too.
  if (!crypt.password.empty() && (header.headType == File || crypt.headers)) {
    header.flags |= FileEncrypted | FileHasSalt;
    salts.Next(header.salt);
    // The entry's version becomes the one the key was derived for, and the sink uses new-style
    // keys from 36 on.
    dataVersion = encryptedUnpVersion(crypt.password, header.unpVersion);
    header.unpVersion = dataVersion;
    dataSink.Start(crypt.password, header.salt, dataVersion >= kUnpackVersionNewKeys);
    dataOut = &dataSink;
  }
  // The offset lets EndStream overwrite this header; the flags are settled here, so the header
  // written again keeps its layout.
  headerOffset = out.Tell();
  if (!WriteHeader(header)) return false;
  pending = header;
  dataOffset = out.Tell();
  unpacked = 0;
  crc = 0xFFFFFFFFu;
  streaming = true;
  if (!encoder->beginEntry(solid, *dataOut)) {
    streaming = false;
    return Fail(encoder->outOfMemory ? "not enough memory" : "encoder failed");
  }
  return true;
}

bool ArchiveWriter::BeginFile(const EntryInfo& info, uint64_t sizeHint, EntryEncoder* enc) {
  if (!started) return Fail("archive not started");
  if (streaming) return Fail("an entry is still open");
  EntryInfo file = info;
  file.folder = false;
  // The header is written before the real size is known, so a hint at or above 0xF0000000 reserves
  // the high size words in advance.
  if (sizeHint >= kLargeSizeThreshold) file.largeSizes = true;
  RawEntryHeader header;
  if (!PrepareEntry(file, 0, 0, 0, header)) return false;
  // In a solid archive the first file starts fresh and every later file is marked solid.
  bool solid = solidArchive && anyFile;
  if (!BeginStream(header, enc, solid)) return false;
  anyEntry = true;
  anyFile = true;
  return true;
}

bool ArchiveWriter::WriteData(const void* data, size_t size) {
  if (!streaming) return Fail("no entry open");
  // The CRC covers the unpacked input, not the encoder's output.
  crc = crc32Update(crc, data, size);
  unpacked += size;
  if (!encoder->encode(static_cast<const uint8_t*>(data), size, *dataOut)) {
    streaming = false;
    return Fail(encoder->outOfMemory ? "not enough memory" : "write failed");
  }
  return true;
}

bool ArchiveWriter::EndStream() {
  if (!streaming) return Fail("no entry open");
  // Cleared first, so an entry that fails to close does not block the writes that come after it.
  streaming = false;
  if (!encoder->endEntry(*dataOut))
    return Fail(encoder->outOfMemory ? "not enough memory" : "write failed");
  if (dataOut == &dataSink && !dataSink.Finish()) return Fail("write failed");
  // A compressor may have fallen back to storing the entry.
  pending.method = encoder->method();
  pending.unpVersion = encoder->unpVersion();
  // The key was derived for this version: it stays whatever the encoder ended with.
  if (dataOut == &dataSink) pending.unpVersion = dataVersion;
  // Everything written since the header counts as packed, encryption output included.
  uint64_t packed = out.Tell() - dataOffset;
  lastPacked = packed;
  // Without large sizes, an entry that ends up with 0xFFFFFFFF packed or unpacked bytes fails here
  // instead of being stored truncated.
  if (!(pending.flags & FileLargeSizes) && (packed > 0xFFFFFFFEu || unpacked > 0xFFFFFFFEu))
    return Fail("entry outgrew its 32-bit size fields");
  pending.packSize = low32(packed);
  pending.highPackSize = high32(packed);
  pending.unpSize = low32(unpacked);
  pending.highUnpSize = high32(unpacked);
  // The complement of the running CRC is stored, as the reader compares it.
  pending.fileCrc = ~crc;
  std::vector<uint8_t> bytes = Sealed(serializeEntryHeader(pending));
  if (!out.Patch(headerOffset, bytes.data(), bytes.size())) return Fail("write failed");
  return true;
}

bool ArchiveWriter::EndFile() { return EndStream(); }

bool ArchiveWriter::AddFile(const EntryInfo& info, const void* data, size_t size,
                            EntryEncoder* enc) {
  return BeginFile(info, size, enc) && WriteData(data, size) && EndFile();
}

bool ArchiveWriter::AddPackedFile(const EntryInfo& info, uint64_t size, uint32_t dataCrc,
                                  PrepackedEncoder& packed) {
  if (!BeginFile(info, size, &packed)) return false;
  unpacked = size;
  crc = ~dataCrc;
  return EndFile();
}

bool ArchiveWriter::AddService(const ServiceInfo& info, EntryEncoder* enc) {
  if (!started) return Fail("archive not started");
  if (streaming) return Fail("an entry is still open");
  // Names take 1 to 255 bytes.
  if (info.name.empty() || info.name.size() > 255) return Fail("bad service name");
  // Service blocks carry neither extended times nor high size words: the reader takes
  // every byte between the name and the salt as service data.
  RawEntryHeader header;
  header.headType = Service;
  header.name.assign(info.name.begin(), info.name.end());
  header.serviceData = info.subData;
  header.hostOs = info.hostOs;
  header.fileAttr = info.fileAttr;
  // Service blocks get the DOS time of a default stamp, clamped into the DOS range.
  header.fileTime = stampToDos(clampToDosRange(FileStamp()));
  // This limit also keeps the unpacked size inside 32 bits, since service blocks carry no high
  // size words.
  if (info.data.size() > 0xFFFFFFF0u) return Fail("service data too large");
  if (!BeginStream(header, enc, false)) return false;
  return WriteData(info.data.data(), info.data.size()) && EndStream();
}

bool ArchiveWriter::AddComment(const std::vector<uint8_t>& text, bool utf16, EntryEncoder* enc) {
  // anyEntry is set by folders and files but not by service blocks.
  if (anyEntry) return Fail("the comment must come before the entries");
  ServiceInfo info;
  info.name = "CMT";
  info.data = text;
  // Bit 0 of fileAttr marks UTF-16LE text, the bit ReadCommentText tests.
  info.fileAttr = utf16 ? 1 : 0;
  return AddService(info, enc);
}

bool ArchiveWriter::Finish(const EndOptions& end) {
  if (!started) return Fail("archive not started");
  if (streaming) return Fail("an entry is still open");
  RawBlock block;
  block.headType = End;
  block.flags = end.flags;
  // Optional fields follow in the order of their flags: data CRC, then volume number.
  if (end.flags & EndHasDataCrc) putLe32(block.body, end.arcDataCrc);
  if (end.flags & EndHasVolNumber) putLe16(block.body, end.volNumber);
  return WriteRaw(Sealed(serializeBlock(block)));
}

}  // namespace zuk
