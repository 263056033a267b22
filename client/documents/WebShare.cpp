#include "WebShare.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DebugLog.h"
#include "DocumentResources.h"
#include "RelayRecords.h"
#include "UrlLaunch.h"
#include "platform_internal.h"
#include "velweb.h"

namespace webshare {

namespace {
void Put16(std::vector<BYTE>& v, size_t at, size_t x) {
  v[at] = BYTE(x);
  v[at + 1] = BYTE(x >> 8);
}
void Put32(std::vector<BYTE>& v, size_t at, DWORD x) { memcpy(&v[at], &x, 4); }
WORD Get16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
}  // namespace

std::vector<BYTE> PageOp(BYTE op, DWORD pageId) {
  std::vector<BYTE> v(8, 0);
  v[0] = op;
  Put32(v, 4, pageId);
  return v;
}

std::vector<BYTE> CloseAll() { return {OP_CLOSE_ALL}; }

std::vector<BYTE> Navigate(DWORD pageId, const std::string& url) {
  std::vector<BYTE> v = PageOp(OP_NAVIGATE, pageId);
  const size_t record = 16 + url.size();
  v.resize(12 + record, 0);
  Put16(v, 8, record);
  Put16(v, 12 + 4, url.size());  // the count after the header
  Put16(v, 12 + 6, url.size());  // the URL's length
  memcpy(&v[12 + 16], url.data(), url.size());
  return v;
}

std::vector<BYTE> NavigateTooLong(DWORD pageId, const std::string& url) {
  return Navigate(pageId, url.substr(0, std::min<size_t>(url.size(), 260)));
}

bool ParseNavRecord(const BYTE* p, size_t n, NavRecord* out) {
  if (!p || n < 16) return false;
  const size_t count = Get16(p + 4);
  const size_t url = Get16(p + 6), target = Get16(p + 8), headers = Get16(p + 10), post = Get16(p + 12);
  if (n != count + 16 || url + target + headers + post != count || url >= 260 || target >= 260 || headers >= 260)
    return false;
  memcpy(&out->flags, p, 4);
  const char* s = reinterpret_cast<const char*>(p + 16);
  out->url.assign(s, url);
  out->target.assign(s + url, target);
  out->headers.assign(s + url + target, headers);
  out->postLength = post;
  // Each text stops at an embedded terminator, as the receiver's buffers would.
  for (std::string* t : {&out->url, &out->target, &out->headers}) t->resize(strnlen(t->c_str(), t->size()));
  return true;
}

bool IsSharedAddress(const std::string& url) { return url == "about:blank" || IsBrowsableUrl(url.c_str()); }

bool IsUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    size_t len;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

Refusal CheckRelayedRecord(const BYTE* p, size_t n, NavRecord* out) {
  if (!ParseNavRecord(p, n, out)) {
    // A record that is whole but for its address's length says so.
    if (p && n >= 16 && Get16(p + 6) >= 260 && n == size_t(Get16(p + 4)) + 16) return Refusal::kTooLong;
    return Refusal::kMalformed;
  }
  if (!IsUtf8(out->url)) return Refusal::kNotUtf8;
  if (!IsBrowsableUrl(out->url.c_str())) return NotBrowsable(out->url);
  return Refusal::kNone;
}

Refusal NotBrowsable(const std::string& url) {
  switch (BrowsableUrlFault(url.c_str())) {
    case UrlFault::kSpaceOrControl: return Refusal::kSpaceOrControl;
    case UrlFault::kNoHost: return Refusal::kHostNoAsciiForm;  // an empty name is none
    default: return Refusal::kNotWeb;
  }
}

std::string AddressInCodePage(const std::string& utf8) {
  const size_t scheme = utf8.find("://");
  const size_t rest =
      scheme == std::string::npos ? utf8.size() : std::min(utf8.find_first_of("/?#", scheme + 3), utf8.size());
  const std::string head = utf8.substr(0, rest);
  std::string out = velmora::Utf8ToAcp(head);
  if (velmora::AcpToUtf8(out) != head) return "";
  return out + velmora::PercentEncodeBeyondAscii(std::string_view(utf8).substr(rest));
}

}  // namespace webshare

using namespace webshare;

namespace {

// The tab text of a page: its title, else its address without the scheme.
std::string TabText(const std::string& title, const std::string& url) {
  std::string t = title;
  if (t.empty() || t == url) {
    size_t at = url.find("://");
    t = at == std::string::npos ? url : url.substr(at + 3);
  }
  if (t.size() > 40) t = t.substr(0, velmora::AcpFit(t.c_str(), t.size(), 37)) + "...";
  return t.empty() ? "......" : t;
}

void CopyText(char (&dst)[260], const std::string& src) {
  size_t n = std::min(src.size(), sizeof dst - 1);
  memcpy(dst, src.data(), n);
  dst[n] = 0;
}

}  // namespace

// ---- the error handler -------------------------------------------------------------------------

