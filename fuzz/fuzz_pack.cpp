// Packs the input's bytes the way `zuk a` does and requires them back exactly from the
// engine's extraction. The first kOptionBytes choose the packer's options; the rest is the
// data, packed as one file or cut into several. Every level, LZ, PPM or the per-part choice,
// solid or not, each filter mode, the finder thread of the top level, the path the worker
// threads of `zuk a` take (entries packed ahead into memory, whose archive must equal the
// one of a single encoder), small PPM models, volumes, encrypted data and headers. Anything
// that does not come back as it went in, and any packer failure, aborts.
//
// Option bytes:
//   0  level (% 6); method (/ 6 % 3: lz, ppm, auto)
//   1  bit 0 solid; bit 1 two threads; bit 2 packed ahead by two alternating encoders
//      (not solid); bits 3-4 encryption (none, data, data and headers, data and headers
//      with a password too long for the old key derivation); bit 5 old volume names;
//      bit 6 one file in a folder entry
//   2  filter (% 4: auto, off, x86, delta); delta channels (/ 4 % 32 + 1)
//   3  PPM order (2 + % 63, rounded to a codable order); PPM megabytes (/ 64 + 1)
//   4  files the data is cut into (% 4 + 1), unless it holds kFileSeparator: then the
//      pieces between separators are the files (up to kMaxFiles); copies of the data packed (/ 4 % 4: 1, 1, 8,
//      100, each with its first byte counting up): over the method chooser's 1 MiB parts
//   5  volumes (0: one archive file; else the archive cut into about that many % 8 + 1)
//   6  size of the pieces the data is handed to the writer in (% 8: 64 KiB, 1, 3, 100,
//      4 KiB, 64 KiB - 1, 1 MiB, 1 MiB + 1)
//
// The archive and the extracted files live in a scratch folder of the process (on tmpfs
// when there is one), emptied after every input.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "extract/extract_run.h"
#include "pack/archive_writer.h"
#include "pack/method_chooser.h"
#include "pack/volume_writer.h"
#include "platform/crc32.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/system.h"
#include "scratch_folder.h"

using namespace zuk;
using zuk::fuzz::emptyFolder;
using zuk::fuzz::removeTree;
using zuk::fuzz::readFile;
using zuk::fuzz::toEngine;
using zuk::fuzz::writeFile;

