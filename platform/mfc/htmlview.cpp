// CHtmlView over the embedded browser.
#include "afxhtml.h"

#include <atomic>

#include "platform_internal.h"
#include "velweb.h"

IMPLEMENT_DYNCREATE(CHtmlView, CView)

static_assert(HTMLNAV_FORMSUBMISSION == velweb::kNavFormSubmission);

namespace {

// What the engine reported waits for the view's thread.
const UINT WM_WEB_RESULTS = WM_APP + 0x3E1;

std::string ToUtf8(LPCTSTR s) { return s ? velmora::AcpToUtf8(s) : std::string(); }
CString ToAcp(const std::string& s) { return CString(velmora::Utf8ToAcp(s).c_str()); }

// Reference counting and IUnknown/IDispatch for the small objects below.
template <class Iface>
class DispatchBase : public Iface {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* p) override {
    if (p) *p = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  virtual ~DispatchBase() = default;
  HRESULT Answer(REFIID riid, const IID& own, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == own) {
      *ppv = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  std::atomic<ULONG> m_refs{1};
};

// The page's window: keeps the error handler it is given.
class PageWindow : public DispatchBase<IHTMLWindow2> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_IHTMLWindow2, ppv); }
  HRESULT STDMETHODCALLTYPE get_parent(IHTMLWindow2** p) override {
    if (!p) return E_POINTER;
    *p = this;  // a top-level page is its own parent
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_onerror(IDispatch* handler) override {
    if (handler) handler->AddRef();
    if (m_onError) m_onError->Release();
    m_onError = handler;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_onerror(IDispatch** handler) override {
    if (!handler) return E_POINTER;
    *handler = m_onError;
    if (m_onError) m_onError->AddRef();
    return S_OK;
  }

 private:
  ~PageWindow() override {
    if (m_onError) m_onError->Release();
  }
  IDispatch* m_onError = nullptr;
};

}  // namespace

// The document of the page on show; a new one for each completed page.
class CHtmlView::CPageDocument : public DispatchBase<IHTMLDocument2> {
 public:
  CPageDocument() : m_window(new PageWindow) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Answer(riid, IID_IHTMLDocument2, ppv);
  }
  HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2** p) override {
    if (!p) return E_POINTER;
    *p = m_window;
    m_window->AddRef();
    return S_OK;
  }

 private:
  ~CPageDocument() override { m_window->Release(); }
  PageWindow* m_window;
};

// The browser object handed to OnNewWindow2; it outlives its view only as
// an empty shell (the view clears it when it goes).
class CHtmlView::CBrowserApp : public DispatchBase<IDispatch> {
 public:
  explicit CBrowserApp(CHtmlView* view) : m_view(view) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Answer(riid, IID_IDispatch, ppv); }
  CHtmlView* m_view;
};

CHtmlView::CHtmlView() {
  m_browser.reset(new velweb::Browser);
  m_pApp = new CBrowserApp(this);
  m_wakeTarget = std::make_shared<std::atomic<HWND>>(nullptr);
  Wire();
}

CHtmlView::~CHtmlView() {
  *m_wakeTarget = nullptr;
  m_browser.reset();  // its page goes on the engine's thread
  m_pApp->m_view = nullptr;
  m_pApp->Release();
  if (m_pDocument) m_pDocument->Release();
}

void CHtmlView::Wire() {
  velweb::Events& ev = m_browser->On();
  ev.beforeNavigate = [this](const std::string& url, DWORD flags, const std::string& target,
                             const std::string& headers) {
    BOOL cancel = FALSE;
    CByteArray post;
    post.Copy(m_pendingPost);
    m_pendingPost.RemoveAll();
    OnBeforeNavigate2(ToAcp(url), flags, ToAcp(target), post, ToAcp(headers), &cancel);
    return cancel != FALSE;
  };
  ev.navigateComplete = [this](const std::string& url) {
    if (m_pDocument) m_pDocument->Release();
    m_pDocument = new CPageDocument;
    OnNavigateComplete2(ToAcp(url));
  };
  ev.documentComplete = [this](const std::string& url) { OnDocumentComplete(ToAcp(url)); };
  ev.newWindow = [this](const std::string&, bool* cancel) -> velweb::Browser* {
    LPDISPATCH disp = nullptr;
    BOOL bCancel = FALSE;
    OnNewWindow2(&disp, &bCancel);
    *cancel = bCancel != FALSE;
    velweb::Browser* other = nullptr;
    if (disp) {
      auto* app = dynamic_cast<CBrowserApp*>(disp);
      if (app && app->m_view) other = app->m_view->m_browser.get();
      disp->Release();
    }
    return bCancel ? nullptr : other;
  };
  ev.commandStateChange = [this](long cmd, bool enable) { OnCommandStateChange(cmd, enable ? TRUE : FALSE); };
  ev.statusText = [this](const std::string& s) { OnStatusTextChange(ToAcp(s)); };
  ev.title = [this](const std::string& t) { OnTitleChange(ToAcp(t)); };
  ev.stopped = [this](const std::string& url, const std::string& why) { OnPageStopped(ToAcp(url), ToAcp(why)); };
  ev.invalidate = [this] {
    if (m_hWnd) Invalidate(FALSE);
  };
  ev.damage = [this](const RECT& rc) {
    if (m_hWnd) InvalidateRect(&rc, FALSE);
  };
  std::shared_ptr<std::atomic<HWND>> target = m_wakeTarget;
  ev.wake = [target] {
    HWND h = target->load();
    if (h) ::PostMessage(h, WM_WEB_RESULTS, 0, 0);
  };
}

