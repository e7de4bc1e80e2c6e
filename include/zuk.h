/* zuk.h: the Zuk engine for programs that embed it (libzuk.so / libzuk.a; pkg-config zuk).
 *
 * Open an archive (a file or bytes in memory), walk its entries, extract them to a folder,
 * to memory or through a write callback, test it, or create one from files. Usable from C
 * and C++.
 *
 * Every call returns a zuk_result. The library never prints and never asks: messages are
 * kept in the handle (zuk_last_error), an existing file is replaced or kept as the handle's
 * options say, and the only password is the one given.
 *
 * Names are UTF-8 and use '/' between folders, in both directions.
 *
 * Threads: the engine keeps process-wide state (the open-file table, the result of the
 * running call). Use the library from one thread at a time; handles may be kept and used
 * in turn from any thread.
 */
#ifndef ZUK_H
#define ZUK_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(ZUK_SHARED)
#if defined(ZUK_BUILDING_LIBRARY)
#define ZUK_API __declspec(dllexport)
#else
#define ZUK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(ZUK_BUILDING_LIBRARY)
#define ZUK_API __attribute__((visibility("default")))
#else
#define ZUK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call came to. The values are the zuk command's exit codes; ZUK_BAD_ARGUMENT is
 * the library's own (the call itself was wrong) and never an engine result. When a call
 * meets several problems, the code is the one the engine ranks highest, as for the
 * command. */
typedef enum zuk_result {
  ZUK_OK = 0,
  ZUK_WARNING = 1,      /* done, with something left out: nothing matched, an unknown
                           method, a damaged entry header, a link leading outside */
  ZUK_FATAL = 2,        /* not an archive, an encrypted archive without its password,
                           a read error, a failure while creating */
  ZUK_DATA_CORRUPT = 3, /* a CRC failed (or a wrong password), a damaged archive header,
                           an archive cut short */
  ZUK_BAD_ARGUMENT = 4, /* a null pointer, an index past the last entry, a buffer too
                           small; nothing was done */
  ZUK_WRITE_FAILED = 5, /* an output could not be written */
  ZUK_OPEN_FAILED = 6,  /* the archive or an input could not be opened */
  ZUK_OUT_OF_MEMORY = 8,
  ZUK_CREATE_FAILED = 9, /* a file or folder could not be created */
  ZUK_CANCELLED = 255    /* the progress callback asked to stop */
} zuk_result;

/* A short English name of a result ("ok", "data corrupt" ...); never null. */
ZUK_API const char* zuk_result_text(zuk_result result);

/* The library's version, "MAJOR.MINOR.PATCH". */
ZUK_API const char* zuk_version(void);

typedef struct zuk_archive zuk_archive;

/* Called while data is read or written: entry is the name of the entry (or input file)
 * being worked on, done and total count bytes of the whole archive (or of all inputs).
 * Return nonzero to stop: the call then ends with ZUK_CANCELLED. */
typedef int (*zuk_progress_fn)(void* context, const char* entry, uint64_t done, uint64_t total);

/* Takes the next size bytes of an entry being extracted; return nonzero to stop (the call
 * then ends with ZUK_CANCELLED). */
typedef int (*zuk_write_fn)(void* context, const void* data, size_t size);

/* ---- Opening ---------------------------------------------------------------------- */

/* Opens the archive (or installer) at path; password may be null (needed for encrypted
 * entries, and to open an archive whose names are encrypted). The entries are read once
 * here. On success *out is the handle; on failure *out is still a handle (unless out is
 * null or memory ran out) whose zuk_last_error says why: close it with zuk_close. */
ZUK_API zuk_result zuk_open_file(const char* path, const char* password, zuk_archive** out);

/* The same for an archive held in memory. The bytes are copied: the caller may free them
 * once this returns. */
ZUK_API zuk_result zuk_open_memory(const void* data, size_t size, const char* password,
                                   zuk_archive** out);

/* Closes the handle and wipes its password; null is ignored. */
ZUK_API void zuk_close(zuk_archive* archive);

/* The messages of the last call that did not end in ZUK_OK, one per line ("" when there are
 * none); valid until the next call on this handle. A null handle gives "". */
ZUK_API const char* zuk_last_error(const zuk_archive* archive);

/* ---- Options ------------------------------------------------------------------------ */

/* Whether extraction replaces a file that exists (nonzero, the default) or keeps it. */
ZUK_API void zuk_set_replace(zuk_archive* archive, int replace_existing);

/* Progress and cancel for the calls that follow on this handle; null removes it. */
ZUK_API void zuk_set_progress(zuk_archive* archive, zuk_progress_fn progress, void* context);

/* ---- Entries ------------------------------------------------------------------------ */

typedef enum zuk_entry_kind {
  ZUK_ENTRY_FILE = 0,
  ZUK_ENTRY_FOLDER = 1,
  ZUK_ENTRY_LINK = 2
} zuk_entry_kind;

