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

// The engine separates folders with backslashes; POSIX paths, and names shown or typed at
// a terminal, use slashes. toEnginePath turns every slash into a backslash, toSlashPath
// every backslash into a slash. They walk by character, so a trail byte of a multi-byte
// code page is never taken for a separator. The result has the length of path: a buffer
// converts in place with strCopy(buffer, toEnginePath(buffer).c_str()).
std::string toEnginePath(std::string path);
std::string toSlashPath(std::string path);

bool startsWithDriveLetter(const char* path);
void rootOfPath(const char* path, char* dest);
uint32_t splitVersionSuffix(char* name, WideChar* nameW, bool cut);
void expandToFullPath(const char* src, char* dest);

}  // namespace zuk
