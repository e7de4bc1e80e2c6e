#include "pack/method_chooser.h"

namespace zuk {

namespace {
constexpr size_t kSampleSize = 128 * 1024;
// An entry that continues a solid run keeps the run's method unless it has this much to
// judge by: switching costs a table block, and small samples mislead. Its sample is
// smaller than a run's first: a run of many files would otherwise spend much of its time
// on trials.
constexpr size_t kSwitchSampleMin = 16 * 1024;
constexpr size_t kSwitchSampleSize = 32 * 1024;
}  // namespace

MethodChooser::MethodChooser(int lzLevel, bool storeAllowed, const PpmSettings& ppmSettings,
                             bool solidArchive, const LzFilterChoice& filters)
    : followStream(solidArchive),
      lz(lzLevel, storeAllowed, filters),
      ppm(ppmSettings),
      lzTrial(lzLevel, false, filters),
      ppmTrial(ppmSettings) {}

bool MethodChooser::beginEntry(bool solid, ByteSink&) {
  entrySolid = solid;
  begun = false;
  entryBytes = 0;
  return true;
}

bool MethodChooser::prefersPpm(const uint8_t* data, size_t size, bool continuing) {
  if (size == 0) return continuing && current == &ppm;
  if (continuing && size < kSwitchSampleMin) return current == &ppm;
  const size_t sample = continuing ? kSwitchSampleSize : kSampleSize;
  const size_t n = size < sample ? size : sample;
  VectorSink lzSample, ppmSample;
  const bool lzOk = lzTrial.beginEntry(false, lzSample) && lzTrial.encode(data, n, lzSample) &&
                    lzTrial.endEntry(lzSample);
  const bool ppmOk = ppmTrial.beginEntry(false, ppmSample) && ppmTrial.encode(data, n, ppmSample) &&
                     ppmTrial.endEntry(ppmSample);
  if (!ppmOk) return false;
  if (!lzOk) return true;
  // A run already in PPM stays there while PPM is no larger.
  if (continuing && current == &ppm) return ppmSample.bytes.size() <= lzSample.bytes.size();
  return ppmPays(ppmSample.bytes.size(), lzSample.bytes.size());
}

bool MethodChooser::ensureBegun(const uint8_t* data, size_t size, ByteSink& out) {
  if (begun) return true;
  begun = true;
  const bool continuing = entrySolid && current != nullptr;
  const bool usePpm = prefersPpm(data, size, continuing);
  current = usePpm ? static_cast<EntryEncoder*>(&ppm) : &lz;
  if (usePpm) {
    lz.followEntry(entrySolid);
    // LZ tables the decoder holds end here; the PPM block's header follows.
    if (!lz.handOver(out)) return false;
  } else {
    ppm.followEntry(entrySolid);
  }
  return current->beginEntry(entrySolid, out);
}

bool MethodChooser::encode(const uint8_t* data, size_t size, ByteSink& out) {
  if (size == 0) return true;
  if (!ensureBegun(data, size, out) || !current->encode(data, size, out)) return false;
  entryBytes += size;
  if (current == &ppm && followStream) lz.follow(data, size);
  return true;
}

bool MethodChooser::endEntry(ByteSink& out) {
  if (!ensureBegun(nullptr, 0, out) || !current->endEntry(out)) return false;
  if (!followStream) return true;
  if (current == &ppm) {
    lz.followEnd();
  } else if (!lz.wentStored() && entryBytes != 0) {
    // PPM matches may reach into this entry: its bytes as the window holds them.
    const uint8_t* tail = nullptr;
    const size_t window = PpmMatchFinder::kWindow;
    const size_t n = lz.streamTail(entryBytes < window ? size_t(entryBytes) : window, tail);
    ppm.follow(tail, n, n == entryBytes);
  }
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
