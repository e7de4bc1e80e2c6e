#include "cli/cli_common.h"

#include <cstdio>
#include <cstring>

#include "archive/archive_reader.h"
#include "crypt/key_derivation.h"
#include "platform/messages.h"
#include "platform/secrets.h"

namespace zuk::cli {

int usageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "zuk: %s\nTry 'zuk %s--help'.\n", message.c_str(),
               command && command[0] ? (std::string(command) + " ").c_str() : "");
  return kUsageExit;
}

std::string enginePath(const std::string& nativePath) {
  std::string out = nativePath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string displayPath(const std::string& engineName) {
  std::string out = engineName;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

int probeArchive(const std::string& engineName) {
  ArchiveReader reader;
  if (!reader.OpenOrReport(engineName.c_str(), nullptr)) {
    errorReporter().setExitCode(OpenFailed);
    return errorReporter().exitCode;
  }
  if (reader.StartsWithMainBlock()) return 0;
  std::fprintf(stderr, "zuk: %s: %s\n", displayPath(engineName).c_str(),
               loadMessage(MsgUnknownFormat));
  errorReporter().setExitCode(FatalError);
  return errorReporter().exitCode;
}

bool optionValue(const std::string& arg, const char* name, std::string& value) {
  std::string prefix = std::string("--") + name + "=";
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
  for (CommandSecrets* c = gActiveSecrets; c; c = c->outer) c->wipe();
}

}  // namespace zuk::cli
