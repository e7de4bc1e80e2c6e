// LzEncoder compresses entries into the LZ stream that LzDecoder reads (unpack version 29),
// at levels 1 (fastest) to 5 (smallest). Input is parsed in chunks; each chunk's operations
// are coded in one or more Huffman blocks, each block keeping the previous tables or
// sending new ones (fresh or as differences, whichever is smaller). In a solid archive the
// window, the recent distances and the tables run on from entry to entry.
//
// An entry that does not get smaller is stored instead (method kMethodStored) when the encoder may
// do so: the decision is taken at the end of the entry, or after the first 8 MiB of a
// larger one, keeping the packed and the raw bytes in memory until then. An entry that is
// still undecided after them keeps only its packed bytes (in a temporary file), and
// decodes them when it goes stored. The decoder never
// sees a stored entry, so the encoder then returns to its state before the entry. Entries
// that continue a solid run are always compressed: going back would leave the match finder
// pointing at data that is gone, and already compressed files often repeat earlier ones,
// which only the solid window finds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pack/entry_encoder.h"
#include "pack/filter_programs.h"
#include "pack/lz_bit_writer.h"
#include "pack/lz_block_coder.h"
#include "pack/lz_parser.h"
#include "pack/spill_buffer.h"
#include "platform/runtime.h"

namespace zuk {

constexpr int kDefaultLzLevel = 3;

// How entries are filtered before they are parsed: Auto picks a filter by the content of
// each entry's first data (x86 code, fixed-stride records); Delta uses the given channels.
enum class LzFilterMode { Off, Auto, X86, Delta };

// The filters an encoder starts with (the command line's --filter): Auto applies from level 3
// on, the forced modes at every level.
struct LzFilterChoice {
  LzFilterMode mode = LzFilterMode::Auto;
  uint32_t deltaChannels = 0;
};

class LzEncoder : public EntryEncoder {
 public:
  // level 1..5; storeAllowed: entries that do not shrink may be stored.
  LzEncoder(int level, bool storeAllowed, const LzFilterChoice& filters = LzFilterChoice());
  ~LzEncoder() override;
  LzEncoder(const LzEncoder&) = delete;
  LzEncoder& operator=(const LzEncoder&) = delete;

  // The method of the level; after endEntry, stored when the entry went stored.
  uint8_t method() const override { return stored ? kMethodStored : methodOfLevel(level); }
  uint8_t unpVersion() const override { return kUnpackVersionLz; }
  bool beginEntry(bool solid, ByteSink& out) override;
  bool encode(const uint8_t* data, size_t size, ByteSink& out) override;
  bool endEntry(ByteSink& out) override;
  // The top level searches its matches on a second thread (the other levels ignore it).
  void setThreads(unsigned threads) override { parser.setFinderThread(threads > 1); }

  // Filters for the entries that begin from now on, whatever the level.
  using FilterMode = LzFilterMode;
  void setFilterMode(FilterMode mode, uint32_t deltaChannels = 0) {
    filterMode = mode;
    forcedChannels = deltaChannels;
  }

  // Whether the last entry ended up stored.
  bool wentStored() const { return stored; }
  // Bytes held (in memory or temporary files) for an entry not decided yet.
  uint64_t undecidedBytesHeld() const { return rawCopy.Size() + packedCopy.Size(); }

  // In a solid run another coder (PPM) may take some entries. The encoder then follows
  // the stream without coding it, so that its window, recent distances, tables and filter
  // programs stay what the decoder's are. followEntry starts such an entry (solid as for
  // beginEntry), follow takes its bytes, followEnd ends it.
  void followEntry(bool solid);
  void follow(const uint8_t* data, size_t size);
  void followEnd();
  // Before the other coder's first block in a solid entry: ends the LZ block in force
  // with the announcement of a table block (when the decoder holds LZ tables at all).
  bool handOver(ByteSink& out);
  // The last bytes of the stream as the decoder's window holds them (filters applied), at
  // most maxSize: for the other coder's matches after an LZ entry.
  size_t streamTail(size_t maxSize, const uint8_t*& data) const;

