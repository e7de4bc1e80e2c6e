// Directory search on POSIX: opendir/readdir and our own wildcardMatch for the name pattern.
//
// Choices where the system differs from Windows:
// - Patterns with wildcards match names ignoring case, as masks in scripts are written for
//   Windows. An exact name (no wildcard) is a direct stat, so it is exactly as case-sensitive
//   as the file system: "readme.txt" does not find "README.TXT", which is a different file here.
// - Attributes are those getAttributes reports: folder 0x10, archive 0x20 for everything else,
//   read-only 0x01 when the owner has no write permission. Dot names are not flagged hidden:
//   attributes read here are written back by setAttributes, which knows no hidden bit.
// - Times: mtime is the write time, atime the access time, and ctime (the last status
//   change, the nearest thing to a creation time) the creation time.
// - Folders report size 0; symbolic links report what they point at, a dangling link itself.
// - No 8.3 alternate names exist: shortName is always empty.
// - A name is any bytes but '/': one holding a '\' or bytes that are not UTF-8 is flagged
//   (FoundEntry::nameTrouble) for the caller to decide; the latter keeps its raw bytes.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/encodings.h"
#include "platform/file_finder.h"
#include "platform/paths.h"
#include "platform/posix/native_path.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "platform/wildcards.h"

namespace zuk {

namespace {

struct SearchState {
  DIR* dir;                          // null for the lookup of one exact name
  char folder[kNameCapacity];        // folder part of the search text, engine form
  char pattern[kNameCapacity];       // name part of the search text
  char nativeFolder[kNameCapacity];  // the folder as the system wants it, "" for the current one
};

constexpr FileTime kUnixEpochAsFileTime = 116444736000000000ull;

FileTime toFileTime(const struct timespec& ts) {
  int64_t units = static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
  if (units < -static_cast<int64_t>(kUnixEpochAsFileTime)) return 0;  // before 1601
  return static_cast<FileTime>(units + static_cast<int64_t>(kUnixEpochAsFileTime));
}

bool isMissing(int err) { return err == ENOENT || err == ENOTDIR; }

// stat follows links; a dangling link is reported as the link itself. lstat first: what
// it does not find, stat would not either (one call for a missing name, the usual case
// when extracting).
bool statEntry(const char* path, struct stat& st) {
  if (lstat(path, &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  struct stat target;
  if (stat(path, &target) == 0) st = target;
  return true;
}

void fillEntry(const SearchState& state, const char* name, const struct stat& st, FoundEntry& out) {
  size_t n = strLength(state.folder);
  strCopy(out.fullName, state.folder);
  copyBounded(out.fullName + n, name, kNameCapacity - n);
  // A path that is not UTF-8 has no wide form: converting would replace its stray bytes,
  // and the result would name no file. Its bytes alone open it.
  if (isPlainAscii(out.fullName) || !isUtf8Text(out.fullName) ||
      !ansiToWide(out.fullName, out.wideName, kNameCapacity))
    out.wideName[0] = 0;
  out.nameTrouble = findCharAnsi(name, '\\') ? NameTrouble::HoldsBackslash
                    : isUtf8Text(name)        ? NameTrouble::None
                                              : NameTrouble::NotUtf8;

  bool folder = S_ISDIR(st.st_mode);
  uint32_t attributes = folder ? 0x10 : 0x20;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= 0x01;
  out.attributes = attributes;
  out.fileSize = folder ? 0 : static_cast<uint64_t>(st.st_size);
  out.shortName[0] = 0;
  out.creationTime = toFileTime(st.st_ctim);
  out.accessTime = toFileTime(st.st_atim);
  out.writeTime = toFileTime(st.st_mtim);
  stampFromFileTime(out.modifiedStamp, out.writeTime);
  stampFromFileTime(out.createdStamp, out.creationTime);
  stampFromFileTime(out.accessedStamp, out.accessTime);
  out.dosTime = stampToDos(out.modifiedStamp);
}

// The path of a found name for the system calls.
bool entryPath(const SearchState& state, const char* name, char* path) {
  size_t n = strLength(state.nativeFolder);
  if (n + strLength(name) >= static_cast<size_t>(kNameCapacity)) return false;
  strCopy(path, state.nativeFolder);
  strCopy(path + n, name);
  return true;
}

// The next directory entry that matches the pattern; false at the end or on an error.
bool readMatching(SearchState& state, FoundEntry& out) {
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(state.dir);
    if (!entry) {
      out.searchError = errno != 0;
      return false;
    }
    if (!wildcardMatch(state.pattern, entry->d_name, false)) continue;
    char path[kNameCapacity];
    struct stat st;
    if (!entryPath(state, entry->d_name, path) || !statEntry(path, st)) continue;  // vanished
    fillEntry(state, entry->d_name, st, out);
    return true;
  }
}

void freeState(SearchState* state) {
  if (state->dir) closedir(state->dir);
  memFree(state);
}

}  // namespace

OsHandle findOneEntry(OsHandle handle, const char* mask, const WideChar* maskW, FoundEntry& out) {
  if (handle != kInvalidHandle) {
    SearchState* state = reinterpret_cast<SearchState*>(handle);
    if (!state->dir) {  // an exact lookup has nothing more
      out.searchError = false;
      return kInvalidHandle;
    }
    return readMatching(*state, out) ? handle : kInvalidHandle;
  }

  // The same choice of text as the Windows search; both forms are lossless in UTF-8.
  char text[kNameCapacity];
  bool haveAnsi = mask && mask[0];
  bool haveWide = maskW && maskW[0];
  // A narrow mask that is not UTF-8 names its folder by bytes the wide form has lost.
  if (haveWide && (!haveAnsi || (ntMajorVersion() != 0 && isUtf8Text(mask)))) {
    if (!wideToAnsi(maskW, text, kNameCapacity)) text[0] = 0;
  } else if (haveAnsi && strLength(mask) < static_cast<size_t>(kNameCapacity)) {
    strCopy(text, mask);
  } else {
    text[0] = 0;
  }

  SearchState* state = static_cast<SearchState*>(memAlloc(sizeof(SearchState)));
  if (!state) {
    out.searchError = true;
    return kInvalidHandle;
  }
  state->dir = nullptr;
  copyFolderPart(text, state->folder);
  strCopy(state->pattern, findNamePart(text));
  if (!nativePath(state->folder, nullptr, false, state->nativeFolder, kNameCapacity) ||
      state->pattern[0] == 0) {
    out.searchError = false;  // nothing can have that name
    freeState(state);
    return kInvalidHandle;
  }

  if (!containsWildcards(state->pattern, nullptr)) {
    char path[kNameCapacity];
    struct stat st;
    bool fits = entryPath(*state, state->pattern, path);
    if (!fits || !statEntry(path, st)) {
      out.searchError = !fits || !isMissing(errno);
      freeState(state);
      return kInvalidHandle;
    }
    fillEntry(*state, state->pattern, st, out);
    return reinterpret_cast<OsHandle>(state);
  }

  state->dir = opendir(state->nativeFolder[0] ? state->nativeFolder : ".");
  if (!state->dir) {
    out.searchError = !isMissing(errno);
    freeState(state);
    return kInvalidHandle;
  }
  if (!readMatching(*state, out)) {  // no match at all is "file not found", not an error
    freeState(state);
    return kInvalidHandle;
  }
  return reinterpret_cast<OsHandle>(state);
}

void closeSearch(OsHandle handle) {
  if (handle != kInvalidHandle) freeState(reinterpret_cast<SearchState*>(handle));
}

}  // namespace zuk
