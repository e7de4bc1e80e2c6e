// The C entry points of include/zuk.h. Each call installs the handle's hooks, resets the
// engine's result, runs, and keeps the messages for zuk_last_error.
#include <cstring>
#include <memory>
#include <new>

#include "api/api_hooks.h"
#include "api/archive_creator.h"
#include "api/archive_handle.h"
#include "api/entry_decoder.h"
#include "extract/extract_run.h"
#include "platform/crc32.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "zuk.h"
#include "zuk_version.h"

namespace zuk::api {

namespace {

// The tables the engine reads before any string or CRC: built once, on first use.
void prepareEngine() {
  // The flag is set only after both tables are built; both opens and zuk_create call this before
  // the engine runs, and the extraction calls need a handle from an open.
  static bool prepared = false;
  if (prepared) return;
  buildLeadByteTable();
  prepareCrc32Table();
  prepared = true;
}

// Engine exit codes become zuk_result values by a plain cast, with no mapping between the two.
zuk_result asResult(int code) { return static_cast<zuk_result>(code); }

// Ends a call: the messages of a call that did not succeed stay for zuk_last_error.
zuk_result finish(zuk_archive& archive, const CallScope& scope) {
  // lastError is cleared on every finished call, so a call that returns Ok leaves it empty.
  // Warning also counts as not Ok, so its messages are kept too. Two messages "a" and "b" give
  // "a\nb".
  const int code = scope.Result();
  archive.lastError.clear();
  if (code != Ok) {
    for (const std::string& line : archive.hooks.messages) {
      if (!archive.lastError.empty()) archive.lastError.push_back('\n');
      archive.lastError += line;
    }
  }
  return asResult(code);
}

// The reason replaces lastError directly, without the hook messages. With a null handle only the
// code comes back.
zuk_result badArgument(zuk_archive* archive, const char* why) {
  if (archive) archive->lastError = why;
  return ZUK_BAD_ARGUMENT;
}

// A handle for an open that could not start: it gives the same to every later call.
zuk_result failOpen(zuk_archive* archive, zuk_archive** out, zuk_result result,
                    const std::string& why) {
  *out = archive;
  // openResult and openError outlive this call: unreadable() gives them back to every later
  // extract or test, after lastError has been overwritten by other calls.
  archive->openResult = result;
  archive->openError = archive->lastError = why;
  return result;
}

zuk_result open(zuk_archive* archive, zuk_archive** out) {
  *out = archive;
  // *out is set before the listing, so the caller gets a handle even when the listing fails and
  // must still close it.
  CallScope scope(archive->hooks);
  // ListEntries fills archive.entries. Its result and messages become the handle's open result and
  // open message below.
  ListEntries(*archive);
  const zuk_result result = finish(*archive, scope);
  archive->openResult = result;
  archive->openError = archive->lastError;
  return result;
}

// An archive that could not be read at all has nothing to extract or test.
bool unreadable(zuk_archive& archive) {
  // Ok, Warning and DataCorrupt still let an extract or test run. Any other open result, such as
  // ZUK_BAD_ARGUMENT from failOpen, is returned again, and the open message is put back into
  // lastError.
  switch (archive.openResult) {
    case Ok:
    case Warning:
    case DataCorrupt:
      return false;
    default:
      archive.lastError = archive.openError;
      return true;
  }
}

// An extraction run over the handle's archive: into dest (null: test), every entry or the
// one whose mask name is given.
zuk_result runExtraction(zuk_archive& archive, const char* dest, const ListedEntry* only) {
  if (unreadable(archive)) return asResult(archive.openResult);
  CallScope scope(archive.hooks);
  ErrorReporter& reporter = errorReporter();
  std::unique_ptr<ExtractOptions> options(new ExtractOptions());
  options->testMode = dest == nullptr;
  // The hooks answer the replace question as the handle's option says.
  options->overwriteMode = kOverwriteAsk;
  // "*" matches every entry. Otherwise the single entry is picked by its mask name.
  options->fileMasks.addString(only ? only->maskName.c_str() : "*");
  options->archiveNames.addString(archive.engineName.c_str(), nullptr);
  // The whole buffer is copied, so Password() must point at sizeof options->password bytes.
  std::memcpy(options->password, archive.hooks.Password(), sizeof options->password);
  if (dest) {
    std::string folder = engineForm(dest);
    // An empty destination becomes the current folder. A trailing backslash is added, e.g. "out"
    // becomes "out\".
    if (folder.empty()) folder = ".";
    if (folder.back() != '\\') folder.push_back('\\');
    // The check keeps folder.size() + 1 bytes, the terminator included, within kNameCapacity for
    // the copy into extractPath below.
    if (folder.size() >= static_cast<size_t>(kNameCapacity)) {
      return badArgument(&archive, "the destination name is too long");
    }
    // Its result is not checked here. The attribute test that follows decides whether the folder
    // exists.
    createPath(folder.c_str(), nullptr, false);
    if (!isFolderAttribute(getAttributes(folder.c_str(), nullptr))) {
      reporter.reportCreateError(dest);
      reporter.setExitCode(CreateFailed);
      return finish(archive, scope);
    }
    std::memcpy(options->extractPath, folder.c_str(), folder.size() + 1);
  }
  std::unique_ptr<ExtractRun> run(new ExtractRun());
  run->RunExtraction(*options);
  if (run->archiveCutShort || run->endBlockMissing) {
    // Our archives close with an end block: one that ends before it was cut short.
    if (!run->archiveCutShort)
      engineHooks().reportEngineMessage(archive.engineName.c_str(), loadMessage(MsgUnexpectedEnd));
    reporter.setExitCode(DataCorrupt);
  }
  // A password prompt the user cancelled ends the call as FatalError.
  if (run->passwordCancelled) reporter.setExitCode(FatalError);
  return finish(archive, scope);
}

// Hands the bytes to a buffer of the caller's, never past its end.
class BufferSink : public EntrySink {
 public:
  BufferSink(uint8_t* buffer, size_t capacity) : at(buffer), left(capacity) {}
  // Copies at most what is left. The rest is dropped, yet true keeps decoding going so the CRC is
  // still checked. With capacity 10 and chunks of 6 and 6, it copies 6 then 4, and written is 10.
  bool Take(const uint8_t* data, size_t size) override {
    const size_t n = size < left ? size : left;
    std::memcpy(at, data, n);
    at += n;
    left -= n;
    written += n;
    return true;
  }
  size_t written = 0;

