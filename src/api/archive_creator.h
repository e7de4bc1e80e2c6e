// Creates an archive from files and folders named by path: the library's `zuk a`, without
// volumes, installers, comments or streams. Entries keep what `zuk a` keeps (times,
// read-only and folder attributes, or the Unix mode and links as links on POSIX), names
// relative to the folder holding each input. The archive is written under a temporary
// name beside its target and takes its place only when complete.
#pragma once

#include <string>
#include <vector>

#include "api/api_hooks.h"

namespace zuk::api {

struct CreateRequest {
  std::string archive;              // engine form
  std::vector<std::string> inputs;  // engine form
  int level = 3;
  bool solid = false;
  bool encryptHeaders = false;
};

// Writes the archive through the hooks installed (hooks: their password, progress and
// messages); the engine's exit code.
int CreateArchive(const CreateRequest& request, ApiHooks& hooks);

}  // namespace zuk::api
