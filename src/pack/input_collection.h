// The inputs of a pack run: the paths given, walked into the files, folders and links they
// hold (folders after their contents), with the names they get in the archive. Special
// files and names that cannot be stored are left out and named through the observer; two
// inputs for one entry name are found before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack_observer.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "platform/file_times.h"

namespace zuk {

// What is kept of a file found on disk. A FoundEntry carries its names in buffers of a few
// kilobytes, which a long list of files would copy (and fault in) again and again.
struct FoundFacts {
  uint64_t fileSize = 0;
  uint32_t attributes = 0;
  bool isFolder = false;
  FileStamp modifiedStamp;
  FileTime writeTime = 0;
  FoundFacts() = default;
  explicit FoundFacts(const FoundEntry& e)
      : fileSize(e.fileSize),
        attributes(e.attributes),
        isFolder(e.isFolder),
        modifiedStamp(e.modifiedStamp),
        writeTime(e.writeTime) {}
};

// One thing to pack: its engine path on disk and its name in the archive. Below a folder
// whose search gave wide names, both have a wide form too: on Windows the narrow one may
// have lost the characters outside the ANSI code page.
struct PackInput {
  std::string diskPath;
  std::string archiveName;
  FoundFacts found;
  std::u16string diskPathW = u"";  // empty: the narrow path names the file
  std::u16string archiveNameW = u"";
  bool hasUnixMode = false;  // packed as a POSIX entry: unixMode is its mode
  uint32_t unixMode = 0;
  // The disk path is bytes that are no text (a POSIX name that is not UTF-8 on the way):
  // only they name the file, so neither it nor anything below it gets a wide form.
  bool rawDiskPath = false;
  bool IsLink() const { return hasUnixMode && (unixMode & kUnixTypeMask) == kUnixLink; }
  const WideChar* DiskPathW() const { return diskPathW.empty() ? nullptr : diskPathW.c_str(); }
};

// The entry's name in its wide form.
std::u16string wideArchiveName(const PackInput& input);

// Adds what the path (engine form, as given) names to inputs, a folder with everything in
// it; excludes are patterns in the engine's form. False when the path itself could not be
// added (reported, a warning recorded).
bool collectInput(const std::string& path, std::vector<PackInput>& inputs,
                  const std::vector<std::string>& excludes, PackObserver& observer);

// Two inputs that give one entry name would be stored twice, and extraction would keep one
// of them: true, each pair told to the observer, when there are such. Otherwise the same
// file reached twice is kept once and false returned. Names are compared as the file
// system here compares them: with case on POSIX (two files there), without on Windows.
bool entryNamesClash(std::vector<PackInput>& inputs, PackObserver& observer);

}  // namespace zuk
