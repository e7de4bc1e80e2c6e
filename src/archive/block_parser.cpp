// Decoding of block headers into the records. The cursor never reads outside its buffer,
// so fields that lie beyond the delivered header bytes simply read as zeros.
#include "archive/block_records.h"

#include "platform/encodings.h"
#include "platform/file_ops.h"
#include "platform/runtime.h"

namespace zuk {

// Must run before the per-kind parsers, which test the flags read here. Reads 2 + 1 + 2 + 2 = 7
// bytes: CRC, type, flags, size.
void parseCommonHeader(HeaderCursor& cursor, BlockHeader& header) {
  header.headCrc = cursor.GetWord();
  header.headType = cursor.GetByte();
  header.flags = cursor.GetWord();
  header.headSize = cursor.GetWord();
}

void parseMainBlock(HeaderCursor& cursor, ArchiveMainBlock& block) {
  block.highPosAv = cursor.GetWord();
  block.posAv = cursor.GetDword();
  // Without the flag no byte is consumed and the version stays 0.
  block.encryptVersion = (block.flags & MainHasEncryptVersion) ? cursor.GetByte() : 0;
}

void parseEndBlock(HeaderCursor& cursor, EndBlock& block) {
  // Each field is read only when its flag is set, so a missing CRC does not shift the volume
  // number.
  block.arcDataCrc = (block.flags & EndHasDataCrc) ? cursor.GetDword() : 0;
  block.volNumber = (block.flags & EndHasVolNumber) ? cursor.GetWord() : 0;
}

// The first encoded byte is a high byte shared by the name. After it, each flag byte holds four
// 2-bit codes, highest first. Code 0 is one byte, code 1 is one byte plus high << 8, and code 2 is
// a little-endian pair. Code 3 is a run copied from the narrow name at the same position; with bit
// 7 of its length a correction byte is added, mod 256, and high goes on top. Example: encoded {04
// 40 41} gives high 4 and code 1, so out = {0x441, 0}.
void decodeWideName(const uint8_t* nameField, int nameFieldSize, const uint8_t* encoded,
                    int encodedSize, WideChar* out, int capacity) {
  // Runs may index past the name field and codes past the encoded bytes in damaged
  // archives; such bytes read as 0.
  auto narrow = [&](int j) -> unsigned { return j < nameFieldSize ? nameField[j] : 0u; };
  auto src = [&](int p) -> unsigned { return p < encodedSize ? encoded[p] : 0u; };
  unsigned high = src(0);
  int p = 1, j = 0;
  unsigned flagByte = 0;
  int flagBits = 0;
  // Stops when the encoded bytes run out, even with codes left in the flag byte, or when out is
  // full.
  while (p < encodedSize && j < capacity) {
    if (flagBits == 0) {
      flagByte = src(p++);
      flagBits = 8;
    }
    switch (flagByte >> 6) {
      case 0:
        out[j++] = static_cast<WideChar>(src(p++));
        break;
      case 1:
        out[j++] = static_cast<WideChar>(src(p++) + (high << 8));
        break;
      case 2:
        out[j++] = static_cast<WideChar>(src(p) + (src(p + 1) << 8));
        p += 2;
        break;
      default: {
        unsigned length = src(p++);
        if (length & 0x80) {
          unsigned correction = src(p++);
          // Length 0x81 with correction 0x10 gives 1 + 2 = 3 characters, each narrow byte + 0x10
          // with high as its upper byte.
          for (unsigned n = (length & 0x7F) + 2; n > 0 && j < capacity; --n, ++j)
            out[j] = static_cast<WideChar>(((narrow(j) + correction) & 0xFF) + (high << 8));
        } else {
          for (unsigned n = length + 2; n > 0 && j < capacity; --n, ++j)
            out[j] = static_cast<WideChar>(narrow(j));
        }
        break;
      }
    }
    // Moves the next code into the top two bits; the mask keeps flagByte >> 6 within 0..3.
    flagByte = (flagByte << 2) & 0xFF;
    flagBits -= 2;
  }
  // When out is full, its last character gives way to the terminator.
  out[j < capacity ? j : capacity - 1] = 0;
}

void decodeExtendedTimes(HeaderCursor& cursor, FileEntryBlock& block) {
  uint16_t extFlags = cursor.GetWord();
  FileStamp* slots[4] = {&block.mtime, &block.ctime, &block.atime, &block.arcTime};
  for (int i = 0; i < 4; ++i) {
    // One nibble per time, highest first: mtime, ctime, atime, arcTime. Bit 8 means present, bit 4
    // an odd second, and bits 0..1 a count of 0..3 extra bytes.
    unsigned group = (extFlags >> ((3 - i) * 4)) & 0xF;
    if (!(group & 8)) continue;
    FileStamp& t = *slots[i];
    // The modification time reuses the header's DOS time; the other times read their own dword, in
    // slot order.
    stampFromDos(t, i == 0 ? block.fileTime : cursor.GetDword());
    // A DOS time holds even seconds only; the odd one is carried here. No carry into the
    // minute is needed for valid DOS times (at most 58 seconds).
    if (group & 4) t.second += 1;
    unsigned count = group & 3;
    uint32_t remainder = 0;
    for (unsigned k = 0; k < count; ++k)
      remainder |= static_cast<uint32_t>(cursor.GetByte()) << (8 * (k + 3 - count));
    t.subSecond = remainder;
  }
}

void normalizeFileEntry(FileEntryBlock& block) {
  // Older versions mark folders by attribute only; the full directory mask makes IsDirectory true.
  if (block.unpVersion < kFirstVersionWithFolderFlags && (block.fileAttr & kAttrFolder))
    block.flags |= FileDirectoryMask;
  if (block.hostOs >= kFirstUnknownHost)
    block.fileAttr = block.IsDirectory() ? kAttrFolder : kAttrArchive;
  for (char* p = block.fileName; *p;) {
    if (*p == '/') *p = '\\';
    // In a multibyte code page the loop steps by whole characters, so only a '/' that starts a
    // character is replaced.
    p = leadByteTable.multiByte ? nextCharPos(p) : p + 1;
  }
  for (WideChar* w = block.fileNameW; *w; ++w)
    if (*w == u'/') *w = u'\\';
}

void convertAttributesForExtraction(FileEntryBlock& block) {
  if (block.hostOs > kLastWindowsHost)
    block.fileAttr = block.IsDirectory() ? kAttrFolder : kAttrArchive;
}

void parseEntryBlock(HeaderCursor& cursor, FileEntryBlock& block, bool service) {
  // The fixed fields in stored order: 4+4+1+4+4+1+1+2+4 = 25 bytes after the 7-byte common header.
  block.packSize = cursor.GetDword();
  block.unpSize = cursor.GetDword();
  block.hostOs = cursor.GetByte();
  block.fileCrc = cursor.GetDword();
  block.fileTime = cursor.GetDword();
  block.unpVersion = cursor.GetByte();
  block.method = cursor.GetByte();
  block.nameSize = cursor.GetWord();
  block.fileAttr = cursor.GetDword();
  if (block.flags & FileLargeSizes) {
    block.highPackSize = cursor.GetDword();
    block.highUnpSize = cursor.GetDword();
  } else {
    block.highPackSize = 0;
    block.highUnpSize = 0;
    if (block.unpSize == 0xFFFFFFFFu) {  // size not given: treated as very large
      block.unpSize = static_cast<uint32_t>(kUnpSizeNotGiven);
      block.highUnpSize = static_cast<uint32_t>(kUnpSizeNotGiven >> 32);
    }
  }
  // Example: highPackSize 1 and packSize 5 give 0x100000005.
  block.fullPackSize = (static_cast<uint64_t>(block.highPackSize) << 32) | block.packSize;
  block.fullUnpSize = (static_cast<uint64_t>(block.highUnpSize) << 32) | block.unpSize;

  if (block.nameSize > kMaxNameField) block.nameSize = kMaxNameField;
  int nameSize = block.nameSize;
  // One byte more than the largest field, for the terminator written below.
  uint8_t field[kMaxNameField + 1];
  cursor.GetBytes(field, nameSize);
  field[nameSize] = 0;

  // The bytes before the first zero are the narrow name; anything after that zero is the compact
  // wide form.
  int narrowLength = 0;
  while (narrowLength < nameSize && field[narrowLength]) ++narrowLength;
  // Keeps room for the terminator in fileName.
  int kept = narrowLength < kNameCapacity - 1 ? narrowLength : kNameCapacity - 1;
  memCopy(block.fileName, field, static_cast<size_t>(kept));
  block.fileName[kept] = 0;

  if (service) {
    // 32 is the common header plus the fixed fields, so what remains after the name, less the
    // salt, is service data.
    int dataLength = block.headSize - block.nameSize - 32;
    if (block.flags & FileHasSalt) dataLength -= 8;
    // Without memory for the data (the run is stopped then) the block keeps none.
    if (dataLength > 0 && block.subData.setCount(dataLength))
      cursor.GetBytes(block.subData.items, dataLength);
  } else {
    block.fileNameW[0] = 0;
    if (block.flags & FileUnicodeName) {
      if (narrowLength == nameSize) {
        // No zero byte: the whole field is UTF-8.
        utf8ToWide(reinterpret_cast<const char*>(field), block.fileNameW, kNameCapacity - 1);
        wideToAnsi(block.fileNameW, block.fileName, kNameCapacity - 1);
        block.fileName[kNameCapacity - 1] = 0;
        // fileName is kept in the OEM code page, so the ANSI rendering of the wide name is
        // converted in place.
        ansiToOem(block.fileName, block.fileName);
      } else {
        // Example: nameSize 10 and narrowLength 4 place the encoded form at field + 5 with 5
        // bytes.
        decodeWideName(field, nameSize, field + narrowLength + 1, nameSize - narrowLength - 1,
                       block.fileNameW, kNameCapacity);
      }
      // An empty wide result clears the flag, leaving the narrow name as the only one.
      if (block.fileNameW[0] == 0) block.flags &= static_cast<uint16_t>(~FileUnicodeName);
    }
    normalizeFileEntry(block);
  }

  // The salt and then the extended times follow in header order. mtime comes from the DOS time,
  // and the other times stay cleared unless extended times set them.
  if (block.flags & FileHasSalt) cursor.GetBytes(block.salt, 8);
  stampFromDos(block.mtime, block.fileTime);
  clearStamp(block.ctime);
  clearStamp(block.atime);
  clearStamp(block.arcTime);
  if (block.flags & FileExtendedTime) decodeExtendedTimes(cursor, block);
}

}  // namespace zuk
