// What is the same for both process backends: running zuk itself, and finding the modules
// beside it.
#include "integration/cli_runner.h"

#include <filesystem>

#include "integration/tree_support.h"
#include "pack/pe_checksum.h"
#include "support/temp_dir.h"

namespace zuk::test {

namespace {

// The folder of the zuk program, with its separator.
std::string zukFolder() {
  const std::string zuk = zukBinary();
  // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, so a bare name
  // yields an empty folder; "/opt/zuk/bin/zuk" yields "/opt/zuk/bin/".
  return zuk.substr(0, zuk.find_last_of("/\\") + 1);
}

}  // namespace

CliResult runZuk(const std::vector<std::string>& args, const std::string& workDir, Input input,
                 const std::string& inputText) {
  RunOptions options;
  options.workDir = workDir;
  options.input = input;
  options.inputText = inputText;
  return runProgram(zukBinary(), args, options);
}

CliResult packWithComment(const TempDir& dir, const std::string& script, bool utf16) {
  writeText(dir.nativePath("script.txt"), script);
  writeText(dir.nativePath("f.txt"), "data");
  std::vector<std::string> args{"a", "-q", "--comment=script.txt", "c.zuk", "f.txt"};
  // The flag is placed straight after the command, ahead of the archive and inputs.
  if (utf16) args.insert(args.begin() + 1, "--comment-utf16");
  return runZuk(args, dir.nativePath().string());
}

std::string consoleModuleUnusable() {
#ifdef _WIN32
  return "the console module zuksfx is a Linux program: its installers run on Linux only";
#else
  const std::string module = zukFolder() + "zuksfx";
  std::error_code ec;
  const auto size = std::filesystem::file_size(module, ec);
  // A failed size query counts as missing too; the bound is 16 bytes under 0x80000 (512 KiB).
  if (ec || size > 0x80000 - 16) return module + " is missing or larger than 512 KiB";
  return "";
#endif
}

std::string windowsModule() {
  const std::string bin = zukFolder();
  // Tried in this order, so a module beside zuk wins over the mingw build.
  for (const std::string& candidate : {bin + "zuksfx.exe", bin + "../../mingw/bin/zuksfx.exe"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return "";
}

bool startsWithModule(const std::string& installer, const std::string& module) {
  // Also keeps the substr and replace below within the installer's bytes.
  if (installer.size() < module.size()) return false;
  std::string head = installer.substr(0, module.size());
  const size_t field =
      peChecksumOffset(reinterpret_cast<const uint8_t*>(module.data()), module.size());
  // A zero offset leaves head as it is; otherwise the module's own four checksum bytes overwrite
  // the installer's, so only that field may differ.
  if (field != 0) head.replace(field, 4, module, field, 4);
  return head == module;
}

}  // namespace zuk::test
