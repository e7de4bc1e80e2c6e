/*
 * Packs files and folders given by path into a new archive through ArchiveWriter. CreateArchive
 * first collects every input into a flat list of Items, each folder after its contents and
 * children sorted by name, and drops any item that is the archive itself. It then writes the items
 * one by one into a DiskFileSink opened on a temporary name, with one shared encoder and
 * byte-count progress reported through the hooks. An input that cannot be read is named in a
 * message and lowers the result to Warning; a write failure, a cancel or a failed rename ends the
 * call with its own exit code.
 */
#include "api/archive_creator.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "pack/archive_writer.h"
#include "pack/disk_file_sink.h"
#include "pack/method_chooser.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"

namespace zuk::api {

namespace {

// One thing to pack: its path on disk and its name in the archive.
struct Item {
  std::string diskPath;
  std::string archiveName;
  // The size the search found; addFile reads exactly this many bytes and no more.
  uint64_t size = 0;
  uint32_t attributes = 0;
  bool folder = false;
  FileStamp mtime;
  bool hasUnixMode = false;
  uint32_t unixMode = 0;
  // Only an item with a known Unix mode can be a link; without one it is always a plain file or
  // folder.
  bool IsLink() const { return hasUnixMode && (unixMode & kUnixTypeMask) == kUnixLink; }
};

// Engine names use backslashes; messages for the caller use '/', so a\b.txt is shown as a/b.txt.
std::string shown(const std::string& engineName) {
  std::string out = engineName;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// An input left out: named with the reason; the archive holds the rest (Warning).
void leaveOut(ApiHooks& hooks, const std::string& diskPath, const char* why) {
  hooks.AddMessage(shown(diskPath) + ": " + why);
  errorReporter().setExitCode(Warning);
}

// Takes what the search found; false (told) for what cannot be packed.
bool makeItem(const FoundEntry& found, const std::string& archiveName, Item& item,
              ApiHooks& hooks) {
  item.diskPath = found.fullName;
  item.archiveName = archiveName;
  if (found.nameTrouble != NameTrouble::None) {
    leaveOut(hooks, item.diskPath, "the name is not UTF-8 or holds a backslash");
    return false;
  }
  item.size = found.fileSize;
  item.attributes = found.attributes;
  item.folder = found.isFolder;
  item.mtime = found.modifiedStamp;
  // When no Unix mode is found, hasUnixMode stays false and both the link and type checks below
  // are skipped.
  item.hasUnixMode = unixModeOf(item.diskPath.c_str(), nullptr, item.unixMode);
  if (item.IsLink()) {
    // A link is stored as a link, never followed.
    item.folder = false;
    // The link's own time replaces the one the search reported.
    getLinkTime(item.diskPath.c_str(), nullptr, item.mtime);
    return true;
  }
  const uint32_t type = item.unixMode & kUnixTypeMask;
  // Any other type with a known mode is left out with a message.
  if (item.hasUnixMode && type != kUnixRegular && type != kUnixFolder) {
    leaveOut(hooks, item.diskPath, "not a regular file, folder or link");
    return false;
  }
  return true;
}

// Folders come after their contents, as `zuk a` writes them: extracting the files first
// would otherwise change the folder's time again.
void collectFolder(const Item& folder, std::vector<Item>& items, ApiHooks& hooks, int depth) {
  std::deque<FoundEntry> children;
  {
    FileFinder finder;
    const std::string mask = folder.diskPath + "\\*";
    finder.setMask(mask.c_str());
    FoundEntry e;
    while (finder.nextEntry(e)) children.push_back(e);
  }
  std::vector<size_t> order(children.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // strcmp compares bytes, so "B.txt" sorts before "a.txt".
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::strcmp(children[a].fullName, children[b].fullName) < 0;
  });
  for (size_t index : order) {
    const FoundEntry& child = children[index];
    const char* slash = std::strrchr(child.fullName, '\\');
    Item item;
    // The archive name is the parent's plus the child's last component: folder docs and child
    // C:\x\docs\a.txt give docs\a.txt.
    if (!makeItem(child, folder.archiveName + "\\" + (slash ? slash + 1 : child.fullName), item,
                  hooks))
      continue;
    // Below depth 256 a folder is still stored, but its contents are not walked, which bounds the
    // recursion.
    if (item.folder && depth < 256) collectFolder(item, items, hooks, depth + 1);
    items.push_back(std::move(item));
  }
}

void collect(const std::string& input, std::vector<Item>& items, ApiHooks& hooks) {
  std::string path = input;
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  const size_t slash = path.rfind('\\');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  FoundEntry found;
  // An input with no last name, or ending in . or .., has nothing to store under, so it is
  // reported like one that cannot be found.
  if (last.empty() || last == "." || last == ".." ||
      !lookupSingleFile(path.c_str(), nullptr, found)) {
    errorReporter().reportOpenError(shown(path).c_str());
    errorReporter().setExitCode(Warning);
    return;
  }
  Item item;
  if (!makeItem(found, last, item, hooks)) return;
  // Later opens and messages use the trimmed input path rather than the search's name.
  item.diskPath = path;
  if (item.folder) collectFolder(item, items, hooks, 0);
  items.push_back(std::move(item));
}

EntryInfo entryInfo(const Item& item) {
  EntryInfo info;
  ansiToWideString(item.archiveName, info.name);
  info.folder = item.folder;
  // Only read-only is kept from the found attributes; a folder gets the folder flag, a file the
  // archive flag.
  info.attributes = (item.attributes & kAttrReadOnly) | (item.folder ? kAttrFolder : kAttrArchive);
  info.mtime = item.mtime;
  // A Unix mode replaces these attributes whole.
  if (item.hasUnixMode) {
    info.hostOs = kHostUnix;
    info.attributes = item.unixMode;
  }
  return info;
}

// The bytes of the inputs, for the progress callback.
struct Progress {
  ApiHooks& hooks;
  uint64_t done;
  uint64_t total;
  // done adds up across all files: files of 100 and 50 bytes with total 150 report 100, then 150.
  bool Advance(const std::string& name, uint64_t bytes) {
    done += bytes;
    return hooks.Report(shown(name).c_str(), done, total);
  }
};

// Streams one file; false when the archive could not be written or the caller stopped.
bool addFile(ArchiveWriter& writer, const Item& item, const EntryInfo& info, EntryEncoder* encoder,
             Progress& progress) {
  DiskFile in;
  if (!in.OpenInput(item.diskPath.c_str(), nullptr)) {
    errorReporter().reportOpenError(shown(item.diskPath).c_str());
    errorReporter().setExitCode(Warning);
    // A file that cannot be opened is skipped with a warning; true lets the other items go on.
    return true;
  }
  if (!writer.BeginFile(info, item.size, encoder)) return false;
  constexpr uint32_t kPiece = 1 << 16;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece]);
  // The size listed and no more, as `zuk a` reads: the size fields were chosen for it.
  uint64_t left = item.size;
  while (left > 0) {
    // At most one 64 KiB piece per read: a 70000-byte file is read as 65536, then 4464.
    const int32_t n = in.Read(buffer.get(), left < kPiece ? static_cast<uint32_t>(left) : kPiece);
    if (n <= 0) break;
    if (!writer.WriteData(buffer.get(), static_cast<size_t>(n))) return false;
    left -= static_cast<uint64_t>(n);
    // A stop from the callback returns without EndFile; the caller's loop then sees Cancelled.
    if (!progress.Advance(item.archiveName, static_cast<uint64_t>(n))) return false;
  }
  // A file that shrank ends the loop early; the entry keeps the bytes read and the call ends in
  // Warning.
  if (left > 0)
    leaveOut(progress.hooks, item.diskPath, "changed while it was read; stored as read");
  return writer.EndFile();
}

