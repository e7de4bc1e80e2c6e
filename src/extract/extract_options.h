// What one extraction run is asked to do. Built by the front end (or the zuk command) and
// read by the engine; the run hands the password to the archive reader for encrypted
// headers.
#pragma once

#include "platform/secrets.h"
#include "platform/string_list.h"

namespace zuk {

// overwriteMode values: what happens when the output name is taken.
constexpr uint32_t kOverwriteAsk = 0;   // ask the front end (askReplace)
constexpr uint32_t kOverwriteAll = 1;   // replace without asking
constexpr uint32_t kOverwriteNone = 2;  // keep the existing file, without asking

struct ExtractOptions {
  bool testMode = false;    // decode and check every CRC, write nothing
  StringList fileMasks;     // entries matching any of these are selected
  StringList excludeMasks;  // ... unless they match one of these (matchExcludeMask)
  StringList archiveNames;  // archives of the run, with their wide forms
  // Prefix of every output name; empty means the current directory. A missing trailing
  // backslash is added by the driver.
  char extractPath[kNameCapacity] = {};
  WideChar extractPathW[kNameCapacity] = {};
  char password[kPasswordCapacity] = {};
  uint32_t overwriteMode = kOverwriteAsk;
  bool restoreSecurity = true;
  bool setModificationTime = true;
  bool setCreationTime = false;
  bool setAccessTime = false;

  ExtractOptions() { registerSecret(password, sizeof password); }
  ExtractOptions(const ExtractOptions&) = delete;
  ExtractOptions& operator=(const ExtractOptions&) = delete;
  // The password must not outlive the run in memory.
  ~ExtractOptions() {
    secureWipe(password, sizeof password);
    unregisterSecret(password);
  }
};

}  // namespace zuk