 private:
  uint8_t* at;
  size_t left;
};

class CallbackSink : public EntrySink {
 public:
  CallbackSink(zuk_write_fn writeFn, void* writeContext) : write(writeFn), context(writeContext) {}
  // Any nonzero return from the callback stops the decode, which then ends as cancelled.
  bool Take(const uint8_t* data, size_t size) override { return write(context, data, size) == 0; }

 private:
  zuk_write_fn write;
  void* context;
};

zuk_result decodeTo(zuk_archive& archive, size_t index, EntrySink& sink) {
  const ListedEntry& entry = archive.entries[index];
  CallScope scope(archive.hooks);
  char password[kPasswordCapacity];
  // Whatever the decode writes into this buffer stays in this local copy. The copy is registered
  // as a secret and wiped before returning, and the handle's hooks are not changed.
  std::memcpy(password, archive.hooks.Password(), sizeof password);
  registerSecret(password, sizeof password);
  const std::string engineName = engineForm(entry.name.c_str());
  // DecodeEntry's return value is not used. The call's result comes from the scope through finish.
  DecodeEntry(archive.engineName.c_str(), password, index, engineName.c_str(), sink);
  secureWipe(password, sizeof password);
  unregisterSecret(password);
  return finish(archive, scope);
}

// A file entry at index, or why not.
const char* notAFile(const zuk_archive* archive, size_t index) {
  // The range is checked first, then the kind. Any kind other than ZUK_ENTRY_FOLDER counts as a
  // file.
  if (index >= archive->entries.size()) return "no entry at this index";
  if (archive->entries[index].kind == ZUK_ENTRY_FOLDER) return "the entry is a folder";
  return nullptr;
}

}  // namespace

}  // namespace zuk::api

using namespace zuk;
using namespace zuk::api;

