// `--method=auto`: each entry goes LZ or PPM, whichever codes a sample of its first data
// smaller. In a solid run both encoders follow the whole stream, so an entry may switch
// methods: the new coder's table block follows, and the window (and the PPM model) carry
// on. PPM must win by a margin to be chosen: it decodes several times slower than LZ.
#pragma once

#include <memory>
#include <string>

#include "pack/entry_encoder.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

namespace zuk {

class MethodChooser : public EntryEncoder {
 public:
  // solidArchive false: no entry continues another, so the encoder that does not code an
  // entry need not take in its bytes.
  MethodChooser(int level, bool storeAllowed, const PpmSettings& ppmSettings,
                bool solidArchive = true, const LzFilterChoice& filters = LzFilterChoice());

  uint8_t method() const override { return current ? current->method() : lz.method(); }
  uint8_t unpVersion() const override { return kUnpackVersionLz; }
  bool beginEntry(bool solid, ByteSink& out) override;
  bool encode(const uint8_t* data, size_t size, ByteSink& out) override;
  bool endEntry(ByteSink& out) override;

  // True when PPM codes the sample at least this much smaller than LZ (percent of LZ).
  static bool ppmPays(size_t ppmBytes, size_t lzBytes) { return ppmBytes * 100 < lzBytes * 94; }
  bool choseLastPpm() const { return current == &ppm; }

 private:
  // Chooses the entry's coder and begins the entry on it; the other one follows.
  bool ensureBegun(const uint8_t* data, size_t size, ByteSink& out);
  bool prefersPpm(const uint8_t* data, size_t size, bool continuing);

  const bool followStream;
  LzEncoder lz;
  PpmEncoder ppm;
  // The sample trials, kept from entry to entry (their tables are large to set up).
  LzEncoder lzTrial;
  PpmEncoder ppmTrial;
  EntryEncoder* current = nullptr;
  bool entrySolid = false;
  bool begun = false;
  uint64_t entryBytes = 0;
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
