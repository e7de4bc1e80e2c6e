// The texts the prompts show: a file's size grouped in thousands and its modification time
// as a local date and time (the replace prompt), the file browser's filter list.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace zuk {

// Big enough for any 64-bit size with separators and the word "bytes" after it.
constexpr size_t kPromptTextCapacity = 128;

// value grouped by thousands with the locale's separator ("1,234,567"), no decimals.
void formatGroupedNumber(uint64_t value, char* dest, size_t destSize);
// "<size> bytes".
void formatSizeText(uint64_t value, char* dest, size_t destSize);
// "modified on <date> <time>" in the user's default formats, without seconds.
void formatModifiedText(const SYSTEMTIME& time, char* dest, size_t destSize);
// A file time in UTC, shown in local time. False when it cannot be converted.
bool formatFileTimeText(const FILETIME& utc, char* dest, size_t destSize);
// An archive's DOS stamp (date in the high half) is local time already: shown unconverted.
bool formatDosTimeText(uint32_t dosTime, char* dest, size_t destSize);

// The filter list of the file browser: the volume's name as its own filter when given, then
// "All files"; every string terminated and the list ending in an empty one. Returns the
// bytes used, all terminators included.
size_t buildFileFilter(const char* filterName, const char* allFilesText, char* dest,
                       size_t destSize);

}  // namespace zuk
