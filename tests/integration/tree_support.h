// Trees of files on disk for the command's tests: making them with exact times and
// permissions, and comparing two of them entry by entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "support/test_random.h"

namespace zuk::test {

namespace fs = std::filesystem;

// Incompressible bytes.
inline std::string noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(nextRandom(seed));
  return s;
}

// Text of made-up words. The context model (--method=ppm) decodes it slowly enough, some
// hundreds of milliseconds per MiB, for a test to act while its entry is being extracted;
// LZ entries of any size come out too fast for that on a quiet machine.
inline std::string wordText(size_t n, uint32_t seed) {
  std::string words[256];
  for (std::string& w : words)
    for (uint32_t k = 2 + nextRandom(seed) % 7; k > 0; --k)
      w += static_cast<char>('a' + nextRandom(seed) % 16);
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) s += words[nextRandom(seed) & 255] + ' ';
  s.resize(n);
  return s;
}

inline bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The line of `zuk l --json` output that describes the entry with this name; empty if none.
inline std::string entryLine(const std::string& listing, const std::string& name) {
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line))
    if (line.find("\"name\":\"" + name + "\"") != std::string::npos) return line;
  return "";
}

inline void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Modification (and access) time of a file or folder, in seconds since 1970 and the 100 ns
// unit archives keep; tree_support.cpp has one form per system.
void setTime(const fs::path& p, long seconds, long hundredNs);
// The modification time in nanoseconds since 1970; 0 when there is nothing at p.
long long modifiedNs(const fs::path& p);
// Whether the owner may write: the write permission, or no read-only attribute on Windows.
bool isWritable(const fs::path& p);

struct NodeInfo {
  bool folder;
  std::string content;
  long long mtimeNs;
  bool writable;
};

// Every entry below root by relative path.
inline std::map<std::string, NodeInfo> scanTree(const fs::path& root) {
  std::map<std::string, NodeInfo> nodes;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    NodeInfo n;
    n.folder = it->is_directory();
    n.content = n.folder ? std::string() : readText(it->path());
    n.mtimeNs = modifiedNs(it->path());
    n.writable = isWritable(it->path());
    nodes[fs::relative(it->path(), root).generic_u8string()] = n;
  }
  return nodes;
}

// Regular files anywhere below root.
inline std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file())
      files[fs::relative(it->path(), root).generic_u8string()] = readText(it->path());
  return files;
}

// The names of the files that differ between two maps of filesBelow, or are only in one,
// one a line: empty when the trees hold the same files. A short message where comparing
// the maps themselves would print megabytes.
inline std::string differingFiles(const std::map<std::string, std::string>& want,
                                  const std::map<std::string, std::string>& got) {
  std::string report;
  for (const auto& [name, content] : want) {
    auto it = got.find(name);
    if (it == got.end())
      report += name + ": missing\n";
    else if (it->second != content)
      report += name + ": " + std::to_string(it->second.size()) + " bytes differ from the " +
                std::to_string(content.size()) + " packed\n";
  }
  for (const auto& entry : got)
    if (!want.count(entry.first)) report += entry.first + ": not packed\n";
  return report;
}

}  // namespace zuk::test
