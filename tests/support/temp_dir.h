// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zuk::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The path in the engine's form (backslash separators), for the engine's functions.
  std::string enginePath(const std::string& relative = "") const;
  // The same path for std::filesystem.
  std::filesystem::path nativePath(const std::string& relative = "") const;

  void writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  void writeFile(const std::string& relative, const std::string& text) const;
  std::vector<uint8_t> readFile(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::filesystem::path root;
};

}  // namespace zuk::test
