// Pure functions over path strings: name part, extension, folder part, root, separators,
// names that can be created on disk, and the removal of everything in a stored name that
// could point outside the destination. Only expandToFullPath touches the file system.
#pragma once

#include <string>

#include "platform/types.h"

namespace zuk {

inline bool isSeparator(int ch) { return ch == '\\' || ch == '/'; }
inline bool isColon(int ch) { return ch == ':'; }

const char* findNamePart(const char* path);
char* findNamePart(char* path);
const WideChar* findNamePartW(const WideChar* path);
WideChar* findNamePartW(WideChar* path);
const char* findLastChar(const char* s);

// Returns the position of the safe remainder inside name; copies it into dest (which may
// be name) when given.
const char* stripUnsafePrefix(const char* name, char* dest);
const WideChar* stripUnsafePrefixW(const WideChar* name, WideChar* dest);

const char* findExtension(const char* path);
bool extensionEquals(const char* path, const char* ext);
bool containsWildcards(const char* name, const WideChar* nameW);
void copyFolderPart(const char* path, char* dest);
void cutNamePart(char* path);
const char* findVolumeNumberEnd(const char* name);
bool isAcceptableName(const char* name);
void replaceBadChars(char* name, bool strict);
char* forwardToBackSlashes(char* src, char* dest, size_t destSize);
bool startsWithDriveLetter(const char* path);
void rootOfPath(const char* path, char* dest);
uint32_t splitVersionSuffix(char* name, WideChar* nameW, bool cut);
void expandToFullPath(const char* src, char* dest);

// The engine names files with backslashes; the system and the user see slashes.
inline std::string enginePath(const std::string& nativePath) {
  std::string out = nativePath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}
inline std::string displayPath(const std::string& engineName) {
  std::string out = engineName;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace zuk
