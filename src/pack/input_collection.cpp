#include "pack/input_collection.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "pack/name_encoder.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/wildcards.h"

namespace zuk {

namespace {

// The wide form of a narrow path when there is no wide one yet.
std::u16string widened(const std::u16string& wide, const std::string& narrow) {
  if (!wide.empty()) return wide;
  std::u16string w;
  ansiToWideString(narrow, w);
  return w;
}

// Where the system has Unix modes, the entry records the mode of the name itself: a
// symbolic link becomes a link entry (its target as data), never followed.
void readUnixMode(PackInput& item) {
  item.hasUnixMode = unixModeOf(item.diskPath.c_str(), item.DiskPathW(), item.unixMode);
  if (!item.IsLink()) return;
  item.found.isFolder = false;
  getLinkTime(item.diskPath.c_str(), item.DiskPathW(), item.found.modifiedStamp);
}

// An input that is not packed, told by name with the reason; the run goes on and ends
// with exit code 1.
void skipInput(const std::string& shownName, const char* why, PackObserver& observer) {
  observer.inputSkipped(shownName, why);
  errorReporter().setExitCode(Warning);
}

// What a special file is, for its message; null for the kinds that are packed (files,
// folders, links). Their entries could only come back as empty files, and reading a pipe
// or a device waits for a writer or never ends, so they are left out.
const char* specialKind(const PackInput& item) {
  if (!item.hasUnixMode) return nullptr;
  switch (item.unixMode & kUnixTypeMask) {
    case kUnixFifo:
      return "a named pipe (FIFO) is not a regular file";
    case kUnixCharDevice:
      return "a character device is not a regular file";
    case kUnixBlockDevice:
      return "a block device is not a regular file";
    case kUnixSocket:
      return "a socket is not a regular file";
    default:
      return nullptr;
  }
}

// A name of bytes that are not UTF-8 cannot be stored as it is: its stray bytes are taken
// for Latin-1 characters, and the user is told. False (reported) when that is too long.
bool textForRawName(const std::string& diskPath, std::string& name, PackObserver& observer) {
  char text[kNameCapacity];
  if (!utf8WithStrayBytesAsLatin1(name.c_str(), text, sizeof text)) {
    skipInput(toSlashPath(diskPath), "the name is not UTF-8 and too long to be stored",
              observer);
    return false;
  }
  name = text;
  return true;
}

void tellRawName(const PackInput& item, PackObserver& observer) {
  observer.inputRenamed(toSlashPath(item.diskPath), toSlashPath(item.archiveName));
  errorReporter().setExitCode(Warning);
}

// Folders come after their contents: extracting the files first would otherwise change
// the folder's time again, and a read-only folder could not receive them.
bool excluded(const std::string& archiveName, const std::vector<std::string>& excludes) {
  for (const std::string& pattern : excludes)
    if (matchExcludeMask(pattern.c_str(), archiveName.c_str())) return true;
  return false;
}

// folder is the Item of the folder searched (its disk path empty for the current folder).
void collectFolder(const PackInput& folder, std::vector<PackInput>& items,
                   const std::vector<std::string>& excludes, int depth, PackObserver& observer) {
  // A deque: a growing vector would copy the large entries again and again.
  std::deque<FoundEntry> children;
  {
    FileFinder finder;
    const std::string mask = folder.diskPath.empty() ? std::string("*") : folder.diskPath + "\\*";
    const std::u16string maskW = folder.diskPathW.empty() ? u"" : folder.diskPathW + u"\\*";
    finder.setMask(mask.c_str(), maskW.empty() ? nullptr : maskW.c_str());
    FoundEntry e;
    while (finder.nextEntry(e)) children.push_back(e);
  }
  // By name; the entries themselves are large, so their order is sorted.
  std::vector<size_t> order(children.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::strcmp(children[a].fullName, children[b].fullName) < 0;
  });
  const std::string& prefix = folder.archiveName;
  for (size_t index : order) {
    const FoundEntry& child = children[index];
    if (child.nameTrouble == NameTrouble::HoldsBackslash) {
      // Its path would be read as one folder deeper: what is in it could not be found.
      const size_t at = folder.diskPath.empty() ? 0 : folder.diskPath.size() + 1;
      std::string shown = toSlashPath(folder.diskPath);
      shown += (shown.empty() ? "" : "/") + std::string(child.fullName + at);
      skipInput(shown, child.isFolder
                           ? "the name holds a backslash, which archives use between folders "
                             "(nothing in this folder is added)"
                           : "the name holds a backslash, which archives use between folders",
                observer);
      continue;
    }
    const char* slash = std::strrchr(child.fullName, '\\');
    std::string name = slash ? slash + 1 : child.fullName;
    const bool rawName = child.nameTrouble == NameTrouble::NotUtf8;
    if (rawName && !textForRawName(child.fullName, name, observer)) continue;
    PackInput item{child.fullName, prefix.empty() ? name : prefix + "\\" + name, FoundFacts(child)};
    item.rawDiskPath =
        folder.rawDiskPath || (child.wideName[0] == 0 && !isPlainAscii(child.fullName));
    if (!item.rawDiskPath && (child.wideName[0] != 0 || !folder.archiveNameW.empty())) {
      item.diskPathW = widened(child.wideName, child.fullName);
      const size_t at = item.diskPathW.rfind(u'\\');
      const std::u16string nameW =
          at == std::u16string::npos ? item.diskPathW : item.diskPathW.substr(at + 1);
      item.archiveNameW =
          prefix.empty() ? nameW : widened(folder.archiveNameW, prefix) + u"\\" + nameW;
    }
    readUnixMode(item);
    // An excluded folder is left out with everything in it.
    if (excluded(item.archiveName, excludes)) continue;
    if (const char* why = specialKind(item)) {
      skipInput(toSlashPath(item.diskPath), why, observer);
      continue;
    }
    if (rawName) tellRawName(item, observer);
    // Links to folders are recorded as folders but not followed: they may loop.
    if (child.isFolder && depth < 256 && !isSymbolicLink(item.diskPath.c_str(), item.DiskPathW()))
      collectFolder(item, items, excludes, depth + 1, observer);
    items.push_back(std::move(item));
  }
}

}  // namespace

