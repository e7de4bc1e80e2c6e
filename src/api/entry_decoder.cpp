#include "api/entry_decoder.h"

#include <memory>

#include "extract/data_pipe.h"
#include "extract/service_data_reader.h"
#include "extract/volume_switch.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/messages.h"
#include "format/format_constants.h"
#include "unpack/lz_decoder.h"

namespace zuk::api {

namespace {

constexpr int32_t kStoredPiece = 0x10000;

// The decoder's side of the pipe: packed bytes from the archive, unpacked bytes counted and
// checked by the pipe (in test mode, so that it writes nowhere), then handed to the sink
// while this entry is the one asked for.
class SinkIo : public UnpackIo {
 public:
  SinkIo(DataPipe& dataPipe, EntrySink& entrySink) : pipe(dataPipe), sink(entrySink) {}

  int32_t readPacked(uint8_t* buffer, int32_t count) override {
    // A sink that said stop ends the decoding: the decoder stops on a failed read.
    if (stopped) return -1;
    return pipe.ReadPacked(buffer, count);
  }
  bool writeUnpacked(const uint8_t* data, int32_t count) override {
    if (count <= 0) return true;
    // The pipe fails on a cancel from the progress callback (the run is stopped then).
    if (!pipe.WriteUnpacked(data, count)) stopped = true;
    if (delivering && !stopped && !sink.Take(data, static_cast<size_t>(count))) stopped = true;
    return !stopped;
  }

  bool delivering = false;
  bool stopped = false;

 private:
  DataPipe& pipe;
  EntrySink& sink;
};

// Arms the pipe for the entry the reader has just read and runs its data through the
// decoder (or copies it, when stored).
void decode(ServiceDataReader& reader, DataPipe& pipe, LzDecoder& decoder, SinkIo& io,
            const char* password, bool skipping) {
  const FileEntryBlock& e = reader.fileBlock;
  pipe.ResetPipe();
  const bool encrypted = (e.flags & FileEncrypted) != 0;
  pipe.SetDecryption(password, encrypted ? e.unpVersion : 0, e.unpVersion >= kUnpackVersionNewKeys,
                     (e.flags & FileHasSalt) ? e.salt : nullptr);
  pipe.packedLeft = static_cast<int64_t>(e.fullPackSize);
  pipe.srcArchive = &reader;
  pipe.archiveSize = reader.Length();
  pipe.testMode = true;
  pipe.skipUnpackedCrc = skipping;
  pipe.continuesInNextVolume = (e.flags & FileSplitAfter) != 0;
  io.delivering = !skipping;
  reader.Seek(reader.nextBlockPos - static_cast<int64_t>(e.fullPackSize), SeekFrom::Begin);
  if (e.method == kMethodStored) {
    // Not CopyStored: that writes to the pipe alone, and the sink would get nothing.
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kStoredPiece]);
    int64_t left = static_cast<int64_t>(e.fullUnpSize);
    for (;;) {
      const int32_t got = io.readPacked(piece.get(), kStoredPiece);
      if (got <= 0) break;
      const int32_t keep = left < got ? static_cast<int32_t>(left) : got;
      if (!io.writeUnpacked(piece.get(), keep)) break;
      left -= keep;
    }
  } else {
    decoder.expectedSize = static_cast<int64_t>(e.fullUnpSize);
    if (decoder.unpack(e.unpVersion, (e.flags & FileSolid) != 0) == UnpackResult::OutOfMemory)
      errorReporter().reportMemoryError();
  }
  io.delivering = false;
}

}  // namespace

int DecodeEntry(const char* archiveName, char* password, size_t ordinal, const char* entryName,
                EntrySink& sink) {
  ErrorReporter& reporter = errorReporter();
  ServiceDataReader reader(password);
  if (!reader.OpenOrReport(archiveName, nullptr)) {
    reporter.setExitCode(OpenFailed);
    return reporter.exitCode;
  }
  if (!reader.IsArchive(false)) {
    engineHooks().reportEngineMessage(archiveName, loadMessage(MsgUnknownFormat));
    reporter.setExitCode(FatalError);
    return reporter.exitCode;
  }
  if (!reader.IsOpen()) return reporter.exitCode;

  // The pipe and the decoder hold a window of megabytes: on the heap.
  std::unique_ptr<DataPipe> pipe(new DataPipe());
  SinkIo io(*pipe, sink);
  std::unique_ptr<LzDecoder> decoder(new LzDecoder(io));
  VolumeSetWalk walk;
  size_t seen = 0;
  bool found = false;
  while (!found && reader.IsOpen() && ReadHeaderAcrossVolumes(reader, walk) > 0) {
    if (reader.lastType != File) {
      reader.SeekToNext();
      continue;
    }
    const FileEntryBlock& e = reader.fileBlock;
    // The rest of an entry begun in the volume before, which the walk steps over; a volume
    // label is no entry either.
    if ((e.flags & FileSplitBefore) || e.IsVolumeLabel()) {
      reader.SeekToNext();
      continue;
    }
    const size_t index = seen++;
    found = index == ordinal;
    const bool decodable = isDecodableVersion(e.unpVersion) || e.method == kMethodStored;
    if (found && !decodable) {
      engineHooks().reportEngineMessage(archiveName, loadMessage(MsgUnknownMethod), entryName);
      reporter.setExitCode(Warning);
      return reporter.exitCode;
    }
    // A solid archive's entries are one stream: those before the one asked for are decoded
    // too, their bytes dropped.
    if (found || (reader.solid && !e.IsDirectory() && decodable)) {
      decode(reader, *pipe, *decoder, io, password, !found);
      if (io.stopped) break;
      if (pipe->volumeSwitchFailed) {
        reporter.setExitCode(Warning);
        break;
      }
      if (found && e.fileCrc != ~pipe->unpackedCrc) {
        const int message = (e.flags & FileEncrypted) ? MsgEncryptedCrcFailed : MsgCrcFailed;
        engineHooks().reportEngineMessage(archiveName, loadMessage(message), entryName);
        reporter.setExitCode(DataCorrupt);
      }
    }
    if (reader.IsOpen()) reader.SeekToNext();
  }
  if (io.stopped) {
    reporter.setExitCode(UserCancelled);
    return reporter.exitCode;
  }
  if (!found) {
    // The entry listed when the archive was opened is not there any more, or the walk
    // ended before it (a damaged header on the way).
    if (!reader.cutShort)
      engineHooks().reportEngineMessage(archiveName, loadMessage(MsgUnexpectedEnd));
    reporter.setExitCode(DataCorrupt);
  }
  return reporter.exitCode;
}

}  // namespace zuk::api