HRESULT CHtmlEventHandler::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CHtmlEventHandler::Release() {
  ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

HRESULT CHtmlEventHandler::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) {
  if (id == 0 && m_cb && m_user) m_cb(m_user, m_id, result);
  return S_OK;
}

// ---- one page ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWebView, CHtmlView)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_KEYDOWN()
END_MESSAGE_MAP()

bool CWebView::ControlOn() const { return m_pFrame && m_pFrame->GetControl(); }

BOOL CWebView::NavigateShared(const BYTE* pRecord, int nLength) {
  NavRecord nav;
  const Refusal why = nLength < 0 ? Refusal::kMalformed : CheckRelayedRecord(pRecord, size_t(nLength), &nav);
  if (why != Refusal::kNone) {
    if (m_pFrame) m_pFrame->ReportRefusal(why);
    return FALSE;
  }
  const std::string address = AddressInCodePage(nav.url);
  Refusal refused = Refusal::kNone;
  if (address.empty())
    refused = Refusal::kHostNotInCodePage;
  else if (velweb::Browser::AddressAsSent(velmora::AcpToUtf8(address)).empty())
    refused = Refusal::kHostNoAsciiForm;  // the page would not open it
  if (refused != Refusal::kNone) {
    if (m_pFrame) m_pFrame->ReportRefusal(refused);
    return FALSE;
  }
  if (m_pFrame) m_pFrame->OnFollowed();
  CopyText(m_szUrl, nav.url);
  CopyText(m_szTarget, nav.target);
  CopyText(m_szHeaders, nav.headers);
  // The record's headers, target and post data are not used: they may
  // carry what someone typed into a form, or send the page elsewhere.
  Navigate2(address.c_str(), nav.flags, nullptr, nullptr, nullptr, 0);
  return TRUE;
}

void CWebView::Reset() {
  Stop();
  // The blank page of a closed view is nobody's news.
  m_bResetting = TRUE;
  Navigate2("about:blank");
  m_bResetting = FALSE;
  // The next page to take this view starts with a history of its own: a
  // Back never leads to a closed page's addresses.
  ClearHistory();
  m_bUserClicked = m_bCanGoBack = m_bCanGoForward = FALSE;
  m_szUrl[0] = m_szTarget[0] = m_szHeaders[0] = 0;
  m_savedUrl.clear();
  m_strLastUrl.clear();
  m_formResults.clear();
  m_bFromForm = FALSE;
  if (m_hWnd) ShowWindow(SW_HIDE);
}

void CWebView::SendLocation(WORD wDestUserID) {
  const std::string url = Url();
  if (m_pFrame && !url.empty() && url != "about:blank")
    m_pFrame->SendNavigate(m_dwPageId, 0, SharedUrl(url), wDestUserID);
}

std::string CWebView::SharedUrl(const std::string& url) const {
  if (std::find(m_formResults.begin(), m_formResults.end(), url) == m_formResults.end()) return url;
  return url.substr(0, url.find_first_of("?#"));
}

void CWebView::RememberFormResult(const std::string& url) {
  if (std::find(m_formResults.begin(), m_formResults.end(), url) != m_formResults.end()) return;
  m_formResults.push_back(url);
  if (m_formResults.size() > 64) m_formResults.pop_front();
}

void CWebView::OnBeforeNavigate2(LPCTSTR lpszURL, DWORD nFlags, LPCTSTR, CByteArray& baPostedData, LPCTSTR,
                                 BOOL* pbCancel) {
  const std::string url = lpszURL ? lpszURL : "";
  // What the presenter typed into a form stays his: the submission (and a
  // later step back to its page) is followed without the address's query.
  m_bFromForm = (nFlags & HTMLNAV_FORMSUBMISSION) != 0;
  nFlags &= ~DWORD(HTMLNAV_FORMSUBMISSION);
  if (m_bFromForm && !m_bResetting) RememberFormResult(url);
  if (m_pFrame && !url.empty() && url != "about:blank" && !m_bResetting) {
    if (m_pFrame->GetShareFlag()) {
      m_pFrame->SendNavigate(m_dwPageId, nFlags, SharedUrl(url));
    } else if (baPostedData.GetSize() > 0) {
      m_savedUrl = url;  // its post data is never sent
      m_dwSavedFlags = nFlags;
    }
  }
  SetSilent(TRUE);
  *pbCancel = FALSE;
}

