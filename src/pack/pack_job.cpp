#include "pack/pack_job.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "crypt/key_derivation.h"
#include "pack/archive_writer.h"
#include "pack/disk_file_sink.h"
#include "pack/input_collection.h"
#include "pack/installer.h"
#include "pack/method_chooser.h"
#include "pack/parallel_packer.h"
#include "pack/pe_checksum.h"
#include "pack/volume_writer.h"
#include "platform/disk_file.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/secrets.h"
#include "platform/system.h"
#include "platform/terminal.h"

namespace zuk {

namespace {

EntryInfo entryInfo(const PackInput& item, const PackRequest& options) {
  EntryInfo info;
  info.name = wideArchiveName(item);
  info.folder = item.found.isFolder;
  info.attributes =
      (item.found.attributes & kAttrReadOnly) | (info.folder ? kAttrFolder : kAttrArchive);
  info.mtime = item.found.modifiedStamp;
  if (item.hasUnixMode) {
    info.hostOs = kHostUnix;
    info.attributes = item.unixMode;
  }
  if (options.latestTime != 0 && item.found.writeTime > options.latestTime)
    stampFromFileTime(info.mtime, options.latestTime);
  info.nameForm = options.nameForm;
  return info;
}

// Files up to this size are read whole and packed on the worker threads.
constexpr uint64_t kParallelFileMax = 16u << 20;
// Bytes of the files queued and not yet written, at most (besides the file count): each
// is held packed until its turn.
constexpr uint64_t kReadAheadMax = 128u << 20;
// Files queued ahead per thread. The writer takes them in archive order: while it waits
// for a large file, the other workers go on with the small ones behind it, as far as this.
constexpr size_t kReadAheadFilesPerThread = 16;

// A file whose size is not the one listed when it was read: its entry holds what was read
// (at most the listed size), consistent with its size and CRC, and the user is told.
void tellChanged(const PackInput& item, uint64_t stored, PackObserver& observer) {
  observer.fileChanged(toSlashPath(item.diskPath), stored);
  errorReporter().setExitCode(Warning);
}

// Streams one file into the archive; false when writing failed. A file that could not be
// opened is reported and left out: added tells whether it went in.
bool addFile(ArchiveWriter& writer, const PackInput& item, const EntryInfo& info,
             EntryEncoder* encoder, PackObserver& observer, bool& added) {
  DiskFile in;
  added = false;
  if (!in.OpenInput(item.diskPath.c_str(), item.DiskPathW())) {
    errorReporter().reportOpenError(toSlashPath(item.diskPath).c_str());
    errorReporter().setExitCode(Warning);
    return true;
  }
  added = true;
  if (!writer.BeginFile(info, item.found.fileSize, encoder)) return false;
  // The size listed and no more: a file that keeps growing would otherwise be read for
  // ever, and could outgrow the size fields chosen for it. Workers read the same way.
  constexpr uint32_t kPiece = 1 << 16;
  // Not cleared: only what was read is used.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece]);
  uint64_t left = item.found.fileSize;
  while (left > 0) {
    const int32_t n = in.Read(buffer.get(), left < kPiece ? static_cast<uint32_t>(left) : kPiece);
    if (n <= 0) break;
    if (interruptRequested()) return false;
    if (!writer.WriteData(buffer.get(), static_cast<size_t>(n))) return false;
    observer.dataPacked(static_cast<uint64_t>(n));
    left -= static_cast<uint64_t>(n);
  }
  // A read error was reported and stopped the run.
  if (errorReporter().stopped()) return false;
  uint8_t beyond;
  if (left > 0 || in.Read(&beyond, 1) > 0) tellChanged(item, item.found.fileSize - left, observer);
  return writer.EndFile();
}

// A symbolic link: its target is the entry's data.
bool addLink(ArchiveWriter& writer, const PackInput& item, const EntryInfo& info,
             EntryEncoder* encoder, bool& added) {
  char target[4096];
  const int length = readLinkTarget(item.diskPath.c_str(), item.DiskPathW(), target, sizeof target);
  added = length >= 0;
  if (length < 0) {
    errorReporter().reportOpenError(toSlashPath(item.diskPath).c_str());
    errorReporter().setExitCode(Warning);
    return true;
  }
  return writer.AddFile(info, target, static_cast<size_t>(length), encoder);
}

// The service blocks of one entry, in the order given: descriptors, then streams.
bool addAttachments(ArchiveWriter& writer, const std::vector<PackAttachment>& attachments,
                    const std::string& entry) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const PackAttachment& a : attachments) {
      if (a.entry != entry || a.streamName.empty() != (pass == 0)) continue;
      ServiceInfo info;
      info.name = a.streamName.empty() ? "ACL" : "STM";
      for (char16_t c : a.streamName) {
        info.subData.push_back(static_cast<uint8_t>(c & 0xFF));
        info.subData.push_back(static_cast<uint8_t>(c >> 8));
      }
      info.data.clear();
      if (!readWholeFile(a.file, info.data)) {
        errorReporter().reportOpenError(a.file.c_str());
        errorReporter().setExitCode(Warning);
        continue;
      }
      if (!writer.AddService(info)) return false;
    }
  }
  return true;
}

