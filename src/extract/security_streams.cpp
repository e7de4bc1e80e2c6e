// "ACL" blocks set the entry's security descriptor, "STM" blocks write one alternate data
// stream as "file:stream". Where the system has neither (POSIX), descriptors are passed over
// and a stream is kept as a named attribute of the file when the file system has them, else
// left out with a note in the log: an archive that merely carries them extracts cleanly.
#include "extract/security_streams.h"

#include "extract/extract_options.h"
#include "extract/service_data_reader.h"
#include "extract/stream_name.h"
#include "platform/disk_file.h"
#include "platform/encodings.h"
#include "platform/engine_hooks.h"
#include "platform/error_reporter.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "platform/file_security.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace zuk {

namespace {

constexpr uint32_t kReadOnly = 0x01;
// Named attributes are small on every file system that has them.
constexpr uint32_t kMaxAttributeSize = 65536;

void applySecurityBlock(ServiceDataReader& reader, const char* name, const WideChar* nameW) {
  if (!ntStreamsAndSecurity()) return;
  GrowBuffer<uint8_t> descriptor;
  if (!reader.ReadServiceData(&descriptor, nullptr)) return;
  const bool withSystemList = requestSecurityPrivileges();
  if (!setFileSecurity(name, nameW, descriptor.items, static_cast<size_t>(descriptor.count),
                       withSystemList)) {
    engineHooks().reportEngineMessage(reader.name, loadMessage(MsgSecurityRefused), name);
    errorReporter().setExitCode(Warning);
  }
}

// The target's attributes and times, taken before its stream is written and put back after.
class TargetState {
 public:
  TargetState(const char* name, const WideChar* nameW) : targetName(name), targetNameW(nameW) {
    found = lookupSingleFile(name, nameW, entry);
    readOnly = found && (entry.attributes & kReadOnly);
    if (readOnly) setAttributes(name, nameW, entry.attributes & ~kReadOnly);
  }
  void restore() {
    if (found) {
      DiskFile target;
      if (target.Open(targetName, targetNameW, true, true))
        rawfile::setTimes(target.handle, &entry.creationTime, &entry.accessTime, &entry.writeTime);
    }
    if (readOnly) setAttributes(targetName, targetNameW, entry.attributes);
  }

 private:
  const char* targetName;
  const WideChar* targetNameW;
  FoundEntry entry = {};
  bool found = false;
  bool readOnly = false;
};

void writeNtStream(ServiceDataReader& reader, const char* name, const WideChar* nameW,
                   const WideChar* stream, size_t units) {
  // Base path: a one-letter name would be taken for a drive.
  WideChar path[kNameCapacity + 2];
  size_t length = 0;
  if (nameW && nameW[0]) {
    for (; nameW[length] && length < kNameCapacity; ++length) path[length + 2] = nameW[length];
  } else if (ansiToWide(name, path + 2, kNameCapacity)) {
    length = wideLength(path + 2);
  }
  size_t start = 2;
  if (length == 1) {
    path[0] = u'.';
    path[1] = u'\\';
    start = 0;
    length = 3;
  }
  WideChar* streamPath = path + start;
  // The whole path must fit the name buffers with its terminator; a cut one would name
  // another stream.
  if (length == 0 || length + units > static_cast<size_t>(kNameCapacity) - 1) {
    errorReporter().setExitCode(DataCorrupt);
    return;
  }
  for (size_t i = 0; i < units; ++i) streamPath[length + i] = stream[i];
  streamPath[length + units] = 0;
  char streamPathA[kNameCapacity];
  if (!wideToAnsi(streamPath, streamPathA, sizeof streamPathA)) {
    errorReporter().setExitCode(DataCorrupt);
    return;
  }

  TargetState target(name, nameW);
  {
    // Destroyed before the target's times are put back; still open here means its data
    // could not be read, and the half-written stream goes.
    DiskFile out;
    if (out.CreateOrReport(streamPathA, streamPath) && reader.ReadServiceData(nullptr, &out))
      out.Close();
  }
  target.restore();
}

// The attribute name of a stream: ":Name" and ":Name:$DATA" both become "Name".
bool attributeName(const WideChar* stream, size_t units, char* out, size_t size) {
  WideChar plain[kNameCapacity];
  size_t n = units - 1;
  static const WideChar kDataType[] = u":$DATA";
  if (n > 6 && memEqual(stream + units - 6, kDataType, 6 * sizeof(WideChar))) n -= 6;
  if (n >= static_cast<size_t>(kNameCapacity)) return false;
  for (size_t i = 0; i < n; ++i) plain[i] = stream[i + 1];
  plain[n] = 0;
  return wideToAnsi(plain, out, size);
}

void noteStreamLeftOut(const char* name, const char* stream, const char* why) {
  char text[kFormatLimit];
  formatText(text, "Stream %.*s of %.*s left out: %s", 200, stream, 600, name, why);
  engineHooks().logText(text);
}

void keepStreamAsAttribute(ServiceDataReader& reader, const char* name, const WideChar* nameW,
                           const WideChar* stream, size_t units) {
  char attribute[kNameCapacity];
  if (!attributeName(stream, units, attribute, sizeof attribute)) {
    noteStreamLeftOut(name, "", "its name is too long");
    return;
  }
  if (reader.serviceBlock.unpSize > kMaxAttributeSize) {
    noteStreamLeftOut(name, attribute, "too large for an extended attribute");
    return;
  }
  GrowBuffer<uint8_t> data;
  if (!reader.ReadServiceData(&data, nullptr)) return;  // the reader recorded the damage
  TargetState target(name, nameW);
  const NamedAttributeResult result =
      storeNamedAttribute(name, nameW, attribute, data.items, static_cast<size_t>(data.count));
  target.restore();
  if (result == NamedAttributeResult::Unsupported)
    noteStreamLeftOut(name, attribute, "the file system has no extended attributes");
  else if (result == NamedAttributeResult::Failed)
    noteStreamLeftOut(name, attribute, "the extended attribute was refused");
}

void writeStreamBlock(ServiceDataReader& reader, const char* name, const WideChar* nameW) {
  const GrowBuffer<uint8_t>& subData = reader.serviceBlock.subData;
  const size_t units = static_cast<size_t>(subData.count / 2);
  if (units >= static_cast<size_t>(kNameCapacity)) {
    errorReporter().setExitCode(DataCorrupt);
    return;
  }
  WideChar stream[kNameCapacity];
  bytesLEToWide(subData.items, stream, units);
  // The name is archive data appended to a path: it must name a stream of the target.
  if (!isSafeStreamName(stream, units)) {
    errorReporter().setExitCode(DataCorrupt);
    return;
  }
  if (ntStreamsAndSecurity())
    writeNtStream(reader, name, nameW, stream, units);
  else
    keepStreamAsAttribute(reader, name, nameW, stream, units);
}

}  // namespace

void ApplyServiceBlock(const ExtractOptions& options, const char* name, ServiceDataReader& reader,
                       const WideChar* nameW) {
  const char* blockName = reader.serviceBlock.fileName;
  if (options.restoreSecurity && strEqual(blockName, "ACL"))
    applySecurityBlock(reader, name, nameW);
  else if (strEqual(blockName, "STM"))
    writeStreamBlock(reader, name, nameW);
}

}  // namespace zuk
