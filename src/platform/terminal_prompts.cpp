#include "platform/terminal_prompts.h"

#include <cstdio>
#include <cstring>

#include "platform/file_times.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/terminal.h"

namespace zuk {

namespace {

// Prompts and reads one line. False when the input ended or Ctrl+C was pressed: the cursor
// is then moved past the prompt, so that what is printed next starts a line of its own.
bool readAnswer(const char* prompt, std::string& answer) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const bool ok = readLine(answer) && !interruptRequested();
  if (!ok) std::fputc('\n', stderr);
  return ok;
}

char lowerFirst(const std::string& answer) {
  return answer.empty() ? 0 : static_cast<char>(answer[0] | 0x20);
}

// The typed name in engine form, a bare one in the folder of fileName; empty when it cannot
// be used: nothing typed, the same name, or too long for the engine's names.
std::string newNameFrom(const std::string& typed, const char* fileName) {
  if (typed.empty()) return std::string();
  std::string name = toEnginePath(typed);
  if (findNamePart(name.c_str()) == name.c_str()) {
    const char* namePart = findNamePart(fileName);
    name = std::string(fileName, static_cast<size_t>(namePart - fileName)) + name;
  }
  if (name == fileName) return std::string();
  if (name.size() >= static_cast<size_t>(kNameCapacity)) {
    std::fputs("The name is too long.\n", stderr);
    return std::string();
  }
  return name;
}

}  // namespace

ReplaceAnswer askReplaceOnTerminal(char* fileName, uint64_t newSize, uint32_t newDosTime,
                                   bool& replaceAll, bool& skipAll) {
  if (replaceAll) return ReplaceAnswer::Replace;
  if (skipAll || !stdinIsTerminal()) return ReplaceAnswer::Skip;
  FileStamp t;
  stampFromDos(t, newDosTime);
  for (;;) {
    std::fprintf(stderr,
                 "%s already exists.\nReplace it with the archived file of %llu %s %s "
                 "%04u-%02u-%02u %02u:%02u:%02u?\n",
                 toSlashPath(std::string(fileName)).c_str(),
                 static_cast<unsigned long long>(newSize), loadMessage(MsgBytes),
                 loadMessage(MsgModifiedOn), t.year, t.month, t.day, t.hour, t.minute, t.second);
    std::string answer;
    for (;;) {
      if (!readAnswer("[Y]es, [N]o, [A]ll, ne[V]er, [R]ename, [C]ancel: ", answer))
        return interruptRequested() ? ReplaceAnswer::Cancel : ReplaceAnswer::Skip;
      const char c = lowerFirst(answer);
      if (c == 'y' || c == 'n' || c == 'a' || c == 'v' || c == 'r' || c == 'c') break;
    }
    switch (lowerFirst(answer)) {
      case 'y':
        return ReplaceAnswer::Replace;
      case 'n':
        // "never" begins with an n too.
        if (answer.size() > 1 && (answer[1] | 0x20) == 'e') skipAll = true;
        return ReplaceAnswer::Skip;
      case 'a':
        replaceAll = true;
        return ReplaceAnswer::Replace;
      case 'v':
        skipAll = true;
        return ReplaceAnswer::Skip;
      case 'c':
        return ReplaceAnswer::Cancel;
      default: {  // 'r'
        std::string typed;
        if (!readAnswer("New name: ", typed))
          return interruptRequested() ? ReplaceAnswer::Cancel : ReplaceAnswer::Skip;
        const std::string name = newNameFrom(typed, fileName);
        if (name.empty()) continue;  // the question again
        std::memcpy(fileName, name.c_str(), name.size() + 1);
        return ReplaceAnswer::Rename;
      }
    }
  }
}

bool askPasswordOnTerminal(const char* name, std::string& typed) {
  const std::string prompt = "Enter password for " + toSlashPath(std::string(name)) + ": ";
  return readPassword(prompt.c_str(), typed) && !interruptRequested();
}

int askNextVolumeOnTerminal(char* path, const std::string& shownPath,
                            const std::string& relativeTo) {
  std::fprintf(stderr, "%s: %s\n", loadMessage(MsgNextVolume), shownPath.c_str());
  // Without a terminal nobody can bring the volume: give up at once.
  if (!stdinIsTerminal()) return 0;
  std::string typed;
  if (!readAnswer("Path of the volume (Enter: try again, q or Ctrl+D: give up): ", typed)) return 0;
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\r')) typed.pop_back();
  if (typed == "q" || typed == "Q") return 0;
  if (typed.empty()) return 1;
  std::string name = toEnginePath(typed);
  if (!relativeTo.empty() && name[0] != '\\' && !startsWithDriveLetter(name.c_str()))
    name = relativeTo + name;
  if (name.size() >= static_cast<size_t>(kNameCapacity)) return 0;
  std::memcpy(path, name.c_str(), name.size() + 1);
  return 1;
}

}  // namespace zuk
