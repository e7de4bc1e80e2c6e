// The built-in English texts and the rotating buffers loadMessage hands out.
#include "platform/messages.h"

#include "platform/crc32.h"
#include "platform/runtime.h"

namespace zuk {

namespace {

// Lookups scan the tables in order, and the first entry with a matching id wins.
struct MessageText {
  int id;
  const char* text;
};

// Ids that have no entry here, such as 122 or 516, come back from builtinMessage as an empty
// string.
const MessageText kMessages[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127,
     "Errors encountered while performing the operation\n"
     "Look at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131,
     "Some files could not be created.\n"
     "Please close all applications, reboot Windows and restart this installation"},
    {132,
     "Some installation files are corrupt.\n"
     "Please download a fresh copy and retry the installation"},
    {133, "All files"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
};

// The same ids on a terminal: no buttons, no information window, no Windows to reboot.
// The intro keeps the pieces of the window's, so that a translation may split it alike.
const MessageText kConsoleMessages[] = {
    {127,
     "Errors encountered while performing the operation\n"
     "See the messages above for more details"},
    {131,
     "Some files could not be created.\n"
     "Please close the programs that may use them and run this installation again"},
    {150, "<ul><li>Press <b>Enter</b> to start extraction.</li><br><br>"},
    {151, "<li>Type another folder at the prompt to change the"},
    {152, "destination; a relative folder is taken from the"},
    {153, "current folder.</lI><br><br>"},
    {160, "Installed in %s"},
    {161, "Extracted to %s; no setup program was run"},
    {162, "Installation cancelled"},
    {163, "Installation cancelled: the license was declined"},
    {164,
     "Installation cancelled: the license needs an answer and there is no terminal to give it"},
    {165, "Installation cancelled (Ctrl+C)"},
    // The window's table keeps this one silent; a terminal run that ends with a warning
    // must say why.
    {996, "Cannot set the security descriptor of %s"},
};

// Set by useConsoleWording; nothing in this file clears it again.
bool consoleWording = false;

constexpr int kRotatingBuffers = 8;
constexpr size_t kMessageBufferSize = 256;

// Each loadMessage call takes the next buffer in turn, so a returned text is overwritten only by
// the eighth call after it.
char messageBuffers[kRotatingBuffers][kMessageBufferSize];
int nextBuffer = 0;
// Null until setMessageTranslator; while null, loadMessage hands out the English text unchanged.
MessageTranslator translator = nullptr;

}  // namespace

// A linear scan; the empty string for an unknown id lets callers test the first byte.
const char* builtinMessage(int id) {
  for (const MessageText& m : kMessages)
    if (m.id == id) return m.text;
  return "";
}

const char* consoleMessage(int id) {
  for (const MessageText& m : kConsoleMessages)
    if (m.id == id) return m.text;
  return "";
}

void useConsoleWording() { consoleWording = true; }

// The buffer is taken and the index advanced before anything else. From nextBuffer 7 this call
// writes buffer 7 and the next call writes buffer 0.
const char* loadMessage(int id) {
  char* text = messageBuffers[nextBuffer];
  nextBuffer = (nextBuffer + 1) % kRotatingBuffers;
  // The console table wins only where it has text for the id. In console mode id 127 gets the
  // terminal wording, while id 104 falls back to the built-in table.
  const char* english =
      consoleWording && consoleMessage(id)[0] ? consoleMessage(id) : builtinMessage(id);
  // A text longer than 255 bytes is cut here, so the buffer always has room for the terminator.
  char* end = strCopyN(text, english, kMessageBufferSize - 1);
  *end = 0;  // harmless after a copied terminator, needed after a cut
  // The translator gets the whole 256-byte capacity, so it can write a translation longer than the
  // English in place.
  if (translator) translator(text, kMessageBufferSize);
  return text;
}

// Standard CRC-32: all-ones start value and a final inversion. It covers the kind character, then
// the context when there is one, then the English text. A message key (kind 's', null context) is
// thus the CRC-32 of "s" followed by the text.
uint32_t catalogKey(TextKind kind, const char* context, const char* english) {
  const char k = static_cast<char>(kind);
  uint32_t crc = crc32Update(0xFFFFFFFFu, &k, 1);
  if (context) crc = crc32Update(crc, context, strLength(context));
  crc = crc32Update(crc, english, strLength(english));
  return ~crc;
}

// Passing null turns translation off for later loadMessage calls.
void setMessageTranslator(MessageTranslator t) { translator = t; }

}  // namespace zuk