void CWebView::OnNavigateComplete2(LPCTSTR strURL) {
  const std::string url = strURL ? strURL : "";
  // The blank page of a reset is nobody's news, even when the engine tells
  // of it after the reset.
  // A submission redirected elsewhere may carry the fields on.
  if (m_bFromForm && !m_bResetting && url != "about:blank") RememberFormResult(url);
  if (m_pFrame && !m_bResetting && !m_pFrame->GetShareFlag() && url != m_strLastUrl && url != "about:blank") {
    m_strLastUrl = url;
    m_pFrame->SendNavigate(m_dwPageId, m_savedUrl == url ? m_dwSavedFlags : 0, SharedUrl(url));
  }
  // The page's error handler: one that swallows what it is given.
  if (LPDISPATCH disp = GetHtmlDocument()) {
    IHTMLDocument2* doc = nullptr;
    if (disp->QueryInterface(IID_IHTMLDocument2, (void**)&doc) == S_OK && doc) {
      IHTMLWindow2* win = nullptr;
      if (doc->get_parentWindow(&win) == S_OK && win) {
        IHTMLWindow2* parent = nullptr;
        if (win->get_parent(&parent) == S_OK && parent) {
          CHtmlEventHandler* h = new CHtmlEventHandler;
          parent->put_onerror(h);
          h->Release();
          parent->Release();
        }
        CHtmlEventHandler* h = new CHtmlEventHandler;
        win->put_onerror(h);
        h->Release();
        win->Release();
      }
      doc->Release();
    }
    disp->Release();
  }
  if (m_pFrame && !m_bResetting) m_pFrame->OnPageNavigated(this);
}

void CWebView::OnNewWindow2(LPDISPATCH* ppDisp, BOOL* Cancel) {
  CWebView* view = nullptr;
  if (ControlOn() && m_bUserClicked) view = m_pFrame->OnNewWindow();
  if (view)
    *ppDisp = view->GetApplication();
  else
    *Cancel = TRUE;
  m_bUserClicked = FALSE;
}

void CWebView::OnCommandStateChange(long nCommand, BOOL bEnable) {
  if (nCommand == CSC_NAVIGATEBACK)
    m_bCanGoBack = bEnable;
  else if (nCommand == CSC_NAVIGATEFORWARD)
    m_bCanGoForward = bEnable;
  if (m_pFrame) m_pFrame->UpdateCommands();
}

void CWebView::OnPageStopped(LPCTSTR lpszURL, LPCTSTR lpszWhy) {
  // A form's result keeps what was typed to itself here too.
  WriteLog("CWebView: page %s stopped: %s\n", SharedUrl(lpszURL ? lpszURL : "").c_str(), lpszWhy ? lpszWhy : "");
}

void CWebView::OnStatusTextChange(LPCTSTR lpszText) { m_strStatus = lpszText ? lpszText : ""; }

void CWebView::OnTitleChange(LPCTSTR lpszText) {
  if (m_pFrame) m_pFrame->SetPageTitle(m_dwPageId, lpszText);
}

BOOL CWebView::PreTranslateMessage(MSG* pMsg) {
  switch (pMsg->message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
      if (!ControlOn() && pMsg->hwnd == m_hWnd) return TRUE;
      if (pMsg->message == WM_LBUTTONDOWN) m_bUserClicked = TRUE;
      break;
  }
  return CHtmlView::PreTranslateMessage(pMsg);
}

// Input reaching the view without the message loop's pre-translation
// (sent messages) keeps the same rules.
void CWebView::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!ControlOn()) return;
  m_bUserClicked = TRUE;
  CHtmlView::OnLButtonDown(nFlags, point);
}

void CWebView::OnLButtonUp(UINT nFlags, CPoint point) {
  if (ControlOn()) CHtmlView::OnLButtonUp(nFlags, point);
}

void CWebView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (ControlOn()) CHtmlView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// ---- pages ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWebViewManView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWebViewManView::~CWebViewManView() {
  // Views without a window (never created) are ours to delete; the
  // others went with their windows.
  for (CWebView* v : m_open)
    if (!v->m_hWnd) delete v;
  for (CWebView* v : m_free)
    if (!v->m_hWnd) delete v;
}

void CWebViewManView::OnDestroy() {
  m_pActive = nullptr;
  std::vector<CWebView*> all = m_open;
  all.insert(all.end(), m_free.begin(), m_free.end());
  m_open.clear();
  m_free.clear();
  for (CWebView* v : all) {
    if (v->m_hWnd)
      v->DestroyWindow();  // deletes the view
    else
      delete v;
  }
  CWnd::OnDestroy();
}

CWebView* CWebViewManView::NewPage(DWORD id) {
  CWebView* view;
  if (!m_free.empty()) {
    view = m_free.front();
    m_free.erase(m_free.begin());
  } else {
    view = new CWebView(m_pFrame);
    CRect rc(0, 0, 10, 10);
    if (m_hWnd) GetClientRect(&rc);
    if (!m_hWnd || !view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_CLIPCHILDREN, rc, this, 0)) {
      delete view;
      return nullptr;
    }
  }
  view->SetPageId(id);
  view->ShowWindow(SW_HIDE);
  view->OnInitialUpdate();
  m_open.push_back(view);
  return view;
}

CWebView* CWebViewManView::FindPage(DWORD id) const {
  for (CWebView* v : m_open)
    if (v->GetPageId() == id) return v;
  return nullptr;
}

