// The translation catalog: a block of text placed in the module's file before the archive,
// starting with the marker "***messages***". Each translated line is keyed by the CRC-32 of
// the English text it replaces (with a kind character and a context in front), so one block
// serves every build whose English texts are the same:
//
//   28968711="Schließen"
//
// The block is data from outside: any content leaves every text translated or English,
// never cut inside a buffer, and nothing is read past the block.
#pragma once

#include "platform/messages.h"

namespace zuk {

class MessageCatalog {
 public:
  static constexpr uint32_t kBlockSize = 65536;
  static constexpr int kSearchChunks = 64;
  static constexpr uint32_t kChunkSize = 8192;
  static constexpr uint32_t kLastLineLimit = 255;

  MessageCatalog() = default;
  ~MessageCatalog();
  MessageCatalog(const MessageCatalog&) = delete;
  MessageCatalog& operator=(const MessageCatalog&) = delete;

  // Searches the file for the block (up to the archive marker, at most 64 chunks of 8 KiB)
  // and loads it; false leaves no catalog. The layout direction is decided afterwards.
  bool loadFromFile(const char* path, bool hasRtlResource = false);
  // Loads a block from bytes that start at its marker (at most kBlockSize are used).
  void loadFromBytes(const void* data, size_t size, bool hasRtlResource = false);
  void clear();

  // Writes the translation of english into dest (capacity bytes with the terminator), or
  // the English text when there is none or it does not fit. dest may be english itself.
  void translateText(char* dest, size_t capacity, const char* english, const char* context,
                     TextKind kind) const;

  // The scale a translation sets for a dialog ("120*100": percent across, percent down);
  // true when either differs from 100.
  bool dialogScale(const char* dialogName, int* sx, int* sy) const;

  bool loaded() const { return text != nullptr; }
  bool rightToLeft() const { return rtl; }
  const char* blockText() const { return text; }
  uint32_t blockSize() const { return size; }

 private:
  void unescapeInPlace(uint32_t length);
  void decideDirection(bool hasRtlResource);
  // Start and length of the translation for key, or false.
  bool findLine(uint32_t key, uint32_t* start, uint32_t* length) const;

  char* text = nullptr;
  uint32_t size = 0;
  bool rtl = false;
};

// The one catalog of the module; installing it routes loadMessage through it.
MessageCatalog& messageCatalog();
void installMessageCatalog();

// Offset of the block's marker in a file's bytes read chunk by chunk, or -1 when there is
// none before the archive marker. Exposed for the tests.
int64_t findCatalogMarker(const char* path);

}  // namespace zuk
