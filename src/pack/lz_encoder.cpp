#include "pack/lz_encoder.h"

#include <algorithm>
#include <cstring>

#include "platform/crc32.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

namespace zuk {

namespace {

// Decodes the packed copy of an entry back to its bytes, for an entry that goes stored
// after its check: past the check only the packed copy is kept (one copy of a large file
// in temporary files, not two), and the entry began a fresh stream, so it decodes alone.
class PackedCopyDecoder : public UnpackIo {
 public:
  PackedCopyDecoder(SpillBuffer& packedCopy, ByteSink& sink) : in(packedCopy), out(sink) {}
  int32_t readPacked(uint8_t* buffer, int32_t count) override {
    const int64_t n = in.ReadNext(buffer, static_cast<size_t>(count));
    return n < 0 ? -1 : static_cast<int32_t>(n);
  }
  bool writeUnpacked(const uint8_t* data, int32_t count) override {
    crc = crc32Update(crc, data, static_cast<size_t>(count));
    size += static_cast<uint64_t>(count);
    if (written) written = out.Write(data, static_cast<size_t>(count));
    return written;
  }
  // Whether the bytes written are exactly the entry's (its size and CRC).
  bool restore(uint64_t entrySize, uint32_t entryCrc) {
    if (!in.StartReading()) return false;
    LzDecoder decoder(*this);
    decoder.expectedSize = static_cast<int64_t>(entrySize);
    if (decoder.unpack(kUnpackVersionLz, false) != UnpackResult::Done) return false;
    return written && size == entrySize && crc == entryCrc;  // both running, not inverted
  }