BOOL CWebViewManView::ClosePage(DWORD id) {
  for (size_t i = 0; i < m_open.size(); ++i) {
    if (m_open[i]->GetPageId() != id) continue;
    CWebView* v = m_open[i];
    if (m_pActive == v) m_pActive = nullptr;
    v->Reset();
    m_open.erase(m_open.begin() + long(i));
    m_free.push_back(v);
    if (m_hWnd) Invalidate();
    return TRUE;
  }
  return FALSE;
}

void CWebViewManView::CloseAllPages() {
  m_pActive = nullptr;
  for (CWebView* v : m_open) {
    v->Reset();
    m_free.push_back(v);
  }
  m_open.clear();
  if (m_hWnd) Invalidate();
}

BOOL CWebViewManView::ActivatePage(DWORD id) {
  CWebView* v = FindPage(id);
  if (!v) return FALSE;
  if (v == m_pActive) return TRUE;
  if (m_pActive && m_pActive->m_hWnd) m_pActive->ShowWindow(SW_HIDE);
  if (!v->m_hWnd) return FALSE;
  m_pActive = v;
  CRect rc;
  GetClientRect(&rc);
  v->MoveWindow(&rc);
  v->ShowWindow(SW_SHOW);
  return TRUE;
}

void CWebViewManView::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  if (m_pActive && m_pActive->m_hWnd) m_pActive->MoveWindow(0, 0, cx, cy);
}

void CWebViewManView::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  if (!m_pActive) dc.FillSolidRect(&rc, RGB(255, 255, 255));
}

// ---- toolbar -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWebToolBar, CToolBar)
ON_WM_ERASEBKGND()
ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOA, ID_WEB_BACK, ID_WEB_GO, OnTipText)
END_MESSAGE_MAP()

CString CWebToolBar::TipText(UINT nID) {
  static const struct {
    UINT id;
    const char* key;
  } kTips[] = {{ID_WEB_BACK, "CTRLS_WEBBACK"},
               {ID_WEB_FORWARD, "CTRLS_WEBFORWARD"},
               {ID_WEB_STOP, "CTRLS_WEBSTOP"},
               {ID_WEB_REFRESH, "CTRLS_WEBREFRESH"},
               {ID_WEB_GO, "CTRLS_WEBGO"}};
  for (const auto& t : kTips)
    if (t.id == nID) return LoadLangText(t.key);
  return CString();
}

BOOL CWebToolBar::OnTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  auto* di = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
  const CString text = TipText(nID);
  if (text.IsEmpty()) return FALSE;
  lstrcpyn(di->szText, text, int(sizeof di->szText));
  di->lpszText = di->szText;
  return TRUE;
}

CWebToolBar::CWebToolBar() {
  m_hBack = HBITMAP(::LoadImage(nullptr, "Skins\\WBToolBarBkgnd.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (m_hBack) m_hBrush = ::CreatePatternBrush(m_hBack);
}

CWebToolBar::~CWebToolBar() {
  if (m_hBrush) ::DeleteObject(m_hBrush);
  if (m_hBack) ::DeleteObject(m_hBack);
}

namespace {
// A strip of 24-pixel images whose mask colour is its first pixel.
bool LoadStrip(CImageList& list, const char* path) {
  HBITMAP bmp = HBITMAP(::LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  if (!bmp) return false;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bmp);
  const COLORREF mask = ::GetPixel(dc, 0, 0);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  CBitmap strip;
  strip.Attach(bmp);
  const bool ok = list.Create(24, 24, ILC_COLOR24 | ILC_MASK, 6, 0) && list.Add(&strip, mask) >= 0;
  return ok;
}
}  // namespace

BOOL CWebToolBar::CreateBar(CWnd* pParent) {
  if (!CreateEx(pParent, TBSTYLE_FLAT | TBSTYLE_TRANSPARENT | TBSTYLE_TOOLTIPS,
                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | CBRS_ALIGN_TOP | CBRS_TOOLTIPS, CRect(0, 0, 0, 0),
                AFX_IDW_TOOLBAR))
    return FALSE;
  // Toolbar 401: six 24 x 24 places.
  static const UINT kPlaces[] = {ID_WEB_BACK, ID_WEB_FORWARD, ID_WEB_STOP, ID_WEB_REFRESH, IDC_WEB_ADDRESS, ID_WEB_GO};
  if (!SetButtons(kPlaces, 6)) return FALSE;
  SetSizes(CSize(31, 30), CSize(24, 24));
  CToolBarCtrl& bar = GetToolBarCtrl();
  if (LoadStrip(m_normal, "skins\\res\\400.bmp")) {
    bar.SetImageList(&m_normal);
    bar.SetHotImageList(&m_normal);
  }
  if (LoadStrip(m_disabled, "skins\\res\\399.bmp")) bar.SetDisabledImageList(&m_disabled);
  // The address box's place becomes a 200-pixel separator.
  SetAddressWidth(200);
  return TRUE;
}

void CWebToolBar::SetAddressWidth(int cx) {
  if (cx == m_addressWidth) return;
  m_addressWidth = cx;
  TBBUTTON sep = {};
  sep.iBitmap = cx;
  sep.idCommand = IDC_WEB_ADDRESS;
  sep.fsStyle = TBSTYLE_SEP;
  CToolBarCtrl& bar = GetToolBarCtrl();
  bar.DeleteButton(WEB_ADDRESS_PLACE);
  bar.InsertButton(WEB_ADDRESS_PLACE, &sep);
}

BOOL CWebToolBar::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  if (!m_hBack) {
    pDC->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
    return TRUE;
  }
  BITMAP bm = {};
  ::GetObject(m_hBack, sizeof bm, &bm);
  CDC mem;
  mem.CreateCompatibleDC(pDC);
  HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hBack);
  pDC->StretchBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  ::SelectObject(mem.m_hDC, old);
  return TRUE;
}

