/*
 * Builds the test installers in-process. The archive is written with ArchiveWriter: the script as
 * its comment, then each file with its data written repeat times and followed by its ACL and
 * stream service blocks, then one folder entry per folder, then Finish. Without volumes, the
 * module with its translation and then the archive go into one file. With volumes, the archive
 * alone is first written to a temporary ".whole" file, which writeVolumes cuts and which is then
 * deleted.
 */
#include "wine/installer_builder.h"

#include <cstdio>
#include <memory>
#include <set>

#include "pack/archive_writer.h"
#include "pack/byte_sink.h"
#include "pack/installer.h"
#include "pack/lz_encoder.h"
#include "pack/volume_writer.h"

namespace zuk::test {

namespace {

// Widens each char to one UTF-16 unit, which gives the right text only for ASCII names.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Every entry gets the same fixed time, so the replace prompt has a known date to show.
EntryInfo entryInfo(const std::string& name) {
  EntryInfo info;
  info.name = wide(name);
  info.mtime.year = 2024;
  info.mtime.month = 5;
  info.mtime.day = 6;
  info.mtime.hour = 7;
  info.mtime.minute = 8;
  return info;
}

// A file's descriptor and streams as the service blocks that follow it.
bool addAttachments(ArchiveWriter& writer, const Attachments& file) {
  bool ok = true;
  if (!file.descriptor.empty()) {
    ServiceInfo acl;
    acl.name = "ACL";
    acl.data = file.descriptor;
    ok = writer.AddService(acl);
  }
  for (const auto& [name, data] : file.streams) {
    if (!ok) break;
    ServiceInfo stream;
    stream.name = "STM";
    // Each character becomes a UTF-16LE unit: its byte, then a zero byte.
    for (char c : name) {  // the names used here are ASCII
      stream.subData.push_back(static_cast<uint8_t>(c));
      stream.subData.push_back(0);
    }
    stream.data.assign(data.begin(), data.end());
    ok = writer.AddService(stream);
  }
  return ok;
}

bool writeArchive(ByteSink& sink, const InstallerPlan& plan, std::string& error) {
  ArchiveWriter writer(sink);
  ArchiveOptions options;
  options.encryption.password = plan.password;
  std::unique_ptr<LzEncoder> lz;
  // Without compress, lz stays null, and the null pointer is what BeginFile receives.
  if (plan.compress) lz.reset(new LzEncoder(1, true));
  bool ok = writer.Start(options);
  if (ok && !plan.script.empty())
    ok = writer.AddComment(std::vector<uint8_t>(plan.script.begin(), plan.script.end()), false);
  for (const PackedFile& file : plan.files) {
    if (!ok) break;
    EntryInfo info = entryInfo(file.name);
    info.attributes = file.attributes;
    // The declared size is the whole repeated size, so 1 MiB of data with repeat 4096 declares 4
    // GiB while only 1 MiB is held in memory.
    ok = writer.BeginFile(info, file.data.size() * file.repeat, lz.get());
    for (uint64_t i = 0; ok && i < file.repeat; ++i)
      ok = writer.WriteData(file.data.data(), file.data.size());
    // EndFile is skipped once a step has failed, and ok stays false.
    ok = ok && writer.EndFile();
    // Attachments are matched by file name and written right after their file, in plan order;
    // every matching entry is added.
    for (const Attachments& a : plan.attachments)
      if (a.file == file.name) ok = ok && addAttachments(writer, a);
  }
  // Folder entries follow all the files, in the sorted order foldersOf returns.
  for (const std::string& folder : foldersOf(plan.files)) {
    if (!ok) break;
    EntryInfo info = entryInfo(folder);
    info.folder = true;
    ok = writer.AddFolder(info);
  }
  ok = ok && writer.Finish();
  // Any failure reports the writer's own message.
  if (!ok) error = writer.Error();
  return ok;
}

}  // namespace

std::vector<std::string> foldersOf(const std::vector<PackedFile>& files) {
  std::set<std::string> folders;
  // Each backslash yields the prefix before it, so "a\b\c.txt" adds "a" and "a\b". The set drops
  // duplicates and sorts them, and since a prefix sorts before its longer strings, parents come
  // first.
  for (const PackedFile& file : files)
    for (size_t at = file.name.find('\\'); at != std::string::npos;
         at = file.name.find('\\', at + 1))
      folders.insert(file.name.substr(0, at));
  return std::vector<std::string>(folders.begin(), folders.end());
}

bool buildInstaller(const std::string& modulePath, const std::string& outPath,
                    const InstallerPlan& plan, std::vector<std::string>& volumes,
                    std::string& error) {
  volumes.clear();
  if (plan.volumeSize == 0) {
    FileSink sink;
    if (!sink.Create(outPath)) {
      error = "cannot create " + outPath;
      return false;
    }
    const std::vector<uint8_t> translation(plan.translation.begin(), plan.translation.end());
    bool ok = writeInstallerModule(modulePath, sink, error, translation) &&
              writeArchive(sink, plan, error);
    // Close runs even after a failed write, but a failed write keeps its own error message.
    if (!sink.Close() && ok) {
      error = "cannot write " + outPath;
      ok = false;
    }
    if (ok) volumes.push_back(outPath);
    return ok;
  }
  // Volumes: the whole archive first, then cut behind the module.
  const std::string whole = outPath + ".whole";
  {
    FileSink sink;
    bool ok = sink.Create(whole) && writeArchive(sink, plan, error);
    // Any failure removes the partial whole file; error keeps the writer's reason if one was set.
    if (!sink.Close() || !ok) {
      if (error.empty()) error = "cannot write " + whole;
      std::remove(whole.c_str());
      return false;
    }
  }
  VolumeSettings settings;
  settings.volumeSize = plan.volumeSize;
  settings.password = plan.password;
  settings.modulePath = modulePath;
  settings.translation.assign(plan.translation.begin(), plan.translation.end());
  // The first volume's name is derived from outPath, and writeVolumes fills volumes with each file
  // it writes.
  const bool ok = writeVolumes(whole, firstVolumeName(outPath, false), settings, volumes, error);
  std::remove(whole.c_str());
  return ok;
}

}  // namespace zuk::test