  // The other coder may also take over inside an entry. handOverPart codes all input so far,
  // fixes the entry as packed and ends the LZ block in force as handOver does; the encoder
  // then follows. resumePart takes the coding back after followed bytes (the decoder reads
  // a new table block there), choosing the filter again by the data that comes next.
  bool handOverPart(ByteSink& out);
  void resumePart();
  // Whether the entry went stored already: then it cannot be handed over.
  bool storing() const { return output == Output::Raw; }

  // Tests: the stream position to start from (before the first entry), e.g. just below
  // where positions are moved down.
  void setStreamPosition(uint32_t position);

 private:
  enum class Output { Undecided, Packed, Raw };

  bool compressUpTo(uint32_t target, bool final, ByteSink& out);
  bool emitBytes(ByteSink& out);
  bool decideAt(ByteSink& out, bool final);
  bool feed(const uint8_t* data, size_t size, ByteSink& out);
  void makeRoom(size_t incoming);
  void rebaseIfNeeded();
  void startStream(bool solid);
  void insertFollowed(uint32_t to);

  const int level;
  const bool storeAllowed;
  LzParser parser;
  LzBlockCoder blocks;
  uint32_t splitDepth = 0;
  uint32_t parseChunk = 0;  // input parsed and coded at a time
  size_t settledSize = 0;   // input buffer held once the entry is decided
  LzBitWriter bits;

  // Input: buffer[0] is stream position bufferBase; data up to streamEnd, parsed up to pos.
  struct MemFreeDeleter {
    void operator()(uint8_t* p) const { memFree(p); }
  };
  std::unique_ptr<uint8_t[], MemFreeDeleter> buffer;
  uint32_t bufferBase = 0;
  uint32_t windowStart = 0;
  uint32_t pos = 0;
  uint32_t streamEnd = 0;
  bool started = false;  // the stream has had a table block

  LzRecentState recent;
  std::vector<LzOp> ops;

  // Stored fallback of the current entry.
  Output output = Output::Packed;
  bool stored = false;
  SpillBuffer rawCopy;
  SpillBuffer packedCopy;
  uint64_t entryIn = 0;
  uint64_t entryOut = 0;
  uint64_t entryParsed = 0;  // input of the entry parsed so far
  uint32_t entryCrc = 0;     // of the input, while undecided (running: not inverted)
  bool undecidedPastCheck = false;  // did not pack well at the check: decided at its end
  LzSymbolStats statsAtCheck{};

  // Filters: the entry's input is transformed block by block up to filteredEnd (only that far
  // is parsed); each block waits in queuedFilters until the chunk that reaches it announces
  // it with a definition. Programs are numbered as the decoder numbers them.
  struct QueuedFilter {
    uint32_t start;
    uint32_t length;
    PackFilterKind kind;
    uint32_t channels;
  };
  void chooseEntryFilter(const uint8_t* data, size_t size);
  void filterInput(bool final);
  void announceFilters(uint32_t upTo);
  FilterMode filterMode = FilterMode::Off;
  uint32_t forcedChannels = 0;
  PackFilterKind entryFilter = PackFilterKind::None;
  uint32_t entryChannels = 0;
  bool filterChosen = false;
  uint32_t entryStartPos = 0;
  uint32_t filteredEnd = 0;
  std::vector<QueuedFilter> queuedFilters;
  std::vector<LzFilterDefinition> filterDefs;
  int32_t programOf[3] = {-1, -1, -1};  // by PackFilterKind
  uint32_t programsDefined = 0;
  int32_t programOfBefore[3] = {-1, -1, -1};
  uint32_t programsDefinedBefore = 0;

  // The state before the entry, for going back when it is stored.
  struct Snapshot {
    bool started;
    LzRecentState recent;
    uint32_t windowStart;
    uint32_t streamEnd;
  } before{};
};

}  // namespace zuk
