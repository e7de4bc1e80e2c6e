/*
 * Provides the commands' shared helpers: usage messages, probing an archive's start, moving from a
 * later volume to its first, parsing "--name=value" options, and wiping held passwords.
 * CommandSecrets objects form a stack through gActiveSecrets. Each constructor pushes itself and
 * each destructor pops back to its outer object, so they must end in reverse order of creation, as
 * scoped locals do. wipeActive can then reach every live one.
 */
#include "cli/cli_common.h"

#include <cstdio>
#include <cstring>

#include "archive/archive_reader.h"
#include "archive/volume_sequence.h"
#include "crypt/key_derivation.h"
#include "platform/engine_hooks.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/secrets.h"

namespace zuk::cli {

int usageError(const char* command, const std::string& message) {
  // With no command the hint is "zuk --help". The temporary string lives until the whole call
  // ends, so its c_str stays valid while printing.
  std::fprintf(stderr, "zuk: %s\nTry 'zuk %s--help'.\n", message.c_str(),
               command && command[0] ? (std::string(command) + " ").c_str() : "");
  return kUsageExit;
}

int probeArchive(const std::string& engineName) {
  ArchiveReader reader;
  if (!reader.OpenOrReport(engineName.c_str(), nullptr)) {
    errorReporter().setExitCode(OpenFailed);
    return errorReporter().exitCode;
  }
  if (reader.StartsWithMainBlock()) return 0;
  // Either flag means a truncated archive. The "Unexpected end" message is reported here only when
  // cutShort is clear.
  if (reader.cutShort || reader.atEndOfFile) {
    // The marker is there and the file ends before its main block is whole: an archive cut
    // short, not something else.
    if (!reader.cutShort)
      engineHooks().reportEngineMessage(reader.name, loadMessage(MsgUnexpectedEnd));
    errorReporter().setExitCode(DataCorrupt);
    return errorReporter().exitCode;
  }
  std::fprintf(stderr, "zuk: %s: %s\n", displayPath(engineName).c_str(),
               loadMessage(MsgUnknownFormat));
  errorReporter().setExitCode(FatalError);
  return errorReporter().exitCode;
}

namespace {

// How far on from a first volume a later one is looked for.
constexpr int kMaxVolumesSearched = 100000;

// The main block's flags of the archive named, or 0 when it has none (not an archive).
uint32_t mainFlags(const char* name) {
  ArchiveReader reader;
  reader.reportErrors = false;
  // A failed open or a missing main block both give 0, which startAtFirstVolume treats as "not a
  // volume".
  if (!reader.Open(name, nullptr) || !reader.StartsWithMainBlock()) return 0;
  return reader.mainBlock.flags;
}

}  // namespace

int startAtFirstVolume(std::string& engineName, bool quiet, bool laterAllowed) {
  const uint32_t flags = mainFlags(engineName.c_str());
  // Not a volume, or already the first volume: the name stays as it is.
  if (!(flags & MainVolume) || (flags & MainFirstVolume)) return 0;
  const bool oldStyle = !(flags & MainNewNumbering);
  // The first volume may be an installer: the module's extension, or none.
  const char* continued = findExtension(engineName.c_str());
  const std::string own = continued ? continued + 1 : "";
  // Candidates are tried in order: the file's own extension, then "zuk", "exe", "sfx", and finally
  // no extension.
  const std::string extensions[] = {own, "zuk", "exe", "sfx", ""};
  std::string expected;
  for (const std::string& extension : extensions) {
    char first[kNameCapacity];
    // A name that cannot fit in the buffer with its terminator ends the search.
    if (engineName.size() >= sizeof first) break;
    std::memcpy(first, engineName.c_str(), engineName.size() + 1);
    if (!FirstVolumeName(first, oldStyle, extension.c_str()) || engineName == first) continue;
    // Only the first candidate built is kept, to be named in the message if nothing is found.
    if (expected.empty()) expected = first;
    const uint32_t firstFlags = mainFlags(first);
    if (!(firstFlags & MainFirstVolume) ||
        !FollowsInSet(first, engineName.c_str(), oldStyle, kMaxVolumesSearched))
      continue;
    if (!quiet)
      std::fprintf(stderr, "zuk: %s is a later volume of a set: reading the set from %s\n",
                   displayPath(engineName).c_str(), displayPath(first).c_str());
    engineName = first;
    return 0;
  }
  if (laterAllowed) return 0;
  std::fprintf(stderr,
               "zuk: %s is a later volume of a set, and its first volume%s%s%s is not there: "
               "open the set from its first volume\n",
               displayPath(engineName).c_str(), expected.empty() ? "" : " (",
               expected.empty() ? "" : displayPath(expected).c_str(), expected.empty() ? "" : ")");
  errorReporter().setExitCode(FatalError);
  return errorReporter().exitCode;
}

bool optionValue(const std::string& arg, const char* name, std::string& value) {
  std::string prefix = std::string("--") + name + "=";
  // When arg is shorter than the prefix, compare returns nonzero, so a bare "--name" is rejected.
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

namespace {
CommandSecrets* gActiveSecrets = nullptr;
}

CommandSecrets::CommandSecrets(std::initializer_list<std::string*> held)
    : strings(held), outer(gActiveSecrets) {
  gActiveSecrets = this;
}

CommandSecrets::~CommandSecrets() {
  wipe();
  gActiveSecrets = outer;
}

void CommandSecrets::wipe() {
  for (std::string* s : strings) wipeString(*s);
  derivedKeyCache().wipe();
}

void CommandSecrets::wipeActive() {
  // Walks from the innermost secrets to the outermost. The key cache is wiped once for each.
  for (CommandSecrets* c = gActiveSecrets; c; c = c->outer) c->wipe();
}

}  // namespace zuk::cli
