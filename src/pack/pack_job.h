// A whole pack run, as zuk a makes it: the inputs walked, every entry packed (non-solid
// files on worker threads), the archive written under a temporary name, an installer's PE
// checksum fixed, the volumes cut, the result tested and moved over the target. What the
// front end shows goes through a PackObserver; the run itself prints nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/fallible_buffer.h"
#include "pack/lz_encoder.h"
#include "pack/name_encoder.h"
#include "pack/pack_observer.h"
#include "pack/ppm_encoder.h"
#include "platform/file_times.h"

namespace zuk {

// A stream or a security descriptor to store after an entry.
struct PackAttachment {
  std::string entry;          // the entry's name in the archive, '\\' separated
  std::u16string streamName;  // ":NAME"; empty for a descriptor
  std::string file;           // read when the entry is written
};

struct PackRequest {
  std::string archive;                // the target, engine form
  std::vector<std::string> paths;     // the inputs, engine form, as given
  std::vector<std::string> excludes;  // patterns, engine form
  int level = kDefaultLzLevel;        // 0 stores
  std::string method;                 // lz, ppm, auto; empty: auto at levels 4 and 5, lz below
  PpmSettings ppm;
  LzFilterChoice filters;
  bool solid = false;
  unsigned threads = 0;  // 0: one per processor
  std::string password;  // empty: no encryption
  bool encryptHeaders = false;
  std::vector<uint8_t> comment;  // the comment's bytes as stored; empty: none
  bool commentUtf16 = false;
  NameForm nameForm = NameForm::Auto;
  FileTime latestTime = 0;   // no entry is stamped later; 0: no limit
  uint64_t volumeSize = 0;   // 0: one archive file
  bool oldVolumeNames = false;
  std::string modulePath;            // an installer module heading the archive; empty: none
  std::vector<uint8_t> translation;  // the translation block after the module
  bool verify = true;                // have the observer test what was written
  std::vector<PackAttachment> attachments;
  // How the worker threads' buffers grow (null: the heap's); tests make it fail.
  FallibleBuffer::Reallocate workerReallocate = nullptr;
};

// The whole of a file (a list file, an attachment) as the system reads it; false when it
// cannot be opened or read.
bool readWholeFile(const std::string& name, std::vector<uint8_t>& bytes);

struct PackResult {
  int exitCode = 0;     // as the error reporter has it, or the run's own verdict
  std::string failure;  // why the run failed, when it says so itself; empty otherwise
};

// Runs the request. The exit code is recorded in the error reporter on the way, as the
// engine does everywhere; a Ctrl+C (interruptRequested) stops the run and leaves the old
// archive.
PackResult runPack(const PackRequest& request, PackObserver& observer);

// Only a regular file (or nothing) is replaced: a link, a device or a folder named as the
// archive is left alone (told to the observer, CreateFailed recorded).
bool replaceableTarget(const std::string& name, PackObserver& observer);

}  // namespace zuk
