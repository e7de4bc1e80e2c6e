// `--method=auto`: LZ or PPM part by part. An entry is cut into parts of kPartSize; each
// part goes PPM only when the bytes PPM saves on a sample of it are worth the extra time
// PPM takes to decode it (`MethodTradeOff`, docs/method-choice.md), and when PPM wins by
// a margin at all. Both encoders follow the whole stream, so the method may change
// between parts and between the entries of a solid run: the new coder's table block
// follows, and the window (and the PPM model) carry on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pack/entry_encoder.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace zuk {

// What a saved byte is worth against extraction time: the time it takes to download at
// downloadBytesPerSecond, set against the extra time PPM takes to decode each unpacked
// byte compared with LZ.
struct MethodTradeOff {
  uint32_t downloadBytesPerSecond = 1000000;
  uint32_t extraDecodeNsPerByte = 150;
  // Size alone decides (extraction time is free): the smallest archive auto can make.
  static MethodTradeOff sizeOnly() { return MethodTradeOff{1000000, 0}; }
  // True when saving savedBytes on partBytes of input pays for PPM's decoding time.
  bool worthIt(uint64_t savedBytes, uint64_t partBytes) const {
    const uint64_t nsPerSavedByte = 1000000000ull / downloadBytesPerSecond;
    return savedBytes * nsPerSavedByte >= partBytes * extraDecodeNsPerByte;
  }
};

class MethodChooser : public EntryEncoder {
 public:
  static constexpr size_t kPartSize = 1u << 20;

  // solidArchive false: no entry continues another, so the encoder that does not code the
  // end of an entry need not take in its last bytes.
  MethodChooser(int level, bool storeAllowed, const PpmSettings& ppmSettings,
                bool solidArchive = true, const LzFilterChoice& filters = LzFilterChoice(),
                const MethodTradeOff& tradeOff = MethodTradeOff());

  uint8_t method() const override;
  uint8_t unpVersion() const override { return kUnpackVersionLz; }
  bool beginEntry(bool solid, ByteSink& out) override;
  bool encode(const uint8_t* data, size_t size, ByteSink& out) override;
  bool endEntry(ByteSink& out) override;
  // For the LZ coder of the stream (the sample trials stay on the caller's thread).
  void setThreads(unsigned threads) override { lz.setThreads(threads); }

  // True when PPM codes the sample at least this much smaller than LZ (percent of LZ).
  static bool ppmPays(size_t ppmBytes, size_t lzBytes) { return ppmBytes * 100 < lzBytes * 94; }
  // Whether the last part of the last entry went PPM, and how many parts of it did.
  bool choseLastPpm() const { return current == &ppm; }
  uint32_t ppmPartsOfLastEntry() const { return ppmParts; }
  uint32_t partsOfLastEntry() const { return parts; }

 private:
  bool codePart(const uint8_t* data, size_t size, ByteSink& out);
  bool prefersPpm(const uint8_t* data, size_t size, size_t partBytes, bool continuing);
  // Switches the coder inside an entry.
  bool switchTo(EntryEncoder* next, ByteSink& out);
  // Brings the PPM encoder's window up to the bytes LZ coded since it last followed.
  void ppmCatchUp();

  const bool followStream;
  const MethodTradeOff tradeOff;
  LzEncoder lz;
  PpmEncoder ppm;
  // The sample trials, kept from part to part (their tables are large to set up).
  LzEncoder lzTrial;
  PpmEncoder ppmTrial;
  EntryEncoder* current = nullptr;
  bool entrySolid = false;
  uint32_t parts = 0;  // parts of the entry begun so far
  uint32_t ppmParts = 0;
  uint64_t entryBytes = 0;
  uint64_t lzUnfollowed = 0;  // bytes LZ coded that PPM has not taken in
  uint64_t lzUnfollowedBefore = 0;
  std::vector<uint8_t> part;  // input of the part not coded yet
};

// The command line's side: "--ppm[=ORDER[:MB]]" values ("" keeps the defaults) and the
// encoder for a method name ("lz", "ppm", "auto"; "" is auto at levels 4 and 5, else lz),
// whose LZ coding uses the filters given. Both return false / null for values they do not
// understand.
bool parsePpmOption(const std::string& value, PpmSettings& settings);
std::unique_ptr<EntryEncoder> makeEntryEncoder(const std::string& method, int level,
                                               bool storeAllowed, const PpmSettings& ppm,
                                               bool solidArchive = true,
                                               const LzFilterChoice& filters = LzFilterChoice());

}  // namespace zuk
