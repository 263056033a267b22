#include "MainFrame.h"

#include <shellapi.h>

#include <algorithm>

#include "AppGlobals.h"
#include "DebugLog.h"
#include "MnFrm.h"
#include "KeyTrap.h"
#include "deskbind.h"

IMPLEMENT_DYNCREATE(CMainFrame, CDBFrame)

BEGIN_MESSAGE_MAP(CMainFrame, CDBFrame)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_SIZING, OnSizing)
ON_WM_TIMER()
ON_WM_NCPAINT()
ON_MESSAGE(WM_TRAY_NOTIFY, OnTrayNotify)
ON_MESSAGE(WM_END_PROGRAM, OnEndProgram)
END_MESSAGE_MAP()

namespace {
void RefreshAppShare()
{
    if (g_pMainFrm)
        g_pMainFrm->RefreshAppShareFrame();
}
}  // namespace

CMainFrame::CMainFrame()
{
    m_bmpBanner.LoadFromFile("skins\\horseframe_title.bmp", 20, 100, TRUE);
    // Until a window smaller than the screen has been seen, leaving full
    // screen goes to 800 x 600 in the middle of the work area.
    RECT work = {};
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    int x = work.left + (work.right - work.left - 800) / 2, y = work.top + (work.bottom - work.top - 600) / 2;
    m_rcRestore = RECT{x, y, x + 800, y + 600};
}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CDBFrame::PreCreateWindow(cs))
        return FALSE;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    cs.lpszClass = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
    return TRUE;
}

LRESULT CMainFrame::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Alt alone never opens the system menu.
    if ((message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) && wParam == VK_MENU)
        return 0;
    return CDBFrame::DefWindowProc(message, wParam, lParam);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    DeskBindOpen(0, 0, 0.5f);
    WriteLog("GCMainFrame::OnCreate 1\n");
    if (CDBFrame::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetResizeHook(&RefreshAppShare);
    WriteLog("GCMainFrame::OnCreate 2\n");
    if (g_pMainFrm) {
        if (!g_pMainFrm->Create(IDD_MAINDLG, this))
            WriteLog("GCMainFrame::OnCreate: the main dialog was not created\n");
        WriteLog("GCMainFrame::OnCreate 3\n");
        g_pMainFrm->ShowWindow(SW_SHOW);
        WriteLog("GCMainFrame::OnCreate 4\n");
        LayoutMainDialog();
        WriteLog("GCMainFrame::OnCreate 5\n");
        g_pMainFrm->Init();
        WriteLog("GCMainFrame::OnCreate 6\n");
    }
    m_bInTray = AddTrayIcon(IDI_TRAY_MAIN);
    if (!m_bInTray)
        WriteLog("GCMainFrame::OnCreate: no tray for the icon; a minimised frame stays on the desktop\n");
    return 0;
}

