/*
 * Resolves a bare program name with SearchPathA against the current directory, the system and
 * Windows folders and PATH, first as given and then, when it has no extension, with each program
 * extension. If none of them hold it but the installer's own folder does, the name is refused;
 * otherwise the shell gets it unchanged.
 */
#include "sfx/win32/program_search.h"

#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// Extensions the shell tries for a name given without one.
const char* const kProgramExtensions[] = {".exe", ".com", ".bat", ".cmd"};

// An empty name is not bare, and neither is one with a slash, a backslash or a colon anywhere.
bool isBareName(const char* name) {
  if (!name[0]) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') return false;  // a folder, a drive or a URL
  return true;
}

bool searchIn(const char* folders, const char* name, const char* extension, char* dest,
              size_t destSize) {
  char* namePart = nullptr;
  DWORD n = SearchPathA(folders, name, extension, static_cast<DWORD>(destSize), dest, &namePart);
  // SearchPathA returns the size it needs when dest is too small, so a result of destSize or more
  // counts as not found.
  return n > 0 && n < destSize;
}

std::string folderOf(UINT(WINAPI* query)(LPSTR, UINT)) {
  char folder[MAX_PATH];
  UINT n = query(folder, sizeof folder);
  // The same rule for the folder queries: a zero or too long result gives an empty folder, which
  // is then skipped.
  return n > 0 && n < sizeof folder ? std::string(folder) : std::string();
}

bool fileIn(const char* folder, const char* name, const char* extension) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\') path += '\\';
  path += name;
  path += extension;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

ProgramSearch searchProgram(const char* file, const char* ownFolder, char* dest, size_t destSize) {
  const char* name = file[0] == '"' ? file + 1 : file;
  // Any double quote after the optional leading one leaves the name to the shell.
  if (!isBareName(name) || strFindChar(name, '"')) return ProgramSearch::Unchanged;

  // The destination (the current directory) first, then where the system keeps programs.
  std::string folders;
  char current[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof current, current);
  if (n > 0 && n < sizeof current) folders = current;
  for (const std::string& folder : {folderOf(GetSystemDirectoryA), folderOf(GetWindowsDirectoryA)})
    if (!folder.empty()) folders += ";" + folder;
  n = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (n > 0) {
    // The first call gives the size with its terminator, the second the length without it, which
    // resize trims to.
    std::string path(n, '\0');
    n = GetEnvironmentVariableA("PATH", &path[0], n);
    path.resize(n);
    if (!path.empty()) folders += ";" + path;
  }
  if (searchIn(folders.c_str(), name, nullptr, dest, destSize)) return ProgramSearch::Found;
  if (!findExtension(name))
    for (const char* extension : kProgramExtensions)
      if (searchIn(folders.c_str(), name, extension, dest, destSize)) return ProgramSearch::Found;

  if (ownFolder && ownFolder[0]) {
    // The name as given first, then with each extension, mirroring the search above.
    if (fileIn(ownFolder, name, "")) return ProgramSearch::Refused;
    if (!findExtension(name))
      for (const char* extension : kProgramExtensions)
        if (fileIn(ownFolder, name, extension)) return ProgramSearch::Refused;
  }
  return ProgramSearch::Unchanged;
}

}  // namespace zuk
