// Matching of entry paths against masks with * and ?, with or without a folder part.
#pragma once

#include "platform/types.h"

namespace zuk {

// Match type in the low 16 bits, MatchCaseSensitive in bit 31.
using MatchMode = uint32_t;
constexpr MatchMode MatchNameOnly = 0;
constexpr MatchMode MatchInFolder = 1;
constexpr MatchMode MatchInFolderExact = 2;
constexpr MatchMode MatchInTree = 3;
constexpr MatchMode MatchInTreeIfWild = 4;
constexpr MatchMode MatchCaseSensitive = 0x80000000u;

// Byte-wise; upper-cases both sides unless caseSensitive.
bool wildcardMatch(const char* mask, const char* name, bool caseSensitive);
int compareNames(const char* a, const char* b, bool caseSensitive);
int compareNamesN(const char* a, const char* b, size_t n, bool caseSensitive);
// Entries named with the temporary prefix "__zuk_" never match.
bool matchMask(const char* mask, const char* path, MatchMode mode);
// An exclusion pattern, ignoring case. With a separator it is a path from the root: it
// matches the entry itself, or a folder and everything in it ("doc\*.txt", "build\tmp").
// Without one it matches any single part of the path, so that "*.o" or "build" leaves
// such files and folders out wherever they are.
bool matchExcludeMask(const char* mask, const char* path);

}  // namespace zuk
