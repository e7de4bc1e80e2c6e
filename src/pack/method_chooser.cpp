#include "pack/method_chooser.h"

namespace zuk {

namespace {
constexpr size_t kSampleSize = 128 * 1024;
}

MethodChooser::MethodChooser(int lzLevel, bool storeAllowed, const PpmSettings& ppmSettings)
    : level(lzLevel), settings(ppmSettings), lz(lzLevel, storeAllowed), ppm(ppmSettings) {}

bool MethodChooser::BeginEntry(bool solid, ByteSink&) {
  entrySolid = solid;
  begun = false;
  // A solid entry continues the window or model of the run's encoder.
  if (!solid) current = nullptr;
  return true;
}

bool MethodChooser::samplePrefersPpm(const uint8_t* data, size_t size) {
  if (size == 0) return false;
  const size_t n = size < kSampleSize ? size : kSampleSize;
  VectorSink lzSample, ppmSample;
  LzEncoder lzTrial(level, false);
  PpmEncoder ppmTrial(settings);
  const bool lzOk = lzTrial.BeginEntry(false, lzSample) && lzTrial.Encode(data, n, lzSample) &&
                    lzTrial.EndEntry(lzSample);
  const bool ppmOk = ppmTrial.BeginEntry(false, ppmSample) &&
                     ppmTrial.Encode(data, n, ppmSample) && ppmTrial.EndEntry(ppmSample);
  return ppmOk && (!lzOk || ppmPays(ppmSample.bytes.size(), lzSample.bytes.size()));
}

bool MethodChooser::ensureBegun(const uint8_t* data, size_t size, ByteSink& out) {
  if (begun) return true;
  begun = true;
  bool solid = entrySolid;
  if (!current) {
    current = samplePrefersPpm(data, size) ? static_cast<EntryEncoder*>(&ppm) : &lz;
    solid = false;
  }
  return current->BeginEntry(solid, out);
}

bool MethodChooser::Encode(const uint8_t* data, size_t size, ByteSink& out) {
  if (size == 0) return true;
  return ensureBegun(data, size, out) && current->Encode(data, size, out);
}

bool MethodChooser::EndEntry(ByteSink& out) {
  return ensureBegun(nullptr, 0, out) && current->EndEntry(out);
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
                                               bool storeAllowed, const PpmSettings& ppm) {
  const std::string m = method.empty() ? (level >= 4 ? "auto" : "lz") : method;
  if (m == "lz") return std::make_unique<LzEncoder>(level, storeAllowed);
  if (m == "ppm") return std::make_unique<PpmEncoder>(ppm);
  if (m == "auto") return std::make_unique<MethodChooser>(level, storeAllowed, ppm);
  return nullptr;
}

}  // namespace zuk
