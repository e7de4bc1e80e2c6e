// The setup script: lines, fields, text blocks, keywords and each command at its stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "sfx/common/sfx_script.h"
#include "support/sfx_fakes.h"
#include "support/temp_dir.h"

namespace zuk::test {
namespace {

// One readScriptLine call. The key is the text before the first "=", the value is what follows it,
// and hasValue tells whether an "=" was there.
struct LineCase {
  const char* text;
  const char* key;
  const char* value;
  bool hasValue;
  const char* rest;  // null: the cursor is at the end
};

TEST(SfxScriptLines, KeysValuesAndLineEnds) {
  // Blanks around "=" are kept on both sides, and only the first "=" splits the line. "%sfxname%"
  // is expanded through the FakeActions passed as env. A CR at the very end does not skip the
  // terminator, so the rest is empty.
  const LineCase cases[] = {
      {"Path=x\r\nNext", "Path", "x", true, "Next"},
      {"Silent\nX", "Silent", "", false, "X"},
      {"A=b=c", "A", "b=c", true, ""},
      {"Path = x\r\n", "Path ", " x", true, ""},
      {"Title=%sfxname%\n", "Title", "C:\\dl\\setup.exe", true, ""},
      {"a\rXb", "a", "", false, "b"},  // the character after a CR is always skipped
      {"end\r", "end", "", false, ""},
      {"\r\nx", "", "", false, "x"},
  };
  FakeActions env;
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    char line[kScriptLineCapacity], value[kScriptLineCapacity];
    // Preset to true so the rows that expect false prove the function writes it.
    bool hasValue = true;
    const char* next = readScriptLine(c.text, line, value, &hasValue, &env);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(line, c.key);
    EXPECT_STREQ(value, c.value);
    EXPECT_EQ(hasValue, c.hasValue);
    EXPECT_STREQ(next, c.rest);
  }
  char line[kScriptLineCapacity], value[kScriptLineCapacity];
  bool hasValue;
  // Empty text and a null pointer both return null, which marks the end of the script.
  EXPECT_EQ(readScriptLine("", line, value, &hasValue, &env), nullptr);
  EXPECT_EQ(readScriptLine(nullptr, line, value, &hasValue, &env), nullptr);
  // Without a value buffer the "=" is an ordinary character.
  readScriptLine("a=b", line, nullptr, nullptr, nullptr);
  EXPECT_STREQ(line, "a=b");
}

TEST(SfxScriptLines, LongLinesAreCut) {
  std::string text(5000, 'k');
  text += "\nnext";
  char line[kScriptLineCapacity];
  // 5000 characters are cut to kScriptLineCapacity - 1 plus a terminator, yet the cursor still
  // moves past the rest of the long line to "next".
  const char* next = readScriptLine(text.c_str(), line, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::string(line).size(), kScriptLineCapacity - 1);
  EXPECT_STREQ(next, "next");
}

// From the rows: commas split fields, and quotes keep commas inside a field. A doubled quote gives
// one quote, and blanks and tabs after a comma are dropped. A quoted part followed by more text is
// joined without its quotes, and two adjacent commas give an empty field.
TEST(SfxScriptFields, QuotingRules) {
  struct Case {
    const char* value;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,b", {"a", "b"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"\",x", {"", "x"}},
      {"\"\"", {""}},
      {"say \"\"hi\"\"", {"say \"hi\""}},
      {"a \"b", {"a \"b"}},  // a quote without a partner is an ordinary character
      {"a,  \tb, c", {"a", "b", "c"}},
      {"P,\"C:\\Program Files\\a.exe\" /x,Sub", {"P", "C:\\Program Files\\a.exe /x", "Sub"}},
      {"x,,y", {"x", "", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const char* cursor = c.value;
    for (const std::string& expected : c.fields) {
      char field[kScriptLineCapacity];
      cursor = nextField(cursor, field);
      EXPECT_EQ(std::string(field), expected);
    }
    char field[kScriptLineCapacity];
    // The end: one more empty field, then none.
    cursor = nextField(cursor, field);
    EXPECT_STREQ(field, "");
    EXPECT_EQ(nextField(cursor, field), nullptr);
  }
}

// readTextBlock keeps the lines between "{" and "}", trims trailing blanks and keeps blank lines.
// It ends every line with CRLF, and without braces it reads to the end. Of three brace lines
// before "}", the first two are dropped and the third is kept. The 110000-byte input is cut to
// exactly kTextBlockLimit.
TEST(SfxScriptBlocks, BracesBlanksAndEnd) {
  EXPECT_EQ(readTextBlock("{\r\nline one  \r\n\r\nline two\r\n}\r\nSetup=x"),
            "line one\r\n\r\nline two\r\n");
  EXPECT_EQ(readTextBlock("no braces\nto the end"), "no braces\r\nto the end\r\n");
  EXPECT_EQ(readTextBlock("{\n{\nkept\n{\n}"), "kept\r\n{\r\n");
  EXPECT_EQ(readTextBlock("}"), "");
  EXPECT_EQ(readTextBlock(nullptr), "");
  std::string big;
  for (int i = 0; i < 10000; ++i) big += "0123456789\n";
  EXPECT_EQ(readTextBlock(big.c_str()).size(), kTextBlockLimit);
}

TEST(SfxScriptBlocks, UnescapeQuestion) {
  // Changed in place: "\\n" becomes a newline and "\\\\" one backslash, while "\\x" is left as it
  // is.
  char text[] = "One\\nTwo \\\\ three \\x";
  unescapeQuestion(text);
  EXPECT_STREQ(text, "One\nTwo \\ three \\x");
}

// The lookup ignores case but needs the whole word, so a trailing blank gives -1. The loop checks
// every keyword index against its own entry.
TEST(SfxScriptKeywords, TableOrderIgnoringCase) {
  EXPECT_EQ(findScriptCommand("delete"), CmdDelete);
  EXPECT_EQ(findScriptCommand("SAVEPATH"), CmdSavePath);
  EXPECT_EQ(findScriptCommand("ExtSign"), CmdExtSign);
  EXPECT_EQ(findScriptCommand("Path "), -1);
  EXPECT_EQ(findScriptCommand(""), -1);
  for (int i = 0; i < kScriptCommandCount; ++i) EXPECT_EQ(findScriptCommand(scriptKeyword(i)), i);
}

// A script run against recorders.
struct ScriptRun {
  // A ScriptRun bundles recorders and script state for one test, so no test sees another's
  // effects.
  FrontEndState state;
  SfxScript script;
  FakeActions actions;
  FakeWindow window;
  // Members are built in declaration order, so state, script and actions exist before context
  // binds them.
  ScriptContext context{state, script, actions};
  void stage(const char* text, ScriptStage s, bool withWindow = true) {
    // Passing false runs the stage with no window at all.
    runScript(context, withWindow ? &window : nullptr, text, s);
  }
};

TEST(SfxScriptStages, SilentAndOverwriteAtEveryStage) {
  struct Case {
    const char* text;
    int silent;
  };
  // A bare "Silent" gives 2, a number is taken as it is, and a value that is not a number also
  // gives 2.
  const Case silentCases[] = {{"silent", 2}, {"Silent=1", 1}, {"Silent=7", 7}, {"Silent=x", 2}};
  for (const Case& c : silentCases) {
    ScriptRun run;
    run.stage(c.text, ScriptStage::MakeShortcuts);
    EXPECT_EQ(run.script.silentMode, c.silent) << c.text;
  }
  ScriptRun fromCommandLine;
  fromCommandLine.script.silentMode = 1;
  // A silentMode already set to 1 is kept over the script's Silent=3.
  fromCommandLine.stage("Silent=3", ScriptStage::PreScan);
  EXPECT_EQ(fromCommandLine.script.silentMode, 1);

  struct OverwriteCase {
    const char* text;
    bool all, skip;
  };
  // No value or 1 means replace all, 0 clears both flags, and 2 means skip all.
  const OverwriteCase overwriteCases[] = {{"Overwrite", true, false},
                                          {"Overwrite=1", true, false},
                                          {"Overwrite=0", false, false},
                                          {"Overwrite=2", false, true},
                                          {"Overwrite=x", true, true}};
  for (const OverwriteCase& c : overwriteCases) {
    ScriptRun run;
    run.state.replaceAll = run.state.skipAll = true;  // "x" leaves them as they were
    run.stage(c.text, ScriptStage::RunSetup, false);
    EXPECT_EQ(run.state.replaceAll, c.all) << c.text;
    EXPECT_EQ(run.state.skipAll, c.skip) << c.text;
  }
}

TEST(SfxScriptStages, PathResolution) {
  struct Case {
    const char* text;
    bool hasBase;
    const char* folder;
  };
  // A relative path is joined to the base folder FakeActions supplies when hasBase is set. A ".\\"
  // or "./" prefix is stripped and never joined. Paths with a drive or a leading slash stay as
  // written, and quotes are removed.
  const Case cases[] = {
      {"Path=Tools\\App", true, "C:\\Program Files\\Tools\\App"},
      {"Path=Tools\\App", false, "Tools\\App"},
      {"Path=.\\sub", true, "sub"},
      {"Path=./sub", true, "sub"},
      {"Path=D:\\x", true, "D:\\x"},
      {"Path=\\x", true, "\\x"},
      {"Path=/opt/x", true, "/opt/x"},
      {"Path=\"D:\\with blank\"", true, "D:\\with blank"},
  };
  for (const Case& c : cases) {
    ScriptRun run;
    run.actions.hasBase = c.hasBase;
    run.stage(c.text, ScriptStage::DialogTexts);
    EXPECT_STREQ(run.script.pathSetting, c.folder) << c.text;
    // The resolved folder also becomes the window's destination and its only choice.
    EXPECT_EQ(run.window.destination, c.folder) << c.text;
    EXPECT_EQ(run.window.choices, std::vector<std::string>{c.folder}) << c.text;
  }
  // Only the DialogTexts stage resolves it.
  ScriptRun other;
  other.stage("Path=x", ScriptStage::PreScan);
  EXPECT_STREQ(other.script.pathSetting, "");
}

TEST(SfxScriptStages, RememberedDestination) {
  ScriptRun run;
  // The fake holds a remembered folder under the key that pathValueName makes from "C:\\Program
  // Files\\App".
  run.actions.remembered.emplace_back("C%%Program Files%App", "D:\\Apps\\App");
  run.stage("SavePath", ScriptStage::PreScan);
  // SavePath turned on in PreScan makes DialogTexts recall it. The remembered folder becomes the
  // destination, while the script's own path stays first among the choices.
  run.stage("Path=App", ScriptStage::DialogTexts);
  EXPECT_STREQ(run.script.pathSetting, "C:\\Program Files\\App");
  EXPECT_EQ(run.window.destination, "D:\\Apps\\App");
  EXPECT_EQ(run.window.choices,
            (std::vector<std::string>{"C:\\Program Files\\App", "D:\\Apps\\App"}));

  // Stores the new folder under the same key.
  rememberPath(run.context, "E:\\Other");
  EXPECT_EQ(run.actions.remembered.back(),
            (std::pair<std::string, std::string>("C%%Program Files%App", "E:\\Other")));
  ScriptRun without;  // SavePath off: nothing remembered, nothing recalled
  rememberPath(without.context, "E:\\Other");
  EXPECT_TRUE(without.actions.remembered.empty());
}

TEST(SfxScriptStages, TextTitleAndLicense) {
  const char* text =
      "Title=My App\r\nText=First\r\nText\r\n{\r\nSecond  \r\n}\r\n"
      "License=Terms\r\n{\r\nDo no harm.\r\n}\r\n";
  ScriptRun run;
  // The first Text line and the following brace block are joined with "<br>", and the block's
  // trailing blanks are trimmed. The license is not read in this stage.
  run.stage(text, ScriptStage::DialogTexts);
  EXPECT_EQ(run.window.caption, "My App");
  EXPECT_EQ(run.script.textHtml, "First<br>Second\r\n");
  EXPECT_FALSE(run.script.hasLicense);

  FakeWindow licenseWindow;
  // Only the LicenseText stage reads License: its value becomes the window caption and its block
  // the license text.
  runScript(run.context, &licenseWindow, text, ScriptStage::LicenseText);
  EXPECT_EQ(licenseWindow.caption, "Terms");
  EXPECT_EQ(run.script.licenseText, "Do no harm.\r\n");
}

TEST(SfxScriptStages, TempModeQuestions) {
  struct Case {
    const char* text;
    const char* asked;  // null: no question
  };
  // "@" or "," separates question from title, and the fake records them as "question|title". "\\n"
  // in the question becomes a newline.
  const Case cases[] = {
      {"TempMode=Extract and run?@Setup", "Extract and run?|Setup"},
      {"TempMode=Extract?,Setup", "Extract?|Setup"},
      {"TempMode=Line one\\nLine two,Setup", "Line one\nLine two|Setup"},
      {"TempMode", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptRun run;
    // PreScan turns on tempMode and sets silentMode to 2.
    run.stage(c.text, ScriptStage::PreScan);
    EXPECT_TRUE(run.script.tempMode);
    EXPECT_EQ(run.script.silentMode, 2);
    // Declining the question sets tempModeDeclined and CancelRequested and ends the window once.
    run.window.answer = false;
    run.stage(c.text, ScriptStage::TempFolder);
    EXPECT_EQ(run.window.destination, "C:\\nonexistent-temp-zuk\\ZukSFX0");
    if (c.asked) {
      EXPECT_EQ(run.window.questions, std::vector<std::string>{c.asked});
      EXPECT_TRUE(run.script.tempModeDeclined);
      EXPECT_EQ(run.state.runState, RunState::CancelRequested);
      EXPECT_EQ(run.window.ended, 1);
    } else {
      EXPECT_TRUE(run.window.questions.empty());
      EXPECT_EQ(run.state.runState, RunState::Running);
    }
  }
  ScriptRun silent;  // /s on the command line: no question
  // With silentFromCommandLine set, no question is asked.
  silent.script.silentFromCommandLine = true;
  silent.stage("TempMode=Sure?@T", ScriptStage::TempFolder);
  EXPECT_TRUE(silent.window.questions.empty());
}

TEST(SfxScriptStages, SetupAndPresetupPrograms) {
  ScriptRun run;
  strCopy(run.state.passThroughSwitches, " /s /x");
  // Of these four lines, three start a program: the Presetup line names nothing that exists and is
  // skipped.
  const char* text =
      "Setup=\"C:\\Program Files\\a.exe\" /q\r\nSetup=readme.txt\r\nPresetup=no-such-thing\r\n"
      "Setup=driver.inf\r\n";
  run.stage(text, ScriptStage::RunSetup, false);
  ASSERT_EQ(run.actions.launches.size(), 3u);
  EXPECT_EQ(run.actions.launches[0].file, "C:\\Program Files\\a.exe");
  // The closing quote became the blank that ends the file part.
  EXPECT_EQ(run.actions.launches[0].parameters, " /q /s /x");
  EXPECT_FALSE(run.actions.launches[0].wait);
  EXPECT_EQ(run.actions.launches[1].file, "readme.txt");
  // With no parameters of its own, the switches lose their leading blank.
  EXPECT_EQ(run.actions.launches[1].parameters, "/s /x");
  // A ".inf" setup file is launched with the install flag.
  EXPECT_TRUE(run.actions.launches[2].install);

  // A presetup that names nothing is skipped; with a ".exe" beside it, it runs and is awaited.
  TempDir dir;
  // Only "setup.exe" exists, so "Presetup=...setup" is found by adding ".exe".
  dir.writeFile("setup.exe", "x");
  ScriptRun pre;
  std::string missing = "Presetup=" + dir.enginePath("missing");
  std::string present = "Presetup=" + dir.enginePath("setup");
  pre.stage(missing.c_str(), ScriptStage::RunPresetup);
  EXPECT_TRUE(pre.actions.launches.empty());
  pre.stage(present.c_str(), ScriptStage::RunPresetup);
  ASSERT_EQ(pre.actions.launches.size(), 1u);
  // A presetup that runs is awaited, unlike the Setup programs above.
  EXPECT_TRUE(pre.actions.launches[0].wait);
}

TEST(SfxScriptStages, PauseAfterDocumentsAndRetry) {
  struct Case {
    const char* command;
    bool presetup, tempMode;
    LaunchResult result;
    std::vector<uint32_t> sleeps;
  };
  TempDir dir;
  dir.writeFile("doc.txt", "x");
  std::string doc = dir.enginePath("doc.txt");
  // The sleeps recorded after a launch: none after a Program result or a ".exe" name. After a
  // Document result the Setup wait is 1000 ms, or 7000 ms in temp mode, and a presetup document
  // waits 200 ms.
  const Case cases[] = {
      {"app.exe", false, false, LaunchResult::Document, {}},
      {"prog", false, false, LaunchResult::Program, {}},
      {"readme.txt", false, false, LaunchResult::Document, {1000}},
      {"readme.txt", false, true, LaunchResult::Document, {7000}},
      {doc.c_str(), true, false, LaunchResult::Document, {200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ScriptRun run;
    run.script.tempMode = c.tempMode;
    run.actions.results = {c.result};
    char command[kScriptLineCapacity];
    strCopy(command, c.command);
    runProgram(run.context, command, c.presetup);
    EXPECT_EQ(run.actions.sleeps, c.sleeps);
  }
  // A refused start is tried once more with the command text; two refusals end quietly.
  ScriptRun retry;
  // Both starts fail. The retry uses the raw text up to the first blank, opening quote included.
  retry.actions.results = {LaunchResult::Failed, LaunchResult::Failed};
  char command[kScriptLineCapacity] = "\"quoted prog\" arg";
  runProgram(retry.context, command, false);
  ASSERT_EQ(retry.actions.launches.size(), 2u);
  EXPECT_EQ(retry.actions.launches[0].file, "quoted prog");
  EXPECT_EQ(retry.actions.launches[1].file, "\"quoted prog");
  EXPECT_TRUE(retry.actions.sleeps.empty());
}

TEST(SfxScriptStages, Shortcuts) {
  TempDir dir;
  dir.writeFile("app.exe", "x");
  std::string app = dir.enginePath("app.exe");
  ScriptRun run;
  // The special folders lie in the test's folder: the links' folders are really made.
  const std::string menu = dir.enginePath("Menu");
  // The special folders are placed in the temp folder, so the links' folders really get made on
  // disk.
  run.actions.special = menu;
  // The fields are: type, target with arguments, subfolder, description, link name and icon. The
  // "T" line's subfolder climbs out with "..\\..", so it makes no link, and four of the five lines
  // give links.
  std::string text = "Shortcut=P, " + app + " /min, Tools, Start it, My App, icon.ico\r\n" +
                     "Shortcut=d, " + app + " -x\r\n" + "Shortcut=d, \"\"" + app + "\"\" -y\r\n" +
                     "Shortcut=T, " + app + ", ..\\..\\Elsewhere, , Evil\r\n" + "Shortcut=S, " +
                     app + ", , , Named.LNK\r\n";
  run.stage(text.c_str(), ScriptStage::MakeShortcuts);
  ASSERT_EQ(run.actions.links.size(), 4u);
  EXPECT_EQ(run.actions.links[0].target, app);
  EXPECT_EQ(run.actions.links[0].arguments, "/min");
  EXPECT_EQ(run.actions.links[0].description, "Start it");
  EXPECT_EQ(run.actions.links[0].path, menu + "\\Programs\\Tools\\My App.lnk");
  EXPECT_EQ(run.actions.links[0].icon, "icon.ico");
  EXPECT_EQ(run.actions.links[1].target, app);
  EXPECT_EQ(run.actions.links[1].arguments, "-x");
  EXPECT_EQ(run.actions.links[1].path, menu + "\\Desktop\\app.exe -x.lnk");
  EXPECT_EQ(run.actions.links[1].description, "<none>");
  // Doubled quotes reach the field as one: the target ends at the closing quote.
  EXPECT_EQ(run.actions.links[2].target, app);
  EXPECT_EQ(run.actions.links[2].arguments, " -y");
  // The leftover quote and blank stay in the arguments and in the link's name.
  EXPECT_EQ(run.actions.links[2].path, menu + "\\Desktop\\app.exe\" -y.lnk");
  // "S" puts the link in StartMenu, and a given name keeps its own extension and case.
  EXPECT_EQ(run.actions.links[3].path, menu + "\\StartMenu\\Named.LNK");

  // With an empty special folder, no line makes a link.
  ScriptRun noFolder;  // an unresolved special folder makes no link in the root
  noFolder.actions.special.clear();
  noFolder.stage(text.c_str(), ScriptStage::MakeShortcuts);
  EXPECT_TRUE(noFolder.actions.links.empty());
}

TEST(SfxScriptStages, DeleteInTheDestination) {
  TempDir dir;
  dir.writeFile("old.txt", "x");
  dir.writeFile("keep.dat", "x");
  dir.writeFile("sub/inner.txt", "x");
  dir.writeFile("outside.txt", "x");
  // Made read-only to show that Delete removes the file anyway.
  setAttributes(dir.enginePath("old.txt").c_str(), nullptr, kAttrReadOnly);
  ScriptRun run;
  run.actions.cwd = dir.enginePath("sub");
  // Paths are relative to the fake's working folder: "*.*" clears "sub", but "..\\outside.txt"
  // lies outside it and is left.
  run.stage("Delete=*.*\r\nDelete=..\\outside.txt", ScriptStage::DeleteFiles);
  EXPECT_TRUE(dir.exists("outside.txt"));  // never outside the destination
  EXPECT_FALSE(dir.exists("sub/inner.txt"));

  ScriptRun top;
  top.actions.cwd = dir.enginePath();
  top.stage("Delete=old.txt\r\nDelete=sub", ScriptStage::DeleteFiles);
  EXPECT_FALSE(dir.exists("old.txt"));
  EXPECT_TRUE(dir.exists("keep.dat"));
  // Deleting a folder goes through the actions' remove call, which the fake records instead of
  // touching the disk.
  EXPECT_EQ(top.actions.removed, std::vector<std::string>{dir.enginePath("sub")});
  // Other stages delete nothing.
  ScriptRun later;
  later.actions.cwd = dir.enginePath();
  // Delete acts only in the DeleteFiles stage.
  later.stage("Delete=keep.dat", ScriptStage::MakeShortcuts);
  EXPECT_TRUE(dir.exists("keep.dat"));
}

TEST(SfxScriptStages, TemporaryFolderRemoval) {
  ScriptRun run;
  run.script.tempMode = true;
  run.actions.cwd = "C:\\nonexistent-temp-zuk\\zuksfx3";
  // In temp mode the temp folder, here in lower case, is removed through the actions, and the
  // working folder ends up as "..".
  removeTempFolder(run.context);
  EXPECT_EQ(run.actions.removed, std::vector<std::string>{"C:\\nonexistent-temp-zuk\\zuksfx3"});
  EXPECT_EQ(run.actions.cwd, "..");

  // Install never ran: the folder the installer was started in stays, whatever its name.
  for (const char* cwd : {"C:\\Users\\me", "C:\\Users\\me\\ZukSFX tools"}) {
    ScriptRun elsewhere;
    elsewhere.script.tempMode = true;
    elsewhere.actions.cwd = cwd;
    removeTempFolder(elsewhere.context);
    EXPECT_TRUE(elsewhere.actions.removed.empty()) << cwd;
  }
  ScriptRun declined;
  // A declined temp mode removes nothing.
  declined.script.tempModeDeclined = true;
  declined.actions.cwd = "C:\\Temp\\ZukSFX0";
  removeTempFolder(declined.context);
  EXPECT_TRUE(declined.actions.removed.empty());

  char name[kNameCapacity];
  // Each ':', '\\' and '/' becomes '%', so "C:\\" turns into "C%%".
  pathValueName("C:\\Program Files/App", name);
  EXPECT_STREQ(name, "C%%Program Files%App");
}

}  // namespace
}  // namespace zuk::test