namespace {

constexpr size_t kOptionBytes = 7;
constexpr char kFileSeparator[] = "=FILE=";
constexpr size_t kSeparatorSize = sizeof kFileSeparator - 1;
constexpr size_t kMaxFiles = 16;
constexpr char kPassword[] = "fuzz";
// Over 28 UTF-16 units: data gets the other key derivation.
constexpr char kLongPassword[] = "a password longer than the old derivation takes";
constexpr size_t kPieceSizes[] = {1u << 16, 1, 3, 100, 4096, (1u << 16) - 1, 1u << 20,
                                  (1u << 20) + 1};

std::string gRoot, gArchives, gOut;
const char* gPassword = kPassword;
int gStartFolder = -1;

struct PackOptions {
  int level = 0;
  std::string method;
  bool solid = false;
  unsigned threads = 1;
  bool packedAhead = false;
  int encryption = 0;
  bool oldVolumeNames = false;
  bool folderEntry = false;
  LzFilterChoice filters;
  PpmSettings ppm;
  size_t files = 1;
  size_t copies = 1;
  size_t volumes = 0;
  size_t piece = 1u << 16;
};

struct InputFile {
  std::string name;  // relative, with '/'
  const uint8_t* data;
  size_t size;
};

[[noreturn]] void lost(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "fuzz_pack: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

class FuzzHooks : public EngineHooks {
 public:
  bool announceEntry(const char*, bool) override { return true; }
  void showProgress(uint64_t, uint64_t) override {}
  void reportEngineMessageV(const char* archiveName, const char* format, va_list args) override {
    print(archiveName, format, args);
  }
  void logText(const char*) override {}
  void logErrorV(const char* format, va_list args) override { print(nullptr, format, args); }
  ReplaceAnswer askReplace(char*, uint64_t, uint32_t) override { return ReplaceAnswer::Replace; }
  bool askPassword(const char*, char* password) override {
    std::strcpy(password, gPassword);
    return true;
  }
  // Every volume is written before the run: one that is asked for was not found.
  int askNextVolume(char*) override { return 0; }
  bool askRetryWrite(const char*, const char*) override { return false; }
  void finishAfterFatalError() override {}
  void pumpMessages() override {}
  RunState runState() override { return RunState::Running; }

 private:
  // What the engine reports goes to the log: it explains an abort that follows.
  static void print(const char* archiveName, const char* format, va_list args) {
    if (!format || !format[0]) return;
    char line[2048];
    std::vsnprintf(line, sizeof line, format, args);
    std::fprintf(stderr, "fuzz_pack: engine: %s%s%s\n", archiveName ? archiveName : "",
                 archiveName ? ": " : "", line);
  }
};

FuzzHooks gHooks;

void removeScratch() { removeTree(gRoot); }

void setUp() {
  buildLeadByteTable();
  prepareCrc32Table();
  setEngineHooks(&gHooks);
  gRoot = zuk::fuzz::scratchPath("pack");
  gArchives = gRoot + "/arc";
  gOut = gRoot + "/out";
  mkdir(gRoot.c_str(), 0700);
  mkdir(gArchives.c_str(), 0700);
  mkdir(gOut.c_str(), 0700);
  gStartFolder = open(".", O_RDONLY | O_DIRECTORY);
  std::atexit(removeScratch);
}

PackOptions readOptions(const uint8_t* o) {
  static const char* const kMethods[] = {"lz", "ppm", "auto"};
  static const LzFilterMode kFilters[] = {LzFilterMode::Auto, LzFilterMode::Off, LzFilterMode::X86,
                                          LzFilterMode::Delta};
  PackOptions p;
  p.level = o[0] % 6;
  p.method = kMethods[o[0] / 6 % 3];
  p.solid = o[1] & 1;
  p.threads = (o[1] & 2) ? 2 : 1;
  p.packedAhead = (o[1] & 4) && !p.solid && p.level > 0;
  p.encryption = (o[1] >> 3) & 3;
  p.oldVolumeNames = o[1] & 0x20;
  p.folderEntry = o[1] & 0x40;
  p.filters.mode = kFilters[o[2] % 4];
  p.filters.deltaChannels = p.filters.mode == LzFilterMode::Delta ? o[2] / 4 % 32 + 1 : 0;
  // Small models: a large one costs its setting up on every input.
  p.ppm.order = ppmCodableOrder(2 + o[3] % 63);
  p.ppm.megabytes = o[3] / 64 + 1;
  p.files = o[4] % 4 + 1;
  static const size_t kCopies[] = {1, 1, 8, 100};
  p.copies = kCopies[o[4] / 4 % 4];
  p.volumes = o[5] == 0 ? 0 : o[5] % 8 + 1;
  p.piece = kPieceSizes[o[6] % 8];
  return p;
}

// The data cut at its separators, or else into files of nearly equal size (the last ones
// may be empty).
std::vector<InputFile> cutIntoFiles(const PackOptions& p, const uint8_t* data, size_t size) {
  std::vector<std::pair<size_t, size_t>> pieces;
  size_t start = 0;
  for (size_t at = 0; at + kSeparatorSize <= size && pieces.size() + 1 < kMaxFiles;) {
    if (std::memcmp(data + at, kFileSeparator, kSeparatorSize) == 0) {
      pieces.emplace_back(start, at);
      at += kSeparatorSize;
      start = at;
    } else {
      ++at;
    }
  }
  if (!pieces.empty()) {
    pieces.emplace_back(start, size);
  } else {
    for (size_t i = 0; i < p.files; ++i)
      pieces.emplace_back(size * i / p.files, size * (i + 1) / p.files);
  }
  std::vector<InputFile> files;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const size_t from = pieces[i].first, to = pieces[i].second;
    std::string name = "f" + std::to_string(i) + ".bin";
    if (p.folderEntry && i == pieces.size() - 1) name = "sub/" + name;
    files.push_back({name, data + from, to - from});
  }
  return files;
}

std::unique_ptr<EntryEncoder> makeEncoder(const PackOptions& p, bool solid) {
  if (p.level == 0) return nullptr;
  std::unique_ptr<EntryEncoder> encoder =
      makeEntryEncoder(p.method, p.level, true, p.ppm, solid, p.filters);
  if (!encoder) lost("no encoder for", p.method);
  return encoder;
}

EntryInfo entryOf(const std::string& name, bool folder) {
  EntryInfo info;
  for (char c : name) info.name.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
  info.folder = folder;
  info.attributes = folder ? kAttrFolder : kAttrArchive;
  return info;
}

// The archive `zuk a` writes: one encoder through every entry (with its threads), or, with
// packedAhead, each entry packed into memory first by one of two encoders in turn, as the
// worker threads do.
std::vector<uint8_t> packArchive(const PackOptions& p, const std::vector<InputFile>& files,
                                 bool packedAhead) {
  VectorSink sink;
  ArchiveWriter writer(sink);
  ArchiveOptions archive;
  archive.solid = p.solid;
  if (p.encryption != 0) {
    archive.encryption.password = gPassword;
    archive.encryption.headers = p.encryption >= 2;
    // Reproducible salts: an input packs to the same archive whenever it runs again.
    archive.encryption.saltSeed = 1;
  }
  if (!writer.Start(archive)) lost("start", writer.Error());
  std::unique_ptr<EntryEncoder> encoder = makeEncoder(p, p.solid);
  if (encoder) encoder->setThreads(p.threads);
  std::unique_ptr<EntryEncoder> workers[2];
  if (packedAhead)
    for (auto& w : workers) w = makeEncoder(p, false);
  bool folderAdded = false;
  for (size_t i = 0; i < files.size(); ++i) {
    const InputFile& f = files[i];
    if (f.name.find('/') != std::string::npos && !folderAdded) {
      if (!writer.AddFolder(entryOf(f.name.substr(0, f.name.find('/')), true)))
        lost("add folder", writer.Error());
      folderAdded = true;
    }
    const EntryInfo info = entryOf(f.name, false);
    if (packedAhead) {
      EntryEncoder& worker = *workers[i % 2];
      FallibleBuffer packed;
      bool ok = worker.beginEntry(false, packed);
      for (size_t at = 0; ok && at < f.size; at += p.piece)
        ok = worker.encode(f.data + at, std::min(p.piece, f.size - at), packed);
      if (!ok || !worker.endEntry(packed)) lost("pack ahead");
      PrepackedEncoder prepacked;
      prepacked.methodByte = worker.method();
      prepacked.version = worker.unpVersion();
      prepacked.bytes = std::move(packed);
      if (!writer.AddPackedFile(info, f.size, crc32Of(f.data, f.size), prepacked))
        lost("add packed file", writer.Error());
      continue;
    }
    if (!writer.BeginFile(info, f.size, encoder.get())) lost("begin file", writer.Error());
    for (size_t at = 0; at < f.size; at += p.piece)
      if (!writer.WriteData(f.data + at, std::min(p.piece, f.size - at)))
        lost("write data", writer.Error());
    if (!writer.EndFile()) lost("end file", writer.Error());
  }
  if (!writer.Finish()) lost("finish", writer.Error());
  return std::move(sink.bytes);
}

// Writes the archive into the scratch folder, cut into volumes when asked; returns the
// native name of the (first) archive file.
std::string placeArchive(const PackOptions& p, const std::vector<uint8_t>& archive) {
  const std::string whole = gArchives + "/whole.zuk";
  if (!writeFile(whole, archive.data(), archive.size())) lost("write the archive");
  if (p.volumes == 0) return whole;
  VolumeSettings settings;
  // Room for the headers of a volume besides its share of the data.
  settings.volumeSize = archive.size() / p.volumes + 512;
  settings.oldNames = p.oldVolumeNames;
  if (p.encryption >= 2) settings.password = gPassword;
  const std::string first = firstVolumeName(toEngine(gArchives + "/vol.zuk"), p.oldVolumeNames);
  std::vector<std::string> names;
  std::string why;
  if (!writeVolumes(toEngine(whole), first, settings, names, why)) lost("volumes", why);
  std::remove(whole.c_str());
  std::string native = first;
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

void checkExtracted(const std::vector<InputFile>& files) {
  std::vector<uint8_t> got;
  for (const InputFile& f : files) {
    if (!readFile(gOut + "/" + f.name, got)) lost("missing", f.name);
    if (got.size() != f.size || (f.size && std::memcmp(got.data(), f.data, f.size) != 0))
      lost("different", f.name + " (" + std::to_string(got.size()) + " bytes for " +
                            std::to_string(f.size) + ")");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  if (size < kOptionBytes) return 0;
  const PackOptions options = readOptions(input);
  gPassword = options.encryption == 3 ? kLongPassword : kPassword;
  std::vector<uint8_t> data(input + kOptionBytes, input + size);
  if (options.copies > 1 && !data.empty()) {
    const size_t one = data.size();
    data.resize(one * options.copies);
    for (size_t i = 1; i < options.copies; ++i) {
      std::memcpy(&data[i * one], data.data(), one);
      data[i * one] = static_cast<uint8_t>(data[0] + i);
    }
  }
  const std::vector<InputFile> files = cutIntoFiles(options, data.data(), data.size());

  const std::vector<uint8_t> archive = packArchive(options, files, false);
  // Entries packed ahead, whichever encoder took them, make the same archive.
  if (options.packedAhead && packArchive(options, files, true) != archive)
    lost("packed ahead, the archive differs");
  const std::string first = placeArchive(options, archive);

  errorReporter().resetErrors();
  ExtractOptions* extract = new ExtractOptions();
  extract->fileMasks.addString("*");
  extract->overwriteMode = kOverwriteAll;
  extract->archiveNames.addString(toEngine(first).c_str(), nullptr);
  std::strcpy(extract->password, gPassword);
  ExtractRun* run = new ExtractRun();
  if (chdir(gOut.c_str()) != 0) __builtin_trap();
  const bool finished = run->RunExtraction(*extract) == Ok;
  if (fchdir(gStartFolder) != 0) __builtin_trap();
  delete run;
  delete extract;
  if (!finished) lost("the extraction ended with a fatal error");
  if (errorReporter().exitCode != Ok)
    lost("the extraction failed, exit code", std::to_string(errorReporter().exitCode));
  checkExtracted(files);

  emptyFolder(gOut);
  emptyFolder(gArchives);
  return 0;
}