// ---- frame ---------------------------------------------------------------------------------------

// A notice waits for the frame to be on the screen (posted when its dialog is shown).
#define WM_WEB_SHOWPENDING (WM_USER + 0x3A1)

BEGIN_MESSAGE_MAP(CWebFrame, CWnd)
ON_WM_CTLCOLOR()
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_WEB_SHOWPENDING, OnShowPending)
END_MESSAGE_MAP()

CWebFrame::CWebFrame(IConfControl* pConf, IWebShareHost* pHost) : m_pConf(pConf), m_pHost(pHost), m_views(this) {}

// The window goes while the frame is whole: its children (the address box,
// the pages) tell it of their going, which must not reach a frame whose
// members are already gone.
CWebFrame::~CWebFrame() { DestroyWindow(); }

BOOL CWebFrame::CreateFrame(CWnd* pParent, const RECT& rc) {
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
  return CreateEx(0, cls, "CWebFrame", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rc, pParent, 0);
}

int CWebFrame::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  const CRect none(0, 0, 10, 10);
  if (!m_toolbar.CreateBar(this)) return -1;
  // The address box over the separator's place, 2 pixels smaller at top and bottom.
  CRect place;
  m_toolbar.GetItemRect(WEB_ADDRESS_PLACE, &place);
  place.DeflateRect(0, 2);
  if (!m_address.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, place, &m_toolbar, IDC_WEB_ADDRESS) ||
      !m_tabs.Create(WS_CHILD | WS_VISIBLE, none, this, IDC_WEB_TABS))
    return -1;
  LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
  if (!m_views.CreateEx(0, cls, "CWebViewManView", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, none, this, 0xE900))
    return -1;
  // The box takes an address whole, however long: one too long to share is
  // refused with its reason, never cut to another address.
  m_address.LimitText(0);
  m_address.SendMessage(WM_SETFONT, WPARAM(::GetStockObject(DEFAULT_GUI_FONT)), 0);
  EnableWindow(m_dwControl != 0);
  UpdateCommands();
  return 0;
}

void CWebFrame::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  if (!m_tabs.m_hWnd) return;
  const int bar = 33;
  m_toolbar.MoveWindow(0, 0, cx, bar);
  CRect place;
  m_toolbar.GetItemRect(WEB_ADDRESS_PLACE, &place);
  // The address box stretches to 39 pixels before the frame's right edge;
  // its place widens with it, so that Go follows it.
  m_toolbar.SetAddressWidth(std::max(40, cx - 39 - int(place.left)));
  m_toolbar.GetItemRect(WEB_ADDRESS_PLACE, &place);
  m_address.MoveWindow(place.left, place.top + 2, place.Width(), place.Height() - 4);
  const int th = std::max(18, m_tabs.GetDefaultHeight());
  m_tabs.MoveWindow(0, bar, cx, th);
  m_views.MoveWindow(0, bar + th, cx, std::max(0, cy - bar - th));
}

HBRUSH CWebFrame::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The toolbar is transparent: its background is the skin bitmap.
  if (pWnd && pWnd->m_hWnd == m_toolbar.m_hWnd && m_toolbar.BackBrush()) return m_toolbar.BackBrush();
  return CWnd::OnCtlColor(pDC, pWnd, nCtlColor);
}

BOOL CWebFrame::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(0, 0, rc.Width(), 33, RGB(214, 230, 244));
  return TRUE;
}

void CWebFrame::EnableControl(DWORD dwFlag) {
  if (dwFlag == m_dwControl) return;
  m_dwControl = dwFlag;
  if (m_hWnd) EnableWindow(dwFlag != 0);
  UpdateCommands();
}

void CWebFrame::UpdateCommands() {
  if (!m_toolbar.m_hWnd) return;
  CWebView* page = m_views.GetActivePage();
  const bool live = m_dwControl && page && page->m_hWnd;
  CToolBarCtrl& bar = m_toolbar.GetToolBarCtrl();
  bar.EnableButton(ID_WEB_BACK, live && page->CanGoBack());
  bar.EnableButton(ID_WEB_FORWARD, live && page->CanGoForward());
  bar.EnableButton(ID_WEB_STOP, m_dwControl != 0);
  bar.EnableButton(ID_WEB_REFRESH, m_dwControl != 0);
  bar.EnableButton(ID_WEB_GO, m_dwControl != 0);
}

