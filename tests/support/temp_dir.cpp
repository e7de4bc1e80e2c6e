/*
 * Gives each test a fresh folder under the system temp directory and removes it, with its
 * contents, when the object dies. Relative names may use '/' or '\' and are joined to the root by
 * nativePath. enginePath turns the same name into the engine's form, and the file helpers write,
 * read and check files there.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zuk::test {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Wine keeps a file's stream "a:one" as a file of that name, which std::filesystem cannot
// name (it reads "a:" as a drive, and its removal loops): such files go first, by full path.
void removeStreamFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    // Recurses into subfolders, so stream files at any depth are gone before remove_all walks the
    // tree.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      removeStreamFiles(path);
    else if (name.find(L':') != std::wstring::npos)
      DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}
#endif

}  // namespace

TempDir::TempDir() {
  // The name is a timestamp plus a process-wide counter. create_directory fails on an existing
  // name, so the loop keeps trying the next serial until a new folder is made.
  static std::atomic<unsigned> serial{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    root = fs::temp_directory_path() /
           ("zuk-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
    std::error_code ec;
    if (fs::create_directory(root, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
#ifdef _WIN32
  removeStreamFiles(root.wstring());
#endif
  // Read-only files and folders made by tests must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root, ec);
}

std::string TempDir::enginePath(const std::string& relative) const {
  return toEnginePath(nativePath(relative).u8string());
}

fs::path TempDir::nativePath(const std::string& relative) const {
  // An empty relative name means the root itself.
  if (relative.empty()) return root;
  return root / fs::u8path(toSlashPath(relative));
}

void TempDir::writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  fs::path p = nativePath(relative);
  // Parent folders are made first, so a nested name such as a/b/c.txt can be written directly.
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void TempDir::writeFile(const std::string& relative, const std::string& text) const {
  writeFile(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> TempDir::readFile(const std::string& relative) const {
  std::ifstream in(nativePath(relative), std::ios::binary);
  // A missing file gives an empty vector, because the failed stream makes the iterators meet at
  // once.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::exists(const std::string& relative) const {
  std::error_code ec;
  return fs::exists(nativePath(relative), ec);
}

}  // namespace zuk::test
