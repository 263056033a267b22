#include "WebShare.h"

#include <cstring>

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DebugLog.h"
#include "SharingResources.h"
#include "UrlLaunch.h"

namespace webshare {

namespace {
void Put16(std::vector<BYTE>& v, size_t at, size_t x)
{
    v[at] = BYTE(x);
    v[at + 1] = BYTE(x >> 8);
}
void Put32(std::vector<BYTE>& v, size_t at, DWORD x)
{
    memcpy(&v[at], &x, 4);
}
WORD Get16(const BYTE* p)
{
    return WORD(p[0] | p[1] << 8);
}
}  // namespace

std::vector<BYTE> PageOp(BYTE op, DWORD pageId)
{
    std::vector<BYTE> v(8, 0);
    v[0] = op;
    Put32(v, 4, pageId);
    return v;
}

std::vector<BYTE> CloseAll()
{
    return {OP_CLOSE_ALL};
}

std::vector<BYTE> Navigate(DWORD pageId, const std::string& url)
{
    std::vector<BYTE> v = PageOp(OP_NAVIGATE, pageId);
    const size_t record = 16 + url.size();
    v.resize(12 + record, 0);
    Put16(v, 8, record);
    Put16(v, 12 + 4, url.size());  // the count after the header
    Put16(v, 12 + 6, url.size());  // the URL's length
    memcpy(&v[12 + 16], url.data(), url.size());
    return v;
}

bool ParseNavRecord(const BYTE* p, size_t n, NavRecord* out)
{
    if (!p || n < 16)
        return false;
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
    for (std::string* t : {&out->url, &out->target, &out->headers})
        t->resize(strnlen(t->c_str(), t->size()));
    return true;
}

bool IsSharedAddress(const std::string& url)
{
    return url == "about:blank" || IsBrowsableUrl(url.c_str());
}

}  // namespace webshare

using namespace webshare;

namespace {

bool RealOpener(const char* url)
{
    return OpenUrlInBrowser(url);
}
CWebFrame::PageOpener s_opener = RealOpener;

// The tab text of a page: its title, else its address without the scheme.
std::string TabText(const CWebPage& p)
{
    if (!p.title.empty())
        return p.title;
    size_t at = p.url.find("://");
    std::string t = at == std::string::npos ? p.url : p.url.substr(at + 3);
    if (t.size() > 40)
        t = t.substr(0, 37) + "...";
    return t.empty() ? "......" : t;
}

}  // namespace

void CWebFrame::SetPageOpenerForTest(PageOpener opener)
{
    s_opener = opener ? opener : RealOpener;
}

// ---- pages ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWebViewManView, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWebViewManView::~CWebViewManView()
{
    for (CWebPage* p : m_open)
        delete p;
    for (CWebPage* p : m_free)
        delete p;
}

void CWebViewManView::Reset(CWebPage* page)
{
    page->url = "about:blank";
    page->title.clear();
}

CWebPage* CWebViewManView::NewPage(DWORD id)
{
    CWebPage* page;
    if (!m_free.empty()) {
        page = m_free.front();
        m_free.erase(m_free.begin());
    } else {
        page = new CWebPage;
    }
    page->id = id;
    m_open.push_back(page);
    return page;
}

CWebPage* CWebViewManView::FindPage(DWORD id) const
{
    for (CWebPage* p : m_open)
        if (p->id == id)
            return p;
    return nullptr;
}

BOOL CWebViewManView::ClosePage(DWORD id)
{
    for (size_t i = 0; i < m_open.size(); ++i) {
        if (m_open[i]->id != id)
            continue;
        CWebPage* p = m_open[i];
        if (m_pActive == p)
            m_pActive = nullptr;
        Reset(p);
        m_open.erase(m_open.begin() + long(i));
        m_free.push_back(p);
        if (m_hWnd)
            Invalidate();
        return TRUE;
    }
    return FALSE;
}

void CWebViewManView::CloseAllPages()
{
    m_pActive = nullptr;
    for (CWebPage* p : m_open) {
        Reset(p);
        m_free.push_back(p);
    }
    m_open.clear();
    if (m_hWnd)
        Invalidate();
}

