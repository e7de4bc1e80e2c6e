/*
 * Parses and runs the setup script kept in the archive comment. readScriptLine splits each line at
 * its first "=" into a key and an environment-expanded value, nextField cuts that value into up to
 * six comma-separated, quote-aware fields, and findScriptCommand turns the key into an index into
 * kKeywords. runScript reads the whole text from the top on every call, and each command acts only
 * when the given stage matches it. Results go into the shared SfxScript, FrontEndState and window,
 * and some are read by later stages: savePath, set at PreScan, is used by Path at DialogTexts.
 */
#include "sfx/common/sfx_script.h"

#include <vector>

#include "platform/encodings.h"
#include "platform/file_finder.h"
#include "platform/file_ops.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/system.h"

namespace zuk {

namespace {

// The order must match the ScriptCommand enum, because the index findScriptCommand returns is the
// value runScript switches on.
const char* const kKeywords[kScriptCommandCount] = {
    "Delete",   "Text",    "Title",    "Path",    "Silent",   "Overwrite", "Setup",
    "TempMode", "License", "Presetup", "ExtSign", "Shortcut", "SavePath"};

// chooseTempFolder builds temporary destination names from this prefix, and removeTempFolder only
// removes a current directory whose name starts with it.
constexpr char kTempPrefix[] = "ZukSFX";

// Appends to the text already in dest, stopping at capacity-1 characters so the terminator always
// fits; the rest of tail is dropped. For example, capacity 8, dest "abcde" and tail "xyz" give
// "abcdexy".
void appendBounded(char* dest, const char* tail, size_t capacity) {
  size_t n = strLength(dest);
  while (*tail && n + 1 < capacity) dest[n++] = *tail++;
  dest[n] = 0;
}

// An empty string counts as not ending in a separator.
bool endsWithSeparator(const char* s) {
  size_t n = strLength(s);
  return n > 0 && isSeparator(static_cast<unsigned char>(s[n - 1]));
}

// A "..", a root or a drive anywhere in a script path would leave the folder it is meant
// to stay in.
bool escapesFolder(const char* path) {
  // Absolute forms are caught first: a leading separator, or ':' as the second character as in
  // "C:x". After that, each separator-delimited part is checked and only a part that is exactly
  // ".." counts, so "..a" passes while "sub\..\x" fails at its second part.
  if (isSeparator(path[0]) || (path[0] && path[1] == ':')) return true;
  const char* p = path;
  while (*p) {
    const char* end = p;
    while (*end && !isSeparator(*end)) ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    // Steps over the separator; at the terminator p stays put and the loop ends.
    p = *end ? end + 1 : end;
  }
  return false;
}

// A silentMode of 1 is never overridden here. A leading digit gives its value ("Silent=2" gives
// 2), and anything else, an empty value included, gives 2.
void applySilent(SfxScript& script, const char* value) {
  if (script.silentMode == 1) return;
  script.silentMode = isDecimalDigit(static_cast<unsigned char>(value[0])) ? value[0] - '0' : 2;
}

// An empty value or '1' sets replaceAll, '0' clears both flags and '2' sets skipAll; any other
// first character leaves both as they were. The two flags are never left true together.
void applyOverwrite(FrontEndState& state, const char* value) {
  switch (value[0]) {
    case 0:
    case '1':
      state.replaceAll = true;
      state.skipAll = false;
      break;
    case '0':
      state.replaceAll = false;
      state.skipAll = false;
      break;
    case '2':
      state.skipAll = true;
      state.replaceAll = false;
      break;
    default:
      break;
  }
}

// A value starting ".\" is used without that prefix, and an absolute value (leading separator or
// drive) is used as is. Any other value is appended to programsBaseFolder with a backslash
// between, or used bare when that folder is unavailable or empty. One leading quote and one final
// quote are dropped, so "\"C:\App\"" becomes "C:\App".
void applyPath(ScriptContext& context, ScriptWindow* window, const char* value) {
  const char* v = value[0] == '"' ? value + 1 : value;
  char folder[kNameCapacity];
  if (v[0] == '.' && isSeparator(v[1])) {
    copyBounded(folder, v + 2, sizeof folder);
  } else if (isSeparator(v[0]) || (v[0] && v[1] == ':')) {
    copyBounded(folder, v, sizeof folder);
  } else {
    folder[0] = 0;
    if (context.actions.programsBaseFolder(folder, sizeof folder) && folder[0]) {
      if (!endsWithSeparator(folder)) appendBounded(folder, "\\", sizeof folder);
    } else {
      // Clears folder so that whatever a failed or empty lookup left there does not end up in
      // front of v.
      folder[0] = 0;
    }
    appendBounded(folder, v, sizeof folder);
  }
  const char* lastQuote = strFindLastChar(folder, '"');
  // Only a quote in the very last position is cut; quotes inside the folder stay.
  if (lastQuote && lastQuote[1] == 0) folder[lastQuote - folder] = 0;

  SfxScript& script = context.script;
  // pathSetting keeps the script's own folder, while folder may be swapped for the remembered one,
  // so the window is offered both when they differ.
  copyBounded(script.pathSetting, folder, sizeof script.pathSetting);
  if (script.savePath) {
    char name[kNameCapacity];
    // rememberPath derives the same name from pathSetting, so this lookup finds what an earlier
    // Install stored.
    pathValueName(script.pathSetting, name);
    char remembered[kNameCapacity];
    if (context.actions.recallPath(name, remembered, sizeof remembered))
      copyBounded(folder, remembered, sizeof folder);
  }
  // Without a window only pathSetting and the remembered lookup take effect.
  if (!window) return;
  window->setDestination(folder);
  window->addDestinationChoice(script.pathSetting);
  if (!strEqual(folder, script.pathSetting)) window->addDestinationChoice(folder);
}

// The free temporary folder becomes the destination even when no question follows.
void applyTempFolder(ScriptContext& context, ScriptWindow* window, const char* value) {
  char folder[kNameCapacity];
  if (chooseTempFolder(context.actions, folder, sizeof folder) && window)
    window->setDestination(folder);
  if (!value[0] || context.script.silentFromCommandLine) return;
  char question[kScriptLineCapacity];
  char title[kScriptLineCapacity];
  // Without a comma, "question@title" is split at the first '@', so "Go on?@Setup" gives question
  // "Go on?" and title "Setup". Otherwise the first two comma fields are used.
  const char* at = strFindChar(value, '@');
  if (!strFindChar(value, ',') && at) {
    size_t n = static_cast<size_t>(at - value);
    memCopy(question, value, n);
    question[n] = 0;
    copyBounded(title, at + 1, sizeof title);
  } else {
    const char* next = nextField(value, question);
    nextField(next, title);
  }
  unescapeQuestion(question);
  bool yes = window && window->askYesNo(question, title);
  if (!yes) {
    // A No answer, or having no window to ask with, marks the run as declined, so removeTempFolder
    // later leaves the current directory alone. It also cancels the run and ends the dialog with
    // 1.
    context.script.tempModeDeclined = true;
    context.state.requestCancel();
    if (window) window->endDialog(1);
  }
}

// value is a name or mask relative to the current directory. An empty value or one that leaves
// that folder deletes nothing.
void deleteEntries(ScriptContext& context, const char* value) {
  if (!value[0] || escapesFolder(value)) return;
  char current[kNameCapacity];
  if (!context.actions.currentDirectory(current, sizeof current)) return;
  char pattern[kNameCapacity];
  copyBounded(pattern, current, sizeof pattern);
  if (!endsWithSeparator(pattern)) appendBounded(pattern, "\\", sizeof pattern);
  appendBounded(pattern, value, sizeof pattern);

  // Listed first: entries renamed out of the way must not come round again.
  std::vector<FoundEntry> entries;
  {
    FileFinder finder;
    finder.setMask(pattern);
    FoundEntry entry;
    while (finder.nextEntry(entry)) entries.push_back(entry);
  }
  // Whether the mask has wildcards matters only for the guard on folders below.
  const bool wildcards = strFindAny(value, "*?") != nullptr;
  for (const FoundEntry& entry : entries) {
    const char* path = entry.fullName;
    // Attributes are cleared before deleting, so read-only entries can be removed.
    setAttributes(path, nullptr, 0);
    if (entry.isFolder && ntMajorVersion() != 4) {
      char root[kNameCapacity];
      rootOfPath(current, root);
      if (!endsWithSeparator(root)) appendBounded(root, "\\", sizeof root);
      const size_t currentLength = strLength(current);
      // With a wildcard mask, a current directory shorter than 4 characters or no longer than its
      // root ends the whole deletion at the first matching folder. A "C:\" current directory (3
      // characters) therefore never has its folders removed by "*".
      if ((currentLength < 4 || strLength(root) >= currentLength) && wildcards) return;
      context.actions.removeTree(path);
    }
    // An entry that still exists and cannot be deleted is renamed to the first free
    // "<path>.<n>.tmp". For example, "app.dll" becomes "app.dll.0.tmp", or "app.dll.1.tmp" if that
    // name is taken. The moved file is then handed to deleteAtRestart.
    if (fileExists(path, nullptr) && !deleteFileByName(path, nullptr)) {
      char moved[kNameCapacity + 32];
      for (int n = 0;; ++n) {
        formatText(moved, "%s.%d.tmp", path, n);
        if (!fileExists(moved, nullptr)) break;
      }
      if (moveFile(path, moved) && ntMajorVersion() != 0) context.actions.deleteAtRestart(moved);
    }
  }
}

// Target and arguments of a Shortcut's second field.
void splitTarget(const char* field, char* target, char* arguments) {
  // A quoted field gives the text between the quotes as target and everything after the closing
  // quote, its leading space included, as arguments. An unquoted field that names an existing file
  // is the target as a whole. Otherwise each space or '/' is tried as a cut, and the last prefix
  // that exists as a file wins. "C:\app.exe /s" gives target "C:\app.exe" and arguments "/s".
  arguments[0] = 0;
  if (field[0] == '"') {
    const char* close = field[1] ? findCharAnsi(field + 2, '"') : nullptr;
    if (!close) {
      // With no closing quote, everything after the opening quote is the target and there are no
      // arguments.
      copyBounded(target, field + 1, kScriptLineCapacity);
      return;
    }
    size_t n = static_cast<size_t>(close - (field + 1));
    memCopy(target, field + 1, n);
    target[n] = 0;
    copyBounded(arguments, close + 1, kScriptLineCapacity);
    return;
  }
  copyBounded(target, field, kScriptLineCapacity);
  if (fileExists(field, nullptr)) return;
  char prefix[kScriptLineCapacity];
  size_t cut = 0;
  for (size_t i = 0; field[i]; ++i) {
    if (field[i] != ' ' && field[i] != '/') continue;
    memCopy(prefix, field, i);
    prefix[i] = 0;
    if (i == 0 || !fileExists(prefix, nullptr)) continue;
    cut = i;
    const char* args = field + i;
    if (*args == ' ')
      while (*args == ' ') ++args;
    // Leading spaces of the arguments are skipped; a '/' that starts them is kept.
    copyBounded(arguments, args, kScriptLineCapacity);
  }
  if (cut) target[cut] = 0;
}

// The fields are, in order: folder kind by first letter (P, S, T, anything else Desktop), target
// with arguments, subfolder, a value passed through when non-empty, link name, and another
// pass-through value. The link name defaults to the name part of field 1, so "D,app.exe,,,MyApp"
// puts "MyApp" plus the shortcut extension on the desktop.
void makeShortcut(ScriptContext& context, char fields[kScriptFieldCount][kScriptLineCapacity]) {
  SetupActions& actions = context.actions;
  ShortcutFolder kind;
  switch (ansiCharUpper(static_cast<unsigned char>(fields[0][0]))) {
    case 'P':
      kind = ShortcutFolder::Programs;
      break;
    case 'S':
      kind = ShortcutFolder::StartMenu;
      break;
    case 'T':
      kind = ShortcutFolder::Startup;
      break;
    default:
      kind = ShortcutFolder::Desktop;
      break;
  }
  // A subfolder that climbs out of the special folder would put the link anywhere.
  if (escapesFolder(fields[2])) return;

  char target[kScriptLineCapacity];
  char arguments[kScriptLineCapacity];
  splitTarget(fields[1], target, arguments);
  char fullTarget[kNameCapacity];
  char shortTarget[kNameCapacity];
  copyBounded(shortTarget, target, sizeof shortTarget);
  // The target handed to createShortcut is the expanded full path, not the text as written.
  expandToFullPath(shortTarget, fullTarget);

  char linkFolder[kNameCapacity];
  actions.specialFolderPath(kind, linkFolder, sizeof linkFolder);
  // Without the special folder the link would land in the root.
  if (!linkFolder[0]) return;
  if (!endsWithSeparator(linkFolder)) appendBounded(linkFolder, "\\", sizeof linkFolder);
  if (fields[2][0]) {
    appendBounded(linkFolder, fields[2], sizeof linkFolder);
    appendBounded(linkFolder, "\\", sizeof linkFolder);
  }
  char linkPath[kNameCapacity];
  copyBounded(linkPath, linkFolder, sizeof linkPath);
  appendBounded(linkPath, findNamePart(fields[4][0] ? fields[4] : fields[1]), sizeof linkPath);
  const char* extension = actions.shortcutExtension();
  // The extension is added only when the name does not already end in it, so "MyApp" gets it and a
  // name that already ends in it is left as is.
  if (!extensionEquals(linkPath, extension)) {
    appendBounded(linkPath, ".", sizeof linkPath);
    appendBounded(linkPath, extension, sizeof linkPath);
  }
  createPath(linkPath, nullptr, true);
  actions.createShortcut(fullTarget, fields[3][0] ? fields[3] : nullptr, linkPath,
                         arguments[0] ? arguments : nullptr, fields[5][0] ? fields[5] : nullptr);
  if (linkFolder[0]) actions.folderChanged(linkFolder);
}

bool stageIs(ScriptStage stage, ScriptStage wanted) { return stage == wanted; }

}  // namespace

// Out-of-range commands give an empty string, never null.
const char* scriptKeyword(int command) {
  return command >= 0 && command < kScriptCommandCount ? kKeywords[command] : "";
}

int findScriptCommand(const char* key) {
  for (int i = 0; i < kScriptCommandCount; ++i)
    if (strCompareNoCase(key, kKeywords[i]) == 0) return i;
  return -1;
}

// Key and value are gathered into line together, without the '=', and split marks where the value
// starts. Only the first '=' splits, so "Path=C:\A=B" gives key "Path" and value "C:\A=B".
// Characters past 4095 are dropped, but the cursor still moves to the next line.
const char* readScriptLine(const char* cursor, char* line, char* value, bool* hasValue,
                           SetupActions* env) {
  line[0] = 0;
  if (value) value[0] = 0;
  if (hasValue) *hasValue = false;
  if (!cursor || !*cursor) return nullptr;
  size_t length = 0;
  size_t split = 0;
  bool found = false;
  const char* p = cursor;
  while (*p && *p != '\r' && *p != '\n') {
    if (value && !found && *p == '=') {
      found = true;
      split = length;
    } else if (length < kScriptLineCapacity - 1) {
      line[length++] = *p;
    }
    ++p;
  }
  line[length] = 0;
  if (*p == '\r') {
    ++p;
    if (*p) ++p;  // the LF of a CR LF pair (or whatever follows the CR)
  } else if (*p == '\n') {
    ++p;
  }
  // The value is expanded from the copy in line before line is cut at split, so the expansion
  // reads the value text.
  if (value) {
    if (found) {
      if (env)
        env->expandEnvironment(line + split, value, kScriptLineCapacity);
      else
        copyBounded(value, line + split, kScriptLineCapacity);
      line[split] = 0;
    }
    // hasValue is set only when a value buffer was passed.
    if (hasValue) *hasValue = found;
  }
  return p;
}

// A quote opens quoting only when another quote follows somewhere, so a lone final quote is kept
// as text. Inside a field, "" gives one quote. Spaces after a separating comma are skipped, but
// spaces before it stay. "\"a,b\", c" gives field "a,b" and a cursor at "c".
const char* nextField(const char* cursor, char* field) {
  field[0] = 0;
  // runScript calls this six times per line; once the value is used up, the remaining calls get
  // null and leave their fields empty.
  if (!cursor || !*cursor) return nullptr;
  size_t length = 0;
  bool inQuotes = false;
  const char* p = cursor;
  auto put = [&](char c) {
    if (length < kScriptLineCapacity - 1) field[length++] = c;
  };
  while (*p) {
    if (p[0] == '"' && p[1] == '"') {
      // "" at the start of a field followed by a comma or the end is an empty field.
      if (!inQuotes && p == cursor && (p[2] == ',' || p[2] == 0)) {
        p += 2;
        continue;
      }
      put('"');
      p += 2;
      continue;
    }
    if (*p == '"') {
      if (inQuotes || strFindChar(p + 1, '"'))
        inQuotes = !inQuotes;
      else
        put('"');
      ++p;
      continue;
    }
    if (*p == ',' && !inQuotes) {
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
      field[length] = 0;
      return p;
    }
    put(*p++);
  }
  field[length] = 0;
  return p;
}

// Reads from cursor up to a line starting with '}', or to the end of the whole script if there is
// none. Trailing spaces are cut from each line, and the text is truncated to kTextBlockLimit only
// after it has all been gathered.
std::string readTextBlock(const char* cursor) {
  std::string text;
  char line[kScriptLineCapacity];
  while ((cursor = readScriptLine(cursor, line, nullptr, nullptr, nullptr)) != nullptr) {
    // Only '{' lines before any text are skipped; an empty line already adds "\r\n", so a '{'
    // after it is kept.
    if (text.empty() && line[0] == '{') continue;
    if (line[0] == '}') break;
    size_t n = strLength(line);
    while (n > 0 && line[n - 1] == ' ') --n;
    text.append(line, n);
    text.append("\r\n");
  }
  if (text.size() > kTextBlockLimit) text.resize(kTextBlockLimit);
  return text;
}

// Rewriting in place works because the output never grows past the input. Other backslash pairs,
// such as "\t", stay unchanged.
void unescapeQuestion(char* text) {
  char* out = text;
  for (const char* p = text; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      *out++ = '\n';
      ++p;
    } else if (p[0] == '\\' && p[1] == '\\') {
      *out++ = '\\';
      ++p;
    } else {
      *out++ = *p;
    }
  }
  *out = 0;
}

