// PPM blocks for the packer. PpmBlockWriter codes the symbols of PPM blocks (bytes, the
// escape byte's codes for matches, new table blocks and the end of an entry) with the same
// model the decoder runs, through the encoding range coder. PpmEncoder is the entry
// encoder behind `zuk a --ppm`: one PPM block per entry, the model running on across the
// entries of a solid archive.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/entry_encoder.h"
#include "pack/ppm_range_encoder.h"
#include "unpack/ppm_model.h"

namespace zuk {

struct PpmSettings {
  // Chosen for text: order 6 keeps enough context for prose and source code; 24 MiB
  // rarely restarts on a few megabytes and stays cheap for the extractor.
  uint32_t order = 6;
  uint32_t megabytes = 24;
};

// The orders a block header can state: 2..16, then 19, 22, ... 64. Others round down.
uint32_t ppmCodableOrder(uint32_t order);

class PpmBlockWriter {
 public:
  // Starts a block: header bytes, then the range coder. restart: a fresh model with the
  // settings (bit 5); otherwise the model runs on. newEscape: announce escape (bit 6).
  void beginBlock(bool restart, const PpmSettings& settings, bool newEscape, uint8_t escape);
  bool literal(uint8_t b);
  // Repeats the last byte: length 4..259.
  bool run(uint32_t length);
  // A copy from distance 2..0x1000001, length 32..287.
  bool match(uint32_t distance, uint32_t length);
  // Ends the block: code 0 announces a new table block, 2 ends the entry's data.
  bool endBlock(uint8_t code);

  bool hasModel() const { return model.hasModel(); }
  uint8_t escape = 2;
  std::vector<uint8_t>& out() { return coder.out; }

  // One model symbol as it is (escape sequences are built from these).
  bool symbol(uint8_t b);

  PpmModel model;

 private:
  PpmRangeEncoder coder;
};

class PpmEncoder : public EntryEncoder {
 public:
  explicit PpmEncoder(const PpmSettings& chosen) : settings(chosen) {}

  uint8_t Method() const override { return 0x35; }
  uint8_t UnpVersion() const override { return 29; }
  bool BeginEntry(bool solid, ByteSink& out) override;
  bool Encode(const uint8_t* data, size_t size, ByteSink& out) override;
  bool EndEntry(ByteSink& out) override;

  // The byte that occurs least in a sample: the escape costs an extra symbol per use.
  static uint8_t rarestByte(const uint8_t* data, size_t size, uint8_t current);
  // Model restarts so far (the arena ran out), for tests and statistics.
  uint32_t restarts() const { return writer.model.restartCount; }

 private:
  bool startBlockIfNeeded(const uint8_t* data, size_t size);
  bool drain(ByteSink& out);

  const PpmSettings settings;
  PpmBlockWriter writer;
  bool solidEntry = false;
  bool blockStarted = false;
  bool haveLast = false;  // a byte has been coded in this stream: runs may repeat it
  uint8_t last = 0;
};

}  // namespace zuk
