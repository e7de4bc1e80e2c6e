// Decodes one file entry to the caller (a buffer, a write callback) instead of a file: the
// archive's blocks are walked with the reader, the entry's data goes through a data pipe
// and the decoder, and its CRC is checked at the end. In a solid archive every file entry
// before it is decoded first, without output: the decoder's window carries from one to the
// next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuk::api {

class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // Takes the next bytes; false stops the decoding (the call is then cancelled).
  virtual bool Take(const uint8_t* data, size_t size) = 0;
};

// Decodes the entry at ordinal (the index among the entries as ListEntries counts them) of
// the archive named, with the password buffer given (kPasswordCapacity bytes), through the
// hooks installed. entryName names it in messages. The engine's exit code; UserCancelled
// when the sink said stop.
int DecodeEntry(const char* archiveName, char* password, size_t ordinal, const char* entryName,
                EntrySink& sink);

}  // namespace zuk::api