// Every other character is copied, up to kNameCapacity-1 of them, so "C:\Apps" becomes "C%%Apps".
void pathValueName(const char* pathSetting, char* dest) {
  size_t i = 0;
  for (; pathSetting[i] && i < static_cast<size_t>(kNameCapacity) - 1; ++i) {
    char c = pathSetting[i];
    dest[i] = c == ':' || c == '\\' || c == '/' ? '%' : c;
  }
  dest[i] = 0;
}

void rememberPath(ScriptContext& context, const char* folder) {
  // Nothing is stored without SavePath, or when no Path command set pathSetting.
  if (!context.script.savePath || !context.script.pathSetting[0]) return;
  char name[kNameCapacity];
  pathValueName(context.script.pathSetting, name);
  context.actions.rememberPath(name, folder);
}

// Tries ZukSFX0, ZukSFX1 and so on under the temporary base, and returns the first name whose
// attributes cannot be read.
bool chooseTempFolder(SetupActions& actions, char* dest, size_t destSize) {
  char base[kNameCapacity];
  if (!actions.tempFolderBase(base, sizeof base)) return false;
  if (!endsWithSeparator(base)) appendBounded(base, "\\", sizeof base);
  char name[kNameCapacity + 32];
  for (int n = 0; n >= 0; ++n) {
    formatText(name, "%s%s%d", base, kTempPrefix, n);
    if (getAttributes(name, nullptr) == kInvalidAttributes) {
      copyBounded(dest, name, destSize);
      return true;
    }
  }
  return false;
}

