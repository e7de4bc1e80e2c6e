/*
 * Finds a translation block in an executable by scanning it chunk by chunk for a marker. It copies
 * at most kBlockSize bytes into a heap buffer and unescapes them into lines split by a separator
 * byte. Lookups turn a catalog key into eight hex digits, search those lines, and fall back to the
 * English text. The same lookup decides the layout direction and the dialog scales. The single
 * catalog from messageCatalog() becomes the message translator once installMessageCatalog runs,
 * and finds nothing until a load has filled it.
 */
#include "sfx/common/message_catalog.h"

#include <cstdlib>
#include <cstring>

#include "platform/disk_file.h"
#include "platform/messages.h"

namespace zuk {

namespace {

// The module searches its own file, so neither marker may stand among its constants: the
// image holds their complements, and the volatile mask keeps the compiler from folding them
// back. The catalog's marker is "**" and "*messages***", of which 13 bytes are compared;
// the archive's is "Zuk!" 1A 07.
constexpr size_t kCatalogMarkerSize = 13;
constexpr char kCatalogMarkerText[] = "***messages**";
constexpr size_t kArchiveMarkerSize = 6;
constexpr uint8_t kArchiveMarkerBytes[] = {0x5A, 0x75, 0x6B, 0x21, 0x1A, 0x07};
// XOR with this mask turns each stored complement back into its marker at run time; because the
// mask is volatile, it is read at run time rather than folded in by the compiler.
volatile uint8_t markerMask = 0xFF;

template <size_t N>
struct Complement {
  uint8_t bytes[N];
};
template <size_t N, typename T>
constexpr Complement<N> complementOf(const T* plain) {
  Complement<N> c{};
  for (size_t i = 0; i < N; ++i) c.bytes[i] = static_cast<uint8_t>(~static_cast<uint8_t>(plain[i]));
  return c;
}
constexpr Complement<kCatalogMarkerSize> kCatalogComplement =
    complementOf<kCatalogMarkerSize>(kCatalogMarkerText);
constexpr Complement<kArchiveMarkerSize> kArchiveComplement =
    complementOf<kArchiveMarkerSize>(kArchiveMarkerBytes);

template <size_t N>
struct MarkerBytes {
  uint8_t bytes[N];
  explicit MarkerBytes(const Complement<N>& c) {
    for (size_t i = 0; i < N; ++i) bytes[i] = static_cast<uint8_t>(c.bytes[i] ^ markerMask);
  }
};
// Bytes left unscanned at the end of each chunk; the tail is longer than either marker, so any
// match starting before it lies wholly inside the chunk.
constexpr uint32_t kScanTail = 16;
constexpr char kSeparator = 0x0C;

}  // namespace

MessageCatalog::~MessageCatalog() { clear(); }

void MessageCatalog::clear() {
  free(text);
  text = nullptr;
  size = 0;
  rtl = false;
}

int64_t findCatalogMarker(const char* path) {
  DiskFile file;
  file.reportErrors = false;
  if (!file.Open(path, nullptr)) return -1;
  file.reportErrors = false;
  const MarkerBytes<kCatalogMarkerSize> catalogMarker(kCatalogComplement);
  const MarkerBytes<kArchiveMarkerSize> archiveMarker(kArchiveComplement);
  uint8_t chunk[MessageCatalog::kChunkSize];
  for (int n = 0; n < MessageCatalog::kSearchChunks; ++n) {
    const int64_t pos = file.Tell();
    const int32_t got = file.Read(chunk, sizeof chunk);
    // A read shorter than the tail (end of file or an error) ends the search.
    if (got < static_cast<int32_t>(kScanTail)) break;
    // Example: a full 8192-byte chunk is tested at offsets 0 to 8176, and the next read starts at
    // pos + 8176.
    for (int32_t i = 0; i <= got - static_cast<int32_t>(kScanTail); ++i) {
      if (memcmp(chunk + i, catalogMarker.bytes, kCatalogMarkerSize) == 0) return pos + i;
      // Reaching the archive first means the file has no catalog.
      if (memcmp(chunk + i, archiveMarker.bytes, kArchiveMarkerSize) == 0) return -1;
    }
    // Step back so that a marker across two chunks is seen whole in the next one.
    file.Seek(pos + got - kScanTail, SeekFrom::Begin);
  }
  return -1;
}

bool MessageCatalog::loadFromFile(const char* path, bool hasRtlResource) {
  clear();
  const int64_t at = findCatalogMarker(path);
  if (at >= 0) {
    DiskFile file;
    file.reportErrors = false;
    if (file.Open(path, nullptr)) {
      file.reportErrors = false;
      file.Seek(at, SeekFrom::Begin);
      // The spare room beyond the block keeps the terminator written by unescapeInPlace inside the
      // buffer.
      text = static_cast<char*>(malloc(kBlockSize + 1024));
      if (text) {
        const int32_t got = file.Read(text, kBlockSize);
        unescapeInPlace(got > 0 ? static_cast<uint32_t>(got) : 0);
      }
    }
  }
  decideDirection(hasRtlResource);
  return text != nullptr;
}

void MessageCatalog::loadFromBytes(const void* data, size_t length, bool hasRtlResource) {
  clear();
  if (length > kBlockSize) length = kBlockSize;
  text = static_cast<char*>(malloc(kBlockSize + 1024));
  if (text) {
    memcpy(text, data, length);
    unescapeInPlace(static_cast<uint32_t>(length));
  }
  decideDirection(hasRtlResource);
}

// Escapes become their characters; raw CR and LF bytes become line separators; a zero byte
// ends the block. The result is never longer than the input.
void MessageCatalog::unescapeInPlace(uint32_t length) {
  uint32_t out = 0;
  for (uint32_t in = 0; in < length && text[in] != 0; ++in) {
    char c = text[in];
    // A backslash before any other character, or as the last byte, is copied as is: "\q" stays two
    // characters.
    if (c == '\\' && in + 1 < length) {
      char mapped = 0;
      switch (text[in + 1]) {
        case 'n':
          mapped = '\n';
          break;
        case 'r':
          mapped = '\r';
          break;
        case 't':
          mapped = '\t';
          break;
        case '"':
          mapped = '"';
          break;
        case '\\':
          mapped = '\\';
          break;
        default:
          break;
      }
      if (mapped) {
        text[out++] = mapped;
        ++in;
        continue;
      }
    } else if (c == '\r' || c == '\n') {
      c = kSeparator;
    }
    text[out++] = c;
  }
  // out never exceeds length, so the terminator lands within the allocated buffer.
  text[out] = 0;
  size = out;
}

void MessageCatalog::decideDirection(bool hasRtlResource) {
  if (hasRtlResource) {
    rtl = true;
    return;
  }
  char direction[8];
  // A catalog line translating "LTR" as "RTL" switches the direction; a translation of 8 or more
  // characters does not fit and leaves "LTR".
  translateText(direction, sizeof direction, "LTR", "LTR", TextKind::Dialog);
  rtl = strcmp(direction, "RTL") == 0;
}

bool MessageCatalog::findLine(uint32_t key, uint32_t* start, uint32_t* length) const {
  static const char kHex[] = "0123456789abcdef";
  char wanted[8];
  // Eight lowercase hex digits, most significant first: key 0x28968711 gives "28968711".
  for (int i = 0; i < 8; ++i) wanted[i] = kHex[(key >> (28 - 4 * i)) & 15];

  uint32_t pos = 0;
  while (pos < size) {
    // A line matches only when it starts with those digits followed by =" and the size check keeps
    // this 10-byte test inside the block.
    if (size - pos >= 10 && memcmp(text + pos, wanted, 8) == 0 && text[pos + 8] == '=' &&
        text[pos + 9] == '"') {
      const uint32_t from = pos + 10;
      uint32_t end = from;
      while (end < size && text[end] != kSeparator) ++end;
      // Only the last double quote of the line ends the text; without one the line's
      // text runs to its end.
      uint32_t cut = end;
      // Searching back from the line end lets a translation contain quotes itself.
      for (uint32_t i = end; i > from; --i)
        if (text[i - 1] == '"') {
          cut = i - 1;
          break;
        }
      *start = from;
      *length = cut - from;
      return true;
    }
    while (pos < size && text[pos] != kSeparator) ++pos;
    while (pos < size && text[pos] == kSeparator) ++pos;
  }
  return false;
}

void MessageCatalog::translateText(char* dest, size_t capacity, const char* english,
                                   const char* context, TextKind kind) const {
  if (capacity == 0) return;
  uint32_t start = 0, length = 0;
  // The translation is used only when it fits with its terminator; otherwise the English text is
  // written.
  if (text && findLine(catalogKey(kind, context, english), &start, &length) && length < capacity) {
    memmove(dest, text + start, length);
    dest[length] = 0;
    return;
  }
  // In place, the English text only needs cutting to capacity - 1 characters.
  if (dest == english) {
    if (strlen(dest) >= capacity) dest[capacity - 1] = 0;
    return;
  }
  size_t n = strlen(english);
  if (n >= capacity) n = capacity - 1;
  memmove(dest, english, n);
  dest[n] = 0;
}

bool MessageCatalog::dialogScale(const char* dialogName, int* sx, int* sy) const {
  char value[64];
  translateText(value, sizeof value, "", dialogName, TextKind::Dialog);
  *sx = *sy = 100;
  // Example: "120*100" gives sx 120 and sy 100; without a star both stay 100 and false is
  // returned.
  const char* star = strchr(value, '*');
  if (!star) return false;
  auto number = [](const char* p) {
    int v = 0;
    // Bounded so that a long run of digits cannot overflow.
    for (int digits = 0; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits)
      v = v * 10 + (*p - '0');
    return v;
  };
  *sx = number(value);
  *sy = number(star + 1);
  return *sx != 100 || *sy != 100;
}

MessageCatalog& messageCatalog() {
  static MessageCatalog catalog;
  return catalog;
}

namespace {
void translateMessage(char* text, size_t capacity) {
  // The buffer is both the English source and the destination, which translateText allows.
  messageCatalog().translateText(text, capacity, text, nullptr, TextKind::Message);
}
}  // namespace

void installMessageCatalog() { setMessageTranslator(translateMessage); }

}  // namespace zuk
