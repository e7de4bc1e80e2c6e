// How an entry's bytes become packed data. The writer streams every entry through one of
// these; storing is the built-in one, compressors plug in with their own method byte and
// unpack version and keep their state across entries for solid archives.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/byte_sink.h"
#include "format/format_constants.h"
#include "pack/fallible_buffer.h"

namespace zuk {

class EntryEncoder {
 public:
  virtual ~EntryEncoder() = default;
  virtual uint8_t method() const = 0;
  virtual uint8_t unpVersion() const = 0;
  // A new entry starts; solid: it continues the previous entry's state.
  virtual bool beginEntry(bool solid, ByteSink& out) = 0;
  virtual bool encode(const uint8_t* data, size_t size, ByteSink& out) = 0;
  // Flushes whatever the entry still holds.
  virtual bool endEntry(ByteSink& out) = 0;
  // Threads the encoder may keep busy, the caller's included; with 1 (as made) it works on
  // the caller's thread alone. The bytes are the same whatever it is.
  virtual void setThreads(unsigned) {}

  // Set when a call failed for want of memory, as against a failing sink. Encoders report
  // nothing themselves (they may run on a worker thread): whoever drives them on the main
  // thread reports it (ErrorReporter::reportMemoryError).
  bool outOfMemory = false;
};

// Stored: the bytes as they are.
class StoreEncoder : public EntryEncoder {
 public:
  uint8_t method() const override { return kMethodStored; }
  uint8_t unpVersion() const override { return kUnpackVersionLz; }
  bool beginEntry(bool, ByteSink&) override { return true; }
  bool encode(const uint8_t* data, size_t size, ByteSink& out) override {
    return out.Write(data, size);
  }
  bool endEntry(ByteSink&) override { return true; }
};

// Data another encoder packed ahead (on another thread, into memory): the bytes go out as
// they stand at the end of the entry, under the method that encoder reported.
class PrepackedEncoder : public EntryEncoder {
 public:
  uint8_t method() const override { return methodByte; }
  uint8_t unpVersion() const override { return version; }
  bool beginEntry(bool, ByteSink&) override { return true; }
  bool encode(const uint8_t*, size_t, ByteSink&) override { return true; }
  bool endEntry(ByteSink& out) override { return out.Write(bytes.Data(), bytes.Size()); }

  uint8_t methodByte = kMethodStored;
  uint8_t version = kUnpackVersionLz;
  FallibleBuffer bytes;
};

}  // namespace zuk