void removeTempFolder(ScriptContext& context) {
  char current[kNameCapacity];
  if (!context.actions.currentDirectory(current, sizeof current)) return;
  if (context.script.tempModeDeclined) return;
  const char* name = findNamePart(current);
  // Only the prefix is compared, ignoring case, so "ZukSFX12" and "zuksfxA" both match.
  if (strCompareNoCaseN(name, kTempPrefix, sizeof kTempPrefix - 1) != 0) return;
  // Only in the temporary folder: when Install never ran, the current directory is where
  // the user started the installer, and a folder of theirs may have such a name too.
  char base[kNameCapacity];
  char parent[kNameCapacity];
  if (!context.actions.tempFolderBase(base, sizeof base)) return;
  if (!endsWithSeparator(base)) appendBounded(base, "\\", sizeof base);
  copyFolderPart(current, parent);
  if (strCompareNoCase(parent, base) != 0) return;
  // Steps out to the parent first, then removes the full path of the former current directory.
  if (!context.actions.enterDirectory("..")) return;
  context.actions.removeTree(current);
}

// Pass-through switches from the command line are appended first. The command is then split at the
// first space outside quotes: "\"C:\My App\s.exe\" /q" gives file "C:\My App\s.exe" and parameters
// " /q", and "setup.exe /q" gives "setup.exe" and "/q".
void runProgram(ScriptContext& context, char* command, bool isPresetup) {
  const char* switches = context.state.passThroughSwitches;
  if (switches[0]) {
    if (switches[0] != ' ') appendBounded(command, " ", kScriptLineCapacity);
    appendBounded(command, switches, kScriptLineCapacity);
  }
  char* file = command[0] == '"' ? command + 1 : command;
  const char* parameters = "";
  for (char* p = command; *p; ++p) {
    if (*p == '"') {
      char* close = strFindChar(p + 1, '"');
      if (!close) break;
      *close = ' ';
      p = close;
    }
    if (*p == ' ') {
      *p = 0;
      parameters = p + 1;
      break;
    }
  }
  // .inf files are launched with the "Install" verb, and other files with no verb.
  const char* verb = extensionEquals(file, "inf") ? "Install" : nullptr;
  char fullFile[kNameCapacity];
  copyBounded(fullFile, file, sizeof fullFile);
  if (fileExists(file, nullptr)) {
    char shortFile[kNameCapacity];
    copyBounded(shortFile, file, sizeof shortFile);
    expandToFullPath(shortFile, fullFile);
  } else if (isPresetup) {
    char withExe[kNameCapacity + 8];
    formatText(withExe, "%s.exe", file);
    if (!fileExists(withExe, nullptr)) return;
  }
  // The launcher waits for the program in TempMode and for every Presetup.
  const bool wait = context.script.tempMode || isPresetup;
  ProgramLaunch launch{fullFile, parameters, verb, wait};
  LaunchResult result = context.actions.launch(launch);
  // The retry uses the name as written in the cut command, leading quote included, instead of the
  // expanded full path.
  if (result == LaunchResult::Failed) {
    launch.file = command;
    result = context.actions.launch(launch);
    if (result == LaunchResult::Failed) return;
  }
  // The pause follows only non-.exe files that the launcher did not report as Program: 200 ms for
  // Presetup, 1000 ms for Setup, and 7000 ms for Setup in TempMode.
  if (extensionEquals(file, "exe") || result == LaunchResult::Program) return;
  uint32_t pause = isPresetup ? 200 : 1000;
  if (context.script.tempMode && !isPresetup) pause = 7000;
  context.actions.sleepMs(pause);
}