 private:
  SpillBuffer& in;
  ByteSink& out;
  uint32_t crc = 0xFFFFFFFFu;
  uint64_t size = 0;
  bool written = true;
};

constexpr uint32_t kChunk = 1u << 20;               // input taken in and coded at a time
constexpr uint32_t kFastChunk = 1u << 18;           // the same on levels 1-3 and 5
constexpr uint32_t kLookahead = kEncMaxMatch + 16;  // data kept beyond a chunk for its matches
constexpr uint32_t kHistory = kWindowSize;          // data kept behind the parse position
// Room for many chunks, so that the history is moved down only now and then.
constexpr size_t kBufferSize = size_t(kHistory) + 16 * kChunk + kLookahead;
constexpr uint64_t kDecideAfter = 8u << 20;  // input after which stored-or-packed is fixed
// Until it is fixed, the history before the entry and all of the entry's input stay.
static_assert(kBufferSize >= kHistory + kDecideAfter + kChunk,
              "buffer too small for an undecided entry");
// Once the entry is decided, data is moved down as soon as this much is held, so that the
// buffer's far end is never touched (each new page costs a fault).
constexpr size_t kSettledSize = size_t(kHistory) + 3 * kChunk + kLookahead;
// The top level parses behind the input by less than half a chunk (a parse chunk, a filter
// block and the lookahead), so history, that lag and one incoming chunk fit in less; the
// memory goes to the matches its second pass keeps.
constexpr size_t kTopLevelSettledSize = size_t(kHistory) + kChunk + kChunk / 2 + kLookahead;
static_assert(kFastChunk + kPackX86BlockMax + kLookahead <= kChunk / 2 &&
                  kPackDeltaBlockMax <= kPackX86BlockMax,
              "the top level's parse lags the input by less than half a chunk");
}  // namespace

LzEncoder::LzEncoder(int lvl, bool allowStore, const LzFilterChoice& filters)
    : level(lvl < 1 ? 1 : (lvl > 5 ? 5 : lvl)),
      storeAllowed(allowStore),
      rawCopy(kDecideAfter + kChunk),
      packedCopy(kDecideAfter + kChunk) {
  parser.init(lzLevelParams(level));
  // Smaller chunks keep the operations of a chunk in the cache on the fastest levels, and let
  // the top level's prices follow the data sooner.
  parseChunk = level <= 3 || level == 5 ? kFastChunk : kChunk;
  settledSize = level == 5 ? kTopLevelSettledSize : kSettledSize;
  // Block splitting pays little on the fast levels and costs passes over the symbols.
  static const uint32_t kSplitDepth[5] = {0, 0, 1, 3, 4};
  splitDepth = kSplitDepth[level - 1];
  // Filters chosen by content pay for their definitions on the levels that aim at size.
  filterMode = filters.mode == FilterMode::Auto && level < 3 ? FilterMode::Off : filters.mode;
  forcedChannels = filters.deltaChannels;
  // Not cleared: only bytes that came in are ever read, and untouched pages cost nothing.
  // Its first pages are all touched in turn: a fault for each small page is a good part of
  // the fastest levels' time.
  buffer.reset(static_cast<uint8_t*>(memAllocLarge(kBufferSize)));
  // Without it beginEntry refuses to start, telling why (outOfMemory).
  if (storeAllowed) {
    rawCopy.Reserve(kDecideAfter + kChunk);
    packedCopy.Reserve(kDecideAfter + kChunk);
  }
  bufferBase = windowStart = pos = streamEnd = kStreamOrigin;
}

LzEncoder::~LzEncoder() = default;

bool LzEncoder::beginEntry(bool solid, ByteSink&) {
  if (!buffer) {
    outOfMemory = true;
    return false;
  }
  stored = false;
  entryIn = entryOut = entryParsed = 0;
  entryCrc = 0xFFFFFFFFu;
  rawCopy.Clear();
  packedCopy.Clear();
  undecidedPastCheck = false;
  if (!storeAllowed)
    output = Output::Packed;
  else
    output = (solid && started) ? Output::Packed : Output::Undecided;
  bits.reset();
  before = {started, recent, windowStart, streamEnd};
  blocks.saveState();
  startStream(solid);
  started = true;
  for (int i = 0; i < 3; ++i) programOfBefore[i] = programOf[i];
  programsDefinedBefore = programsDefined;
  entryStartPos = filteredEnd = streamEnd;
  queuedFilters.clear();
  filterChosen = filterMode == FilterMode::Off;
  entryFilter = PackFilterKind::None;
  return true;
}

// The decoder's state at an entry start, coded here or followed.
void LzEncoder::startStream(bool solid) {
  if (!solid || !started) {
    // A fresh window: nothing before this entry may be referred to.
    bufferBase = windowStart = pos = streamEnd;
    recent = LzRecentState();
    blocks.resetForEntry();
    if (level == 5) parser.resetPrices();
    // The decoder forgets its filter programs at every non-solid entry.
    for (int32_t& p : programOf) p = -1;
    programsDefined = 0;
  } else {
    blocks.continueEntry();
  }
}

void LzEncoder::followEntry(bool solid) {
  stored = false;
  output = Output::Packed;
  startStream(solid);
  started = true;
  entryStartPos = filteredEnd = streamEnd;
  queuedFilters.clear();
  filterChosen = true;
  entryFilter = PackFilterKind::None;
}

// Positions below `to` become match sources; those within a longest match of the end wait
// for more data, as the parser's lookahead does.
void LzEncoder::insertFollowed(uint32_t to) {
  LzSpan s;
  s.buf = buffer.get();
  s.base = bufferBase;
  s.windowStart = windowStart;
  s.end = streamEnd;
  if (to - pos > streamEnd - pos) return;
  parser.insertOnly(s, pos, to);
  pos = to;
}

void LzEncoder::follow(const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t n = std::min<size_t>(size, kChunk);
    rebaseIfNeeded();
    makeRoom(n);
    std::memcpy(buffer.get() + (streamEnd - bufferBase), data, n);
    streamEnd += static_cast<uint32_t>(n);
    filteredEnd = streamEnd;
    data += n;
    size -= n;
    if (streamEnd - pos > kLookahead) insertFollowed(streamEnd - kLookahead);
  }
}