BOOL CWebViewManView::ActivatePage(DWORD id)
{
    CWebPage* p = FindPage(id);
    if (!p)
        return FALSE;
    m_pActive = p;
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

void CWebViewManView::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    if (!m_pActive)
        return;
    CFont* old = dc.SelectObject(CFont::FromHandle(HFONT(::GetStockObject(DEFAULT_GUI_FONT))));
    dc.SetBkMode(TRANSPARENT);
    CRect line(16, 16, rc.right - 16, 40);
    if (!m_pActive->title.empty()) {
        dc.SetTextColor(RGB(20, 40, 90));
        dc.DrawText(m_pActive->title.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        line.OffsetRect(0, 26);
    }
    dc.SetTextColor(RGB(0, 0, 200));
    dc.DrawText(m_pActive->url.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    line.OffsetRect(0, 26);
    dc.SetTextColor(RGB(90, 90, 90));
    CString hint = LoadLangText("CTRLS_WEBINBROWSER");
    dc.DrawText(hint, -1, &line, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    dc.SelectObject(old);
}

// ---- frame ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWebFrame, CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWebFrame::CWebFrame(IConfControl* pConf, IWebShareHost* pHost) : m_pConf(pConf), m_pHost(pHost) {}

BOOL CWebFrame::CreateFrame(CWnd* pParent, const RECT& rc)
{
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return CreateEx(0, cls, "CWebFrame", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rc, pParent, 0);
}

int CWebFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    const CRect none(0, 0, 10, 10);
    if (!m_btnRefresh.Create(LoadLangText("CTRLS_WEBREFRESH"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this,
                             ID_WEB_REFRESH) ||
        !m_address.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, none, this, IDC_WEB_ADDRESS) ||
        !m_btnGo.Create(LoadLangText("CTRLS_WEBGO"), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, none, this, ID_WEB_GO) ||
        !m_tabs.Create(WS_CHILD | WS_VISIBLE, none, this, IDC_WEB_TABS))
        return -1;
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!m_views.CreateEx(0, cls, "CWebViewManView", WS_CHILD | WS_VISIBLE, none, this, 0xE900))
        return -1;
    m_address.LimitText(259);
    HFONT font = HFONT(::GetStockObject(DEFAULT_GUI_FONT));
    for (CWnd* w : {static_cast<CWnd*>(&m_btnRefresh), static_cast<CWnd*>(&m_address), static_cast<CWnd*>(&m_btnGo)})
        w->SendMessage(WM_SETFONT, WPARAM(font), 0);
    EnableWindow(m_dwControl != 0);
    return 0;
}

void CWebFrame::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (!m_tabs.m_hWnd)
        return;
    const int bar = 33;
    m_btnRefresh.MoveWindow(4, 5, 60, 24);
    m_address.MoveWindow(70, 7, std::max(40, cx - 70 - 39 - 30), 20);
    m_btnGo.MoveWindow(std::max(114, cx - 65), 5, 60, 24);
    const int th = std::max(18, m_tabs.GetDefaultHeight());
    m_tabs.MoveWindow(0, bar, cx, th);
    m_views.MoveWindow(0, bar + th, cx, std::max(0, cy - bar - th));
}

BOOL CWebFrame::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(0, 0, rc.Width(), 33, RGB(214, 230, 244));
    return TRUE;
}

void CWebFrame::EnableControl(DWORD dwFlag)
{
    if (dwFlag == m_dwControl)
        return;
    m_dwControl = dwFlag;
    if (m_hWnd)
        EnableWindow(dwFlag != 0);
}

DWORD CWebFrame::NewPageId()
{
    const DWORD id = DWORD(GetTickCount() * 0x10000u + GetCurrentThreadId() * 256u + m_dwPageCounter);
    ++m_dwPageCounter;
    return id;
}

bool CWebFrame::MaySend()
{
    return m_dwControl && m_pConf && m_pHost && m_pHost->IsPresenter();
}

void CWebFrame::Send(const std::vector<BYTE>& packet)
{
    if (MaySend())
        m_pConf->TransmitData(0, RECORD_TYPE_WEB_SHARE, packet.data(), WORD(packet.size()));
}

void CWebFrame::SetPageTitle(DWORD id, const char* szTitle)
{
    CWebPage* p = m_views.FindPage(id);
    if (!p)
        return;
    p->title = szTitle ? szTitle : "";
    m_tabs.SetTabText(int(id), TabText(*p).c_str());
}

void CWebFrame::ShowPage(CWebPage* page)
{
    if (!page)
        return;
    m_address.SetWindowText(page->url.c_str());
    if (page->url != "about:blank" && !s_opener(page->url.c_str()))
        WriteLog("CWebFrame: the browser was not started for %s\n", page->url.c_str());
}

void CWebFrame::NavigatePage(CWebPage* page, const std::string& url, bool send)
{
    page->url = url;
    page->title.clear();
    m_tabs.SetTabText(int(page->id), TabText(*page).c_str());
    if (m_views.GetActivePage() == page)
        ShowPage(page);
    m_views.Invalidate();
    if (send)
        Send(webshare::Navigate(page->id, url));
}

void CWebFrame::OpenUrl(const char* szUrl)
{
    m_dwShareFlag = 1;
    OpenAddress(szUrl ? szUrl : "");
}

void CWebFrame::NavigateAddress()
{
    m_dwShareFlag = 0;
    CString text;
    m_address.GetWindowText(text);
    OpenAddress((const char*)text);
}