DWORD CWebFrame::NewPageId() {
  const DWORD id = DWORD(GetTickCount() * 0x10000u + GetCurrentThreadId() * 256u + m_dwPageCounter);
  ++m_dwPageCounter;
  return id;
}

bool CWebFrame::IsPresenter() const { return m_pHost && m_pHost->IsPresenter(); }

namespace {

// Why an address was refused: the log's words, and the user's text when a
// follower refused it and when it was not opened here (NULL: not told).
struct RefusalText {
  const char* log;
  const char* notFollowed;
  const char* notOpened;
};
const RefusalText& TextOf(Refusal why) {
  static const RefusalText kTexts[] = {
      {"", nullptr, nullptr},
      // A record cut wrong is the sender's fault, not news for the user.
      {"a malformed record", nullptr, nullptr},
      {"an address of 260 bytes or more", "CTRLS_WEBNOTFOLLOWEDLONG", "CTRLS_WEBNOTOPENEDLONG"},
      {"an address that is not UTF-8", "CTRLS_WEBNOTFOLLOWEDUTF8", nullptr},
      {"an address that is not http or https", "CTRLS_WEBNOTFOLLOWED", "CTRLS_WEBNOTOPENED"},
      {"a host name the code page cannot write", "CTRLS_WEBNOTFOLLOWEDHOST", nullptr},
      {"a host name with no ASCII form", "CTRLS_WEBNOTFOLLOWEDIDN", "CTRLS_WEBNOTOPENEDIDN"},
      {"a space or control character", "CTRLS_WEBNOTFOLLOWEDSPACE", "CTRLS_WEBNOTOPENEDSPACE"},
  };
  static_assert(std::size(kTexts) == size_t(Refusal::kSpaceOrControl) + 1, "a text for every refusal");
  return kTexts[int(why)];
}

}  // namespace

void CWebFrame::ReportRefusal(Refusal why) {
  const RefusalText& t = TextOf(why);
  WriteLog("CWebFrame: a shared navigation not followed: %s\n", t.log);
  if (t.notFollowed) Tell(t.notFollowed);
}

void CWebFrame::ReportNotOpened(Refusal why) {
  const RefusalText& t = TextOf(why);
  WriteLog("CWebFrame: an address not opened: %s\n", t.log);
  if (t.notOpened) Tell(t.notOpened);
}

void CWebFrame::Tell(const char* szKey) {
  const CString text = LoadLangText(szKey);
  // The chat keeps the line; the room may show no chat: the tip is what is seen.
  if (m_pHost) m_pHost->ShowSystemLine(text);
  m_tip.Hide();
  m_strPending.Empty();
  if (!m_tip.Show(&m_address, text)) m_strPending = text;
}

void CWebFrame::ShowPendingNotice() {
  if (m_strPending.IsEmpty() || !m_tip.Show(&m_address, m_strPending)) return;
  m_strPending.Empty();
}

LRESULT CWebFrame::OnShowPending(WPARAM, LPARAM) {
  ShowPendingNotice();
  return 0;
}

bool CWebFrame::MaySend() const { return m_dwControl && m_pConf && IsPresenter(); }

void CWebFrame::Send(const std::vector<BYTE>& packet, WORD wDestUserID) {
  if (MaySend()) m_pConf->TransmitData(wDestUserID, RECORD_WEB_SHARE, packet.data(), WORD(packet.size()));
}

void CWebFrame::SendNavigate(DWORD id, DWORD flags, const std::string& url, WORD wDestUserID) {
  // Only addresses every participant may open; never headers or post data.
  if (!IsSharedAddress(url)) return;
  if (url.size() >= 260) {
    // A page she reached (a link, a redirect) that the others cannot follow:
    // they are sent a record they refuse as too long, so that each is told
    // why he stays behind; she is told once, when it is news for the room.
    if (!MaySend()) return;
    if (wDestUserID == 0) {
      WriteLog("CWebFrame: a page's address of 260 bytes or more: the others are told they do not follow\n");
      Tell("CTRLS_WEBNOTSENTLONG");
    }
    Send(NavigateTooLong(id, url), wDestUserID);
    return;
  }
  std::vector<BYTE> packet = webshare::Navigate(id, url);
  memcpy(&packet[12], &flags, 4);
  Send(packet, wDestUserID);
}

void CWebFrame::SetPageTitle(DWORD id, const char* szTitle) {
  CWebView* v = m_views.FindPage(id);
  if (!v) return;
  m_tabs.SetTabText(int(id), TabText(szTitle ? szTitle : "", v->Url()).c_str());
}

void CWebFrame::ShowAddress(CWebView* view) {
  if (view && m_address.m_hWnd) m_address.SetWindowText(velmora::ReadableAddress(view->Browser().Url()).c_str());
}

