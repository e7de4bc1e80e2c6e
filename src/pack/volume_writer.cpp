/*
 * Splits a finished archive into volumes of at most a set size. A Splitter reads the source's
 * marker and main header, then walks its blocks one at a time, decrypting headers when they are
 * encrypted. Each volume gets the marker, a copy of the main header with volume flags, as many
 * blocks as fit, and an end block whose room is held back from the start. Entry data that does not
 * fit is cut into parts, each with its own header carrying split flags, a size and the part's CRC.
 */
#include "pack/volume_writer.h"

#include <memory>

#include "archive/block_records.h"
#include "archive/volume_sequence.h"
#include "crypt/decryptor_factory.h"
#include "pack/block_writer.h"
#include "pack/disk_file_sink.h"
#include "pack/entry_encryption.h"
#include "pack/installer.h"
#include "platform/crc32.h"
#include "platform/disk_file.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/portability.h"
#include "format/format_constants.h"

namespace zuk {

namespace {

constexpr uint16_t kSplitFlags = FileSplitBefore | FileSplitAfter;

// The first two bytes are the header CRC: the inverted CRC32 of everything from byte 2 on, stored
// as a 16-bit value. Every header changed here passes through this before it is sealed.
void fixHeaderCrc(std::vector<uint8_t>& header) {
  storeLe16(&header[0], ~crc32Update(0xFFFFFFFFu, header.data() + 2, header.size() - 2));
}

// One block of the source archive: its plain header and where its data lies.
struct SourceBlock {
  std::vector<uint8_t> header;
  uint8_t salt[8] = {};
  uint64_t dataOffset = 0;
  uint64_t dataSize = 0;
  bool entry = false;  // a file entry or service block, whose data may be split
};

class Splitter {
 public:
  Splitter(const VolumeSettings& s, std::vector<std::string>& written, std::string& why)
      : settings(s), names(written), error(why) {}
  ~Splitter() { wipeString(password); }

  bool Run(const std::string& source, const std::string& firstName);

 private:
  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
  bool ReadMain();
  bool ReadBlock(SourceBlock& block, bool& atEnd);
  // With encrypted headers, a block takes an 8-byte salt plus the header rounded up to 16 bytes,
  // so a 30-byte header is stored in 8 + 32 = 40 bytes.
  uint64_t StoredSize(size_t headerSize) const {
    return encrypted ? 8 + ((headerSize + 15) / 16 * 16) : headerSize;
  }
  std::vector<uint8_t> Sealed(const std::vector<uint8_t>& header, const uint8_t salt[8]) const {
    return encrypted ? encryptHeaderBytes(header, password, salt, newKeys) : header;
  }
  bool StartVolume();
  bool FinishVolume(bool more);
  bool Put(const SourceBlock& block);
  bool CopyData(uint64_t offset, uint64_t size, uint32_t* crc);
  // This is the room left for blocks in the current volume, with the end block's stored size held
  // back. It is zero once the volume is full.
  uint64_t Room() const {
    const uint64_t used = sink->Tell() + endSize;
    return used >= settings.volumeSize ? 0 : settings.volumeSize - used;
  }

