// Every English text the installer modules show, with its translation key: the messages,
// then the dialogs' captions and control texts, the layout direction and the dialog
// scales. The template is itself a valid (English) translation block for a translator to
// fill in.
#pragma once

#include <string>

namespace zuk {

struct DialogText {
  const char* dialog;  // the template's name, the key's context
  const char* text;    // the English text as the template holds it
};

// The captions and control texts of the Windows module's dialog templates.
const DialogText* moduleDialogTexts(size_t* count);
// The names of the dialog templates, for their scale keys.
const char* const* moduleDialogNames(size_t* count);

// A line for a translation block: the key, "=", the text in double quotes with "\" escapes.
std::string translationLine(unsigned key, const char* text);

std::string translationTemplate();

}  // namespace zuk