void LzEncoder::followEnd() { insertFollowed(streamEnd); }

bool LzEncoder::handOver(ByteSink& out) {
  blocks.handOver(bits);
  return emitBytes(out);
}

bool LzEncoder::handOverPart(ByteSink& out) {
  filterInput(true);
  if (pos != streamEnd && !compressUpTo(streamEnd, true, out)) return false;
  if (output == Output::Undecided) {
    // Another coder's blocks follow in this entry: it can no longer be stored instead.
    output = Output::Packed;
    if (!packedCopy.WriteTo(out)) return false;
    packedCopy.Clear();
    rawCopy.Clear();
  }
  return handOver(out);
}

void LzEncoder::resumePart() {
  insertFollowed(streamEnd);
  filteredEnd = streamEnd;
  queuedFilters.clear();
  filterChosen = filterMode == FilterMode::Off;
  entryFilter = PackFilterKind::None;
}

size_t LzEncoder::streamTail(size_t maxSize, const uint8_t*& data) const {
  // The later of the window's start and the oldest byte kept.
  size_t n = std::min(streamEnd - windowStart, streamEnd - bufferBase);
  if (n > maxSize) n = maxSize;
  data = buffer.get() + (streamEnd - bufferBase) - n;
  return n;
}

void LzEncoder::setStreamPosition(uint32_t position) {
  bufferBase = windowStart = pos = streamEnd = filteredEnd = entryStartPos = position;
}

// Before a chunk comes in, the stream's end lies between kStreamOrigin and kRebaseAt, so
// that no position of the chunk's parse wraps (lz_match_finder.h). The oldest byte kept
// moves to within a window above kStreamOrigin; every position held moves with it by the
// same amount, those of the entry's start and the state before it too (modulo 2^32: only
// their differences are ever used).
void LzEncoder::rebaseIfNeeded() {
  if (streamEnd - kStreamOrigin < kRebaseAt - kStreamOrigin) return;
  // After a stored entry went back, the buffer may hold nothing of the stream's end.
  const uint32_t oldest = streamEnd - bufferBase <= kBufferSize ? bufferBase : streamEnd;
  const uint32_t delta = (oldest - kStreamOrigin) & ~kWindowMask;
  parser.rebase(delta);
  bufferBase -= delta;
  windowStart -= delta;
  pos -= delta;
  streamEnd -= delta;
  filteredEnd -= delta;
  entryStartPos -= delta;
  before.windowStart -= delta;
  before.streamEnd -= delta;
  for (QueuedFilter& f : queuedFilters) f.start -= delta;
}

void LzEncoder::makeRoom(size_t incoming) {
  size_t used = streamEnd - bufferBase;
  const bool settled = output != Output::Undecided || windowStart == before.streamEnd;
  if ((settled ? settledSize : kBufferSize) - used >= incoming) return;
  uint32_t keepFrom = pos - windowStart > kHistory ? pos - kHistory : windowStart;
  // While the entry may still be stored, the history before it must survive (when it
  // continues a window; a fresh window starts over anyway).
  if (output == Output::Undecided && windowStart != before.streamEnd) {
    uint32_t entryStart = before.streamEnd;
    uint32_t protect = entryStart - windowStart > kHistory ? entryStart - kHistory : windowStart;
    if (protect - bufferBase < keepFrom - bufferBase) keepFrom = protect;
  }
  uint32_t shift = keepFrom - bufferBase;
  if (shift == 0) return;
  std::memmove(buffer.get(), buffer.get() + shift, used - shift);
  bufferBase = keepFrom;
}

bool LzEncoder::emitBytes(ByteSink& out) {
  bits.flushWholeBytes();
  const size_t size = bits.size();
  bool ok = true;
  if (size != 0) {
    entryOut += size;
    if (output == Output::Undecided)
      ok = packedCopy.Append(bits.data(), size);
    else
      ok = out.Write(bits.data(), size);
  }
  bits.clearBuffer();
  return ok;
}