extern "C" {

ZUK_API const char* zuk_result_text(zuk_result result) {
  switch (result) {
    case ZUK_OK:
      return "ok";
    case ZUK_WARNING:
      return "warning";
    case ZUK_FATAL:
      return "fatal error";
    case ZUK_DATA_CORRUPT:
      return "data corrupt";
    case ZUK_BAD_ARGUMENT:
      return "bad argument";
    case ZUK_WRITE_FAILED:
      return "write error";
    case ZUK_OPEN_FAILED:
      return "open error";
    case ZUK_OUT_OF_MEMORY:
      return "out of memory";
    case ZUK_CREATE_FAILED:
      return "create error";
    case ZUK_CANCELLED:
      return "cancelled";
  }
  // Values outside the listed cases fall through to here.
  return "unknown result";
}

ZUK_API const char* zuk_version(void) { return ZUK_VERSION_STRING; }

ZUK_API zuk_result zuk_open_file(const char* path, const char* password, zuk_archive** out) {
  // Without out there is nowhere to put a handle, so nothing is allocated. Otherwise *out stays
  // null only when allocation fails.
  if (!out) return ZUK_BAD_ARGUMENT;
  *out = nullptr;
  prepareEngine();
  zuk_archive* archive = new (std::nothrow) zuk_archive();
  if (!archive) return ZUK_OUT_OF_MEMORY;
  if (!path || !path[0]) return failOpen(archive, out, ZUK_BAD_ARGUMENT, "no archive name given");
  archive->engineName = engineForm(path);
  // The bound leaves room for the terminator in the engine's name buffers.
  if (archive->engineName.size() >= static_cast<size_t>(kNameCapacity))
    return failOpen(archive, out, ZUK_BAD_ARGUMENT, "the archive name is too long");
  archive->hooks.SetPassword(password);
  return open(archive, out);
}

ZUK_API zuk_result zuk_open_memory(const void* data, size_t size, const char* password,
                                   zuk_archive** out) {
  if (!out) return ZUK_BAD_ARGUMENT;
  *out = nullptr;
  prepareEngine();
  zuk_archive* archive = new (std::nothrow) zuk_archive();
  if (!archive) return ZUK_OUT_OF_MEMORY;
  // A null pointer is accepted only with size 0, and the listing then judges that empty archive.
  if (!data && size > 0) return failOpen(archive, out, ZUK_BAD_ARGUMENT, "no data given");
  if (!archive->memory.Make(data, size)) {
    // The system's error text is used when there is one, else "no room".
    const char* reason = systemErrorText(lastSystemError());
    return failOpen(archive, out, ZUK_OUT_OF_MEMORY,
                    std::string("cannot hold the archive: ") + (reason ? reason : "no room"));
  }
  archive->engineName = archive->memory.Name();
  // The engine opens the archive by the name the memory object gives. Messages show "<memory>" in
  // its place.
  archive->hooks.engineArchiveName = archive->engineName;
  archive->hooks.shownArchiveName = "<memory>";
  archive->hooks.SetPassword(password);
  return open(archive, out);
}

// This also closes handles from failed opens. A null handle is a no-op under delete.
ZUK_API void zuk_close(zuk_archive* archive) { delete archive; }

ZUK_API const char* zuk_last_error(const zuk_archive* archive) {
  // The pointer stays valid only until the next call on this handle rewrites lastError.
  return archive ? archive->lastError.c_str() : "";
}

ZUK_API void zuk_set_replace(zuk_archive* archive, int replace_existing) {
  if (archive) archive->hooks.replaceExisting = replace_existing != 0;
}

ZUK_API void zuk_set_progress(zuk_archive* archive, zuk_progress_fn progress, void* context) {
  if (!archive) return;
  archive->hooks.progress = progress;
  archive->hooks.progressContext = context;
}

ZUK_API size_t zuk_entry_count(const zuk_archive* archive) {
  return archive ? archive->entries.size() : 0;
}

ZUK_API zuk_result zuk_entry_at(const zuk_archive* archive, size_t index, zuk_entry_info* info) {
  if (!archive || !info || index >= archive->entries.size()) return ZUK_BAD_ARGUMENT;
  // info->name points into the handle's entry list and lives only as long as the handle.
  const ListedEntry& e = archive->entries[index];
  info->name = e.name.c_str();
  info->kind = e.kind;
  info->size = e.size;
  info->packed_size = e.packedSize;
  info->mtime = e.mtime;
  info->mtime_nsec = e.mtimeNsec;
  info->attributes = e.attributes;
  info->unix_mode = e.unixMode;
  info->crc32 = e.crc;
  info->encrypted = e.encrypted;
  info->solid = e.solid;
  return ZUK_OK;
}

ZUK_API size_t zuk_find_entry(const zuk_archive* archive, const char* name) {
  if (!archive || !name) return static_cast<size_t>(-1);
  // Backslashes become slashes, so "dir\a.txt" finds "dir/a.txt". The match is exact and
  // case-sensitive, and the first match wins. SIZE_MAX means not found.
  std::string wanted = name;
  for (char& c : wanted)
    if (c == '\\') c = '/';
  for (size_t i = 0; i < archive->entries.size(); ++i)
    if (archive->entries[i].name == wanted) return i;
  return static_cast<size_t>(-1);
}

ZUK_API int zuk_is_solid(const zuk_archive* archive) { return archive && archive->solid; }

ZUK_API zuk_result zuk_extract_all(zuk_archive* archive, const char* dest) {
  if (!archive) return ZUK_BAD_ARGUMENT;
  // A null destination would mean test mode in runExtraction. That mode is reached only through
  // zuk_test.
  if (!dest) return badArgument(archive, "no destination given");
  return runExtraction(*archive, dest, nullptr);
}

ZUK_API zuk_result zuk_extract_entry(zuk_archive* archive, size_t index, const char* dest) {
  if (!archive) return ZUK_BAD_ARGUMENT;
  if (!dest) return badArgument(archive, "no destination given");
  // Unlike the buffer and callback calls, a folder entry is accepted here.
  if (index >= archive->entries.size()) return badArgument(archive, "no entry at this index");
  return runExtraction(*archive, dest, &archive->entries[index]);
}

ZUK_API zuk_result zuk_extract_to_buffer(zuk_archive* archive, size_t index, void* buffer,
                                         size_t capacity, size_t* written) {
  // written is zeroed first, so every early return reports 0 bytes.
  if (written) *written = 0;
  if (!archive) return ZUK_BAD_ARGUMENT;
  if (unreadable(*archive)) return asResult(archive->openResult);
  if (const char* why = notAFile(archive, index)) return badArgument(archive, why);
  const uint64_t size = archive->entries[index].size;
  // The capacity must hold the listed size. After that, the sink drops bytes only if the decoded
  // data runs past the listed size.
  if (size > capacity) return badArgument(archive, "the buffer is smaller than the entry");
  // A null buffer is allowed only for an empty entry.
  if (!buffer && size > 0) return badArgument(archive, "no buffer given");
  BufferSink sink(static_cast<uint8_t*>(buffer), capacity);
  const zuk_result result = decodeTo(*archive, index, sink);
  // written is reported even on failure: it counts the bytes taken before the decode stopped.
  if (written) *written = sink.written;
  return result;
}

ZUK_API zuk_result zuk_extract_to_callback(zuk_archive* archive, size_t index, zuk_write_fn write,
                                           void* context) {
  if (!archive) return ZUK_BAD_ARGUMENT;
  if (!write) return badArgument(archive, "no write callback given");
  // The callback is checked before the open result, so a missing callback is always reported as
  // ZUK_BAD_ARGUMENT.
  if (unreadable(*archive)) return asResult(archive->openResult);
  if (const char* why = notAFile(archive, index)) return badArgument(archive, why);
  CallbackSink sink(write, context);
  return decodeTo(*archive, index, sink);
}

ZUK_API zuk_result zuk_test(zuk_archive* archive) {
  if (!archive) return ZUK_BAD_ARGUMENT;
  // A null destination puts runExtraction into test mode: every entry is decoded and checked, and
  // nothing is written.
  return runExtraction(*archive, nullptr, nullptr);
}

ZUK_API void zuk_create_options_init(zuk_create_options* options) {
  if (!options) return;
  std::memset(options, 0, sizeof *options);
  // Every other option starts as zero: no password, not solid, no encrypted headers, no progress.
  options->level = 3;
}

ZUK_API zuk_result zuk_create(const char* path, const char* const* inputs, size_t count,
                              const zuk_create_options* options, char* message,
                              size_t message_size) {
  // Messages are cut to message_size - 1 bytes plus the terminator. With message_size 8, 7 bytes
  // are kept.
  if (message && message_size) message[0] = 0;
  auto tell = [&](const std::string& text) {
    if (!message || message_size == 0) return;
    const size_t n = text.size() < message_size - 1 ? text.size() : message_size - 1;
    std::memcpy(message, text.data(), n);
    message[n] = 0;
  };
  zuk_create_options defaults;
  zuk_create_options_init(&defaults);
  if (!options) options = &defaults;
  if (!path || !path[0] || !inputs || count == 0) {
    tell("no archive name or no inputs given");
    return ZUK_BAD_ARGUMENT;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!inputs[i] || !inputs[i][0]) {
      tell("an input has no name");
      return ZUK_BAD_ARGUMENT;
    }
  }
  if (options->level < 0 || options->level > 5) {
    tell("the level is not 0 to 5");
    return ZUK_BAD_ARGUMENT;
  }
  // The password and its terminator must fit in kPasswordCapacity bytes.
  if (options->password &&
      std::strlen(options->password) >= static_cast<size_t>(kPasswordCapacity)) {
    tell("the password is longer than 127 bytes");
    return ZUK_BAD_ARGUMENT;
  }
  prepareEngine();
  // These hooks belong to this call alone, since no handle exists for a create.
  std::unique_ptr<ApiHooks> hooks(new (std::nothrow) ApiHooks());
  if (!hooks) return ZUK_OUT_OF_MEMORY;
  hooks->SetPassword(options->password);
  hooks->progress = options->progress;
  hooks->progressContext = options->progress_context;
  CreateRequest request;
  request.archive = engineForm(path);
  for (size_t i = 0; i < count; ++i) request.inputs.push_back(engineForm(inputs[i]));
  request.level = options->level;
  request.solid = options->solid != 0;
  request.encryptHeaders = options->encrypt_headers != 0;
  int code;
  {
    CallScope scope(*hooks);
    CreateArchive(request, *hooks);
    // The result is read while the scope is still alive.
    code = scope.Result();
  }
  std::string all;
  for (const std::string& line : hooks->messages) {
    if (!all.empty()) all.push_back('\n');
    all += line;
  }
  // Unlike finish, the messages are handed back whatever the result, success included.
  tell(all);
  return static_cast<zuk_result>(code);
}

}  // extern "C"
