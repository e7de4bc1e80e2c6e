/*
 * Lists the English texts of the installer modules and builds a translation template from them.
 * The template holds a header, the layout-direction key, every non-empty built-in and console
 * message with its id as a comment, and then, for each dialog name, a scale key followed by that
 * dialog's texts. Each line pairs a catalog key, written as eight hex digits, with the escaped
 * text.
 */
#include "pack/translation_template.h"

#include <cstdio>

#include "platform/messages.h"

namespace zuk {

namespace {

// The module's templates (resources/*.rc) with their non-empty texts; a unit test keeps
// this list and the templates the same.
const DialogText kDialogTexts[] = {
    {"STARTDLG", "Zukpack self-extracting archive"},
    {"STARTDLG", "&Destination folder"},
    {"STARTDLG", "Bro&wse..."},
    {"STARTDLG", "Installation progress"},
    {"STARTDLG", "Install"},
    {"STARTDLG", "Cancel"},
    {"LICENSEDLG", "License"},
    {"LICENSEDLG", "Accept"},
    {"LICENSEDLG", "Decline"},
    {"REPLACEFILEDLG", "Confirm file replace"},
    {"REPLACEFILEDLG", "The following file already exists"},
    {"REPLACEFILEDLG", "Would you like to replace the existing file"},
    {"REPLACEFILEDLG", "with this one ?"},
    {"REPLACEFILEDLG", "&Yes"},
    {"REPLACEFILEDLG", "Yes to &All"},
    {"REPLACEFILEDLG", "&Rename"},
    {"REPLACEFILEDLG", "&No"},
    {"REPLACEFILEDLG", "No to A&ll"},
    {"REPLACEFILEDLG", "&Cancel"},
    {"RENAMEDLG", "Rename"},
    {"RENAMEDLG", "Rename file"},
    {"RENAMEDLG", "to"},
    {"RENAMEDLG", "OK"},
    {"RENAMEDLG", "Cancel"},
    {"GETPASSWORD1", "Enter password"},
    {"GETPASSWORD1", "&Enter password for the encrypted file:"},
    {"GETPASSWORD1", "OK"},
    {"GETPASSWORD1", "Cancel"},
    {"ASKNEXTVOL", "Next volume is required"},
    {"ASKNEXTVOL", "You need to have the following volume to continue extraction:"},
    {"ASKNEXTVOL", "&Browse..."},
    {"ASKNEXTVOL",
     "Insert a disk with this volume and press \"OK\" to try again or press "
     "\"Cancel\" to break extraction"},
    {"ASKNEXTVOL", "OK"},
    {"ASKNEXTVOL", "Cancel"},
};

// Sets the order in which the template lists dialogs. A text in kDialogTexts is emitted only under
// the name here that equals its dialog field.
const char* const kDialogNames[] = {"STARTDLG",  "LICENSEDLG",   "REPLACEFILEDLG",
                                    "RENAMEDLG", "GETPASSWORD1", "ASKNEXTVOL"};

// Starts with the same marker line that makeTranslationBlock looks for, so a template used as a
// translation file gets no second marker.
const char kHeader[] =
    "***messages***\r\n"
    "; Translation of the installer modules' texts. Keep each key; translate the text\r\n"
    "; between the double quotes (\\\" is a double quote, \\n a line break, \\\\ a\r\n"
    "; backslash). Lines left out stay English. Save as UTF-8: both modules read it.\r\n";

}  // namespace

const DialogText* moduleDialogTexts(size_t* count) {
  *count = sizeof kDialogTexts / sizeof kDialogTexts[0];
  return kDialogTexts;
}

const char* const* moduleDialogNames(size_t* count) {
  *count = sizeof kDialogNames / sizeof kDialogNames[0];
  return kDialogNames;
}

std::string translationLine(unsigned key, const char* text) {
  char hex[16];
  // The key is written as eight lowercase hex digits, zero-padded, so key 0x1A2B gives 00001a2b.
  std::snprintf(hex, sizeof hex, "%08x", key);
  std::string line = std::string(hex) + "=\"";
  // Line breaks, carriage returns, tabs and backslashes are escaped so that each entry stays on
  // one line. For example, key 0x1A2B with a, LF, b yields 00001a2b="a\nb" followed by CRLF.
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\\':
        line += "\\\\";
        break;
      default:
        line += *p;
        break;
    }
  }
  return line + "\"\r\n";
}

std::string translationTemplate() {
  std::string out = kHeader;
  out += "\r\n; Layout direction: \"RTL\" mirrors every dialog for a right-to-left language.\r\n";
  // The direction entry is keyed as a dialog text with both its context and its text set to "LTR".
  out += translationLine(catalogKey(TextKind::Dialog, "LTR", "LTR"), "LTR");
  out += "\r\n; Messages\r\n";
  // Ids 0 to 999 are probed and any with an empty text are skipped. The key comes from the text
  // alone with no context, so two ids with the same English text share one key.
  for (int id = 0; id < 1000; ++id) {
    const char* text = builtinMessage(id);
    if (!*text) continue;
    char comment[32];
    std::snprintf(comment, sizeof comment, "; %d\r\n", id);
    out += comment;
    out += translationLine(catalogKey(TextKind::Message, nullptr, text), text);
  }
  out += "\r\n; The console module's own wording (the same ids; the rest as above)\r\n";
  // Console texts are keyed the same way, so a console text equal to a built-in one produces the
  // same key a second time.
  for (int id = 0; id < 1000; ++id) {
    const char* text = consoleMessage(id);
    if (!*text) continue;
    char comment[32];
    std::snprintf(comment, sizeof comment, "; %d\r\n", id);
    out += comment;
    out += translationLine(catalogKey(TextKind::Message, nullptr, text), text);
  }
  size_t names = 0, texts = 0;
  const char* const* dialogs = moduleDialogNames(&names);
  const DialogText* all = moduleDialogTexts(&texts);
  for (size_t d = 0; d < names; ++d) {
    out += "\r\n; Dialog ";
    out += dialogs[d];
    out += "; the first line is its scale, percent across and down (\"120*100\": a fifth\r\n";
    out += "; wider), for languages whose texts need more room.\r\n";
    // The scale key is the dialog's key for an empty text, while every listed control text is
    // non-empty.
    out += translationLine(catalogKey(TextKind::Dialog, dialogs[d], ""), "100*100");
    for (size_t i = 0; i < texts; ++i)
      if (std::string(all[i].dialog) == dialogs[d])
        out +=
            translationLine(catalogKey(TextKind::Dialog, all[i].dialog, all[i].text), all[i].text);
  }
  return out;
}

}  // namespace zuk
