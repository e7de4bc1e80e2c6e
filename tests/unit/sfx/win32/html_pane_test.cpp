#include "sfx/win32/html_pane.h"

#include <gtest/gtest.h>
#include <mshtmdid.h>

#include <string>

#include "sfx/win32/browser_site.h"

namespace zuk {
namespace {

// A top-level window with a multi-line edit control, standing in for a dialog's text area.
class PaneWindow {
 public:
  PaneWindow() {
    frame = CreateWindowExA(0, "STATIC", "pane test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 420,
                            320, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    text = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                           WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 10, 10,
                           380, 250, frame, nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~PaneWindow() { DestroyWindow(frame); }
  std::string shown() const {
    char buffer[4096] = {};
    GetWindowTextA(text, buffer, sizeof buffer);
    return buffer;
  }

  HWND frame;
  HWND text;
};

TEST(Win32HtmlPane, FallbackShowsThePlainTextRenderingInTheTextControl) {
  HtmlPane::setBrowserEnabled(false);
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      // Two empty lines between paragraphs keep two line breaks; a single one is a blank.
      {"one\r\n\r\n\r\ntwo\r\nthree", "one\r\n\r\ntwo three"},
      {"a  b", "a b"},
      // HTML: entities vanish, paragraphs end in an empty line, style blocks vanish.
      {"<style>p{color:red}</style><p>Tom &amp; Jerry</p>next<br>line",
       "Tom Jerry\r\n\r\nnext\r\nline"},
      // Script text from an archive is shown as inert characters, never run.
      {"<p>x</p><script>alert(1)</script>", "x\r\n\r\nalert(1)"},
      {"1 < 2 > 0", "1 0"},
  };
  for (const auto& c : cases) {
    PaneWindow window;
    HtmlPane pane;
    pane.showHtml(GetModuleHandleA(nullptr), window.text, c.text);
    EXPECT_FALSE(pane.loaded()) << c.text;
    EXPECT_EQ(pane.window(), nullptr) << c.text;
    EXPECT_TRUE(IsWindowVisible(window.text)) << c.text;
    EXPECT_EQ(window.shown(), c.shown) << c.text;
    pane.destroyPane();
  }
  HtmlPane::setBrowserEnabled(true);
}

// Wherever the control runs the pane shows the document; where it does not (the tests run
// without an HTML engine), the text control shows the text. Never an empty area, never a hang.
TEST(Win32HtmlPane, HostedPathShowsTheDocumentOrFallsBackQuickly) {
  PaneWindow window;
  HtmlPane pane;
  const char* texts[] = {"<p>first</p>", "second\r\nline", ""};
  for (const char* text : texts) {
    const DWORD start = GetTickCount();
    pane.showHtml(GetModuleHandleA(nullptr), window.text, text);
    EXPECT_LT(GetTickCount() - start, 12000u) << text;
    if (pane.loaded()) {
      ASSERT_NE(pane.window(), nullptr);
      EXPECT_TRUE(IsWindowVisible(pane.window()));
      EXPECT_FALSE(IsWindowVisible(window.text));
      RECT client;
      GetClientRect(pane.window(), &client);
      EXPECT_EQ(client.right, 378);  // the text control's width less a pixel each side
    } else {
      EXPECT_EQ(pane.window(), nullptr);
      EXPECT_TRUE(IsWindowVisible(window.text));
      if (*text) {
        EXPECT_NE(window.shown(), "") << text;
      }
    }
  }
  // The log takes the area back; tear-down afterwards is harmless.
  pane.destroyWindow();
  EXPECT_EQ(pane.window(), nullptr);
  pane.destroyPane();
  pane.destroyPane();
}

TEST(Win32HtmlPane, DocumentWrapsTheTextWithHeadAndEnd) {
  const std::string head =
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
      "</head>";
  const std::string style = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
  const struct {
    const char* text;
    bool utf8;
    std::string document;
  } cases[] = {
      {"<b>x</b>", true, head + "<b>x</b></html>"},
      // A whole document: its own head follows the generated one, no second end.
      {"  <HTML><head><title>t</title></head>y</html>", true,
       head + "<head><title>t</title></head>y</html>"},
      // Plain text is converted with the rest of the document.
      {"a  b\r\n\r\nc", true, style + head + "a &nbsp;b<br>c</html>"},
      // No charset head for the browsers that do not know UTF-8.
      {"<i>z</i>", false, "<html><i>z</i></html>"},
  };
  for (const auto& c : cases) EXPECT_EQ(paneDocument(c.text, c.utf8), c.document) << c.text;
}

TEST(Win32BrowserSite, AnswersItsFourInterfacesAndCountsReferences) {
  HWND host = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 40, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  auto* site = new BrowserSite(host);
  const IID* known[] = {&IID_IUnknown, &IID_IOleClientSite, &IID_IOleInPlaceSite,
                        &IID_IOleInPlaceFrame, &IID_IDispatch};
  for (const IID* iid : known) {
    void* out = nullptr;
    ASSERT_EQ(site->QueryInterface(*iid, &out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u);
  }
  void* out = &out;
  EXPECT_EQ(site->QueryInterface(IID_IOleObject, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(site->QueryInterface(IID_IDispatch, nullptr), E_POINTER);

  HWND window = nullptr;
  EXPECT_EQ(site->GetWindow(&window), S_OK);
  EXPECT_EQ(window, host);
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = static_cast<IOleInPlaceFrame*>(site);
  RECT position, clip;
  OLEINPLACEFRAMEINFO info;
  EXPECT_EQ(site->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(frame, static_cast<IOleInPlaceFrame*>(site));
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(position.right, 50);
  EXPECT_EQ(clip.bottom, 40);
  EXPECT_EQ(info.hwndFrame, host);
  EXPECT_EQ(frame->Release(), 1u);
  EXPECT_EQ(site->Release(), 0u);
  DestroyWindow(host);
}

// The control asks its site which downloads and code it may run: no scripts, no controls,
// nothing fetched from the network.
TEST(Win32BrowserSite, DownloadControlTurnsScriptsAndRemoteContentOff) {
  auto* site = new BrowserSite(nullptr);
  HWND window = nullptr;
  EXPECT_EQ(site->GetWindow(&window), S_FALSE);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  ASSERT_EQ(site->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                         &result, nullptr, nullptr),
            S_OK);
  ASSERT_EQ(result.vt, VT_I4);
  const LONG required[] = {DLCTL_NO_SCRIPTS,       DLCTL_NO_JAVA,          DLCTL_NO_RUNACTIVEXCTLS,
                           DLCTL_NO_DLACTIVEXCTLS, DLCTL_NO_FRAMEDOWNLOAD, DLCTL_FORCEOFFLINE,
                           DLCTL_NO_CLIENTPULL};
  for (LONG flag : required) EXPECT_TRUE(result.lVal & flag) << flag;
  EXPECT_FALSE(result.lVal & (DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS));
  EXPECT_EQ(site->Invoke(DISPID_AMBIENT_USERAGENT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                         &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  DISPID id = 0;
  LPOLESTR name = const_cast<LPOLESTR>(L"x");
  EXPECT_EQ(site->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  EXPECT_EQ(site->Release(), 0u);
}

}  // namespace
}  // namespace zuk