void CWebFrame::OpenAddress(const std::string& url)
{
    if (!IsSharedAddress(url)) {
        WriteLog("CWebFrame: not an http or https address, not opened\n");
        return;
    }
    m_tabs.RemoveAllTabs();
    m_views.CloseAllPages();
    Send(CloseAll());
    const DWORD id = NewPageId();
    CWebPage* page = m_views.NewPage(id);
    if (!page)
        return;
    m_tabs.AddTab("......", int(id));
    m_tabs.SelectTabById(int(id));
    m_views.ActivatePage(id);
    Send(PageOp(OP_NEW_PAGE, id));
    Send(PageOp(OP_ACTIVATE, id));
    NavigatePage(page, url, true);
}

int CWebFrame::OnShareData(const BYTE* pData, int nLength)
{
    int at = 0;
    while (pData && at < nLength) {
        const BYTE* p = pData + at;
        const int left = nLength - at;
        const BYTE op = p[0];
        if (op == OP_CLOSE_ALL) {
            m_views.CloseAllPages();
            m_tabs.RemoveAllTabs();
            m_address.SetWindowText("");
            at += 1;
            continue;
        }
        if (op < OP_NAVIGATE || op > OP_ACTIVATE || left < 8)
            break;
        DWORD id;
        memcpy(&id, p + 4, 4);
        if (op == OP_NAVIGATE) {
            if (left < 12)
                break;
            const int record = p[8] | p[9] << 8;
            if (left < 12 + record)
                break;
            NavRecord nav;
            CWebPage* page = m_views.FindPage(id);
            if (page && ParseNavRecord(p + 12, size_t(record), &nav)) {
                if (IsSharedAddress(nav.url))
                    NavigatePage(page, nav.url, false);  // headers and post data are not used
                else
                    WriteLog("CWebFrame: a shared page's address is not http or https, not followed\n");
            }
            at += 12 + record;
            continue;
        }
        if (op == OP_NEW_PAGE) {
            if (!m_views.FindPage(id) && m_views.NewPage(id))
                m_tabs.AddTab("......", int(id));
        } else if (op == OP_CLOSE_PAGE) {
            if (m_views.ClosePage(id))
                m_tabs.RemoveTab(int(id));
        } else if (CWebPage* page = m_views.FindPage(id)) {
            if (m_views.GetActivePage() != page) {
                m_views.ActivatePage(id);
                m_tabs.SelectTabById(int(id));
                ShowPage(page);
            }
        }
        at += 8;
    }
    return at;
}

BOOL CWebFrame::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (!nm || nm->idFrom != IDC_WEB_TABS)
        return CWnd::OnNotify(wParam, lParam, pResult);
    if (!m_dwControl) {
        *pResult = -1;
        return TRUE;
    }
    *pResult = 0;
    if (int(nm->code) == ORVTCN_CLOSE) {
        const int id = m_tabs.GetCurSelId();
        m_tabs.RemoveTab(id);
        if (m_views.ClosePage(DWORD(id)))
            Send(PageOp(OP_CLOSE_PAGE, DWORD(id)));
        // The strip then selects a neighbour (TCN_SELCHANGE below).
        return TRUE;
    }
    if (nm->code == TCN_SELCHANGE) {
        const DWORD id = DWORD(m_tabs.GetCurSelId());
        if (m_views.ActivatePage(id)) {
            ShowPage(m_views.GetActivePage());
            Send(PageOp(OP_ACTIVATE, id));
        }
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

BOOL CWebFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!m_dwControl)
        return CWnd::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case ID_WEB_GO:
        NavigateAddress();
        return TRUE;
    case ID_WEB_REFRESH:
        ShowPage(m_views.GetActivePage());
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

BOOL CWebFrame::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_address.m_hWnd) {
        if (m_dwControl)
            NavigateAddress();
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

// ---- host dialog -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgWebShare, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgWebShare::CDlgWebShare(IConfControl* pConf, IWebShareHost* pHost, CWnd* pParent)
    : CDialog(IDD_WEB_SHARE, pParent), m_frame(pConf, pHost)
{
    RegisterSharingResources();
}

BOOL CDlgWebShare::CreatePanel(CWnd* pParent)
{
    return Create(IDD_WEB_SHARE, pParent);
}

BOOL CDlgWebShare::OnInitDialog()
{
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

void CDlgWebShare::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    if (m_frame.m_hWnd)
        m_frame.MoveWindow(0, 0, cx, cy);
}

void CDlgWebShare::OnShareData(const BYTE* pData, WORD wLength)
{
    if (m_frame.m_hWnd)
        m_frame.OnShareData(pData, wLength);
}

void CDlgWebShare::OpenUrl(const char* szUrl)
{
    if (m_frame.m_hWnd)
        m_frame.OpenUrl(szUrl);
}
