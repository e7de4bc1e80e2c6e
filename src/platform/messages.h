// The built-in English message table and loadMessage, which hands texts out through the
// translation catalog when the front end installed one.
#pragma once

#include "platform/types.h"

namespace zuk {

enum MessageId : int {
  MsgSelectDestination = 100,
  MsgExtracting = 101,
  MsgSkipping = 102,
  MsgUnexpectedEnd = 103,
  MsgFileHeaderCorrupt = 104,
  MsgCommentHeaderCorrupt = 105,
  MsgCommentCorrupt = 106,
  MsgNotEnoughMemory = 107,
  MsgUnknownMethod = 108,
  MsgCannotOpen = 109,
  MsgCannotCreate = 110,
  MsgCannotCreateFolder = 111,
  MsgEncryptedCrcFailed = 112,
  MsgCrcFailed = 113,
  MsgPackedCrcFailed = 114,
  MsgWrongPassword = 115,
  MsgWriteError = 116,
  MsgReadError = 117,
  MsgCloseError = 118,
  MsgVolumeAbsent = 119,
  MsgUnknownFormat = 120,
  MsgExtractingFrom = 121,
  MsgNextVolume = 123,
  MsgArchiveHeaderCorrupt = 124,
  MsgClose = 125,
  MsgError = 126,
  MsgErrorsEncountered = 127,
  MsgBytes = 128,
  MsgModifiedOn = 129,
  MsgFolderNotAccessible = 130,
  MsgFilesNotCreated = 131,
  MsgFilesCorrupt = 132,
  MsgAllFiles = 133,
  MsgIntroFirst = 150,
  MsgIntroLast = 155,
  // Lines only the console module prints.
  MsgInstalledIn = 160,
  MsgExtractedOnly = 161,
  MsgCancelled = 162,
  MsgLicenseDeclined = 163,
  MsgLicenseUnanswered = 164,
  MsgInterrupted = 165,
  MsgSeekError = 516,
  MsgSecurityRefused = 996,
};

// The English text of an id, or "" when the table has none (122, 134..149, 516, ...).
const char* builtinMessage(int id);

// The terminal's English (the console module's and zuk's): its own wording of the texts that
// speak of buttons, Windows and windows, its own lines, and the texts a window leaves
// silent; "" when it uses the common text.
const char* consoleMessage(int id);
// From now on loadMessage starts from the console's wording (the start of the console
// module and of zuk).
void useConsoleWording();

// The text (or its translation) in one of eight rotating 256-byte buffers: it stays valid
// until at least seven further calls.
const char* loadMessage(int id);

// A translation is keyed by the CRC-32 of a kind character, a context and the English text:
// "s" for messages (no context), "$" for dialog texts (the template's name as context).
enum class TextKind : char { Message = 's', Dialog = '$' };
uint32_t catalogKey(TextKind kind, const char* context, const char* english);

// Translates a message text in place (kind "s"); installed by the front end's catalog.
using MessageTranslator = void (*)(char* text, size_t capacity);
void setMessageTranslator(MessageTranslator translator);

}  // namespace zuk