void CMainFrame::LayoutMainDialog()
{
    if (!g_pMainFrm || !g_pMainFrm->m_hWnd || !::IsWindow(g_pMainFrm->m_hWnd))
        return;
    CRect rc;
    GetClientRect(&rc);
    g_pMainFrm->MoveWindow(&rc, TRUE);
    // The dialog's layout moves its panels without redrawing them; the
    // resized area is drawn again whole, panels included.
    g_pMainFrm->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CMainFrame::OnSize(UINT nType, int cx, int cy)
{
    // Minimised while the second-monitor window shows videos: hidden
    // instead, half a second later.
    // Only while the tray icon is shown: it is the way back.
    if (g_pMainFrm && nType == SIZE_MINIMIZED && g_pMainFrm->m_pDualScreen && g_pMainFrm->m_pDualScreen->GetMode() != 0 &&
        m_bInTray) {
        SetTimer(TIMER_HIDE_MINIMIZED, 500, nullptr);
        return;
    }
    CDBFrame::OnSize(nType, cx, cy);
    int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // A minimised window's rectangle is no place to come back to.
    if ((cx != sw || cy != sh) && nType != SIZE_MINIMIZED)
        GetWindowRect(&m_rcRestore);
    if (nType != SIZE_MINIMIZED)
        LayoutMainDialog();
    WriteLog("HMnFrm::OnSize  lay out GGGGGGGGGGGGGGGGGG\n");
    if (nType != SIZE_MINIMIZED) {
        SetForegroundWindow();
        SetActiveWindow();
        SetFocus();
    }
}

void CMainFrame::OnMove(int x, int y)
{
    CDBFrame::OnMove(x, y);
    CRect wr;
    GetWindowRect(&wr);
    if (!IsIconic() && wr.Width() < ::GetSystemMetrics(SM_CXSCREEN) && wr.Height() < ::GetSystemMetrics(SM_CYSCREEN))
        m_rcRestore = wr;
    RefreshAppShare();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* pInfo)
{
    CDBFrame::OnGetMinMaxInfo(pInfo);
    pInfo->ptMinTrackSize.x = 800;
    pInfo->ptMinTrackSize.y = 600;
}

LRESULT CMainFrame::OnSizing(WPARAM, LPARAM lParam)
{
    LRESULT r = Default();
    if (auto* rc = reinterpret_cast<RECT*>(lParam)) {
        if (rc->right - rc->left < 800)
            rc->right = rc->left + 800;
        if (rc->bottom - rc->top < 600)
            rc->bottom = rc->top + 600;
    }
    return r;
}

void CMainFrame::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == TIMER_HIDE_MINIMIZED) {
        KillTimer(TIMER_HIDE_MINIMIZED);
        ShowWindow(SW_HIDE);
    } else if (nIDEvent == TIMER_BANNER) {
        if (++m_nBannerStep > 100)
            m_nBannerStep = 0;
        SendMessage(WM_NCPAINT, 0, 0);
    }
    CDBFrame::OnTimer(nIDEvent);
}

void CMainFrame::SetBannerText(const char* pszText)
{
    if (pszText && *pszText) {
        m_bBannerShown = 1;
        m_strBanner = pszText;
        SetTimer(TIMER_BANNER, 400, nullptr);
        m_nBannerTextWidth = 0;
    } else {
        m_bBannerShown = 0;
        m_strBanner.Empty();
        KillTimer(TIMER_BANNER);
    }
    SendMessage(WM_NCPAINT, 0, 0);
}

void CMainFrame::OnNcPaint()
{
    CWindowDC dc(this);
    if (!dc.GetSafeHdc())
        return;
    DrawFrame(&dc);
    // A minimised frame is a small caption on the desktop: no room for the banner.
    if (!m_bBannerShown || IsIconic())
        return;
    const int bw = GetBannerWidth(), bh = m_bmpBanner.GetHeight();
    if (bw <= 0 || bh <= 0)
        return;
    CDC mem;
    CBitmap bmp;
    if (!mem.CreateCompatibleDC(&dc) || !bmp.CreateCompatibleBitmap(&dc, bw, bh))
        return;
    CBitmap* old = mem.SelectObject(&bmp);
    m_bmpBanner.Draw(&mem, CPoint(0, 0), CSize(bw, bh));
    DrawBannerText(&mem, m_strBanner, bw, bh);
    CRect wr;
    GetWindowRect(&wr);
    dc.BitBlt((wr.Width() - bw) / 2, 8, bw, bh, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

int CMainFrame::GetBannerWidth() const
{
    // The band spans the caption between the skin's title block on the left
    // and the caption buttons on the right (kept alike so that it stays
    // centred), at least the width of its picture: a banner shorter than
    // that is read whole, a longer one scrolls through a wide band.
    CRect wr;
    if (m_hWnd)
        GetWindowRect(&wr);
    return std::max(m_bmpBanner.GetWidth(), wr.Width() - 2 * kBannerMargin);
}

void CMainFrame::DrawBannerText(CDC* pDC, const CString& text, int nWidth, int)
{
    CFont* oldFont = g_fontUI.GetSafeHandle() ? pDC->SelectObject(&g_fontUI) : nullptr;
    int oldMode = pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(RGB(255, 255, 255));
    // Measured in the font it is drawn in: the window's own font is narrower
    // and cut the text's end off.
    m_nBannerTextWidth = pDC->GetTextExtent(text).cx;
    CRect rc;
    rc.top = 3;
    rc.left = nWidth - (nWidth + m_nBannerTextWidth) * m_nBannerStep / 100;
    rc.right = rc.left + m_nBannerTextWidth;
    rc.bottom = rc.top + 1000;
    pDC->DrawText(text, &rc, 0);
    pDC->SetBkMode(oldMode);
    if (oldFont)
        pDC->SelectObject(oldFont);
}

void CMainFrame::SetFullScreen(BOOL bFullScreen)
{
    if (!bFullScreen) {
        MoveWindow(&m_rcRestore, TRUE);
        return;
    }
    CRect w, c;
    GetWindowRect(&w);
    GetClientRect(&c);
    ClientToScreen(&c);
    int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    CRect full(w.left - c.left, w.top - c.top, sw + w.right - c.right, sh + w.bottom - c.bottom);
    MoveWindow(&full, TRUE);
}

BOOL CMainFrame::AddTrayIcon(UINT nID)
{
    NOTIFYICONDATA nid = {};
    nid.cbSize = 88;  // the first version of the record: a tip of up to 64 bytes
    nid.hWnd = m_hWnd;
    nid.uID = nID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_TRAY_NOTIFY;
    nid.hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(nID));
    lstrcpyn(nid.szTip, "Velmora Conference", 64);
    return ::Shell_NotifyIcon(NIM_ADD, &nid);
}

void CMainFrame::RemoveTrayIcon(UINT nID)
{
    NOTIFYICONDATA nid = {};
    nid.cbSize = 88;
    nid.hWnd = m_hWnd;
    nid.uID = nID;
    ::Shell_NotifyIcon(NIM_DELETE, &nid);
}

LRESULT CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam)
{
    if (lParam != WM_LBUTTONDOWN && lParam != WM_LBUTTONDBLCLK && lParam != WM_RBUTTONDOWN)
        return 0;
    ShowWindow(SW_RESTORE);
    if (g_pMainFrm && g_pMainFrm->m_hWnd)
        g_pMainFrm->ShowWindow(SW_SHOW);
    BringWindowToTop();
    SetForegroundWindow();
    return 0;
}

