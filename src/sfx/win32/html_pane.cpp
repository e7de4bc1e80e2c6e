/*
 * Lays a window of its own class over a dialog's text control, hosts the system's browser control
 * in it and feeds it the text as an HTML document through a memory stream. showHtml creates the
 * host window, and its WM_CREATE runs createBrowser. That creates and activates the control,
 * navigates to about:blank, waits for the document and loads the stream, all before
 * CreateWindowExA returns. So showHtml can test documentLoaded right afterwards and fall back to
 * the text control. browserEnabled and browserFailed are shared by every pane in the process.
 */
#include "sfx/win32/html_pane.h"

#include <exdisp.h>
#include <ole2.h>

#include <string>

#include "platform/system.h"
#include "sfx/common/html_text.h"
#include "sfx/win32/browser_site.h"
#include "sfx/win32/text_pane.h"

namespace zuk {

namespace {

constexpr char kClassName[] = "ZukHtmlClassName";
// How long loadStreamWhenReady pumps messages waiting for the control's document before giving up.
constexpr DWORD kDocumentWaitMs = 10000;

// Set by setBrowserEnabled and read in createBrowser; with false no control is created and every
// pane falls back to the text control.
bool browserEnabled = true;
// Once the control failed to take a document it is not asked again in this process: every
// further try would only wait for nothing.
bool browserFailed = false;

bool registerHostClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
  // The system colour plus one is the Win32 convention for naming a system colour as a class
  // brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  // A second registration fails harmlessly: the class is there.
  return RegisterClassExA(&windowClass) != 0;
}

// UTF-8 everywhere but on Windows 95 before build 1998, whose browser does not know it.
bool documentInUtf8() {
  // Any nonzero NT version answers true at once; only with zero are the platform and build read.
  if (ntMajorVersion() != 0) return true;
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof version);
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return true;
  // On the Windows platform the high word of dwBuildNumber holds the version, so only the low word
  // is compared with the build.
  return !(version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS &&
           (version.dwBuildNumber & 0xFFFF) < 1998);
}

// ANSI code page to UTF-8 with a byte-order mark; false when a conversion fails.
bool toUtf8(const std::string& ansi, std::string& out) {
  // The first call only measures and the second converts, for both steps; for example, "é" in code
  // page 1252 is one wide character, then two UTF-8 bytes, so out ends up five bytes with the
  // mark.
  int wideLength =
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  // An empty input gives zero here and is not a failure; it still gets the mark alone.
  if (wideLength <= 0 && !ansi.empty()) return false;
  // A plain buffer, not a wide string: the library's wide strings would bring its exception
  // machinery into the module (some 190 KiB).
  wchar_t* wide = new wchar_t[static_cast<size_t>(wideLength) + 1];
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide, wideLength);
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
  const bool ok = length > 0 || wideLength == 0;
  if (ok) {
    out.assign("\xEF\xBB\xBF");
    out.resize(3 + static_cast<size_t>(length));
    WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, &out[3], length, nullptr, nullptr);
  }
  delete[] wide;
  return ok;
}

// Whether the system can make an HTML document at all; without it the browser control would
// be created but never produce one.
bool htmlEngineAvailable() {
  CLSID documentClass;
  // Creating and releasing one "htmlfile" object is the whole test; the object is not kept.
  if (FAILED(CLSIDFromProgID(L"htmlfile", &documentClass))) return false;
  IUnknown* document = nullptr;
  if (FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&document))) ||
      !document)
    return false;
  document->Release();
  return true;
}

}  // namespace

std::string paneDocument(const char* text, bool utf8) {
  // Decided on the raw text, before any wrapping, so the generated tags never count.
  const bool html = hasClosingTag(text);
  std::string document = "<html>";
  if (utf8) {
    document += "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=";
    document += "utf-8\"></head>";
  }
  const char* body = text;
  while (*body == ' ') ++body;
  // At most six characters are compared, case-insensitively; for example, "
  // <HTML><b>x</b></html>" matches, and the document becomes "<html>" plus "<b>x</b></html>"
  // without a second closing tag.
  if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, body,
                     lstrlenA(body) < 6 ? lstrlenA(body) : 6, "<html>", 6) == CSTR_EQUAL) {
    document += body + 6;
  } else {
    // Here the original text is appended, leading blanks included.
    document += text;
    document += "</html>";
  }
  if (!html) {
    // The conversion runs on the assembled document, head included.
    std::string converted = plainTextToHtml(document.c_str());
    document.swap(converted);
  }
  return document;
}

