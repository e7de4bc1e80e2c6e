#include "cli/cli_common.h"

#include <cstdio>
#include <cstring>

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

bool optionValue(const std::string& arg, const char* name, std::string& value) {
  std::string prefix = std::string("--") + name + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace zuk::cli
