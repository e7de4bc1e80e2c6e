// Small file-system operations by name. Each takes an ANSI name and an optional wide name
// and uses the wide system call when ntMajorVersion() is not 0 and the wide name is not
// empty, the ANSI call otherwise.
#pragma once

#include "platform/file_times.h"

namespace zuk {

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrVolumeLabel = 0x08;  // only in archives made by old systems
constexpr uint32_t kAttrFolder = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// 0 created; 2 a parent is missing; 1 any other failure (an existing folder included).
int createFolder(const char* name, const WideChar* nameW, uint32_t attributes);
// Creates every folder on the way to the path (only the backslash separates); reports nothing.
void createPath(const char* name, const WideChar* nameW, bool skipLast);
// NT family only; read-only targets are unlocked for the change and locked again.
void setTimesByName(const char* name, const WideChar* nameW, const FileStamp* modified,
                    const FileStamp* created, const FileStamp* accessed);
bool fileExists(const char* name, const WideChar* nameW);
// Whether anything has the name: a file, a folder or a link, even one that leads nowhere
// (fileExists or isSymbolicLink, in one question to the system).
bool nameTaken(const char* name, const WideChar* nameW);
uint32_t getAttributes(const char* name, const WideChar* nameW);
bool setAttributes(const char* name, const WideChar* nameW, uint32_t attributes);
inline bool clearAttributes(const char* name, const WideChar* nameW) {
  return setAttributes(name, nameW, 0);
}
inline bool isFolderAttribute(uint32_t attributes) {
  return attributes != kInvalidAttributes && (attributes & kAttrFolder) != 0;
}
bool deleteFileByName(const char* name, const WideChar* nameW);
// Makes the folder the current one, so that later names are taken relative to it.
bool enterFolder(const char* name, const WideChar* nameW);
// Renames by ANSI names (used to move a clashing short alias out of the way).
bool moveFile(const char* from, const char* to);
// Renames from over to in one step, replacing a file named to; a finished output takes the
// place of the old one only once it is complete.
bool replaceFile(const char* from, const char* to);

// What a name leads to, without following a symbolic link at its end.
enum class PathKind { Missing, RegularFile, Other };
PathKind pathKind(const char* name);

// What tells one file on disk from another under any of its names: the device and the
// inode, or the volume serial number and the file index.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && index == other.index;
  }
};
// False when the file cannot be reached (nothing is reported).
bool fileIdentity(const char* name, const WideChar* nameW, FileIdentity& identity);
// Whether the file system takes names that differ only in case for one file: Windows
// does, a POSIX one does not ("Makefile" and "makefile" are two files there).
bool fileNamesIgnoreCase();
// Lets everyone read and run the file and its owner write it (rwxr-xr-x): an installer made
// for POSIX. Windows has nothing to set and answers true.
bool makeExecutable(const char* name, const WideChar* nameW);

// Unix modes and symbolic links. Only a POSIX system has them: there the packer records
// them (host kHostUnix) and extraction restores them; the Windows backend answers false to
// every query and the engine keeps to attributes.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixLink = 0120000;
constexpr uint32_t kUnixFolder = 0040000;
constexpr uint32_t kUnixRegular = 0100000;
// The special kinds, which hold no data to pack.
constexpr uint32_t kUnixFifo = 0010000;
constexpr uint32_t kUnixCharDevice = 0020000;
constexpr uint32_t kUnixBlockDevice = 0060000;
constexpr uint32_t kUnixSocket = 0140000;
constexpr uint32_t kUnixPermissions = 0777;
bool systemHasUnixModes();
// The mode (type and permission bits) of name itself: a link at its end is not followed.
bool unixModeOf(const char* name, const WideChar* nameW, uint32_t& mode);
// The target of the link name, zero-terminated; -1 when name is no link or the target does
// not fit in capacity - 1 bytes, else the target's length.
int readLinkTarget(const char* name, const WideChar* nameW, char* target, size_t capacity);
// Makes name a symbolic link to target, taken byte for byte as the system's path.
bool createSymbolicLink(const char* target, const char* name, const WideChar* nameW);
bool isSymbolicLink(const char* name, const WideChar* nameW);
// The modification time of the link name itself (its target is left alone).
bool getLinkTime(const char* name, const WideChar* nameW, FileStamp& modified);
bool setLinkTime(const char* name, const WideChar* nameW, const FileStamp& modified);
// Whether a folder on the way to name is a symbolic link. The first trustedParts folders
// (those of a destination the user named) are not looked at, nor is the last part of name.
// Each folder is looked at without following it, before anything is created below it.
bool leadsThroughLink(const char* name, const WideChar* nameW, size_t trustedParts);
// The permission bits of mode (rwx for owner, group and others; set-id and sticky bits are
// never given) less the process's umask.
uint32_t permissionsToRestore(uint32_t mode);
bool setUnixPermissions(const char* name, const WideChar* nameW, uint32_t mode);

// The error of the last failed system call, in Win32 terms (2 file not found, 3 path not
// found, 18 no more files, 183 already exists ...).
uint32_t lastSystemError();
void setLastSystemError(uint32_t code);
// A few words for an error of lastSystemError ("access denied", "disk full" ...); null
// for 0 and for codes without a text.
const char* systemErrorText(uint32_t code);
constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;
constexpr uint32_t kErrorNoMoreFiles = 18;
// Our own reasons (customer codes of the Win32 range): refused for a symbolic link.
constexpr uint32_t kErrorThroughLink = 0x20000001;
constexpr uint32_t kErrorLinkLeavesFolder = 0x20000002;
// Refused for reading as an input: a named pipe, device or socket (DiskFile::OpenInput).
constexpr uint32_t kErrorNotRegularFile = 0x20000003;

}  // namespace zuk