bool addLink(ArchiveWriter& writer, const Item& item, const EntryInfo& info,
             EntryEncoder* encoder) {
  char target[4096];
  // A negative length means the link could not be read; otherwise the target's bytes, without a
  // terminator, are the entry's data.
  const int length = readLinkTarget(item.diskPath.c_str(), nullptr, target, sizeof target);
  if (length < 0) {
    errorReporter().reportOpenError(shown(item.diskPath).c_str());
    errorReporter().setExitCode(Warning);
    return true;
  }
  return writer.AddFile(info, target, static_cast<size_t>(length), encoder);
}

std::string folderOf(const std::string& name) {
  const size_t slash = name.rfind('\\');
  // The folder keeps its trailing backslash, so the base name starts right after it; a bare name
  // gives an empty folder.
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A name beside the target that nothing has: the rename over it stays on one file system.
std::string temporaryName(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string base = target.substr(folder.size());
  // Tries the letters a to z; if all 26 names exist, the z name is used anyway.
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string name = folder + ".zuk-tmp-" + c + "-" + base;
    if (pathKind(name.c_str()) == PathKind::Missing) return name;
  }
  return folder + ".zuk-tmp-z-" + base;
}

}  // namespace

int CreateArchive(const CreateRequest& request, ApiHooks& hooks) {
  ErrorReporter& reporter = errorReporter();
  // A missing target or a regular file may be replaced; anything else stops the call before any
  // input is read.
  if (pathKind(request.archive.c_str()) == PathKind::Other) {
    hooks.AddMessage(shown(request.archive) +
                     ": not a regular file (a link, device or folder); not replaced");
    reporter.setExitCode(CreateFailed);
    return reporter.exitCode;
  }
  std::vector<Item> items;
  for (const std::string& input : request.inputs) collect(input, items, hooks);
  // The archive is never packed into itself.
  FileIdentity archiveIdentity;
  // When the archive does not exist yet, its identity cannot be taken and nothing is removed.
  if (fileIdentity(request.archive.c_str(), nullptr, archiveIdentity)) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const Item& item) {
                                 FileIdentity identity;
                                 return !item.folder && !item.IsLink() &&
                                        fileIdentity(item.diskPath.c_str(), nullptr, identity) &&
                                        identity == archiveIdentity;
                               }),
                items.end());
  }
  // Nothing to pack, because no input was found or all were left out, creates no archive.
  if (items.empty()) {
    reporter.setExitCode(OpenFailed);
    return reporter.exitCode;
  }

  const std::string temporary = temporaryName(request.archive);
  DiskFileSink sink;
  if (!sink.Create(temporary.c_str(), nullptr)) {
    reporter.setExitCode(CreateFailed);
    return reporter.exitCode;
  }
  ArchiveWriter writer(sink);
  ArchiveOptions options;
  options.solid = request.solid;
  options.encryption.password = hooks.Password();
  // Headers are encrypted only when asked for and a password is set.
  options.encryption.headers = request.encryptHeaders && hooks.Password()[0];
  bool ok = writer.Start(options);
  // The password copy in the options is wiped right after Start, whether Start succeeded or not.
  wipeString(options.encryption.password);
  // One encoder through all files, so that a solid archive continues it; level 0 stores.
  std::unique_ptr<EntryEncoder> encoder;
  if (request.level > 0)
    encoder = makeEntryEncoder("", request.level, true, PpmSettings(), request.solid);
  Progress progress{hooks, 0, 0};
  for (const Item& item : items)
    if (!item.folder) progress.total += item.size;
  // Stops at the first write failure or a cancel; a name too long only skips that item.
  for (size_t i = 0; ok && i < items.size() && !hooks.Cancelled(); ++i) {
    const Item& item = items[i];
    const EntryInfo info = entryInfo(item);
    NameField field;
    if (!buildNameField(info.name, info.nameForm, field)) {
      leaveOut(hooks, item.diskPath, "the name is too long for an archive");
      continue;
    }
    if (info.folder)
      ok = writer.AddFolder(info);
    else if (item.IsLink())
      ok = addLink(writer, item, info, encoder.get());
    else
      ok = addFile(writer, item, info, encoder.get(), progress);
  }
  // The encoder is released before Finish and before any early return below.
  encoder.reset();
  // Returning before Close leaves the sink to delete the unfinished archive.
  if (hooks.Cancelled()) {
    reporter.setExitCode(UserCancelled);
    return reporter.exitCode;
  }
  if (ok) ok = writer.Finish();
  if (!ok) {
    hooks.AddMessage(writer.Error());
    reporter.setExitCode(FatalError);
    return reporter.exitCode;
  }
  // A failed close deletes the temporary file here, and the call ends with WriteFailed.
  if (!sink.Close()) {
    deleteFileByName(temporary.c_str(), nullptr);
    reporter.setExitCode(WriteFailed);
    return reporter.exitCode;
  }
  // Only a complete, closed archive reaches the target's name; if the rename fails, the temporary
  // file is deleted.
  if (!replaceFile(temporary.c_str(), request.archive.c_str())) {
    reporter.reportCreateError(shown(request.archive).c_str());
    reporter.setExitCode(CreateFailed);
    deleteFileByName(temporary.c_str(), nullptr);
  }
  return reporter.exitCode;
}

}  // namespace zuk::api