BEGIN_MESSAGE_MAP(CHtmlView, CView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_ERASEBKGND()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEWHEEL()
  ON_WM_KEYDOWN()
  ON_WM_KEYUP()
  ON_WM_CHAR()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_RBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_SETCURSOR()
  ON_WM_GETDLGCODE()
  ON_MESSAGE(WM_WEB_RESULTS, OnBrowserResults)
END_MESSAGE_MAP()

BOOL CHtmlView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

int CHtmlView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CView::OnCreate(lpcs) == -1) return -1;
  // The engine's thread may post from now on; the handle is read there.
  *m_wakeTarget = m_hWnd;
  m_browser->SetSize(lpcs->cx, lpcs->cy);
  return 0;
}

void CHtmlView::OnDestroy() {
  *m_wakeTarget = nullptr;
  CView::OnDestroy();
}

void CHtmlView::Navigate2(LPCTSTR lpszURL, DWORD dwFlags, LPCTSTR lpszTargetFrameName, LPCTSTR lpszHeaders,
                          LPVOID lpvPostData, DWORD dwPostDataLen) {
  m_pendingPost.RemoveAll();
  if (lpvPostData && dwPostDataLen) {
    m_pendingPost.SetSize(dwPostDataLen);
    memcpy(m_pendingPost.GetData(), lpvPostData, dwPostDataLen);
  }
  m_browser->Navigate(ToUtf8(lpszURL), dwFlags, ToUtf8(lpszTargetFrameName), ToUtf8(lpszHeaders));
  m_pendingPost.RemoveAll();
}

void CHtmlView::GoBack() { m_browser->GoBack(); }
void CHtmlView::GoForward() { m_browser->GoForward(); }
void CHtmlView::Stop() { m_browser->Stop(); }
void CHtmlView::Refresh() { m_browser->Refresh(); }
void CHtmlView::ClearHistory() { m_browser->ClearHistory(); }
CString CHtmlView::GetLocationURL() const { return ToAcp(m_browser->Url()); }
CString CHtmlView::GetLocationName() const { return ToAcp(m_browser->Title()); }
BOOL CHtmlView::GetBusy() const { return m_browser->Busy() ? TRUE : FALSE; }

LPDISPATCH CHtmlView::GetApplication() const {
  m_pApp->AddRef();
  return m_pApp;
}

LPDISPATCH CHtmlView::GetHtmlDocument() const {
  if (!m_pDocument) return nullptr;
  m_pDocument->AddRef();
  return m_pDocument;
}

void CHtmlView::OnDraw(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  if (rc.IsRectEmpty()) return;
  // Drawn off-screen, then copied: no flicker while a page draws.
  HDC mem = CreateCompatibleDC(pDC->m_hDC);
  HBITMAP bmp = CreateCompatibleBitmap(pDC->m_hDC, rc.Width(), rc.Height());
  HGDIOBJ old = SelectObject(mem, bmp);
  m_browser->Draw(mem);
  BitBlt(pDC->m_hDC, 0, 0, rc.Width(), rc.Height(), mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

LRESULT CHtmlView::OnBrowserResults(WPARAM, LPARAM) {
  m_browser->Pump();
  return 0;
}

void CHtmlView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  m_browser->SetSize(cx, cy);
  Invalidate(FALSE);
}

void CHtmlView::OnMouseMove(UINT, CPoint point) { m_browser->MouseMove(point.x, point.y); }

void CHtmlView::OnLButtonDown(UINT, CPoint point) {
  SetFocus();
  m_browser->LButtonDown(point.x, point.y);
}

void CHtmlView::OnLButtonUp(UINT, CPoint point) { m_browser->LButtonUp(point.x, point.y); }

void CHtmlView::OnRButtonDown(UINT, CPoint point) { m_browser->RButton(true, point.x, point.y); }
void CHtmlView::OnRButtonUp(UINT, CPoint point) { m_browser->RButton(false, point.x, point.y); }
void CHtmlView::OnSetFocus(CWnd*) { m_browser->Focus(true); }
void CHtmlView::OnKillFocus(CWnd*) { m_browser->Focus(false); }
void CHtmlView::OnKeyUp(UINT nChar, UINT, UINT) { m_browser->Key(nChar, false); }
void CHtmlView::OnChar(UINT nChar, UINT, UINT) { m_browser->Char(nChar); }

BOOL CHtmlView::OnMouseWheel(UINT, short zDelta, CPoint pt) {
  // The page scrolls itself; the point comes in screen coordinates.
  ScreenToClient(&pt);
  m_browser->Wheel(zDelta, pt.x, pt.y);
  return TRUE;
}

void CHtmlView::OnKeyDown(UINT nChar, UINT, UINT) {
  // Keys go to the page (a field takes Backspace); F5 reloads.
  if (nChar == VK_F5)
    m_browser->Refresh();
  else
    m_browser->Key(nChar, true);
}

// Inside a dialog, the dialog manager would keep characters, Tab, arrows
// and Enter for itself: the page takes every key, as its fields need.
UINT CHtmlView::OnGetDlgCode() { return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB; }

BOOL CHtmlView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (nHitTest == HTCLIENT && m_browser->OverLink()) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return TRUE;
  }
  return CView::OnSetCursor(pWnd, nHitTest, message);
}