/* The attribute bits of entries packed on Windows (ZUK_ENTRY_INFO.unix_mode is 0 there). */
#define ZUK_ATTR_READONLY 0x01u
#define ZUK_ATTR_HIDDEN 0x02u
#define ZUK_ATTR_SYSTEM 0x04u
#define ZUK_ATTR_FOLDER 0x10u
#define ZUK_ATTR_ARCHIVE 0x20u

typedef struct zuk_entry_info {
  const char* name; /* UTF-8, '/' between folders; valid while the handle is open */
  zuk_entry_kind kind;
  uint64_t size;        /* unpacked bytes */
  uint64_t packed_size; /* bytes in the archive (of all its volumes) */
  int64_t mtime;        /* modification time, seconds since 1970 (UTC); 0 when unset */
  uint32_t mtime_nsec;  /* and the nanoseconds within that second (100 ns steps) */
  uint32_t attributes;  /* ZUK_ATTR_* for entries packed on Windows */
  uint32_t unix_mode;   /* type and permission bits for entries packed on a POSIX
                           system (st_mode), else 0 */
  uint32_t crc32;       /* of the unpacked bytes */
  int encrypted;        /* nonzero when the entry's data is encrypted */
  int solid;            /* nonzero when the entry continues the one before it */
} zuk_entry_info;

/* The number of entries (files, folders and links; an entry split over volumes once). */
ZUK_API size_t zuk_entry_count(const zuk_archive* archive);

/* Fills *info for entry index (0 .. zuk_entry_count - 1). */
ZUK_API zuk_result zuk_entry_at(const zuk_archive* archive, size_t index, zuk_entry_info* info);

/* The index of the entry with that name ('/' or '\\' between folders, letter case counts),
 * or (size_t)-1. */
ZUK_API size_t zuk_find_entry(const zuk_archive* archive, const char* name);

/* Nonzero when the archive is solid: extracting one entry decodes those before it too. */
ZUK_API int zuk_is_solid(const zuk_archive* archive);

/* ---- Extracting ----------------------------------------------------------------------- */

/* Extracts every entry into folder dest (created when missing), as `zuk x` does: names
 * that would lead outside dest are cut back, links that would lead outside are not made,
 * times and permissions are set. An entry that fails its check leaves no file behind. */
ZUK_API zuk_result zuk_extract_all(zuk_archive* archive, const char* dest);

/* Extracts entry index into dest under its path in the archive (a folder with everything
 * in it). */
ZUK_API zuk_result zuk_extract_entry(zuk_archive* archive, size_t index, const char* dest);

/* Decodes file entry index into buffer (capacity bytes, at least the entry's size; an
 * entry larger than the buffer gives ZUK_BAD_ARGUMENT and writes nothing). *written
 * (may be null) receives the bytes written. The bytes are only to be trusted when the
 * call returns ZUK_OK: the CRC is checked at the end. */
ZUK_API zuk_result zuk_extract_to_buffer(zuk_archive* archive, size_t index, void* buffer,
                                         size_t capacity, size_t* written);

/* Decodes file entry index and hands its bytes to write as they come, then checks the CRC
 * (ZUK_DATA_CORRUPT when it fails: the caller should drop what it got). */
ZUK_API zuk_result zuk_extract_to_callback(zuk_archive* archive, size_t index, zuk_write_fn write,
                                           void* context);

/* Decodes every entry and checks its CRC; writes nothing. */
ZUK_API zuk_result zuk_test(zuk_archive* archive);

/* ---- Creating --------------------------------------------------------------------------- */

typedef struct zuk_create_options {
  int level;                /* 0 stores, 1 fastest ... 5 smallest; 3 is what `zuk a` uses */
  int solid;                /* nonzero: a solid archive */
  const char* password;     /* null or "": not encrypted; at most 127 bytes */
  int encrypt_headers;      /* nonzero (with a password): the names are encrypted too */
  zuk_progress_fn progress; /* may be null */
  void* progress_context;
} zuk_create_options;

/* Level 3, not solid, no password, no progress. */
ZUK_API void zuk_create_options_init(zuk_create_options* options);

/* Creates the archive at path (replacing a file there) from the files and folders named
 * in inputs (count of them; a folder with everything in it). Each is stored under its last
 * name component, what is in a folder below that. The archive is written under a
 * temporary name and takes its place only when complete. options may be null (defaults).
 * message (may be null) receives the reason of a failure, or the inputs left out, in
 * message_size bytes (cut to fit, always terminated). */
ZUK_API zuk_result zuk_create(const char* path, const char* const* inputs, size_t count,
                              const zuk_create_options* options, char* message,
                              size_t message_size);

#ifdef __cplusplus
}
#endif

#endif /* ZUK_H */
