#include "pack/method_chooser.h"

#include <algorithm>

namespace zuk {

namespace {
constexpr size_t kSampleSize = 128 * 1024;
// An entry that continues a solid run keeps the run's method unless it has this much to
// judge by: switching costs a table block, and small samples mislead. Its sample is
// smaller than a run's first: a run of many files would otherwise spend much of its time
// on trials.
constexpr size_t kSwitchSampleMin = 16 * 1024;
constexpr size_t kSwitchSampleSize = 32 * 1024;
// The sample of a part after an entry's first.
constexpr size_t kPartSampleSize = 64 * 1024;

// Packed data (archives, pictures) has nearly flat byte counts; context modelling cannot
// win there, so it is not tried.
bool looksPacked(const uint8_t* data, size_t size) {
  if (size < kSwitchSampleMin) return false;
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  uint32_t most = 0;
  for (uint32_t c : counts) most = c > most ? c : most;
  return uint64_t(most) * 256 * 2 < uint64_t(size) * 3;
}
}  // namespace

MethodChooser::MethodChooser(int lzLevel, bool storeAllowed, const PpmSettings& ppmSettings,
                             bool solidArchive, const LzFilterChoice& filters,
                             const MethodTradeOff& trade)
    : followStream(solidArchive),
      tradeOff(trade),
      lz(lzLevel, storeAllowed, filters),
      ppm(ppmSettings),
      // Where decoding time counts, PPM must win by far more than levels 3 to 5 differ:
      // the quicker level 3 judges.
      lzTrial(trade.extraDecodeNsPerByte > 0 && lzLevel > 3 ? 3 : lzLevel, false, filters),
      ppmTrial(ppmSettings) {}

uint8_t MethodChooser::method() const { return ppmParts > 0 ? ppm.method() : lz.method(); }

bool MethodChooser::beginEntry(bool solid, ByteSink&) {
  entrySolid = solid;
  parts = ppmParts = 0;
  entryBytes = 0;
  // PPM takes in what LZ coded only when it takes over: most runs never need it. What came
  // before an entry that continues nothing is out of every match's reach.
  if (!solid) lzUnfollowed = 0;
  lzUnfollowedBefore = lzUnfollowed;
  part.clear();
  return true;
}

// size: the data at hand (the sample comes from its start); partBytes: what the choice
// is for.
bool MethodChooser::prefersPpm(const uint8_t* data, size_t size, size_t partBytes,
                               bool continuing) {
  const bool inPpm = continuing && current == &ppm;
  if (size == 0) return inPpm;
  if (continuing && size < kSwitchSampleMin) return inPpm;
  const size_t sample =
      parts > 0 ? kPartSampleSize : (continuing ? kSwitchSampleSize : kSampleSize);
  const size_t n = size < sample ? size : sample;
  if (looksPacked(data, n)) return false;
  VectorSink lzSample, ppmSample;
  const bool lzOk = lzTrial.beginEntry(false, lzSample) && lzTrial.encode(data, n, lzSample) &&
                    lzTrial.endEntry(lzSample);
  // PPM cannot save more than all of LZ's bytes: where even that would not pay for its
  // decoding (most text), its trial is spared.
  if (lzOk && !tradeOff.worthIt(uint64_t(lzSample.bytes.size()) * partBytes / n, partBytes))
    return false;
  const bool ppmOk = ppmTrial.beginEntry(false, ppmSample) && ppmTrial.encode(data, n, ppmSample) &&
                     ppmTrial.endEntry(ppmSample);
  if (!ppmOk) return false;
  if (!lzOk) return true;
  const size_t lzBytes = lzSample.bytes.size(), ppmBytes = ppmSample.bytes.size();
  if (ppmBytes >= lzBytes + (inPpm ? 1 : 0)) return false;
  // A run already in PPM stays there while PPM is no larger; a switch to it needs a margin.
  if (!inPpm && !ppmPays(ppmBytes, lzBytes)) return false;
  const uint64_t saved = uint64_t(lzBytes - ppmBytes) * partBytes / n;
  return tradeOff.worthIt(saved, partBytes);
}

void MethodChooser::ppmCatchUp() {
  if (lzUnfollowed == 0) return;
  const uint8_t* tail = nullptr;
  const size_t window = PpmMatchFinder::kWindow;
  const size_t n = lz.streamTail(lzUnfollowed < window ? size_t(lzUnfollowed) : window, tail);
  ppm.follow(tail, n, n == lzUnfollowed);
  lzUnfollowed = 0;
}

bool MethodChooser::switchTo(EntryEncoder* next, ByteSink& out) {
  if (next == &ppm) {
    if (!lz.handOverPart(out)) return false;
    // PPM matches may reach into what LZ coded.
    ppmCatchUp();
    ppm.beginPart();
  } else {
    if (!ppm.endPart(out)) return false;
    lz.resumePart();
  }
  current = next;
  return true;
}

bool MethodChooser::codePart(const uint8_t* data, size_t size, ByteSink& out) {
  if (parts == 0) {
    const bool continuing = entrySolid && current != nullptr;
    const bool usePpm = prefersPpm(data, size, size, continuing);
    current = usePpm ? static_cast<EntryEncoder*>(&ppm) : &lz;
    if (usePpm) {
      lz.followEntry(entrySolid);
      // LZ tables the decoder holds end here; the PPM block's header follows.
      if (!lz.handOver(out)) return false;
    } else {
      ppm.followEntry(entrySolid);
    }
    if (usePpm) ppmCatchUp();
    if (!current->beginEntry(entrySolid, out)) return false;
  } else if (!(current == &lz && lz.storing())) {
    EntryEncoder* next =
        prefersPpm(data, size, size, true) ? static_cast<EntryEncoder*>(&ppm) : &lz;
    if (next != current && !switchTo(next, out)) return false;
  }
  ++parts;
  if (size == 0) return true;
  if (!current->encode(data, size, out)) return false;
  entryBytes += size;
  if (current == &ppm) {
    ++ppmParts;
    lz.follow(data, size);
  } else {
    lzUnfollowed += size;
  }
  return true;
}

bool MethodChooser::encode(const uint8_t* data, size_t size, ByteSink& out) {
  while (size > 0) {
    // Whole parts straight from the caller's buffer when nothing waits.
    if (part.empty() && size >= kPartSize) {
      if (!codePart(data, kPartSize, out)) return false;
      data += kPartSize;
      size -= kPartSize;
      continue;
    }
    const size_t n = std::min(size, kPartSize - part.size());
    part.insert(part.end(), data, data + n);
    data += n;
    size -= n;
    if (part.size() == kPartSize) {
      if (!codePart(part.data(), part.size(), out)) return false;
      part.clear();
    }
  }
  return true;
}

bool MethodChooser::endEntry(ByteSink& out) {
  if ((parts == 0 || !part.empty()) && !codePart(part.data(), part.size(), out)) return false;
  part.clear();
  if (!current->endEntry(out)) return false;
  // A stored entry never reaches the decoder's window.
  if (current == &lz && lz.wentStored()) lzUnfollowed = lzUnfollowedBefore;
  if (followStream && current == &ppm) lz.followEnd();
  return true;
}

bool parsePpmOption(const std::string& value, PpmSettings& settings) {
  if (value.empty()) return true;
  const size_t colon = value.find(':');
  const std::string order = value.substr(0, colon);
  const std::string mb = colon == std::string::npos ? "" : value.substr(colon + 1);
  auto number = [](const std::string& text, uint32_t low, uint32_t high, uint32_t& out) {
    if (text.empty() || text.size() > 3) return false;
    uint32_t v = 0;
    for (char ch : text) {
      if (ch < '0' || ch > '9') return false;
      v = v * 10 + static_cast<uint32_t>(ch - '0');
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
  };
  if (!order.empty() && !number(order, 2, 64, settings.order)) return false;
  if (colon != std::string::npos && !number(mb, 1, 256, settings.megabytes)) return false;
  settings.order = ppmCodableOrder(settings.order);
  return true;
}

std::unique_ptr<EntryEncoder> makeEntryEncoder(const std::string& method, int level,
                                               bool storeAllowed, const PpmSettings& ppm,
                                               bool solidArchive, const LzFilterChoice& filters) {
  const std::string m = method.empty() ? (level >= 4 ? "auto" : "lz") : method;
  if (m == "lz") return std::make_unique<LzEncoder>(level, storeAllowed, filters);
  if (m == "ppm") return std::make_unique<PpmEncoder>(ppm);
  if (m == "auto")
    return std::make_unique<MethodChooser>(level, storeAllowed, ppm, solidArchive, filters);
  return nullptr;
}

}  // namespace zuk
