#include "pack/ppm_encoder.h"

#include "unpack/lz_tables.h"
#include "unpack/ppm_model_coding.h"

namespace zuk {

namespace {
// Runs shorter than this cost less as bytes than as escape, code and length.
constexpr uint32_t kMinRun = 24;
constexpr uint32_t kMaxRun = kPpmRunLengthMin + 255;

// How long a match at a new distance must be to pay. The model does not learn the bytes a
// match copies, and its contexts after the escape sequence are cold, so a match pays only
// where the model predicts the repeat poorly: more often at low orders. At high orders only
// matches of the greatest length pay (measured on source code and prose). A match that
// goes on at the last match's distance is taken from the shortest a match can state: in a
// long repeat its escape sequence recurs, and the model soon predicts it almost for free.
uint32_t newMatchMinimum(uint32_t order) {
  return order >= 12 ? PpmMatchFinder::kMaxLength : order >= 8 ? 128 : 64;
}
}  // namespace

uint32_t ppmCodableOrder(uint32_t order) {
  if (order < 2) return 2;
  if (order <= 16) return order;
  if (order > 64) return 64;
  return 16 + (order - 16) / 3 * 3;
}

bool PpmBlockWriter::beginBlock(bool restart, const PpmSettings& settings, bool newEscape,
                                uint8_t newEscapeByte) {
  const uint32_t order = ppmCodableOrder(settings.order);
  const uint32_t orderBits = order <= 16 ? order - 1 : (order - 16) / 3 + 15;
  uint8_t flags = static_cast<uint8_t>(0x80 | orderBits);
  if (restart) flags |= 0x20;
  if (newEscape) flags |= 0x40;
  coder.out.push_back(flags);
  if (restart) {
    const uint32_t mb = settings.megabytes < 1     ? 1
                        : settings.megabytes > 256 ? 256
                                                   : settings.megabytes;
    coder.out.push_back(static_cast<uint8_t>(mb - 1));
    if (!model.startFresh(order, mb)) return false;
  }
  if (newEscape) {
    coder.out.push_back(newEscapeByte);
    escape = newEscapeByte;
  }
  coder.init();
  return true;
}

bool PpmBlockWriter::symbol(uint8_t b) {
  PpmEncodeSide<PpmRangeEncoder> side(coder, b);
  return model.codeByte(side) == b && !coder.failed;
}

bool PpmBlockWriter::literal(uint8_t b) {
  if (b != escape) return symbol(b);
  return symbol(escape) && symbol(kPpmLiteralEscape);
}

bool PpmBlockWriter::run(uint32_t length) {
  return symbol(escape) && symbol(kPpmRun) &&
         symbol(static_cast<uint8_t>(length - kPpmRunLengthMin));
}

bool PpmBlockWriter::match(uint32_t distance, uint32_t length) {
  const uint32_t d = distance - kPpmMatchDistanceMin;
  return symbol(escape) && symbol(kPpmMatch) && symbol(static_cast<uint8_t>(d >> 16)) &&
         symbol(static_cast<uint8_t>(d >> 8)) && symbol(static_cast<uint8_t>(d)) &&
         symbol(static_cast<uint8_t>(length - kPpmMatchLengthMin));
}

bool PpmBlockWriter::endBlock(uint8_t code) {
  const bool ok = symbol(escape) && symbol(code);
  coder.flush();
  return ok;
}

uint8_t PpmEncoder::rarestByte(const uint8_t* data, size_t size, uint8_t current) {
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) ++counts[data[i]];
  uint32_t best = current;
  for (uint32_t b = 0; b < 256; ++b)
    if (counts[b] < counts[best]) best = b;
  return static_cast<uint8_t>(best);
}

bool PpmEncoder::beginEntry(bool solid, ByteSink&) {
  followEntry(solid);
  solidEntry = solid && modelCarries && writer.hasModel();
  blockStarted = false;
  return true;
}

void PpmEncoder::followEntry(bool solid) {
  if (solid) return;
  // The decoder starts a new window and goes back to the initial escape byte.
  finder.startStream();
  lastMatchDistance = 0;
  writer.escape = kPpmInitialEscape;
  modelCarries = false;
}

void PpmEncoder::follow(const uint8_t* data, size_t size, bool contiguous) {
  if (!contiguous) finder.startStream();
  finder.append(data, size);
  finder.passTo(finder.end());
}

void PpmEncoder::beginPart() {
  solidEntry = modelCarries && writer.hasModel();
  blockStarted = false;
}

bool PpmEncoder::endPart(ByteSink& out) {
  if (!codeInput(true) || !writer.endBlock(kPpmNewTables)) return false;
  return drain(out);
}

bool PpmEncoder::startBlockIfNeeded(const uint8_t* data, size_t size) {
  if (blockStarted) return true;
  blockStarted = true;
  // Escape codes 0..5 follow the escape byte; 1 is the literal escape. Keep the current
  // escape unless another byte is rarer in the first data of the entry.
  const uint8_t current = writer.escape;
  const uint8_t chosen = rarestByte(data, size < 65536 ? size : 65536, current);
  if (!writer.beginBlock(!solidEntry, settings, chosen != current, chosen)) {
    outOfMemory = true;
    return false;
  }
  modelCarries = true;
  return true;
}

bool PpmEncoder::codeInput(bool final) {
  const uint32_t newMatchMin = newMatchMinimum(ppmCodableOrder(settings.order));
  const uint32_t end = finder.end();
  const uint32_t margin = final ? 0 : PpmMatchFinder::kMaxLength;
  while (end - finder.position() > margin) {
    const uint32_t p = finder.position();
    const uint8_t b = finder.byteAt(p);
    if (finder.hasByteBefore() && b == finder.byteAt(p - 1)) {
      uint32_t n = 1;
      while (n < end - p && n < kMaxRun && finder.byteAt(p + n) == b) ++n;
      if (n >= kMinRun) {
        if (!writer.run(n)) return false;
        finder.passTo(p + n);
        continue;
      }
    }
    uint32_t distance = 0;
    const uint32_t length = finder.find(lastMatchDistance, newMatchMin, distance);
    if (length != 0) {
      if (!writer.match(distance, length)) return false;
      lastMatchDistance = distance;
      finder.passTo(p + length);
      continue;
    }
    if (!writer.literal(b)) return false;
    finder.passTo(p + 1);
  }
  return true;
}

bool PpmEncoder::encode(const uint8_t* data, size_t size, ByteSink& out) {
  startBlockIfNeeded(data, size);
  finder.append(data, size);
  return codeInput(false) && drain(out);
}

bool PpmEncoder::endEntry(ByteSink& out) {
  startBlockIfNeeded(nullptr, 0);
  if (!codeInput(true) || !writer.endBlock(kPpmEndOfEntry)) return false;
  return drain(out);
}

bool PpmEncoder::drain(ByteSink& out) {
  std::vector<uint8_t>& bytes = writer.out();
  if (bytes.empty()) return true;
  const bool ok = out.Write(bytes.data(), bytes.size());
  bytes.clear();
  return ok;
}

}  // namespace zuk