bool collectInput(const std::string& argument, std::vector<PackInput>& items,
                  const std::vector<std::string>& excludes, PackObserver& observer) {
  std::string path = argument;
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  size_t slash = path.rfind('\\');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last == "." || last == ".." || path == "\\") {
    PackInput folder;
    folder.diskPath = path == "." ? std::string() : path;
    collectFolder(folder, items, excludes, 0, observer);
    return true;
  }
  if (excluded(last, excludes)) return true;
  FoundEntry found;
  if (!lookupSingleFile(path.c_str(), nullptr, found)) {
    // The reason shown is the one a plain look at the name gives.
    if (getAttributes(path.c_str(), nullptr) != kInvalidAttributes) setLastSystemError(0);
    errorReporter().reportOpenError(toSlashPath(path).c_str());
    errorReporter().setExitCode(Warning);
    return false;
  }
  const bool rawName = found.nameTrouble == NameTrouble::NotUtf8;
  if (rawName && !textForRawName(path, last, observer)) return false;
  PackInput item{path, last, FoundFacts(found)};
  if (rawName && excluded(item.archiveName, excludes)) return true;
  item.rawDiskPath = found.wideName[0] == 0 && !isPlainAscii(found.fullName);
  readUnixMode(item);
  if (const char* why = specialKind(item)) {
    skipInput(toSlashPath(path), why, observer);
    return false;
  }
  if (rawName) tellRawName(item, observer);
  if (item.found.isFolder) collectFolder(item, items, excludes, 0, observer);
  items.push_back(std::move(item));
  return true;
}


namespace {

// The name an entry is stored and extracted under, as the file system here compares it.
std::u16string collisionKey(const PackInput& item) {
  std::u16string key = wideArchiveName(item);
  if (fileNamesIgnoreCase())
    for (char16_t& c : key)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return key;
}

// The same file reached twice (an input named twice, or inside another input).
bool sameInput(const PackInput& a, const PackInput& b) {
  if (a.diskPath == b.diskPath && a.diskPathW == b.diskPathW) return true;
  if (a.IsLink() || b.IsLink() || a.found.isFolder != b.found.isFolder) return false;
  FileIdentity first, second;
  return fileIdentity(a.diskPath.c_str(), a.DiskPathW(), first) &&
         fileIdentity(b.diskPath.c_str(), b.DiskPathW(), second) && first == second;
}

}  // namespace

bool entryNamesClash(std::vector<PackInput>& items, PackObserver& observer) {
  std::unordered_map<std::u16string, size_t> firstWith;
  firstWith.reserve(items.size());
  std::vector<bool> again(items.size(), false);
  std::vector<std::pair<size_t, size_t>> clashes;
  std::unordered_set<std::u16string> clashing;
  for (size_t i = 0; i < items.size(); ++i) {
    std::u16string key = collisionKey(items[i]);
    const auto placed = firstWith.emplace(key, i);
    if (placed.second) continue;
    const size_t first = placed.first->second;
    if (sameInput(items[first], items[i])) {
      again[i] = true;
    } else {
      clashes.emplace_back(first, i);
      clashing.insert(std::move(key));
    }
  }
  // What is in two folders of one name clashes too: the folders are named, not their contents.
  for (const auto& clash : clashes) {
    const PackInput& item = items[clash.second];
    const std::u16string key = collisionKey(item);
    const size_t slash = key.rfind(u'\\');
    if (slash != std::u16string::npos && clashing.count(key.substr(0, slash))) continue;
    observer.entryClash(toSlashPath(item.archiveName), toSlashPath(items[clash.first].diskPath),
                        toSlashPath(item.diskPath));
  }
  if (!clashes.empty()) return true;
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (again[i]) continue;
    if (kept != i) items[kept] = std::move(items[i]);
    ++kept;
  }
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
  return false;
}

std::u16string wideArchiveName(const PackInput& input) {
  return widened(input.archiveNameW, input.archiveName);
}

}  // namespace zuk
