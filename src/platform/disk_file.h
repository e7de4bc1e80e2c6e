// DiskFile: one OS file with its names. Chooses wide or ANSI system calls, reports its
// own failures through the ErrorReporter (a failed read, write, seek or close stops the
// run: the caller returns), and registers itself in the process-wide open file table so
// that the end of a stopped run can close everything and delete unfinished outputs.
#pragma once

#include "platform/file_times.h"

namespace zuk {

enum class SeekFrom : int { Begin = 0, Current = 1, End = 2 };

class DiskFile {
 public:
  DiskFile();
  // Deletes the file when this object created it and it is still open, else closes it.
  virtual ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool Open(const char* name, const WideChar* nameW, bool update = false, bool shareWrite = false);
  bool OpenOrReport(const char* name, const WideChar* nameW);
  // Opens an input to pack for reading: a regular file only. A named pipe, device or
  // socket (also one put in a file's place since it was listed) is refused at once, never
  // waited on, with lastSystemError kErrorNotRegularFile. Reports nothing.
  bool OpenInput(const char* name, const WideChar* nameW);
  // OpenInput on any thread: the file stays out of the open-file table, which belongs to
  // the main thread, and reads report nothing either (they give -1 on failure).
  bool OpenUnlisted(const char* name, const WideChar* nameW);
  bool Create(const char* name, const WideChar* nameW);
  bool CreateOrReport(const char* name, const WideChar* nameW);
  bool Close();
  bool Delete();
  // The count read (possibly short), or -1 on failure (reported, when errors are, as a
  // read error that stops the run).
  int32_t Read(void* buffer, uint32_t count);
  // False when the bytes could not be written: reporting errors, Retry/Cancel was asked
  // and Cancel stopped the run with WriteFailed.
  bool Write(const void* buffer, uint32_t count);
  // False on failure (reported as a seek error that stops the run, when errors are).
  bool Seek(int64_t offset, SeekFrom method);
  int64_t Tell();
  int64_t Length();
  void SetLength(int64_t size);
  bool Truncate();
  uint8_t GetByte();
  void SetTimes(const FileStamp* modified, const FileStamp* created, const FileStamp* accessed);
  bool SetAttributesByName(uint32_t attributes);
  // Unix permission bits on the open file (see permissionsToRestore); true where the system
  // has none.
  bool SetUnixPermissions(uint32_t mode);
  bool IsDevice();
  bool IsOpen() const { return handle != kInvalidHandle; }

  // Closes every registered file (deleting those it created); used at the end of a stopped
  // run.
  static bool CloseAll();

  OsHandle handle;
  bool created;
  bool reportErrors;
  char name[kNameCapacity];
  WideChar nameW[kNameCapacity];
  uint32_t closeCount;

 private:
  bool listed = false;  // in the open-file table
  // Where the handle stands when a seek has told it and only this object's reads, writes and
  // seeks have moved it since; -1 when unknown (just opened, after any failure, or a pipe,
  // which never answers a seek). Spares the system a seek to where the file already is and
  // every Tell: the archive reader asks both for each header.
  int64_t position = -1;
  void StoreNames(const char* ansi, const WideChar* wide);
  // Takes the handle just opened for the stored names; list: into the open-file table.
  bool TakeHandle(OsHandle opened, bool list);
};

constexpr int kOpenFileTableSize = 256;

// Raw file operations of the backend. Handles are kInvalidHandle on failure; reads give -1
// on failure. Wide names are used when useWide is set.
namespace rawfile {
OsHandle open(const char* name, const WideChar* nameW, bool useWide, bool update, bool shareWrite);
OsHandle create(const char* name, const WideChar* nameW, bool useWide);
// For reading, a regular file only (see DiskFile::OpenInput); nothing blocks on the way.
OsHandle openInput(const char* name, const WideChar* nameW, bool useWide);
int32_t read(OsHandle h, void* buffer, uint32_t count);
// True when all bytes were written; *written receives the count written either way.
bool write(OsHandle h, const void* buffer, uint32_t count, uint32_t* written);
// The new absolute position, or -1 on failure.
int64_t seek(OsHandle h, int64_t offset, SeekFrom method);
// Ends the file at the position, which is at (the handle's position, as the caller knows).
bool truncate(OsHandle h, int64_t at);
bool close(OsHandle h);
bool isDevice(OsHandle h);
// Each time may be null (left unchanged).
bool setTimes(OsHandle h, const FileTime* creation, const FileTime* access, const FileTime* write);
// mode as given (POSIX); true without doing anything on Windows.
bool setPermissions(OsHandle h, uint32_t mode);

// Tests inject failures here: a hook that returns true has handled the call itself.
struct FaultHooks {
  bool (*write)(OsHandle h, const void* buffer, uint32_t count, uint32_t* written, bool* ok);
  bool (*read)(OsHandle h, void* buffer, uint32_t count, int32_t* result);
  bool (*seek)(OsHandle h, int64_t offset, SeekFrom method, int64_t* result);
  bool (*close)(OsHandle h, bool* ok);
};
extern FaultHooks faultHooks;
}  // namespace rawfile

}  // namespace zuk