  const VolumeSettings& settings;
  std::vector<std::string>& names;
  std::string& error;
  std::string password;
  DiskFile in;
  std::vector<uint8_t> mainHeader;
  bool encrypted = false;
  bool newKeys = false;
  uint8_t endSalt[8] = {};
  uint64_t endSize = 0;
  std::unique_ptr<DiskFileSink> sink;
  std::string currentName;
  uint64_t volumeStart = 0;  // where the first block of the current volume goes
  uint16_t volumeNumber = 0;
};

// The size field at byte 5 gives the main header's full length, and anything under 13 bytes counts
// as damaged. Byte 13 sets newKeys, which every decryption and sealing later uses, only when the
// main header carries an encrypt version.
bool Splitter::ReadMain() {
  uint8_t marker[kMarkerSize];
  if (in.Read(marker, kMarkerSize) != kMarkerSize ||
      !std::equal(marker, marker + kMarkerSize, kMarker))
    return Fail("the archive to split does not start with a marker");
  mainHeader.resize(kCommonHeaderSize);
  if (in.Read(mainHeader.data(), kCommonHeaderSize) != kCommonHeaderSize || mainHeader[2] != Main)
    return Fail("the archive to split has no main block");
  const uint32_t size = loadLe16(&mainHeader[5]);
  if (size < 13) return Fail("the archive to split has a damaged main block");
  mainHeader.resize(size);
  if (in.Read(mainHeader.data() + kCommonHeaderSize, size - kCommonHeaderSize) !=
      static_cast<int32_t>(size - kCommonHeaderSize))
    return Fail("the archive to split is cut short");
  const uint32_t flags = loadLe16(&mainHeader[3]);
  encrypted = (flags & MainEncryptedHeaders) != 0;
  if (encrypted) {
    if (password.empty()) return Fail("the archive's headers are encrypted: a password is needed");
    newKeys =
        (flags & MainHasEncryptVersion) && size > 13 && mainHeader[13] >= kUnpackVersionNewKeys;
  }
  return true;
}

// Reads one header, records where its data lies, and seeks past that data so the next call finds
// the next header. An encrypted header comes as an 8-byte salt and then 16-byte cipher blocks. The
// first 16 bytes are decrypted to learn the size, then the rest up to the next multiple of 16, and
// the padding is trimmed; a 30-byte header reads 16 more bytes and drops 2.
bool Splitter::ReadBlock(SourceBlock& block, bool& atEnd) {
  atEnd = false;
  std::vector<uint8_t>& h = block.header;
  if (encrypted) {
    if (in.Read(block.salt, 8) != 8) return Fail("the archive to split is cut short");
    h.resize(16);
    if (in.Read(h.data(), 16) != 16) return Fail("the archive to split is cut short");
    std::unique_ptr<HeaderDecryptor> decryptor(
        makeDecryptor(password.c_str(), block.salt, newKeys));
    if (!decryptor) return Fail("cannot decrypt the archive's headers");
    decryptor->decryptInPlace(h.data(), 16);
    const uint32_t size = loadLe16(&h[5]);
    const size_t stored = (size + 15) / 16 * 16;
    if (size < kCommonHeaderSize) return Fail("the archive to split has a damaged header");
    if (stored > 16) {
      h.resize(stored);
      if (in.Read(h.data() + 16, static_cast<uint32_t>(stored - 16)) !=
          static_cast<int32_t>(stored - 16))
        return Fail("the archive to split is cut short");
      decryptor->decryptInPlace(h.data() + 16, stored - 16);
    }
    h.resize(size);
  } else {
    h.resize(kCommonHeaderSize);
    if (in.Read(h.data(), kCommonHeaderSize) != kCommonHeaderSize)
      return Fail("the archive to split is cut short");
    const uint32_t size = loadLe16(&h[5]);
    if (size < kCommonHeaderSize) return Fail("the archive to split has a damaged header");
    h.resize(size);
    if (in.Read(h.data() + kCommonHeaderSize, size - kCommonHeaderSize) !=
        static_cast<int32_t>(size - kCommonHeaderSize))
      return Fail("the archive to split is cut short");
  }
  const uint8_t kind = h[2];
  const uint32_t flags = loadLe16(&h[3]);
  block.entry = kind == File || kind == Service;
  block.dataSize = 0;
  // File and service entries carry a 32-bit data size at byte 7, widened by a high half at byte 32
  // when FileLargeSizes is set.
  if (block.entry) {
    if (h.size() < 32) return Fail("the archive to split has a damaged header");
    block.dataSize = loadLe32(&h[7]);
    if (flags & FileLargeSizes) {
      if (h.size() < 40) return Fail("the archive to split has a damaged header");
      block.dataSize |= static_cast<uint64_t>(loadLe32(&h[32])) << 32;
    }
  } else if (kind == End) {
    atEnd = true;
    std::copy(block.salt, block.salt + 8, endSalt);
  } else if ((flags & 0x8000) && h.size() >= 11) {
    block.dataSize = loadLe32(&h[7]);
  }
  block.dataOffset = static_cast<uint64_t>(in.Tell());
  in.Seek(static_cast<int64_t>(block.dataOffset + block.dataSize), SeekFrom::Begin);
  return true;
}

// The volume's name is recorded right after creation, so a later failure still gets it deleted.
// Only volume 0 gets the installer module. The main flags are rebuilt: the volume flag always, the
// first-volume flag only for number 0, and new numbering unless oldNames is set.
bool Splitter::StartVolume() {
  sink.reset(new DiskFileSink);
  if (!sink->Create(currentName.c_str(), nullptr)) return Fail("cannot create " + currentName);
  names.push_back(currentName);
  if (volumeNumber == 0 && !settings.modulePath.empty()) {
    std::string why;
    if (!writeInstallerModule(settings.modulePath, *sink, why, settings.translation))
      return Fail(why);
  }
  std::vector<uint8_t> main = mainHeader;
  uint32_t flags = loadLe16(&main[3]) & ~(MainFirstVolume | MainNewNumbering);
  flags |= MainVolume;
  if (volumeNumber == 0) flags |= MainFirstVolume;
  if (!settings.oldNames) flags |= MainNewNumbering;
  storeLe16(&main[3], flags);
  fixHeaderCrc(main);
  if (!sink->Write(kMarker, kMarkerSize) || !sink->Write(main.data(), main.size()))
    return Fail("write failed");
  volumeStart = sink->Tell();
  return true;
}

// Writes the end block with this volume's number, plus the next-volume flag when more volumes
// follow, then closes the file and starts the next name.
bool Splitter::FinishVolume(bool more) {
  RawBlock end;
  end.headType = End;
  end.flags = static_cast<uint16_t>(EndHasVolNumber | (more ? EndNextVolume : 0));
  putLe16(end.body, volumeNumber);
  std::vector<uint8_t> bytes = Sealed(serializeBlock(end), endSalt);
  if (!sink->Write(bytes.data(), bytes.size())) return Fail("write failed");
  if (!sink->Close()) return Fail("cannot close " + currentName);
  sink.reset();
  if (!more) return true;
  ++volumeNumber;
  std::string next;
  if (!nextVolumeFileName(currentName, settings.oldNames, next))
    return Fail("volume name too long");
  // The count may wrap at the capacity; a volume must never replace an earlier one.
  for (const std::string& earlier : names)
    if (earlier == next) return Fail("volume name too long");
  currentName = next;
  return StartVolume();
}

// Copies in 64 KiB pieces and moves the source's read position. The CRC, when one is asked for,
// runs over the copied bytes and is left uninverted.
bool Splitter::CopyData(uint64_t offset, uint64_t size, uint32_t* crc) {
  std::vector<uint8_t> buffer(1 << 16);
  in.Seek(static_cast<int64_t>(offset), SeekFrom::Begin);
  while (size > 0) {
    const uint32_t chunk =
        size < buffer.size() ? static_cast<uint32_t>(size) : static_cast<uint32_t>(buffer.size());
    if (in.Read(buffer.data(), chunk) != static_cast<int32_t>(chunk))
      return Fail("the archive to split is cut short");
    if (crc) *crc = crc32Update(*crc, buffer.data(), chunk);
    if (!sink->Write(buffer.data(), chunk)) return Fail("write failed");
    size -= chunk;
  }
  return true;
}

// Each pass either writes the rest of the block with its header, moves to a fresh volume, or fills
// the room with one part. For example, with room 1000, a 48-byte header and 5000 bytes of data, a
// 952-byte part marked FileSplitAfter goes here. The volume then closes, and the remaining 4048
// bytes continue under FileSplitBefore in the next volume.
bool Splitter::Put(const SourceBlock& block) {
  const uint64_t headerSize = StoredSize(block.header.size());
  uint64_t offset = block.dataOffset;
  uint64_t left = block.dataSize;
  bool continued = false;
  for (;;) {
    const uint64_t room = Room();
    const bool empty = sink->Tell() == volumeStart;
    if (headerSize + left <= room) {
      std::vector<uint8_t> header = block.header;
      // A closing part has FileSplitAfter cleared and FileSplitBefore set, and its size fields
      // give only what is left.
      if (continued) {
        storeLe16(&header[3], (loadLe16(&header[3]) & ~kSplitFlags) | FileSplitBefore);
        storeLe32(&header[7], static_cast<uint32_t>(left));
        if (loadLe16(&header[3]) & FileLargeSizes)
          storeLe32(&header[32], static_cast<uint32_t>(left >> 32));
        fixHeaderCrc(header);
      }
      std::vector<uint8_t> stored = Sealed(header, block.salt);
      if (!sink->Write(stored.data(), stored.size())) return Fail("write failed");
      return CopyData(offset, left, nullptr);
    }
    // Only entry data is split, and a part holds at least one byte of it.
    if (!block.entry || left == 0 || headerSize >= room) {
      // In a volume that is still empty, starting another volume changes nothing, so the block
      // could never fit.
      if (empty) return Fail("the volume size is too small for the archive's blocks");
      if (!FinishVolume(true)) return false;
      continue;
    }
    const uint64_t part = room - headerSize;
    std::vector<uint8_t> header = block.header;
    storeLe16(&header[3], (loadLe16(&header[3]) & ~kSplitFlags) | FileSplitAfter |
                              (continued ? FileSplitBefore : 0));
    storeLe32(&header[7], static_cast<uint32_t>(part));
    if (loadLe16(&header[3]) & FileLargeSizes)
      storeLe32(&header[32], static_cast<uint32_t>(part >> 32));
    // The CRC of the part's packed bytes goes in once they have been copied.
    const uint64_t headerAt = sink->Tell();
    std::vector<uint8_t> stored = Sealed(header, block.salt);
    if (!sink->Write(stored.data(), stored.size())) return Fail("write failed");
    uint32_t crc = 0xFFFFFFFFu;
    if (!CopyData(offset, part, &crc)) return false;
    // The part's CRC is stored at byte 16, the header CRC is redone, and the resealed header is
    // written back at headerAt.
    storeLe32(&header[16], ~crc);
    fixHeaderCrc(header);
    stored = Sealed(header, block.salt);
    if (!sink->Patch(headerAt, stored.data(), stored.size())) return Fail("write failed");
    offset += part;
    left -= part;
    continued = true;
    if (!FinishVolume(true)) return false;
  }
}

// Reserves room for the end block (the common header plus a 2-byte volume number). It then copies
// blocks until the source's end block or its last byte. The position after each block's data is
// saved before Put and restored afterwards, because CopyData moves the read position.
bool Splitter::Run(const std::string& source, const std::string& firstName) {
  password = settings.password;
  if (!in.Open(source.c_str(), nullptr)) return Fail("cannot open " + source);
  if (!ReadMain()) return false;
  endSize = StoredSize(kCommonHeaderSize + 2);
  currentName = firstName;
  if (!StartVolume()) return false;
  const int64_t length = in.Length();
  bool atEnd = false;
  while (!atEnd && in.Tell() < length) {
    SourceBlock block;
    if (!ReadBlock(block, atEnd)) return false;
    if (atEnd) break;
    const int64_t next = in.Tell();
    if (!Put(block)) return false;
    in.Seek(next, SeekFrom::Begin);
  }
  return FinishVolume(false);
}

}  // namespace

// Works in a fixed name buffer. It returns false when the name does not fit or when NextVolumeName
// leaves the name unchanged.
bool nextVolumeFileName(const std::string& current, bool oldNames, std::string& next) {
  char name[kNameCapacity];
  if (current.size() >= sizeof(name)) return false;
  std::copy(current.begin(), current.end(), name);
  name[current.size()] = 0;
  NextVolumeName(name, oldNames);
  next = name;
  return next != current;
}

// For example, archive.zuk gives archive.part1.zuk and archive gives archive.part1. A name whose
// stem already ends in .part plus digits is returned as it is.
std::string firstVolumeName(const std::string& archiveName, bool oldNames) {
  if (oldNames) return archiveName;
  const char* name = archiveName.c_str();
  const char* dot = findExtension(name);
  const size_t stem = dot ? static_cast<size_t>(dot - name) : archiveName.size();
  // name.part7.zuk (or name.part7) is already a volume name.
  size_t digits = stem;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits < stem && digits >= 5 && archiveName.compare(digits - 5, 5, ".part") == 0)
    return archiveName;
  const char* namePart = findNamePart(name);
  // When there is no extension, or the extension found starts the name part itself, .part1 is
  // added at the end.
  if (!dot || dot == namePart) return archiveName + ".part1";
  return archiveName.substr(0, stem) + ".part1" + archiveName.substr(stem);
}

