/*
 * Wraps a raw OS handle with its ANSI and wide names, caches the file position, and reports
 * failures through errorReporter unless reportErrors is cleared. Every raw call goes through a
 * wrapper that lets a test hook take the call over. Opening or creating a file puts the object
 * into a fixed table of 256 slots, and destruction or a successful close takes it out again.
 * CloseAll can then close the rest after a stopped run and delete the outputs this process
 * created.
 */
#include "platform/disk_file.h"

#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/system.h"

namespace zuk {

namespace rawfile {
FaultHooks faultHooks = {nullptr, nullptr, nullptr, nullptr};
}  // namespace rawfile

namespace {

DiskFile* gOpenFiles[kOpenFileTableSize];
int gCloseAllDepth = 0;

// Devices and pipes may refuse large reads; this size is retried once.
constexpr uint32_t kDeviceReadSize = 20000;

// Wide calls are used only when ntMajorVersion is nonzero and a non-empty wide name exists.
bool useWide(const WideChar* nameW) { return ntMajorVersion() != 0 && nameW && nameW[0]; }

// An object already in the table is not added twice, so reopening the same object keeps one slot.
void registerFile(DiskFile* f) {
  for (DiskFile*& slot : gOpenFiles)
    if (slot == f) return;
  for (DiskFile*& slot : gOpenFiles)
    if (!slot) {
      slot = f;
      return;
    }
  // A full table leaves the file unregistered: it works, but finishing a stopped run will
  // not close it (its owner still does, on the way back).
}

// Clears every slot holding f, not only the first one.
void unregisterFile(DiskFile* f) {
  for (DiskFile*& slot : gOpenFiles)
    if (slot == f) slot = nullptr;
}

// A fault hook that returns true supplies the result and the real call is skipped; the other three
// wrappers follow the same rule.
int32_t rawRead(OsHandle h, void* buffer, uint32_t count) {
  int32_t result;
  if (rawfile::faultHooks.read && rawfile::faultHooks.read(h, buffer, count, &result))
    return result;
  return rawfile::read(h, buffer, count);
}

bool rawWrite(OsHandle h, const void* buffer, uint32_t count, uint32_t* written) {
  bool ok;
  if (rawfile::faultHooks.write && rawfile::faultHooks.write(h, buffer, count, written, &ok))
    return ok;
  return rawfile::write(h, buffer, count, written);
}

int64_t rawSeek(OsHandle h, int64_t offset, SeekFrom method) {
  int64_t result;
  if (rawfile::faultHooks.seek && rawfile::faultHooks.seek(h, offset, method, &result))
    return result;
  return rawfile::seek(h, offset, method);
}

bool rawClose(OsHandle h) {
  bool ok;
  if (rawfile::faultHooks.close && rawfile::faultHooks.close(h, &ok)) return ok;
  return rawfile::close(h);
}

}  // namespace

DiskFile::DiskFile() : handle(kInvalidHandle), created(false), reportErrors(true), closeCount(0) {
  name[0] = 0;
  nameW[0] = 0;
}

// Deleting rather than closing a created file means an output still open at destruction is treated
// as unfinished.
DiskFile::~DiskFile() {
  if (IsOpen()) {
    if (created)
      Delete();
    else
      Close();
  }
  // Whatever happened above, the table must not point at a destroyed object.
  if (listed) unregisterFile(this);
}

void DiskFile::StoreNames(const char* ansi, const WideChar* wide) {
  // Element by element, so that a name taken from this object's own buffers is safe.
  int i = 0;
  if (wide)
    for (; i < kNameCapacity - 1 && wide[i]; ++i) nameW[i] = wide[i];
  nameW[i] = 0;
  // Without an ANSI name, one is converted from the wide name; a failed conversion leaves it
  // empty.
  if (ansi) {
    for (i = 0; i < kNameCapacity - 1 && ansi[i]; ++i) name[i] = ansi[i];
    name[i] = 0;
  } else if (!wide || !wideToAnsi(nameW, name, sizeof(name))) {
    name[0] = 0;
  }
}

bool DiskFile::TakeHandle(OsHandle opened, bool list) {
  handle = opened;
  // A new handle makes the cached position unknown, and an opened file is never marked for
  // deletion.
  position = -1;
  created = false;
  if (!IsOpen()) return false;
  if (list) {
    registerFile(this);
    listed = true;
  }
  return true;
}

bool DiskFile::Open(const char* fileName, const WideChar* fileNameW, bool update, bool shareWrite) {
  if (IsOpen()) Close();
  StoreNames(fileName, fileNameW);
  return TakeHandle(rawfile::open(name, nameW, useWide(nameW), update, shareWrite), true);
}

bool DiskFile::OpenInput(const char* fileName, const WideChar* fileNameW) {
  if (IsOpen()) Close();
  StoreNames(fileName, fileNameW);
  return TakeHandle(rawfile::openInput(name, nameW, useWide(nameW)), true);
}

bool DiskFile::OpenUnlisted(const char* fileName, const WideChar* fileNameW) {
  if (IsOpen()) Close();
  StoreNames(fileName, fileNameW);
  // Nothing here sets reportErrors again, so later opens and reads through this object report
  // nothing either.
  reportErrors = false;
  return TakeHandle(rawfile::openInput(name, nameW, useWide(nameW)), false);
}

bool DiskFile::OpenOrReport(const char* fileName, const WideChar* fileNameW) {
  if (Open(fileName, fileNameW)) return true;
  errorReporter().reportOpenError(name);
  return false;
}

bool DiskFile::Create(const char* fileName, const WideChar* fileNameW) {
  if (IsOpen()) Close();
  StoreNames(fileName, fileNameW);
  handle = rawfile::create(name, nameW, useWide(nameW));
  position = -1;
  // Only a file that really was made here may be deleted as unfinished.
  created = IsOpen();
  if (!created) return false;
  registerFile(this);
  listed = true;
  return true;
}

bool DiskFile::CreateOrReport(const char* fileName, const WideChar* fileNameW) {
  if (Create(fileName, fileNameW)) return true;
  ErrorReporter& reporter = errorReporter();
  reporter.setExitCode(CreateFailed);
  reporter.reportCreateError(name);
  return false;
}

bool DiskFile::Close() {
  bool ok = true;
  if (IsOpen()) {
    ok = rawClose(handle);
    // Only a failed close inside CloseAll keeps the slot, so CloseAll can tell.
    if (listed && (ok || gCloseAllDepth == 0)) {
      unregisterFile(this);
      listed = false;
    }
    handle = kInvalidHandle;
    position = -1;
  }
  // closeCount counts every call, also a call on a file that was not open.
  ++closeCount;
  if (!ok && reportErrors) errorReporter().reportCloseError(name);
  return ok;
}

bool DiskFile::Delete() {
  if (IsOpen()) Close();
  // The name is deleted even when the close failed; the result is that of the deletion alone.
  return deleteFileByName(name, nameW);
}

int32_t DiskFile::Read(void* buffer, uint32_t count) {
  int32_t got = rawRead(handle, buffer, count);
  // A failed read larger than kDeviceReadSize on a device is tried once more with that size, so a
  // failed 65536-byte request then reads at most 20000 bytes.
  if (got == -1 && count > kDeviceReadSize && rawfile::isDevice(handle))
    got = rawRead(handle, buffer, kDeviceReadSize);
  if (got < 0)
    position = -1;
  else if (position >= 0)
    position += got;
  if (got == -1 && reportErrors) errorReporter().reportReadError(name);
  return got;
}

bool DiskFile::Write(const void* buffer, uint32_t count) {
  if (count == 0) return true;
  for (;;) {
    uint32_t written = 0;
    if (rawWrite(handle, buffer, count, &written)) {
      // A true result means every byte went out, so position advances by the whole count.
      if (position >= 0) position += count;
      return true;
    }
    position = -1;
    if (!reportErrors) return false;
    ErrorReporter& reporter = errorReporter();
    // A stopped run asks nothing more.
    if (reporter.stopped() || !reporter.askRetryWrite(name)) {
      reporter.reportWriteError(name);
      return false;
    }
    // After a partial write the handle is moved back by the bytes written, so the retry writes the
    // whole buffer from where it started; this Seek goes through Tell, which asks the system
    // because position was just set to -1.
    if (written > 0 && written < count &&
        !Seek(-static_cast<int64_t>(written), SeekFrom::Current))
      return false;
  }
}

bool DiskFile::Seek(int64_t offset, SeekFrom method) {
  if (!IsOpen()) return false;
  // A negative relative offset is made absolute first: at position 40, Seek(-8, Current) goes to
  // 32, and with a length of 100, Seek(-4, End) goes to 96.
  if (offset < 0 && method != SeekFrom::Begin) {
    offset += method == SeekFrom::Current ? Tell() : Length();
    method = SeekFrom::Begin;
  }
  // A seek to the cached position makes no system call.
  if (method == SeekFrom::Begin && position >= 0 && offset == position) return true;
  position = rawSeek(handle, offset, method);
  if (position != -1) return true;
  if (reportErrors) errorReporter().reportSeekError(name);
  return false;
}

int64_t DiskFile::Tell() {
  if (position >= 0) return position;
  position = rawSeek(handle, 0, SeekFrom::Current);
  if (position == -1 && reportErrors) errorReporter().reportSeekError(name);
  return position;
}

int64_t DiskFile::Length() {
  // Measured by seeking to the end and then back to the saved position.
  const int64_t saved = Tell();
  Seek(0, SeekFrom::End);
  const int64_t length = Tell();
  Seek(saved, SeekFrom::Begin);
  return length;
}

void DiskFile::SetLength(int64_t size) {
  // The raw seek sets position directly, so Tell inside Truncate uses it without another system
  // call; afterwards the file is rewound to its start.
  position = rawSeek(handle, size, SeekFrom::Begin);
  if (position == -1) return;
  Truncate();
  Seek(0, SeekFrom::Begin);
}

bool DiskFile::Truncate() {
  const int64_t at = Tell();
  return at >= 0 && rawfile::truncate(handle, at);
}

uint8_t DiskFile::GetByte() {
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

void DiskFile::SetTimes(const FileStamp* modified, const FileStamp* created_,
                        const FileStamp* accessed) {
  FileTime m = 0, c = 0, a = 0;
  const bool hasModified = modified && stampIsSet(*modified);
  const bool hasCreated = created_ && stampIsSet(*created_);
  const bool hasAccessed = accessed && stampIsSet(*accessed);
  if (hasModified) m = stampToFileTime(*modified);
  if (hasCreated) c = stampToFileTime(*created_);
  if (hasAccessed) a = stampToFileTime(*accessed);
  // With no stamp set, the file is left alone; rawfile::setTimes takes creation, access and write
  // in that order, unlike this method's parameters.
  if (!hasModified && !hasCreated && !hasAccessed) return;
  rawfile::setTimes(handle, hasCreated ? &c : nullptr, hasAccessed ? &a : nullptr,
                    hasModified ? &m : nullptr);
}

bool DiskFile::SetAttributesByName(uint32_t attributes) {
  return setAttributes(name, nameW, attributes);
}

bool DiskFile::SetUnixPermissions(uint32_t mode) {
  return rawfile::setPermissions(handle, permissionsToRestore(mode));
}

bool DiskFile::IsDevice() { return rawfile::isDevice(handle); }

bool DiskFile::CloseAll() {
  // While gCloseAllDepth is nonzero, a failed Close keeps the file's slot, so this loop clears
  // only the slots whose close or delete succeeded and returns false when any remain.
  ++gCloseAllDepth;
  bool all = true;
  for (DiskFile*& slot : gOpenFiles) {
    DiskFile* f = slot;
    if (!f) continue;
    // The file stops reporting errors here, so a failure during cleanup neither asks nor reports.
    f->reportErrors = false;
    const bool ok = f->created ? f->Delete() : f->Close();
    if (ok)
      slot = nullptr;
    else
      all = false;
  }
  --gCloseAllDepth;
  return all;
}

}  // namespace zuk
