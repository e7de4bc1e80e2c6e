// Feeds arbitrary bytes as one block header through the cursor and every record decoder.
#include <cstdio>
#include <string>

#include "archive/block_records.h"
#include "platform/disk_file.h"
#include "platform/encodings.h"
#include "scratch_folder.h"

using namespace zuk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The scratch path and the lead-byte table are set up once, on the first input; every later
  // input overwrites the same file.
  static std::string path = [] {
    buildLeadByteTable();
    return zuk::fuzz::scratchPath("header");
  }();
  // The bytes go through a file because the cursor reads from a DiskFile.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  DiskFile file;
  if (!file.Open(path.c_str(), nullptr)) return 0;
  HeaderCursor cursor(file);
  // The first 7 bytes hold the common part; parseCommonHeader takes headSize from it, and the rest
  // of the header is read from that.
  cursor.Read(7);
  BlockHeader header;
  parseCommonHeader(cursor, header);
  cursor.Read(header.headSize - 7);
  switch (header.headType) {
    case Main: {
      ArchiveMainBlock m;
      // The common fields are copied into the block before its own parser adds the type-specific
      // ones.
      static_cast<BlockHeader&>(m) = header;
      parseMainBlock(cursor, m);
      break;
    }
    case File:
    case Service: {
      static FileEntryBlock e;
      static_cast<BlockHeader&>(e) = header;
      // File and service entries share one decoder, told apart by its last argument.
      parseEntryBlock(cursor, e, header.headType == Service);
      convertAttributesForExtraction(e);
      break;
    }
    case End: {
      EndBlock e;
      static_cast<BlockHeader&>(e) = header;
      parseEndBlock(cursor, e);
      break;
    }
    default:
      break;
  }
  (void)cursor.HeaderCrc(true);
  (void)cursor.HeaderCrc(false);
  return 0;
}