void CWebFrame::OnPageNavigated(CWebView* view) {
  if (m_views.GetActivePage() == view) ShowAddress(view);
  UpdateCommands();
}

void CWebFrame::OpenUrl(const char* szUrl) {
  m_dwShareFlag = 1;
  OpenAddress(szUrl ? szUrl : "");
}

void CWebFrame::NavigateAddress() {
  m_dwShareFlag = 0;
  CString text;
  m_address.GetWindowText(text);
  OpenAddress((const char*)text);
}

void CWebFrame::OpenAddress(const std::string& typed) {
  // Spaces after the host name are sent encoded, as a browser sends them.
  const std::string url = TypedUrl(typed);
  // What a page would not open, or the others could not follow, is not
  // opened: the pages on show stay.
  Refusal refused = Refusal::kNone;
  std::string sent;
  if (!IsSharedAddress(url))
    refused = NotBrowsable(url);
  else if ((sent = velweb::Browser::AddressAsSent(velmora::AcpToUtf8(url))).empty())
    refused = Refusal::kHostNoAsciiForm;
  else if (sent.size() >= 260)
    refused = Refusal::kTooLong;
  if (refused != Refusal::kNone) {
    ReportNotOpened(refused);
    return;
  }
  m_tabs.RemoveAllTabs();
  m_views.CloseAllPages();
  Send(CloseAll());
  const DWORD id = NewPageId();
  CWebView* view = m_views.NewPage(id);
  if (!view || !view->m_hWnd) return;
  m_tabs.AddTab("......", int(id));
  m_tabs.SelectTabById(int(id));
  m_views.ActivatePage(id);
  Send(PageOp(OP_NEW_PAGE, id));
  Send(PageOp(OP_ACTIVATE, id));
  view->Navigate2(url.c_str());
}

CWebView* CWebFrame::OnNewWindow() {
  if (m_views.GetPageCount() >= WEB_MAX_PAGES) {
    // Give up the rightmost page that is not the current one.
    const int current = m_tabs.GetCurSelId();
    int victim = -1;
    for (int i = m_tabs.GetTabCount() - 1; i >= 0; --i) {
      if (m_tabs.GetTabId(i) != current) {
        victim = m_tabs.GetTabId(i);
        break;
      }
    }
    if (victim == -1) return nullptr;
    m_tabs.RemoveTab(victim);
    m_views.ClosePage(DWORD(victim));
    Send(PageOp(OP_CLOSE_PAGE, DWORD(victim)));
  }
  const DWORD id = NewPageId();
  CWebView* view = m_views.NewPage(id);
  if (!view) return nullptr;
  m_tabs.AddTab("......", int(id));
  m_tabs.SelectTabById(int(id));
  m_views.ActivatePage(id);
  Send(PageOp(OP_NEW_PAGE, id));
  Send(PageOp(OP_ACTIVATE, id));
  return view;
}

int CWebFrame::OnShareData(const BYTE* pData, int nLength) {
  int at = 0;
  while (pData && at < nLength) {
    const BYTE* p = pData + at;
    const int left = nLength - at;
    const BYTE op = p[0];
    if (op == OP_CLOSE_ALL) {
      m_strPending.Empty();
      m_views.CloseAllPages();
      m_tabs.RemoveAllTabs();
      m_address.SetWindowText("");
      at += 1;
      continue;
    }
    if (op < OP_NAVIGATE || op > OP_ACTIVATE || left < 8) break;
    DWORD id;
    memcpy(&id, p + 4, 4);
    if (op == OP_NAVIGATE) {
      if (left < 12) break;
      const int record = p[8] | p[9] << 8;
      if (left < 12 + record) break;
      if (CWebView* view = m_views.FindPage(id)) view->NavigateShared(p + 12, record);
      at += 12 + record;
      continue;
    }
    if (op == OP_NEW_PAGE) {
      if (!m_views.FindPage(id)) {
        CWebView* view = m_views.NewPage(id);
        if (view && view->m_hWnd) m_tabs.AddTab("......", int(id));
      }
    } else if (op == OP_CLOSE_PAGE) {
      if (m_views.ClosePage(id)) m_tabs.RemoveTab(int(id));
    } else if (CWebView* view = m_views.FindPage(id)) {
      m_views.ActivatePage(id);
      m_tabs.SelectTabById(int(id));
      ShowAddress(view);
    }
    at += 8;
  }
  return at;
}

void CWebFrame::PresentPages(WORD wDestUserID) {
  if (!MaySend() || m_views.GetPageCount() == 0) return;
  Send(CloseAll(), wDestUserID);
  for (int i = 0; i < m_tabs.GetTabCount(); ++i) {
    CWebView* view = m_views.FindPage(DWORD(m_tabs.GetTabId(i)));
    if (!view) continue;
    Send(PageOp(OP_NEW_PAGE, view->GetPageId()), wDestUserID);
    view->SendLocation(wDestUserID);
  }
  if (CWebView* shown = m_views.GetActivePage()) Send(PageOp(OP_ACTIVATE, shown->GetPageId()), wDestUserID);
}