void HtmlPane::setBrowserEnabled(bool enabled) { browserEnabled = enabled; }

void HtmlPane::showHtml(HINSTANCE module, HWND textControl, const char* shown) {
  // OLE is started once per pane and ended only in destroyPane.
  if (!oleInitialized) {
    // S_FALSE (already started on this thread) still wants its OleUninitialize.
    // The common controls were started with the control libraries.
    oleInitialized = SUCCEEDED(OleInitialize(nullptr));
  }
  // Cleared before the window exists, because the load happens inside CreateWindowExA through
  // WM_CREATE.
  documentLoaded = false;
  ShowWindow(textControl, SW_HIDE);
  instance = module;
  registerHostClass(instance, windowProcedure);
  // A null text is shown as empty; the pointer is kept, not the characters.
  text = shown ? shown : "";

  HWND parent = GetParent(textControl);
  RECT place;
  GetWindowRect(textControl, &place);
  // Screen coordinates of the text control, mapped into the parent's client area so that the host
  // covers the control.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  // Any previous host goes first, since createBrowser takes host for the new window.
  destroyWindow();
  // The host is one pixel narrower on each side than the control; this is passed as the creation
  // parameter for windowProcedure.
  HWND window = CreateWindowExA(0, kClassName, "", WS_CHILD, place.left + 1, place.top,
                                place.right - place.left - 2, place.bottom - place.top, parent,
                                nullptr, instance, this);
  if (window) {
    // Above the hidden text control in the tab and paint order.
    SetWindowPos(window, textControl, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  // When the load failed, or no control was made, the host is removed and the text control shows
  // the plain rendering instead.
  if (documentLoaded) return;
  destroyWindow();
  ShowWindow(textControl, SW_SHOW);
  showPaneText(textControl, text);
}

void HtmlPane::destroyWindow() {
  if (host) DestroyWindow(host);
  host = nullptr;
}

void HtmlPane::destroyPane() {
  destroyWindow();
  if (oleInitialized) OleUninitialize();
  oleInitialized = false;
}

LRESULT CALLBACK HtmlPane::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  // The pane pointer arrives with WM_NCCREATE; any message before it finds no pane and goes only
  // to DefWindowProcA.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* pane = reinterpret_cast<HtmlPane*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (pane) {
    switch (message) {
      case WM_CREATE:
        pane->createBrowser(window);
        break;
      case WM_DESTROY:
        pane->destroyBrowser();
        break;
      case WM_NCDESTROY:
        // A host destroyed with its parent clears the pointer here, so destroyWindow never acts on
        // a destroyed handle.
        if (pane->host == window) pane->host = nullptr;
        break;
      case WM_SIZE:
        pane->resizeBrowser(LOWORD(lParam), HIWORD(lParam));
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void HtmlPane::createBrowser(HWND window) {
  // Taken first, so that the host window is known and removed even when no control comes up.
  host = window;
  // NT 4.0 and older have no control that can be hosted this way.
  const unsigned nt = ntMajorVersion();
  if (nt >= 1 && nt <= 4) return;
  // A pane after a failed load, or with the browser off, keeps an empty host, and showHtml falls
  // back.
  if (!browserEnabled || browserFailed || !htmlEngineAvailable()) return;
  site = new BrowserSite(window);

  CLSID browserClass;
  IUnknown* control = nullptr;
  if (SUCCEEDED(CLSIDFromString(const_cast<LPOLESTR>(L"Shell.Explorer"), &browserClass)))
    CoCreateInstance(browserClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                     IID_IUnknown, reinterpret_cast<void**>(&control));
  // Stored even when null, so that destroyBrowser and resizeBrowser can test it.
  site->control = control;
  if (!control) return;

  IOleObject* object = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    object->SetClientSite(site);
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(
            control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
      persist->InitNew();
      persist->Release();
    }
    // In-place activation, then show, then UI activation, each into the host window at the site's
    // rectangle.
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, window, &site->posRect);
    object->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, window, &site->posRect);
    object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, window, &site->posRect);
    object->Release();
  }
  if (SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))))
    browser->put_Offline(VARIANT_TRUE);
  RECT client;
  GetClientRect(window, &client);
  resizeBrowser(client.right, client.bottom);
  loadHtml();
  // Reached only once a control existed; a missing IWebBrowser2 also ends here, since loadHtml
  // then returns at once.
  if (!documentLoaded) browserFailed = true;
}

