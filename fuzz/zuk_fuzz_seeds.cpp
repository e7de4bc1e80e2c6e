// Cuts fuzz inputs out of archives that the packer made, in the framing of each target:
//
//   zuk_fuzz_seeds headers ARCHIVE OUT   every block header, one file each (OUT-1, OUT-2 ...)
//   zuk_fuzz_seeds lz ARCHIVE OUT        the first three compressed entries as one
//                                        fuzz_lz_decoder input (solid flags, version, size)
//   zuk_fuzz_seeds ppm ARCHIVE OUT       the first entry coded as PPM, as it is stored
//   zuk_fuzz_seeds filters FOLDER        the packer's filter programs and definitions as
//                                        fuzz_filters inputs
//
// Archives with encrypted headers or data give nothing: their bytes are not the targets'.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "pack/filter_programs.h"
#include "platform/crc32.h"
#include "platform/encodings.h"
#include "format/format_constants.h"

using namespace zuk;

namespace {

using Bytes = std::vector<uint8_t>;

struct Entry {
  Bytes packed;
  uint64_t unpSize = 0;
  int version = 0;
  bool solid = false;
};

bool writeFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string enginePath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

Bytes readAt(ArchiveReader& reader, int64_t pos, size_t size) {
  Bytes bytes(size);
  reader.Seek(pos, SeekFrom::Begin);
  const int32_t got = reader.Read(bytes.data(), static_cast<uint32_t>(size));
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// Walks the archive: every block header's bytes, and the compressed, unencrypted entries.
bool readArchive(const std::string& path, std::vector<Bytes>* headers,
                 std::vector<Entry>* entries) {
  ArchiveReader reader;
  const std::string name = enginePath(path);
  if (!reader.Open(name.c_str(), nullptr) || !reader.IsArchive(false)) return false;
  if (reader.encryptedHeaders) return false;
  // IsArchive leaves the reader on the block after the main block.
  const int64_t next = reader.Tell();
  if (headers) headers->push_back(readAt(reader, reader.markerPos + 7, reader.mainBlock.headSize));
  reader.Seek(next, SeekFrom::Begin);
  while (reader.ReadHeader() > 0) {
    if (headers) headers->push_back(readAt(reader, reader.curBlockPos, reader.lastHeader.headSize));
    const FileEntryBlock& e = reader.fileBlock;
    if (entries && reader.lastType == File && e.method != kMethodStored &&
        !(e.flags & FileEncrypted) && e.fullPackSize <= 0xFFFF) {
      Entry entry;
      entry.packed = readAt(reader, reader.nextBlockPos - static_cast<int64_t>(e.fullPackSize),
                            static_cast<size_t>(e.fullPackSize));
      entry.unpSize = e.fullUnpSize;
      entry.version = e.unpVersion;
      entry.solid = (e.flags & FileSolid) != 0;
      entries->push_back(entry);
    }
    if (reader.lastType == End) break;
    reader.SeekToNext();
  }
  return true;
}

void putLe16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// fuzz_lz_decoder: flags, expected size in KiB, the lengths of entries 1 and 2, the data.
int makeLzInput(const std::string& archive, const std::string& out) {
  std::vector<Entry> entries;
  if (!readArchive(archive, nullptr, &entries) || entries.empty()) return 1;
  if (entries.size() > 3) entries.resize(3);
  uint8_t flags = 3 << 3;  // reads of 4096 bytes
  if (entries[0].version == 36) flags |= 4;
  uint64_t largest = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].solid) flags |= static_cast<uint8_t>(1 << (i - 1));
    largest = std::max(largest, entries[i].unpSize);
  }
  Bytes input{flags};
  putLe16(input, static_cast<uint32_t>(std::min<uint64_t>((largest + 1023) / 1024, 0xFFFF)));
  putLe16(input, entries.size() > 1 ? static_cast<uint32_t>(entries[0].packed.size()) : 0xFFFF);
  putLe16(input, entries.size() > 2 ? static_cast<uint32_t>(entries[1].packed.size()) : 0xFFFF);
  for (const Entry& e : entries) input.insert(input.end(), e.packed.begin(), e.packed.end());
  return writeFile(out, input) ? 0 : 1;
}

// fuzz_ppm: the stored stream itself (its first byte is the PPM block's flags).
int makePpmInput(const std::string& archive, const std::string& out) {
  std::vector<Entry> entries;
  if (!readArchive(archive, nullptr, &entries)) return 1;
  for (const Entry& e : entries)
    if (e.packed.size() >= 3 && (e.packed[0] & 0x80)) return writeFile(out, e.packed) ? 0 : 1;
  return 1;
}

int makeHeaderInputs(const std::string& archive, const std::string& out) {
  std::vector<Bytes> headers;
  if (!readArchive(archive, &headers, nullptr)) return 1;
  for (size_t i = 0; i < headers.size(); ++i)
    if (!writeFile(out + "-" + std::to_string(i + 1), headers[i])) return 1;
  return 0;
}

// fuzz_filters: even first byte, registers, bytecode; odd first byte, definitions.
int makeFilterInputs(const std::string& folder) {
  struct Program {
    const char* name;
    const Bytes& bytecode;
    uint32_t r0;
  };
  const Program programs[] = {{"x86", x86FilterBytecode(), 0}, {"delta", deltaFilterBytecode(), 3}};
  for (const Program& p : programs) {
    // R0, R1 (times 0x10001), the block length / 5.
    Bytes run{0};
    putLe16(run, p.r0);
    putLe16(run, 1);
    putLe16(run, 4000 / 5);
    run.insert(run.end(), p.bytecode.begin(), p.bytecode.end());
    if (!writeFile(folder + "/program-" + p.name, run)) return 1;

    Bytes defs{1};
    // A new program, then the same one again at a later position.
    for (int again = 0; again < 2; ++again) {
      const FilterDefinitionBytes d =
          makeFilterDefinition(0, again == 0, p.bytecode, 100 * again, 2000, p.r0);
      defs.push_back(d.flags);
      putLe16(defs, static_cast<uint32_t>(d.body.size()));
      defs.insert(defs.end(), d.body.begin(), d.body.end());
    }
    if (!writeFile(folder + "/definitions-" + p.name, defs)) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  buildLeadByteTable();
  prepareCrc32Table();
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "filters" && argc == 3) return makeFilterInputs(argv[2]);
  if (argc == 4 && command == "lz") return makeLzInput(argv[2], argv[3]);
  if (argc == 4 && command == "ppm") return makePpmInput(argv[2], argv[3]);
  if (argc == 4 && command == "headers") return makeHeaderInputs(argv[2], argv[3]);
  std::fputs("usage: zuk_fuzz_seeds headers|lz|ppm ARCHIVE OUT, or filters FOLDER\n", stderr);
  return 2;
}
