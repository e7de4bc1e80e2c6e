// What a pack run tells its front end, as it happens: the lines zuk a prints, its progress,
// and the test of what was written, which belongs to the front end (it holds the engine's
// hooks while the archive is decoded). Names come as the user sees them (slashes). The
// engine's own errors (a file that cannot be opened) go through the engine hooks as
// everywhere; the exit code is recorded in the error reporter as everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zuk {

class PackObserver {
 public:
  virtual ~PackObserver() = default;

  // An input left out with the reason (a special file, a name that cannot be stored); the
  // run goes on and ends with a warning.
  virtual void inputSkipped(const std::string& shownName, const char* why) {}
  // A name that is not UTF-8, stored as storedName.
  virtual void inputRenamed(const std::string& shownName, const std::string& storedName) {}
  // Two inputs give one entry name: the run writes nothing.
  virtual void entryClash(const std::string& entry, const std::string& first,
                          const std::string& second) {}
  // The request cannot be served as made (an attachment for an entry that is not there):
  // nothing is written.
  virtual void requestRefused(const std::string& why) {}

  // The entries are about to be written; totalBytes is the data of all files.
  virtual void filesStarting(uint64_t totalBytes) {}
  // An entry is about to be written (after its name was found fit to store).
  virtual void entryStarting(const std::string& entry) {}
  // Bytes of file data packed since the last call.
  virtual void dataPacked(uint64_t bytes) {}
  // A file whose size was not the one listed when read: stored holds what was stored.
  virtual void fileChanged(const std::string& shownPath, uint64_t stored) {}
  // An entry was written: size is its listed size (0 for a folder), packed its packed size.
  virtual void entryAdded(const std::string& entry, bool folder, uint64_t size,
                          uint64_t packed) {}
  // No more entries are written (whether the run goes on or not).
  virtual void filesDone() {}

  // The run fails for this reason (the writer's error, a volume or module that cannot be
  // written ...).
  virtual void failed(const std::string& why) {}
  // The target is not a regular file and is not replaced.
  virtual void targetRefused(const std::string& shownName) {}
  // Ctrl+C: the run stops and leaves the old archive.
  virtual void interrupted(const std::string& shownArchive) {}
  // A volume took its final name.
  virtual void volumeWritten(const std::string& shownName) {}

  // Tests what was written (when the request asks for it) before it takes its place:
  // temporaries are the files written (the first volume first), finals the names they will
  // take. True when it passed; on failure the front end has said why, removed the
  // temporary files and recorded the exit code.
  virtual bool testWritten(const std::vector<std::string>& temporaries,
                           const std::vector<std::string>& finals, const std::string& password,
                           const std::string& archiveName) = 0;
};

}  // namespace zuk
