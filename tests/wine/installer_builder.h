// Installers for the end-to-end tests, packed in-process with the project's own writer:
// the module under test, then an archive of the given files with the given script as its
// comment; optionally encrypted, LZ-compressed or cut into volumes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zuk::test {

struct PackedFile {
  std::string name;  // path inside the archive, backslash separators
  std::string data;
  uint64_t repeat = 1;  // the data is stored this many times in a row (large files)
  uint32_t attributes = 0x20;
};

// Stored after the file of that name: a self-relative security descriptor, then streams
// {":name", data}.
struct Attachments {
  std::string file;
  std::vector<uint8_t> descriptor;
  std::vector<std::pair<std::string, std::string>> streams;
};

struct InstallerPlan {
  std::string script;  // the archive comment; empty: no comment at all
  std::vector<PackedFile> files;
  std::string password;     // encrypts every file's data
  bool compress = false;    // LZ level 1 instead of storing
  uint64_t volumeSize = 0;  // above 0: volumes of at most this size
  std::vector<Attachments> attachments;
  std::string translation;  // a translation block placed between the module and the archive
};

// Writes the installer to outPath (a Windows path; with volumes the first volume's name is
// derived from it). volumes receives every file written, the installer first. False, with
// the reason in error, when anything failed.
bool buildInstaller(const std::string& modulePath, const std::string& outPath,
                    const InstallerPlan& plan, std::vector<std::string>& volumes,
                    std::string& error);

// Every folder that a file of the plan lies in, parents first ("a", "a\b").
std::vector<std::string> foldersOf(const std::vector<PackedFile>& files);

}  // namespace zuk::test
