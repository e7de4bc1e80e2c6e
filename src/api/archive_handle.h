// The state behind a zuk_archive handle: where the engine finds the archive (a path, or a
// MemoryFile for bytes in memory), the password and options (in the hooks), and the
// entries read when it was opened.
#pragma once

#include <string>
#include <vector>

#include "api/api_hooks.h"
#include "platform/memory_file.h"
#include "zuk.h"

namespace zuk::api {

struct ListedEntry {
  std::string name;      // UTF-8 with '/', as the caller sees it
  std::string maskName;  // the name the engine's masks are matched against
  zuk_entry_kind kind = ZUK_ENTRY_FILE;
  uint64_t size = 0;
  uint64_t packedSize = 0;
  int64_t mtime = 0;
  uint32_t mtimeNsec = 0;
  uint32_t attributes = 0;
  uint32_t unixMode = 0;
  uint32_t crc = 0;
  bool encrypted = false;
  bool solid = false;
  bool splitAfter = false;  // continues in the next volume (merged into one entry)
};

}  // namespace zuk::api

struct zuk_archive {
  zuk::api::ApiHooks hooks;
  zuk::MemoryFile memory;
  std::string engineName;  // the archive's name in the engine's form ('\\')
  std::vector<zuk::api::ListedEntry> entries;
  bool solid = false;
  std::string lastError;  // the messages of the last call, one per line
  // What opening it came to; an archive that could not be read at all (not an archive,
  // not opened, its names locked without a password) gives the same to every later call.
  int openResult = 0;
  std::string openError;
};

namespace zuk::api {

// Reads the archive's entries into the handle (hooks installed by the caller): the engine's
// exit code.
int ListEntries(zuk_archive& archive);

// The engine form of a path the caller gave ('/' -> '\\').
std::string engineForm(const char* path);

}  // namespace zuk::api
