#include "pack/lz_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuk {

namespace {

constexpr uint32_t kChunk = 1u << 20;                 // input parsed and coded at a time
constexpr uint32_t kLookahead = kEncMaxMatch + 16;    // data kept beyond a chunk for its matches
constexpr uint32_t kHistory = kWindowSize;            // data kept behind the parse position
// Room for many chunks, so that the history is moved down only now and then.
constexpr size_t kBufferSize = size_t(kHistory) + 16 * kChunk + kLookahead;
constexpr uint64_t kDecideAfter = 8u << 20;           // input after which stored-or-packed is fixed
// Stream positions start here so that empty finder slots (0) lie out of reach.
constexpr uint32_t kStreamOrigin = 2 * kWindowSize;

}  // namespace

LzEncoder::LzEncoder(int lvl, bool allowStore)
    : level(lvl < 1 ? 1 : (lvl > 5 ? 5 : lvl)), storeAllowed(allowStore) {
  parser.init(lzLevelParams(level));
  // Block splitting pays little on the fast levels and costs passes over the symbols.
  static const uint32_t kSplitDepth[5] = {0, 0, 1, 3, 4};
  splitDepth = kSplitDepth[level - 1];
  buffer.resize(kBufferSize);
  if (storeAllowed) {
    rawCopy.reserve(kDecideAfter + kChunk);
    packedCopy.reserve(kDecideAfter + kChunk);
  }
  bufferBase = windowStart = pos = streamEnd = kStreamOrigin;
}

LzEncoder::~LzEncoder() = default;

bool LzEncoder::BeginEntry(bool solid, ByteSink&) {
  stored = false;
  entryIn = entryOut = 0;
  rawCopy.clear();
  packedCopy.clear();
  if (!storeAllowed)
    output = Output::Packed;
  else
    output = (solid && started) ? Output::Deferred : Output::Undecided;
  bits.reset();
  before = {started, recent, windowStart, streamEnd};
  blocks.saveState();
  if (!solid || !started) {
    // A fresh window: nothing before this entry may be referred to.
    bufferBase = windowStart = pos = streamEnd;
    recent = LzRecentState();
    blocks.resetForEntry();
  } else {
    blocks.continueEntry();
  }
  started = true;
  return true;
}

void LzEncoder::makeRoom(size_t incoming) {
  size_t used = streamEnd - bufferBase;
  if (kBufferSize - used >= incoming) return;
  uint32_t keepFrom = pos - windowStart > kHistory ? pos - kHistory : windowStart;
  // While the entry may still be stored, the history before it must survive.
  if (output == Output::Undecided) {
    uint32_t entryStart = before.streamEnd;
    uint32_t protect = entryStart - windowStart > kHistory ? entryStart - kHistory : windowStart;
    if (protect - bufferBase < keepFrom - bufferBase) keepFrom = protect;
  }
  uint32_t shift = keepFrom - bufferBase;
  if (shift == 0) return;
  std::memmove(buffer.data(), buffer.data() + shift, used - shift);
  bufferBase = keepFrom;
}

bool LzEncoder::emitBytes(ByteSink& out) {
  bits.flushWholeBytes();
  std::vector<uint8_t>& bytes = bits.buffer();
  bool ok = true;
  if (!bytes.empty()) {
    entryOut += bytes.size();
    if (output == Output::Undecided)
      packedCopy.insert(packedCopy.end(), bytes.begin(), bytes.end());
    else
      ok = out.Write(bytes.data(), bytes.size());
  }
  bits.clearBuffer();
  return ok;
}

bool LzEncoder::compressUpTo(uint32_t target, bool, ByteSink& out) {
  LzSpan s;
  s.buf = buffer.data();
  s.base = bufferBase;
  s.windowStart = windowStart;
  s.end = streamEnd;
  const LzRecentState atStart = recent;
  ops.clear();
  parser.parse(s, pos, target, recent, ops);
  blocks.code(ops.data(), ops.size(), atStart, splitDepth, bits);
  if (level == 5) parser.setStats(blocks.stats());
  return emitBytes(out);
}

// Stored or packed, judged on what has been seen; final: the whole entry is in.
bool LzEncoder::decideAt(ByteSink& out, bool final) {
  // Packed bytes so far stand for the input parsed so far, not for all that came in.
  const uint64_t packed = packedCopy.size();
  const uint64_t raw = final ? rawCopy.size() : pos - before.streamEnd;
  const bool keepPacked = final ? packed < raw : packed + packed / 32 < raw;
  bool ok;
  if (keepPacked) {
    output = Output::Packed;
    ok = out.Write(packedCopy.data(), packedCopy.size());
  } else {
    output = Output::Raw;
    stored = true;
    ok = out.Write(rawCopy.data(), rawCopy.size());
    // As if the entry had never been seen.
    started = before.started;
    recent = before.recent;
    windowStart = before.windowStart;
    pos = streamEnd = before.streamEnd;
    blocks.restoreState();
    bits.reset();
  }
  packedCopy.clear();  // the capacity stays for the next entry
  rawCopy.clear();
  return ok;
}

// Whether bytes look already compressed: order-0 entropy close to 8 bits.
static bool looksIncompressible(const std::vector<uint8_t>& data) {
  if (data.size() < (16u << 10)) return false;
  uint64_t count[256] = {};
  for (uint8_t b : data) ++count[b];
  double bits = 0;
  const double n = static_cast<double>(data.size());
  for (uint64_t c : count)
    if (c) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / n);
  return bits / n > 7.95;
}

bool LzEncoder::decideDeferred(ByteSink& out) {
  if (looksIncompressible(rawCopy)) {
    output = Output::Raw;
    stored = true;
    bool ok = out.Write(rawCopy.data(), rawCopy.size());
    rawCopy.clear();
    return ok;
  }
  output = Output::Packed;
  std::vector<uint8_t> pending;
  pending.swap(rawCopy);
  bool ok = feed(pending.data(), pending.size(), out);
  pending.clear();
  pending.swap(rawCopy);  // keeps the capacity
  return ok;
}

bool LzEncoder::Encode(const uint8_t* data, size_t size, ByteSink& out) {
  if (output == Output::Deferred) {
    rawCopy.insert(rawCopy.end(), data, data + size);
    return rawCopy.size() < kDecideAfter || decideDeferred(out);
  }
  return feed(data, size, out);
}

bool LzEncoder::feed(const uint8_t* data, size_t size, ByteSink& out) {
  while (size > 0) {
    if (output == Output::Raw) return out.Write(data, size);
    size_t n = std::min<size_t>(size, kChunk);
    makeRoom(n);
    std::memcpy(buffer.data() + (streamEnd - bufferBase), data, n);
    if (output == Output::Undecided) rawCopy.insert(rawCopy.end(), data, data + n);
    streamEnd += static_cast<uint32_t>(n);
    if (output == Output::Undecided) entryIn += n;
    data += n;
    size -= n;
    while (streamEnd - pos >= kChunk + kLookahead)
      if (!compressUpTo(pos + kChunk, false, out)) return false;
    if (output == Output::Undecided && entryIn >= kDecideAfter && !decideAt(out, false)) return false;
  }
  return true;
}

bool LzEncoder::EndEntry(ByteSink& out) {
  if (output == Output::Deferred && !decideDeferred(out)) return false;
  if (output == Output::Raw) return true;
  if (pos != streamEnd && !compressUpTo(streamEnd, true, out)) return false;
  blocks.endEntry(bits);
  if (!emitBytes(out)) return false;
  if (output == Output::Undecided) return decideAt(out, true);
  return true;
}

}  // namespace zuk
