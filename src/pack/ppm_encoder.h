// PPM blocks for the packer. PpmBlockWriter codes the symbols of PPM blocks (bytes, the
// escape byte's codes for matches, new table blocks and the end of an entry) with the same
// model the decoder runs, through the encoding range coder. PpmEncoder is the entry
// encoder behind `zuk a --ppm`: one PPM block per entry, the model running on across the
// entries of a solid archive.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/entry_encoder.h"
#include "pack/ppm_match_finder.h"
#include "pack/ppm_range_encoder.h"
#include "format/format_constants.h"
#include "unpack/lz_tables.h"
#include "unpack/ppm_model.h"

namespace zuk {

struct PpmSettings {
  // Chosen for text: order 16 follows the long repeats of source code and documents
  // (order 6 codes such text about a fifth larger); 64 MiB holds a model of several
  // megabytes of text before it restarts, and is still modest for the extractor.
  uint32_t order = 16;
  uint32_t megabytes = 64;
};

// The orders a block header can state: 2..16, then 19, 22, ... 64. Others round down.
uint32_t ppmCodableOrder(uint32_t order);

class PpmBlockWriter {
 public:
  // Starts a block: header bytes, then the range coder. restart: a fresh model with the
  // settings (bit 5); otherwise the model runs on. newEscape: announce escape (bit 6).
  // False when the fresh model's memory cannot be had.
  [[nodiscard]] bool beginBlock(bool restart, const PpmSettings& settings, bool newEscape,
                                uint8_t escape);
  bool literal(uint8_t b);
  // Repeats the last byte: length 4..259.
  bool run(uint32_t length);
  // A copy from distance 2..0x1000001, length 32..287.
  bool match(uint32_t distance, uint32_t length);
  // Ends the block: code 0 announces a new table block, 2 ends the entry's data.
  bool endBlock(uint8_t code);

  bool hasModel() const { return model.hasModel(); }
  uint8_t escape = kPpmInitialEscape;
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

  uint8_t method() const override { return kMethodBest; }
  uint8_t unpVersion() const override { return kUnpackVersionLz; }
  bool beginEntry(bool solid, ByteSink& out) override;
  bool encode(const uint8_t* data, size_t size, ByteSink& out) override;
  bool endEntry(ByteSink& out) override;

  // In a solid run LZ may take some entries; the encoder follows them (as LzEncoder
  // follows PPM entries) so that its escape byte and match history stay the decoder's.
  // followEntry starts such an entry, follow takes its bytes as the decoder's window holds
  // them; contiguous false: they are only the entry's tail, history before them is cut.
  void followEntry(bool solid);
  void follow(const uint8_t* data, size_t size, bool contiguous);
  // Inside an entry: beginPart starts a new PPM block (the model runs on when the decoder
  // has it), endPart ends the block with the announcement of an LZ table block.
  void beginPart();
  bool endPart(ByteSink& out);

  // The byte that occurs least in a sample: the escape costs an extra symbol per use.
  static uint8_t rarestByte(const uint8_t* data, size_t size, uint8_t current);
  // Model restarts so far (the arena ran out), for tests and statistics.
  uint32_t restarts() const { return writer.model.restartCount; }

 private:
  bool startBlockIfNeeded(const uint8_t* data, size_t size);
  // Codes the appended input up to its end (final) or as far as a longest match can look.
  bool codeInput(bool final);
  bool drain(ByteSink& out);

  const PpmSettings settings;
  PpmBlockWriter writer;
  PpmMatchFinder finder;
  uint32_t lastMatchDistance = 0;
  // The decoder's model may go on in the next block: false after a non-solid entry, which
  // an extractor may start from without decoding what came before.
  bool modelCarries = false;
  bool solidEntry = false;
  bool blockStarted = false;
};

}  // namespace zuk
