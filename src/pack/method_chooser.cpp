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

}  // namespace zuk