void CMainFrame::CloseNow()
{
    RemoveTrayIcon(IDI_TRAY_MAIN);
    KeyTrap_SetKeyboardHook(nullptr, 0, 0, 0);
    KeyTrap_SetMouseHook(nullptr, 0, 0, 0);
    Default();
}

void CMainFrame::OnClose()
{
    if (m_nCloseGuard)
        return;
    m_nCloseGuard = 1;
    if (g_pLayoutPanel && g_pLayoutPanel->GetWnd()->m_hWnd && g_pLayoutPanel->GetWnd()->IsWindowVisible())
        g_pLayoutPanel->GetWnd()->ShowWindow(SW_HIDE);
    if (g_pMainFrm && g_pMainFrm->m_pDevicePage) {
        CWnd* page = g_pMainFrm->m_pDevicePage->GetWnd();
        if (page->m_hWnd && page->IsWindowVisible())
            page->ShowWindow(SW_HIDE);
    }
    if (!g_pMainFrm || g_pMainFrm->m_bClosing) {
        CloseNow();
        return;
    }
    int answer = RunMainPrompt(LoadLangText("CTRLS_EXITTITLE"), LoadLangText("CTRLS_EXIT"), 0, 1, this);
    if (answer == IDOK) {
        if (g_pMainFrm->m_pDualScreen)
            g_pMainFrm->m_pDualScreen->RestoreVideoWindows(TRUE);
        CloseNow();
        return;
    }
    // The conference may have ended while the question was open (a lost
    // link released it and its close request was swallowed here): close.
    if (g_pMainFrm && g_pMainFrm->m_bClosing) {
        CloseNow();
        return;
    }
    m_nCloseGuard = 0;
}

void CMainFrame::OnDestroy()
{
    SetResizeHook(nullptr);
    KillTimer(TIMER_BANNER);
    if (g_pMainFrm)
        g_pMainFrm->Release();
    if (g_pLayoutPanel)
        DestroyPanel(g_pLayoutPanel);
    CDBFrame::OnDestroy();
}

LRESULT CMainFrame::OnEndProgram(WPARAM, LPARAM)
{
    WriteLog("CMainFrame: asked to end; closing as the conference ended\n");
    if (g_pMainFrm)
        g_pMainFrm->m_bClosing = 1;
    // A prompt box open on the way (the exit question, the disconnect box)
    // is answered Cancel; its end closes the frame.
    if (EndMainPrompts(m_hWnd))
        return 0;
    m_nCloseGuard = 0;
    SendMessage(WM_CLOSE);
    return 0;
}
