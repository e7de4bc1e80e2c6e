// The license dialog (LICENSEDLG): the script's License text with Accept and Decline. The
// script's LicenseText stage runs before the dialog opens and may give it a caption.
#pragma once

#include <windows.h>

#include <string>

#include "sfx/common/setup_actions.h"
#include "sfx/win32/html_pane.h"

namespace zuk {

class LicenseDialog : public ScriptWindow {
 public:
  void setPicture(HBITMAP bitmap) { picture = bitmap; }
  // Shows the text modally, owned by owner; true for Accept.
  bool run(HWND owner, const char* text);

  // ScriptWindow: only the caption concerns this dialog.
  void setCaption(const char* text) override { caption = text; }
  void setDestination(const char*) override {}
  void addDestinationChoice(const char*) override {}
  bool askYesNo(const char*, const char*) override { return false; }
  void endDialog(int) override {}

 private:
  static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void initialise(HWND window);

  HBITMAP picture = nullptr;
  std::string caption;
  const char* shownText = nullptr;
  HtmlPane textPane;
};

}  // namespace zuk
