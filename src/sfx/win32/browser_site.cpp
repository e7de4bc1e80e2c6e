/*
 * Implements the COM object behind the HTML pane's browser control. One reference count serves all
 * four interfaces: QueryInterface hands out the matching base pointer, and the last Release also
 * releases the held control. The in-place calls report the host window and its client area. Invoke
 * answers only the download-control ambient property, always with the fixed flag set.
 */
#include "sfx/win32/browser_site.h"

#include <mshtmdid.h>

namespace zuk {

namespace {

// What the control may do with the document: nothing that runs code (scripts, Java,
// controls, behaviours), nothing fetched from elsewhere (frames, images, videos, sounds,
// meta refresh), no dialogs, and never go online.
constexpr LONG kDownloadControl = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS |
                                  DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_FRAMEDOWNLOAD |
                                  DLCTL_NO_BEHAVIORS | DLCTL_NO_CLIENTPULL | DLCTL_SILENT |
                                  DLCTL_FORCEOFFLINE;

}  // namespace

STDMETHODIMP BrowserSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // IUnknown maps to the IOleClientSite base, so every query for IUnknown yields the same pointer,
  // as COM identity requires.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
    *out = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(iid, IID_IOleInPlaceSite))
    *out = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(iid, IID_IOleInPlaceFrame))
    *out = static_cast<IOleInPlaceFrame*>(this);
  else if (IsEqualIID(iid, IID_IDispatch))
    *out = static_cast<IDispatch*>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Each successful query adds a reference on the shared count, which the caller must release.
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() { return ++refCount; }

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  // Above zero the call returns early; at zero the site releases the control before deleting
  // itself, so the control is released once.
  if (--refCount != 0) return refCount;
  if (control) control->Release();
  delete this;
  return 0;
}

STDMETHODIMP BrowserSite::GetWindow(HWND* window) {
  if (!IsWindow(hostWindow)) return S_FALSE;
  *window = hostWindow;
  return S_OK;
}

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position, LPRECT clip,
                                           LPOLEINPLACEFRAMEINFO info) {
  *frame = static_cast<IOleInPlaceFrame*>(this);
  // The frame handed out is this same object, so it takes a reference for the control to release.
  AddRef();
  *document = nullptr;
  RECT client = {0, 0, 0, 0};
  // Position and clip are both the whole client area of the host window, so the control fills it.
  GetClientRect(hostWindow, &client);
  *position = client;
  *clip = client;
  info->cb = 20;
  info->fMDIApp = FALSE;
  info->hwndFrame = hostWindow;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
  // No names are known here: the single requested id is marked unknown and the call fails.
  if (ids) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP BrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                 EXCEPINFO*, UINT*) {
  // Any other ambient property reads as not found, so the control uses its own default for it.
  if (id != DISPID_AMBIENT_DLCONTROL || !result) return DISP_E_MEMBERNOTFOUND;
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = kDownloadControl;
  return S_OK;
}

}  // namespace zuk
