// The setup script in the archive comment: reading its lines, fields and text blocks, and
// running it at each stage of the installation. Each command acts only at its stage(s);
// the whole text is read again from the top every time.
#pragma once

#include <string>

#include "sfx/common/front_end_state.h"
#include "sfx/common/setup_actions.h"

namespace zuk {

enum class ScriptStage : int {
  DialogTexts = 0,
  TempFolder = 1,
  DeleteFiles = 2,
  LicenseText = 3,
  RunSetup = 4,
  RunPresetup = 5,
  MakeShortcuts = 6,
  PreScan = 7,
};

// Lines, expanded values and fields hold at most 4095 characters.
constexpr size_t kScriptLineCapacity = 4096;
// Text blocks hold at most 65535 characters.
constexpr size_t kTextBlockLimit = 65535;
constexpr int kScriptFieldCount = 6;

// Keywords in table order; the index is the command.
enum ScriptCommand : int {
  CmdDelete,
  CmdText,
  CmdTitle,
  CmdPath,
  CmdSilent,
  CmdOverwrite,
  CmdSetup,
  CmdTempMode,
  CmdLicense,
  CmdPresetup,
  CmdExtSign,
  CmdShortcut,
  CmdSavePath,
  kScriptCommandCount
};
const char* scriptKeyword(int command);
// The command of a key (compared ignoring case), or -1.
int findScriptCommand(const char* key);

// Reads the line at cursor into line (kScriptLineCapacity bytes). With value given, the
// first "=" splits it: line keeps the key, value gets the rest expanded through env (not
// expanded when env is null), hasValue tells whether there was an "=". Returns the next
// cursor, or null when cursor is null or at the end of the text.
const char* readScriptLine(const char* cursor, char* line, char* value, bool* hasValue,
                           SetupActions* env);
// One comma-separated field of a value into field (kScriptLineCapacity bytes). Returns the
// next cursor, or null (the field is then empty) when cursor is null or at the end.
const char* nextField(const char* cursor, char* field);
// The block of lines after a command, between optional "{" and "}" lines; lines end in CR LF.
std::string readTextBlock(const char* cursor);
// "\n" becomes a line break and "\\" one backslash, in place.
void unescapeQuestion(char* text);

// What a running script works on.
struct ScriptContext {
  FrontEndState& state;
  SfxScript& script;
  SetupActions& actions;
};

// Runs the script text at one stage; window is null for RunSetup. No text, nothing done.
void runScript(ScriptContext& context, ScriptWindow* window, const char* text, ScriptStage stage);

// Runs a Setup or Presetup command line (command: kScriptLineCapacity bytes, rewritten).
void runProgram(ScriptContext& context, char* command, bool isPresetup);
// The first free "ZukSFX<n>" in the temporary folder (not created); false without one.
bool chooseTempFolder(SetupActions& actions, char* dest, size_t destSize);
// Removes the temporary destination when the current directory is one (and Install ran).
void removeTempFolder(ScriptContext& context);
// The value name of a remembered destination: ":", "\" and "/" become "%".
void pathValueName(const char* pathSetting, char* dest);
// Remembers folder for the script's Path when SavePath is on.
void rememberPath(ScriptContext& context, const char* folder);

}  // namespace zuk
