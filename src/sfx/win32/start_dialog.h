// The start dialog (STARTDLG): picture, text pane, destination box with Browse, progress bar,
// Install (later Close) and Cancel. It is the window StartSequence drives; the log and the
// progress bar the engine reports to live in it.
#pragma once

#include <windows.h>

#include "sfx/common/start_sequence.h"
#include "sfx/win32/html_pane.h"
#include "sfx/win32/license_dialog.h"
#include "sfx/win32/main_window.h"

namespace zuk {

class StartDialog : public StartView {
 public:
  StartDialog(FrontEndState& state, SfxScript& script);
  void attach(StartSequence* startSequence) { sequence = startSequence; }
  void setImages(HICON bigIcon, HBITMAP picture);

  // Runs the modal dialog; false when it could not be created.
  bool run();
  // The dialog while it exists, else null.
  HWND window() const { return dialog; }

  // The first line turns the text pane into the log.
  void appendLogLine(bool highlight, const char* text);
  void setProgress(int percent);
  // After a fatal stop: the window shows the log with Close until the user leaves it.
  void waitAfterFatalError();

  // StartView
  void setCaption(const char* text) override;
  void setDestination(const char* folder) override;
  void addDestinationChoice(const char* folder) override;
  bool askYesNo(const char* question, const char* title) override;
  void endDialog(int result) override;
  void showText(const char* text) override;
  ScriptWindow& licenseWindow() override { return license; }
  bool askLicense(const char* text) override;
  void destination(char* dest) override;
  void enableDestination(bool destinationBox, bool browse) override;
  void clearText() override;
  void showMessage(const char* text, const char* caption) override;

 private:
  static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL initialise(HWND window);
  void install();
  void browse();
  // Ends the dialog once the sequence has ended it; true then.
  bool closeWhenEnded();
  // Install reads Close once the run is over.
  void updateInstallButton();

  FrontEndState& state;
  SfxScript& script;
  StartSequence* sequence = nullptr;
  LicenseDialog license;
  HICON icon = nullptr;
  HBITMAP bitmap = nullptr;
  HWND dialog = nullptr;
  // What FrontEndState carries of the dialog.
  MainWindow mainWindow;
  HWND pane = nullptr;
  // Shows the introductory text and the script's Text over the pane until the log starts.
  HtmlPane htmlPane;
};

}  // namespace zuk