void HtmlPane::destroyBrowser() {
  // The browser interface is released before the control is closed and detached below.
  if (browser) browser->Release();
  browser = nullptr;
  if (!site) return;
  if (IUnknown* control = site->control) {
    IOleObject* object = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
      // Closing and detaching the client site drops the control's references to the site before
      // both are released.
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(
            control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    control->Release();
    site->control = nullptr;
  }
  // The site is released through its reference count, not deleted.
  site->Release();
  site = nullptr;
}

void HtmlPane::resizeBrowser(int width, int height) {
  if (!site || !site->control) return;
  // Kept in the site, which passes the same rectangle to later DoVerb calls.
  site->posRect = RECT{0, 0, width, height};
  IOleInPlaceObject* inPlace = nullptr;
  if (SUCCEEDED(site->control->QueryInterface(IID_IOleInPlaceObject,
                                              reinterpret_cast<void**>(&inPlace)))) {
    inPlace->SetObjectRects(&site->posRect, &site->posRect);
    inPlace->Release();
  }
}

void HtmlPane::loadHtml() {
  if (!browser) return;
  BSTR blank = SysAllocString(L"about:blank");
  VARIANT empty;
  VariantInit(&empty);
  // The blank page makes the control build an empty document, which loadStreamWhenReady waits for
  // and then replaces.
  HRESULT navigated = browser->Navigate(blank, &empty, &empty, &empty, &empty);
  SysFreeString(blank);
  if (FAILED(navigated)) return;

  const bool utf8 = documentInUtf8();
  std::string document = paneDocument(text, utf8);
  if (utf8) {
    std::string encoded;
    if (toUtf8(document, encoded)) {
      document.swap(encoded);
    } else {
      // The generated head comes first. A charset the browser does not know: it reads ANSI.
      document[document.find("charset=") + 8] = '_';
    }
  }
  // One byte more and zeroed, so a terminating zero follows the document in memory.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, document.size() + 1);
  if (!memory) return;
  void* bytes = GlobalLock(memory);
  if (!bytes) {
    GlobalFree(memory);
    return;
  }
  CopyMemory(bytes, document.data(), document.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // With TRUE the stream owns the memory and frees it on its last Release; only a failed creation
  // frees it here.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream)) || !stream) {
    GlobalFree(memory);
    return;
  }
  // The stream's size is the allocation's; it ends at the document's own end.
  ULARGE_INTEGER size;
  size.QuadPart = document.size();
  stream->SetSize(size);
  documentLoaded = loadStreamWhenReady(stream);
  stream->Release();
}

bool HtmlPane::loadStreamWhenReady(IStream* stream) {
  const DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  for (;;) {
    if (SUCCEEDED(browser->get_Document(&document)) && document) break;
    document = nullptr;
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick count.
    if (GetTickCount() - start > kDocumentWaitMs) return false;
    // The control builds its document from posted messages: keep them flowing.
    MSG message;
    // Nothing is removed unless a message is waiting, so GetMessageA below never blocks.
    if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      if (GetMessageA(&message, nullptr, 0, 0) <= 0) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that ends with it
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
    } else {
      // Waits up to 20 ms for new input when the queue is empty instead of spinning.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
  bool ok = false;
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(
          document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    // Rewinds the stream, then InitNew clears the blank document before Load reads the text.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(persist->InitNew())) ok = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return ok;
}

}  // namespace zuk