bool LzEncoder::compressUpTo(uint32_t target, bool, ByteSink& out) {
  LzSpan s;
  s.buf = buffer.get();
  s.base = bufferBase;
  s.windowStart = windowStart;
  s.end = filteredEnd;  // bytes past it are not transformed yet
  const LzRecentState atStart = recent;
  ops.clear();
  announceFilters(target + kEncMaxMatch);
  const uint32_t from = pos;
  parser.parse(s, pos, target, recent, ops);
  entryParsed += pos - from;
  blocks.filterDefinitions = &filterDefs;
  blocks.code(ops.data(), ops.size(), atStart, splitDepth, bits);
  if (level == 5) parser.setStats(blocks.stats());
  return emitBytes(out);
}

// Stored or packed, judged on what has been seen; final: the whole entry is in. An entry
// that packs well early on is packed at once; one that does not yet may still pack well
// later (noise, then text), so its packed bytes wait in a temporary file and the whole
// entry's result decides. Its raw bytes are not kept past the check: should it go stored,
// the packed copy is decoded back to them.
bool LzEncoder::decideAt(ByteSink& out, bool final) {
  // Packed bytes so far stand for the input parsed so far, not for all that came in.
  const uint64_t packed = packedCopy.Size();
  const uint64_t raw = final ? entryIn : entryParsed;
  // Past the check the same margin holds: slower extraction for a gain of a few per cent
  // of noise is not worth it.
  const bool keepPacked = final && !undecidedPastCheck ? packed < raw : packed + packed / 32 < raw;
  if (!final && !keepPacked && packedCopy.Spill()) {
    undecidedPastCheck = true;
    statsAtCheck = blocks.stats();
    rawCopy.Clear();
    return true;
  }
  bool ok;
  if (keepPacked) {
    output = Output::Packed;
    ok = packedCopy.WriteTo(out);
  } else {
    output = Output::Raw;
    stored = true;
    ok = undecidedPastCheck ? PackedCopyDecoder(packedCopy, out).restore(entryIn, entryCrc)
                            : rawCopy.WriteTo(out);
    // As if the entry had never been seen.
    started = before.started;
    recent = before.recent;
    windowStart = before.windowStart;
    pos = streamEnd = before.streamEnd;
    filteredEnd = streamEnd;
    queuedFilters.clear();
    for (int i = 0; i < 3; ++i) programOf[i] = programOfBefore[i];
    programsDefined = programsDefinedBefore;
    blocks.restoreState();
    bits.reset();
    // The next entry's first prices come from where the check left them, as they would
    // have had this entry been stored at the check.
    if (undecidedPastCheck && level == 5) parser.setStats(statsAtCheck);
  }
  packedCopy.Clear();  // the capacity stays for the next entry
  rawCopy.Clear();
  return ok;
}

bool LzEncoder::encode(const uint8_t* data, size_t size, ByteSink& out) {
  if (output == Output::Raw) return out.Write(data, size);
  return feed(data, size, out);
}

bool LzEncoder::feed(const uint8_t* data, size_t size, ByteSink& out) {
  while (size > 0) {
    if (output == Output::Raw) return out.Write(data, size);
    if (!filterChosen) chooseEntryFilter(data, size);
    size_t n = std::min<size_t>(size, kChunk);
    rebaseIfNeeded();
    makeRoom(n);
    std::memcpy(buffer.get() + (streamEnd - bufferBase), data, n);
    if (output == Output::Undecided) {
      if (!undecidedPastCheck && !rawCopy.Append(data, n)) return false;
      entryIn += n;
      entryCrc = crc32Update(entryCrc, data, n);
    }
    streamEnd += static_cast<uint32_t>(n);
    data += n;
    size -= n;
    filterInput(false);
    while (filteredEnd - pos >= parseChunk + kLookahead)
      if (!compressUpTo(pos + parseChunk, false, out)) return false;
    if (output == Output::Undecided && !undecidedPastCheck && entryIn >= kDecideAfter &&
        !decideAt(out, false))
      return false;
  }
  return true;
}