void runScript(ScriptContext& context, ScriptWindow* window, const char* text, ScriptStage stage) {
  if (!text) return;
  char line[kScriptLineCapacity];
  char value[kScriptLineCapacity];
  char fields[kScriptFieldCount][kScriptLineCapacity];
  SfxScript& script = context.script;
  const char* cursor = text;
  bool hasValue = false;
  while ((cursor = readScriptLine(cursor, line, value, &hasValue, &context.actions)) != nullptr) {
    const char* fieldCursor = value;
    // Every line is split into fields before dispatch, though only Shortcut uses them.
    for (int i = 0; i < kScriptFieldCount; ++i) fieldCursor = nextField(fieldCursor, fields[i]);
    switch (findScriptCommand(line)) {
      case CmdDelete:
        if (stageIs(stage, ScriptStage::DeleteFiles)) deleteEntries(context, value);
        break;
      case CmdText:
        if (stageIs(stage, ScriptStage::DialogTexts)) {
          // Without "=", the lines after Text are read as a block. The loop's cursor is not moved
          // past the block, so those lines are then also read as script lines. Several Text
          // commands are joined with "<br>".
          std::string added = hasValue ? std::string(value) : readTextBlock(cursor);
          if (script.hasText) script.textHtml += "<br>";
          script.textHtml += added;
          script.hasText = true;
        }
        break;
      case CmdTitle:
        if (stageIs(stage, ScriptStage::DialogTexts) && window) window->setCaption(value);
        break;
      case CmdPath:
        if (stageIs(stage, ScriptStage::DialogTexts)) applyPath(context, window, value);
        break;
      case CmdSilent:
        // Silent and Overwrite act at every stage, so each pass applies them again in script
        // order.
        applySilent(script, value);
        break;
      case CmdOverwrite:
        applyOverwrite(context.state, value);
        break;
      case CmdSetup:
        if (stageIs(stage, ScriptStage::RunSetup)) runProgram(context, value, false);
        break;
      case CmdTempMode:
        if (stageIs(stage, ScriptStage::PreScan)) {
          // TempMode turns a non-silent run into mode 2; a mode already chosen is kept.
          if (script.silentMode == 0) script.silentMode = 2;
          script.tempMode = true;
        } else if (stageIs(stage, ScriptStage::TempFolder)) {
          applyTempFolder(context, window, value);
        }
        break;
      case CmdLicense:
        if (stageIs(stage, ScriptStage::LicenseText)) {
          // A License value becomes the window caption, and the block after it becomes the license
          // text.
          if (value[0] && window) window->setCaption(value);
          script.licenseText = readTextBlock(cursor);
          script.hasLicense = true;
        }
        break;
      case CmdPresetup:
        if (stageIs(stage, ScriptStage::RunPresetup)) runProgram(context, value, true);
        break;
      case CmdShortcut:
        if (stageIs(stage, ScriptStage::MakeShortcuts)) makeShortcut(context, fields);
        break;
      case CmdSavePath:
        if (stageIs(stage, ScriptStage::PreScan)) script.savePath = true;
        break;
      default:  // ExtSign and unknown keys
        break;
    }
  }
}

}  // namespace zuk