// The folder part of an engine path, with its trailing backslash (empty for a bare name).
std::string folderOf(const std::string& name) {
  const size_t slash = name.rfind('\\');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Outputs are written under a temporary name in the target's folder, the target's own name
// with this prefix before it, so that the rename over the target never crosses a file
// system. Letters only: volume numbers are counted in the digits of a name.
std::string temporaryPrefix(const std::string& target) {
  const std::string folder = folderOf(target);
  const std::string base = target.substr(folder.size());
  for (char c = 'a'; c <= 'z'; ++c) {
    const std::string prefix = std::string(".zuk-tmp-") + c + "-";
    if (pathKind((folder + prefix + base).c_str()) == PathKind::Missing) return prefix;
  }
  return ".zuk-tmp-z-";
}

// The name a temporary output takes once complete: its prefix dropped.
std::string finalName(const std::string& temporary, const std::string& prefix) {
  const std::string folder = folderOf(temporary);
  return folder + temporary.substr(folder.size() + prefix.size());
}

}  // namespace

bool readWholeFile(const std::string& name, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool replaceableTarget(const std::string& name, PackObserver& observer) {
  if (pathKind(name.c_str()) != PathKind::Other) return true;
  observer.targetRefused(toSlashPath(name));
  errorReporter().setExitCode(CreateFailed);
  return false;
}

namespace {

// Moves a finished output over its target; false (reported) when that fails.
bool putInPlace(const std::string& temporary, const std::string& target,
                PackObserver& observer) {
  if (!replaceableTarget(target, observer)) return false;
  if (replaceFile(temporary.c_str(), target.c_str())) return true;
  errorReporter().reportCreateError(toSlashPath(target).c_str());
  errorReporter().setExitCode(CreateFailed);
  return false;
}

int cancelled(const std::string& archiveName, PackObserver& observer) {
  observer.interrupted(toSlashPath(archiveName));
  errorReporter().setExitCode(UserCancelled);
  return errorReporter().exitCode;
}

// Cuts the whole archive written to wholeName into volumes, each under a temporary name
// until all are written, then removes it.
PackResult splitIntoVolumes(const PackRequest& options, const std::string& archiveName,
                            const std::string& wholeName, PackObserver& observer) {
  const std::string& module = options.modulePath;
  VolumeSettings settings;
  settings.volumeSize = options.volumeSize;
  settings.oldNames = options.oldVolumeNames;
  settings.password = options.password;
  settings.modulePath = module;
  settings.translation = options.translation;
  std::vector<std::string> names;
  std::string why;
  const std::string first = firstVolumeName(archiveName, options.oldVolumeNames);
  const std::string prefix = temporaryPrefix(first);
  const std::string folder = folderOf(first);
  const bool ok =
      writeVolumes(wholeName, folder + prefix + first.substr(folder.size()), settings, names, why);
  wipeString(settings.password);
  deleteFileByName(wholeName.c_str(), nullptr);
  if (errorReporter().stopped()) return {errorReporter().stopCode, ""};
  if (!ok) {
    observer.failed(why);
    errorReporter().setExitCode(FatalError);
    return {errorReporter().exitCode, why};
  }
  std::string failure;
  bool placed = !interruptRequested();
  if (placed && !module.empty() && !names.empty() &&
      !UpdatePeChecksum(toSlashPath(names.front()), why)) {
    observer.failed(why);
    failure = why;
    errorReporter().setExitCode(WriteFailed);
    placed = false;
  }
  for (const std::string& name : names)
    placed = placed && replaceableTarget(finalName(name, prefix), observer);
  if (placed && options.verify) {
    std::vector<std::string> finals;
    for (const std::string& name : names) finals.push_back(finalName(name, prefix));
    // A failed test has removed the volumes written and said so.
    if (!observer.testWritten(names, finals, options.password, first))
      return {errorReporter().stopped() ? errorReporter().stopCode : errorReporter().exitCode,
              "the archive written does not test correctly"};
  }
  for (std::string& name : names) {
    const std::string target = finalName(name, prefix);
    if (placed) placed = putInPlace(name, target, observer);
    if (!placed) deleteFileByName(name.c_str(), nullptr);
    name = target;
  }
  if (interruptRequested()) return {cancelled(archiveName, observer), failure};
  if (!placed) return {errorReporter().exitCode, failure};
  if (!module.empty() && isElfModule(module)) makeExecutable(names.front().c_str(), nullptr);
  for (const std::string& name : names) observer.volumeWritten(toSlashPath(name));
  return {errorReporter().exitCode, ""};
}

}  // namespace

PackResult runPack(const PackRequest& options, PackObserver& observer) {
  const std::string& archiveName = options.archive;
  if (!replaceableTarget(archiveName, observer)) return {errorReporter().exitCode, ""};
  const std::vector<uint8_t>& comment = options.comment;
  const std::string& module = options.modulePath;
  std::vector<PackInput> items;
  for (const std::string& path : options.paths)
    collectInput(path, items, options.excludes, observer);
  // The archive is never packed into itself: when it exists already (it is being
  // replaced), it may be among the inputs. The same file on disk: one look per file.
  FileIdentity archiveIdentity;
  if (fileIdentity(archiveName.c_str(), nullptr, archiveIdentity)) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const PackInput& item) {
                                 FileIdentity identity;
                                 return !item.found.isFolder && !item.IsLink() &&
                                        fileIdentity(item.diskPath.c_str(), item.DiskPathW(),
                                                     identity) &&
                                        identity == archiveIdentity;
                               }),
                items.end());
  }
  if (entryNamesClash(items, observer)) {
    const std::string why = "nothing written: each entry must come from one input";
    observer.failed(why);
    errorReporter().setExitCode(FatalError);
    return {errorReporter().exitCode, why};
  }
  if (items.empty()) {
    errorReporter().setExitCode(OpenFailed);
    return {errorReporter().exitCode, ""};
  }
  for (const PackAttachment& a : options.attachments) {
    if (std::none_of(items.begin(), items.end(),
                     [&](const PackInput& item) { return item.archiveName == a.entry; })) {
      const std::string why = "no entry named '" + a.entry + "' for --stream or --acl";
      observer.requestRefused(why);
      return {FatalError, why};
    }
  }

  // Volumes are cut from a whole archive written beside them first; a single archive
  // takes the place of the old one once complete.
  const bool volumes = options.volumeSize > 0;
  const std::string wholeName = folderOf(archiveName) + temporaryPrefix(archiveName) +
                                archiveName.substr(folderOf(archiveName).size());
  DiskFileSink sink;
  if (!sink.Create(wholeName.c_str(), nullptr)) {
    errorReporter().setExitCode(CreateFailed);
    return {errorReporter().exitCode, ""};
  }
  if (!module.empty() && !volumes) {
    std::string why;
    if (!writeInstallerModule(module, sink, why, options.translation)) {
      observer.failed(why);
      errorReporter().setExitCode(FatalError);
      return {errorReporter().exitCode, why};  // the sink deletes the unfinished installer
    }
  }
  ArchiveWriter writer(sink);
  ArchiveOptions archiveOptions;
  archiveOptions.solid = options.solid;
  archiveOptions.encryption.password = options.password;
  archiveOptions.encryption.headers = options.encryptHeaders;
  bool ok = writer.Start(archiveOptions);
  wipeString(archiveOptions.encryption.password);
  // One encoder runs through all files, so that a solid archive continues it; the comment
  // has its own (readers decode it apart from the entries).
  // The comment always goes LZ: it is short, and installers show it before anything else.
  std::unique_ptr<EntryEncoder> encoder;
  std::unique_ptr<LzEncoder> commentEncoder;
  unsigned threads = options.threads;
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Files of a non-solid archive are packed ahead on worker threads, in memory; larger
  // ones, and everything of a solid archive, go through the one encoder here.
  const bool withWorkers = threads > 1 && !options.solid && options.level > 0;
  // Made when first needed: with workers, the files here are only the large ones, links
  // and files a worker could not read, and an encoder's tables are costly to set up. It may
  // keep other threads busy itself (the top level's match finding): all of a solid archive
  // goes through it, and a large file may be the only one there is.
  auto mainEncoder = [&]() -> EntryEncoder* {
    if (options.level > 0 && !encoder) {
      encoder = makeEntryEncoder(options.method, options.level, true, options.ppm, options.solid,
                                 options.filters);
      if (encoder) encoder->setThreads(threads);
    }
    return encoder.get();
  };
  if (options.level > 0 && !comment.empty())
    commentEncoder = std::make_unique<LzEncoder>(options.level, true, options.filters);
  if (ok && !comment.empty())
    ok = writer.AddComment(comment, options.commentUtf16, commentEncoder.get());
  std::unique_ptr<ParallelPacker> workers;
  if (withWorkers) {
    workers = std::make_unique<ParallelPacker>(threads, [&options] {
      return makeEntryEncoder(options.method, options.level, true, options.ppm, false,
                              options.filters);
    }, options.workerReallocate);
  }
  // Item index -> job number; read ahead up to a bounded number of files.
  std::vector<size_t> jobOf(items.size(), SIZE_MAX);
  size_t readAhead = 0;
  const size_t window = kReadAheadFilesPerThread * threads;
  auto queueAhead = [&](size_t from) {
    if (!workers) return;
    if (readAhead < from) readAhead = from;
    while (readAhead < items.size() && workers->pending() < window &&
           workers->pendingBytes() < kReadAheadMax) {
      const PackInput& next = items[readAhead++];
      // A link is stored as its target's text, by the main thread.
      if (next.found.isFolder || next.IsLink() || next.found.fileSize > kParallelFileMax) continue;
      jobOf[readAhead - 1] = workers->queue(next.diskPath, next.diskPathW, next.found.fileSize);
    }
  };
  uint64_t totalBytes = 0;
  for (const PackInput& item : items)
    if (!item.found.isFolder) totalBytes += item.found.fileSize;
  observer.filesStarting(totalBytes);
  for (size_t i = 0; ok && i < items.size(); ++i) {
    queueAhead(i);
    const PackInput& item = items[i];
    EntryInfo info = entryInfo(item, options);
    NameField field;
    if (!buildNameField(info.name, info.nameForm, field)) {
      // Too long for the archive's name buffers: left out, like an unreadable file.
      setLastSystemError(206);
      errorReporter().reportOpenError(toSlashPath(item.diskPath).c_str());
      errorReporter().setExitCode(Warning);
      if (jobOf[i] != SIZE_MAX) {
        uint64_t size;
        uint32_t crc;
        bool changed;
        PrepackedEncoder unused;
        workers->take(jobOf[i], size, crc, unused, changed);
      }
      continue;
    }
    if (interruptRequested()) break;
    observer.entryStarting(toSlashPath(item.archiveName));
    // A file left out (reported) gets no line and no streams: they would follow another.
    bool added = true;
    if (info.folder) {
      ok = writer.AddFolder(info);
    } else if (item.IsLink()) {
      ok = addLink(writer, item, info, mainEncoder(), added);
    } else if (jobOf[i] != SIZE_MAX) {
      uint64_t size = 0;
      uint32_t crc = 0;
      PrepackedEncoder packed;
      bool changed = false;
      switch (workers->take(jobOf[i], size, crc, packed, changed)) {
        case ParallelPacker::Outcome::Packed:
          if (changed) tellChanged(item, size, observer);
          ok = writer.AddPackedFile(info, size, crc, packed);
          if (ok) observer.dataPacked(size);
          workers->recycle(std::move(packed.bytes));
          break;
        // One that could not be read goes the usual way, which reports it.
        case ParallelPacker::Outcome::NotRead:
          ok = addFile(writer, item, info, mainEncoder(), observer, added);
          break;
        case ParallelPacker::Outcome::Failed:
          ok = false;
          break;
        // The worker kept it for this thread to report: the run ends here.
        case ParallelPacker::Outcome::OutOfMemory:
          errorReporter().reportMemoryError();  // stops the run
          ok = false;
          break;
      }
    } else {
      ok = addFile(writer, item, info, mainEncoder(), observer, added);
    }
    if (ok && added)
      observer.entryAdded(toSlashPath(item.archiveName), info.folder,
                          info.folder ? 0 : item.found.fileSize,
                          info.folder ? 0 : writer.LastPackedSize());
    if (ok && added) ok = addAttachments(writer, options.attachments, item.archiveName);
  }
  workers.reset();
  observer.filesDone();
  // The sink deletes the unfinished temporary file when the run returns early. A stopped
  // run (a read or write error, memory; said already) is finished by the front end.
  if (errorReporter().stopped()) return {errorReporter().stopCode, ""};
  if (interruptRequested()) return {cancelled(archiveName, observer), ""};
  if (ok) ok = writer.Finish();
  if (errorReporter().stopped()) return {errorReporter().stopCode, ""};
  if (!ok) {
    observer.failed(writer.Error());
    errorReporter().setExitCode(FatalError);
    return {errorReporter().exitCode, writer.Error()};  // the sink deletes the unfinished archive
  }
  sink.Close();
  if (volumes) return splitIntoVolumes(options, archiveName, wholeName, observer);
  std::string why;
  if (!module.empty() && !UpdatePeChecksum(toSlashPath(wholeName), why)) {
    observer.failed(why);
    deleteFileByName(wholeName.c_str(), nullptr);
    errorReporter().setExitCode(WriteFailed);
    return {errorReporter().exitCode, why};
  }
  // A failed test has removed the temporary file and said so.
  if (options.verify && !interruptRequested() &&
      !observer.testWritten({wholeName}, {archiveName}, options.password, archiveName))
    return {errorReporter().exitCode, "the archive written does not test correctly"};
  if (interruptRequested() || !putInPlace(wholeName, archiveName, observer)) {
    deleteFileByName(wholeName.c_str(), nullptr);
    if (interruptRequested()) return {cancelled(archiveName, observer), ""};
    return {errorReporter().exitCode, ""};
  }
  if (!module.empty() && isElfModule(module)) makeExecutable(archiveName.c_str(), nullptr);
  return {errorReporter().exitCode, ""};
}

}  // namespace zuk
