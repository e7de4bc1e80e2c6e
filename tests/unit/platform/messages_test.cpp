/*
 * Checks the message table and the engine hooks through what they return and record.
 * builtinMessage gives the fixed text for an id, while loadMessage returns a copy in one of eight
 * rotating buffers that an installed translator may rewrite. The Hooks tests construct a
 * RecordingHooks, which engineHooks() then returns, script its replies through its queues, and
 * read back its recorded lines, error count and run state. Once that double is destroyed,
 * engineHooks() falls back to a quiet default. The translator test resets the translator to
 * nullptr at its end, so later loads see the built-in text again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/engine_hooks.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "support/recording_hooks.h"

namespace zuk {
namespace {

// Each listed id is checked through both lookups, so with no translator installed loadMessage must
// give the same text as builtinMessage. Ids with no text, including 0 and ids just around the
// numbered range, yield an empty string rather than null.
TEST(Messages, BuiltinTexts) {
  struct Case {
    int id;
    const char* text;
  } cases[] = {
      {MsgSelectDestination, "Select destination folder"},
      {MsgFileHeaderCorrupt, "The file \"%s\" header is corrupt"},
      {MsgEncryptedCrcFailed, "CRC failed in the encrypted file %s (wrong password ?)"},
      {MsgCrcFailed, "CRC failed in %s"},
      {MsgWriteError, "Write error in the file %s. Probably the disk is full"},
      {MsgExtractingFrom, "Extracting from %s"},
      {MsgNextVolume, "Next volume"},
      {MsgErrorsEncountered,
       "Errors encountered while performing the operation\nLook at the information window for "
       "more details"},
      {MsgAllFiles, "All files"},
      {MsgIntroFirst, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
      {MsgIntroLast, "created automatically before extraction.</lI></ul>"},
      // Numbers without a text.
      {122, ""},
      {134, ""},
      {149, ""},
      {MsgSeekError, ""},
      {MsgSecurityRefused, ""},
      {0, ""},
      {99, ""},
      {156, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(builtinMessage(c.id), c.text) << c.id;
    EXPECT_STREQ(loadMessage(c.id), c.text) << c.id;
  }
  // Every id from 100 through 133 except 122 has a non-empty built-in text, so a gap opened inside
  // that range shows up here.
  for (int id = 100; id <= 133; ++id) {
    if (id != 122) {
      EXPECT_STRNE(builtinMessage(id), "") << id;
    }
  }
}

// loadMessage hands out copies from a ring of eight buffers. Eight loads in a row all stay
// readable and distinct, and the ninth load reuses the first buffer, overwriting what the first
// caller held.
TEST(Messages, EightRotatingBuffersStayIntact) {
  const int ids[8] = {100, 101, 102, 103, 107, 118, 125, 133};
  const char* texts[8];
  for (int i = 0; i < 8; ++i) texts[i] = loadMessage(ids[i]);
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(texts[i], builtinMessage(ids[i])) << ids[i];
  // Distinct addresses show that each of the eight calls wrote to its own buffer rather than to
  // one shared buffer.
  for (int i = 1; i < 8; ++i) EXPECT_NE(texts[i], texts[0]);
  EXPECT_EQ(loadMessage(100), texts[0]);  // the ninth call reuses the first buffer
}

// Translator that upper-cases the copy in place, stopping at the terminator or at the capacity,
// whichever comes first.
void shoutTranslator(char* text, size_t capacity) {
  for (size_t i = 0; i < capacity && text[i]; ++i)
    text[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
}

// Translator that fills the copy to its full capacity minus the terminator; the test below sees
// 255 'w' characters, so the copy it is given holds 256 bytes.
void longTranslator(char* text, size_t capacity) {
  memFill(text, 'w', capacity - 1);
  text[capacity - 1] = 0;
}

// The translator runs on the buffer loadMessage returns, never on the built-in table, so
// builtinMessage still gives the mixed-case text after shouting. Clearing the translator with
// nullptr brings back plain copies.
TEST(Messages, TranslatorWorksOnTheCopy) {
  setMessageTranslator(shoutTranslator);
  EXPECT_STREQ(loadMessage(MsgCrcFailed), "CRC FAILED IN %S");
  EXPECT_STREQ(builtinMessage(MsgCrcFailed), "CRC failed in %s");
  setMessageTranslator(longTranslator);
  EXPECT_EQ(strLength(loadMessage(MsgClose)), 255u);
  setMessageTranslator(nullptr);
  EXPECT_STREQ(loadMessage(MsgClose), "Close");
}

TEST(Hooks, EngineMessageSuppressedAfterCancelButLogErrorStillLogs) {
  RecordingHooks hooks;
  // A reported engine message is formatted with the entry name, logged as an error line and
  // counted as one error.
  hooks.reportEngineMessage("arc.zuk", loadMessage(MsgCrcFailed), "a.txt");
  EXPECT_TRUE(hooks.hasLine("error CRC failed in a.txt"));
  EXPECT_EQ(hooks.errorCount, 1);

  // A message id without text yields an empty string, and reporting it neither logs a line nor
  // counts an error.
  hooks.reportEngineMessage("arc.zuk", loadMessage(MsgSeekError), "a.txt");  // empty text
  EXPECT_EQ(hooks.errorCount, 1);

  // With a cancel requested, reportEngineMessage is suppressed entirely, while logError below
  // still logs and counts.
  hooks.state = RunState::CancelRequested;
  engineHooks().reportEngineMessage("arc.zuk", loadMessage(MsgCannotOpen), "b.txt");
  EXPECT_FALSE(hooks.hasLine("error Cannot open b.txt"));
  EXPECT_EQ(hooks.errorCount, 1);

  engineHooks().logError(loadMessage(MsgNotEnoughMemory));
  EXPECT_TRUE(hooks.hasLine("error Not enough memory"));
  EXPECT_EQ(hooks.errorCount, 2);

  engineHooks().logError(nullptr);  // counts only
  engineHooks().logError("");       // nothing
  // Of the last three logError calls, the null one counted without adding a line and the empty one
  // did neither, leaving two lines and three errors.
  EXPECT_EQ(hooks.errorCount, 3);
  EXPECT_EQ(hooks.lines.size(), 2u);
}

// Each ask method pops the next scripted reply from its queue. When a queue is empty the double
// declines (Skip, 0 or false), except that the last password is remembered and given again. A
// Cancel reply from askReplace also moves the run state to CancelRequested, after which
// announceEntry returns false.
TEST(Hooks, RecordingDoubleAnswersFromItsScript) {
  RecordingHooks hooks;
  // Constructing the double installs it as the object engineHooks() returns.
  EXPECT_EQ(&engineHooks(), &hooks);

  EXPECT_TRUE(engineHooks().announceEntry("a.txt", false));
  engineHooks().announceEntry("b.txt", true);
  engineHooks().showProgress(100, 10);
  engineHooks().logText("plain line");
  // announceEntry logs Extracting or Skipping by its flag, and showProgress logs its second
  // argument before its first, as done/total.
  EXPECT_EQ(hooks.lines,
            (std::vector<std::string>{"announce Extracting a.txt", "announce Skipping b.txt",
                                      "progress 10/100", "log plain line"}));

  char name[kNameCapacity] = "old.txt";
  hooks.replaceReplies.push_back({ReplaceAnswer::Rename, "new.txt"});
  hooks.replaceReplies.push_back({ReplaceAnswer::Cancel, ""});
  // A Rename reply writes the scripted new name into the caller's buffer.
  EXPECT_EQ(engineHooks().askReplace(name, 5, 0), ReplaceAnswer::Rename);
  EXPECT_STREQ(name, "new.txt");
  EXPECT_EQ(engineHooks().askReplace(name, 5, 0), ReplaceAnswer::Cancel);
  EXPECT_EQ(engineHooks().runState(), RunState::CancelRequested);
  EXPECT_FALSE(engineHooks().announceEntry("c.txt", false));
  EXPECT_EQ(engineHooks().askReplace(name, 5, 0), ReplaceAnswer::Skip);  // script used up

  char password[128];
  hooks.passwords.push_back("secret");
  EXPECT_TRUE(engineHooks().askPassword("x.bin", password));
  EXPECT_STREQ(password, "secret");
  EXPECT_TRUE(engineHooks().askPassword("y.bin", password));  // remembered
  EXPECT_STREQ(password, "secret");

  char path[kNameCapacity] = "setup.part2.zuk";
  hooks.volumeReplies.push_back({1, "d:\\setup.part2.zuk"});
  EXPECT_EQ(engineHooks().askNextVolume(path), 1);
  EXPECT_STREQ(path, "d:\\setup.part2.zuk");
  EXPECT_EQ(engineHooks().askNextVolume(path), 0);

  hooks.retryReplies.push_back(true);
  EXPECT_TRUE(engineHooks().askRetryWrite("Write error", "Error"));
  EXPECT_FALSE(engineHooks().askRetryWrite("Write error", "Error"));
  // The double also records each password and volume request by the name it was asked about.
  EXPECT_TRUE(hooks.hasLine("password y.bin"));
  EXPECT_TRUE(hooks.hasLine("volume setup.part2.zuk"));
}

// An empty scripted password counts as a cancel: askPassword returns false and the run state
// becomes CancelRequested.
TEST(Hooks, PasswordCancelSetsTheRunState) {
  RecordingHooks hooks;
  hooks.passwords.push_back("");
  char password[128];
  EXPECT_FALSE(engineHooks().askPassword("x.bin", password));
  EXPECT_EQ(hooks.state, RunState::CancelRequested);
}

// After the scoped double is destroyed, engineHooks() falls back to a quiet default. It announces
// every entry, skips replacements, refuses passwords, volumes and retries, and reports a running
// state.
TEST(Hooks, QuietDefaultOnceTheDoubleIsGone) {
  { RecordingHooks hooks; }
  EngineHooks& quiet = engineHooks();
  char name[kNameCapacity] = "a.txt";
  char password[128];
  EXPECT_TRUE(quiet.announceEntry("a.txt", false));
  EXPECT_EQ(quiet.askReplace(name, 0, 0), ReplaceAnswer::Skip);
  EXPECT_FALSE(quiet.askPassword("a.txt", password));
  EXPECT_EQ(quiet.askNextVolume(name), 0);
  EXPECT_FALSE(quiet.askRetryWrite("x", "y"));
  EXPECT_EQ(quiet.runState(), RunState::Running);
  quiet.reportEngineMessage("arc", "Cannot open %s", "a");  // logs nothing, does not crash
  quiet.logError(nullptr);

  // Passing a null pointer to setEngineHooks leaves the quiet default in place instead of
  // installing null.
  RecordingHooks* replaced = nullptr;
  setEngineHooks(replaced);
  EXPECT_EQ(&engineHooks(), &quiet);
}

}  // namespace
}  // namespace zuk