// Accepts decimal digits and one optional unit letter k, m or g in either case, for a shift of 10,
// 20 or 30. Anything else, zero, or a value that overflows 64 bits fails. For example, 700M gives
// 700 << 20 = 734003200.
bool parseVolumeSize(const std::string& text, uint64_t& size) {
  if (text.empty()) return false;
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (~0ull - 9) / 10) return false;
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (i == 0) return false;
  int shift = 0;
  if (i < text.size()) {
    const char unit = text[i];
    if (unit == 'k' || unit == 'K')
      shift = 10;
    else if (unit == 'm' || unit == 'M')
      shift = 20;
    else if (unit == 'g' || unit == 'G')
      shift = 30;
    else
      return false;
    if (++i != text.size()) return false;
  }
  if (value == 0 || value > (~0ull >> shift)) return false;
  size = value << shift;
  return true;
}

bool writeVolumes(const std::string& source, const std::string& firstName,
                  const VolumeSettings& settings, std::vector<std::string>& names,
                  std::string& error) {
  names.clear();
  bool ok;
  {
    // The Splitter lives in its own scope, so its sink and its password wipe are finished before
    // any names are deleted.
    Splitter splitter(settings, names, error);
    ok = splitter.Run(source, firstName);
  }
  // An unfinished volume deletes itself with its sink; the finished ones go as well.
  if (!ok)
    for (const std::string& name : names) deleteFileByName(name.c_str(), nullptr);
  return ok;
}

}  // namespace zuk
