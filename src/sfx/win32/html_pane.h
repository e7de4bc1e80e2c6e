// The HTML pane: a window of its own class laid over a dialog's text control, hosting the
// system's browser control in place and showing a text in it as a small HTML document
// (plain text converted first). Where the control cannot be created or does not take the
// document, the text control itself shows the plain-text rendering of the text.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <string>

struct IWebBrowser2;

namespace zuk {

class BrowserSite;

// The document a pane loads for a text, before any recoding: "<html>", with utf8 a head
// naming the charset, then the text itself where it is a whole document (starts with
// "<html>" after blanks), else the text closed by "</html>"; plain text is converted.
std::string paneDocument(const char* text, bool utf8);

class HtmlPane {
 public:
  // Shows text over textControl, replacing what the pane showed before. The text is not
  // copied and must outlive the call.
  void showHtml(HINSTANCE instance, HWND textControl, const char* text);
  // Removes the host window (the text control takes the area back, e.g. for the log).
  void destroyWindow();
  // Tear-down: ends OLE when this pane started it.
  void destroyPane();

  HWND window() const { return host; }
  // Whether the document reached the browser control at the last showHtml.
  bool loaded() const { return documentLoaded; }

  // Tests: with the control off every pane takes the plain-text fallback.
  static void setBrowserEnabled(bool enabled);

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void createBrowser(HWND window);
  void destroyBrowser();
  void resizeBrowser(int width, int height);
  void loadHtml();
  bool loadStreamWhenReady(IStream* stream);

  HINSTANCE instance = nullptr;
  HWND host = nullptr;
  BrowserSite* site = nullptr;
  IWebBrowser2* browser = nullptr;
  const char* text = "";
  bool oleInitialized = false;
  bool documentLoaded = false;
};

}  // namespace zuk
