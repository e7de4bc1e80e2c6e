/*
 * Creates the file an entry is extracted into, or clears the way when no file is wanted. While the
 * name is taken, CreateOutputFile first tries FreeShortNameAlias once, then gets a replace answer
 * from overwriteMode or the front end and acts on it. A rename answer changes name and the loop
 * checks the new name. Once the name is free or agreed to, the file is created, with one retry
 * after clearing attributes and making the parent folders.
 */
#include "extract/output_file.h"

#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// A rename answer without a folder part keeps name's folder; with one it replaces name.
void applyRename(char* name, const char* answer) {
  char renamed[kNameCapacity];
  // Example: name "out\\a.txt" and answer "b.txt" give "out\\b.txt"; answer "x\\b.txt" gives
  // "x\\b.txt".
  if (findNamePart(answer) == answer) {
    copyFolderPart(name, renamed);
    const size_t folder = strLength(renamed);
    copyBounded(renamed + folder, answer, kNameCapacity - folder);
  } else {
    copyBounded(renamed, answer, kNameCapacity);
  }
  strCopy(name, renamed);
}

ReplaceAnswer replaceAnswer(uint32_t overwriteMode, char* proposal, uint64_t size,
                            uint32_t dosTime) {
  if (overwriteMode == kOverwriteAll) return ReplaceAnswer::Replace;
  if (overwriteMode == kOverwriteNone) return ReplaceAnswer::Skip;
  // Only kOverwriteAsk, or any other value, reaches the front end.
  return engineHooks().askReplace(proposal, size, dosTime);
}

// name with its file part replaced by part.
void withNamePart(const char* name, const char* part, char* dest) {
  strCopy(dest, name);
  char* tail = findNamePart(dest);
  copyBounded(tail, part, static_cast<size_t>(kNameCapacity - (tail - dest)));
}

}  // namespace

bool CreateOutputFile(DiskFile* output, char* name, WideChar* nameW, uint32_t dosTime,
                      uint64_t size, bool* declined, uint32_t overwriteMode) {
  if (declined) *declined = false;
  bool aliasTried = false;
  // A symbolic link in the way counts as taken, dangling or not: it is replaced, never
  // written through.
  while (nameTaken(name, nameW)) {
    // The alias check runs once per call, so a renamed name is never checked again for an alias
    // clash.
    if (!aliasTried) {
      aliasTried = true;
      if (FreeShortNameAlias(name, nameW)) continue;
    }
    char proposal[kNameCapacity];
    strCopy(proposal, name);
    const ReplaceAnswer answer = replaceAnswer(overwriteMode, proposal, size, dosTime);
    if (answer == ReplaceAnswer::Replace) {
      if (isSymbolicLink(name, nameW)) {
        // The link itself is removed, so the new file is never written through to its target.
        if (!deleteFileByName(name, nameW)) return false;
      } else {
        // Replacing was agreed to: a read-only (hidden, system) file gives way.
        clearAttributes(name, nameW);
      }
      break;
    }
    if (answer == ReplaceAnswer::Skip) {
      if (declined) *declined = true;
      return false;
    }
    if (answer == ReplaceAnswer::Rename) {
      applyRename(name, proposal);
      // The old wide name no longer matches the renamed narrow one.
      if (nameW) nameW[0] = 0;
      continue;
    }
    if (answer == ReplaceAnswer::Cancel) {
      // Cancel stops the whole run; the caller sees stopped() and returns.
      errorReporter().stopRun(UserCancelled);
      return false;
    }
  }
  // The retry runs only after a failed first attempt.
  if (output && output->Create(name, nameW)) return true;
  clearAttributes(name, nameW);
  createPath(name, nameW, true);
  if (output) return output->Create(name, nameW);
  // With no output wanted, success means the existing file of this name is gone.
  return deleteFileByName(name, nameW);
}

bool FreeShortNameAlias(const char* name, const WideChar* nameW) {
  FoundEntry found;
  if (!lookupSingleFile(name, nameW, found)) return false;
  const char* longPart = findNamePart(found.fullName);
  const char* namePart = findNamePart(name);
  if (longPart[0] == 0 || found.shortName[0] == 0) return false;
  if (strCompareNoCase(longPart, found.shortName) == 0) return false;
  if (strCompareNoCase(namePart, found.shortName) != 0) return false;

  char temp[kNameCapacity];
  // Candidates are rtmp0, rtmp123, … rtmp9963: 82 names, then the move is given up.
  for (int n = 0;; n += 123) {
    char part[32];
    formatText(part, "rtmp%d", n);
    withNamePart(name, part, temp);
    if (!fileExists(temp, nullptr)) break;
    if (n + 123 >= 10000) return false;
  }
  char existing[kNameCapacity];
  withNamePart(name, longPart, existing);
  if (!moveFile(existing, temp)) return false;

  DiskFile placeholder;
  // While the placeholder holds the name, the file moved back must take another short alias, so
  // the name is free once the placeholder is deleted.
  const bool placed = !fileExists(name, nameW) && placeholder.Create(name, nameW);
  moveFile(temp, existing);
  if (placed) placeholder.Delete();
  // True even when no placeholder could be made; the caller's loop checks the name again.
  return true;
}

}  // namespace zuk