BOOL CWebFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm || nm->idFrom != IDC_WEB_TABS) return CWnd::OnNotify(wParam, lParam, pResult);
  if (!m_dwControl) {
    *pResult = -1;
    return TRUE;
  }
  *pResult = 0;
  if (int(nm->code) == ORVTCN_CLOSE) {
    const int id = m_tabs.GetCurSelId();
    m_tabs.RemoveTab(id);
    if (m_views.ClosePage(DWORD(id))) Send(PageOp(OP_CLOSE_PAGE, DWORD(id)));
    // The strip then selects a neighbour (TCN_SELCHANGE below).
    return TRUE;
  }
  if (nm->code == TCN_SELCHANGE) {
    const DWORD id = DWORD(m_tabs.GetCurSelId());
    if (m_views.ActivatePage(id)) {
      ShowAddress(m_views.GetActivePage());
      Send(PageOp(OP_ACTIVATE, id));
    }
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CWebFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (!m_dwControl) return CWnd::OnCommand(wParam, lParam);
  CWebView* page = m_views.GetActivePage();
  const bool live = page && page->m_hWnd;
  switch (LOWORD(wParam)) {
    case ID_WEB_GO: NavigateAddress(); return TRUE;
    case ID_WEB_BACK:
      if (live && page->CanGoBack()) page->GoBack();
      return TRUE;
    case ID_WEB_FORWARD:
      if (live && page->CanGoForward()) page->GoForward();
      return TRUE;
    case ID_WEB_STOP:
      if (live) page->Stop();
      return TRUE;
    case ID_WEB_REFRESH:
      if (live) page->Refresh();
      return TRUE;
    default: return CWnd::OnCommand(wParam, lParam);
  }
}

BOOL CWebFrame::PreTranslateMessage(MSG* pMsg) {
  // A key or a click in the frame: the user acts, a notice shown has been seen.
  if (m_tip.IsShown() && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_LBUTTONDOWN ||
                          pMsg->message == WM_RBUTTONDOWN || pMsg->message == WM_MBUTTONDOWN))
    m_tip.Hide();
  // The wheel goes to the focus window; over the page it scrolls the page,
  // wherever in the frame the focus is (the address box keeps it after an
  // address was typed).
  if (pMsg->message == WM_MOUSEWHEEL) {
    CWebView* page = m_views.GetActivePage();
    const POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    CRect rc;
    if (page && page->m_hWnd && pMsg->hwnd != page->m_hWnd && page->IsWindowVisible()) {
      page->GetWindowRect(&rc);
      if (rc.PtInRect(pt)) {
        page->SendMessage(WM_MOUSEWHEEL, pMsg->wParam, pMsg->lParam);
        return TRUE;
      }
    }
  }
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_address.m_hWnd) {
    if (m_dwControl) NavigateAddress();
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

// ---- host dialog -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgWebShare, CDialog)
ON_WM_SIZE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CDlgWebShare::CDlgWebShare(IConfControl* pConf, IWebShareHost* pHost, CWnd* pParent)
    : CDialog(IDD_WEB_SHARE, pParent), m_frame(pConf, pHost) {
  RegisterDocumentResources();
}

BOOL CDlgWebShare::CreatePanel(CWnd* pParent) { return Create(IDD_WEB_SHARE, pParent); }

BOOL CDlgWebShare::OnInitDialog() {
  CDialog::OnInitDialog();
  CRect rc;
  GetClientRect(&rc);
  if (!m_frame.CreateFrame(this, rc)) {
    WriteLog("CDlgWebShare: the web frame cannot be created\n");
    return FALSE;
  }
  m_frame.EnableControl(1);
  return TRUE;
}

void CDlgWebShare::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  if (m_frame.m_hWnd) m_frame.MoveWindow(0, 0, cx, cy);
}

void CDlgWebShare::OnShowWindow(BOOL bShow, UINT nStatus) {
  CDialog::OnShowWindow(bShow, nStatus);
  if (!m_frame.m_hWnd) return;
  // A tip follows its box off the screen; a notice that waited shows once
  // the dialog is up (it is not yet while this runs).
  if (!bShow)
    m_frame.HideNotice();
  else
    m_frame.PostMessage(WM_WEB_SHOWPENDING);
}

void CDlgWebShare::OnShareData(const BYTE* pData, WORD wLength) {
  if (m_frame.m_hWnd) m_frame.OnShareData(pData, wLength);
}

void CDlgWebShare::OpenUrl(const char* szUrl) {
  if (m_frame.m_hWnd) m_frame.OpenUrl(szUrl);
}

void CDlgWebShare::OnBecamePresenter() {
  if (m_frame.m_hWnd) m_frame.PresentPages();
}

void CDlgWebShare::OnUserJoined(WORD wUserID) {
  if (m_frame.m_hWnd && wUserID) m_frame.PresentPages(wUserID);
}
