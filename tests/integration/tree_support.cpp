// File times and the write permission, as each system keeps them.
#include "integration/tree_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace zuk::test {

#ifdef _WIN32

namespace {

// 100 ns units from 1601 to 1970.
constexpr long long kEpochOffset = 116444736000000000LL;

}  // namespace

void setTime(const fs::path& p, long seconds, long hundredNs) {
  // Worked example: 1600000000 s and 1234567 units give 116444736000000000 + 16000000000000000 +
  // 1234567 = 132444736001234567.
  const long long units = kEpochOffset + static_cast<long long>(seconds) * 10000000LL + hundredNs;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(units);
  time.dwHighDateTime = static_cast<DWORD>(units >> 32);
  // Backup semantics open folders too.
  HANDLE h = CreateFileW(p.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A path that cannot be opened is left unchanged without any error.
  if (h == INVALID_HANDLE_VALUE) return;
  // No creation time is passed; access and modification get the same value.
  SetFileTime(h, nullptr, &time, &time);
  CloseHandle(h);
}

long long modifiedNs(const fs::path& p) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(p.wstring().c_str(), GetFileExInfoStandard, &data)) return 0;
  const long long units = (static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                          data.ftLastWriteTime.dwLowDateTime;
  // Reverses setTime: 132444736001234567 gives 16000000001234567 units, times 100 =
  // 1600000000123456700 ns.
  return (units - kEpochOffset) * 100;
}

bool isWritable(const fs::path& p) {
  const DWORD attributes = GetFileAttributesW(p.wstring().c_str());
  // A missing path reports INVALID_FILE_ATTRIBUTES and so counts as not writable.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

#else

void setTime(const fs::path& p, long seconds, long hundredNs) {
  struct timespec times[2];
  times[0].tv_sec = seconds;
  // 1234567 units become 123456700 ns, under the one-second bound of tv_nsec for any hundredNs
  // below 10000000.
  times[0].tv_nsec = hundredNs * 100;
  times[1] = times[0];
  // Flags 0 follows a symbolic link; a failure is ignored, as on Windows.
  utimensat(AT_FDCWD, p.c_str(), times, 0);
}

long long modifiedNs(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

bool isWritable(const fs::path& p) {
  struct stat st;
  // Only the owner's write bit counts, not whether the current user may write.
  return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

#endif

}  // namespace zuk::test