bool LzEncoder::endEntry(ByteSink& out) {
  if (output == Output::Raw) return true;
  filterInput(true);
  if (pos != streamEnd && !compressUpTo(streamEnd, true, out)) return false;
  blocks.endEntry(bits);
  if (!emitBytes(out)) return false;
  if (output == Output::Undecided) return decideAt(out, true);
  return true;
}

void LzEncoder::chooseEntryFilter(const uint8_t* data, size_t size) {
  filterChosen = true;
  entryFilter = PackFilterKind::None;
  entryChannels = 0;
  switch (filterMode) {
    case FilterMode::Off:
      break;
    case FilterMode::X86:
      entryFilter = PackFilterKind::X86;
      break;
    case FilterMode::Delta:
      if (forcedChannels >= 1 && forcedChannels <= kPackDeltaMaxChannels) {
        entryFilter = PackFilterKind::Delta;
        entryChannels = forcedChannels;
      }
      break;
    case FilterMode::Auto:
      entryFilter = detectPackFilter(data, std::min<size_t>(size, kChunk), entryChannels);
      break;
  }
}

// Transforms the input that has come in since the last call in whole blocks (and the rest
// when final), in the buffer; the untransformed bytes stay in rawCopy for the stored case.
void LzEncoder::filterInput(bool final) {
  if (entryFilter == PackFilterKind::None) {
    filteredEnd = streamEnd;
    return;
  }
  const uint32_t blockMax =
      entryFilter == PackFilterKind::X86 ? kPackX86BlockMax : kPackDeltaBlockMax;
  std::vector<uint8_t> scratch;
  while (streamEnd - filteredEnd >= blockMax || (final && streamEnd != filteredEnd)) {
    const uint32_t length = std::min(streamEnd - filteredEnd, blockMax);
    uint8_t* block = buffer.get() + (filteredEnd - bufferBase);
    bool filtered = true;
    if (entryFilter == PackFilterKind::X86) {
      filtered = length > 4 && x86Encode(block, length, filteredEnd - entryStartPos);
    } else {
      scratch.resize(length);
      deltaEncode(block, scratch.data(), length, entryChannels);
      std::memcpy(block, scratch.data(), length);
    }
    if (filtered) queuedFilters.push_back({filteredEnd, length, entryFilter, entryChannels});
    filteredEnd += length;
  }
}

// Definitions for every queued block that starts before upTo, placed at the current position.
void LzEncoder::announceFilters(uint32_t upTo) {
  filterDefs.clear();
  size_t used = 0;
  for (; used < queuedFilters.size(); ++used) {
    const QueuedFilter& f = queuedFilters[used];
    if (f.start - pos >= upTo - pos) break;
    const int kind = static_cast<int>(f.kind);
    const bool fresh = programOf[kind] < 0;
    if (fresh) programOf[kind] = static_cast<int32_t>(programsDefined++);
    const std::vector<uint8_t>& code =
        f.kind == PackFilterKind::X86 ? x86FilterBytecode() : deltaFilterBytecode();
    FilterDefinitionBytes d =
        makeFilterDefinition(static_cast<uint32_t>(programOf[kind]), fresh, code, f.start - pos,
                             f.length, f.kind == PackFilterKind::Delta ? f.channels : 0);
    LzOp op{};
    op.kind = OpFilter;
    op.dist = static_cast<uint32_t>(filterDefs.size());
    ops.push_back(op);
    filterDefs.push_back(LzFilterDefinition{d.flags, std::move(d.body)});
  }
  queuedFilters.erase(queuedFilters.begin(),
                      queuedFilters.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace zuk
