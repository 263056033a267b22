#include "MainFrame.h"

#include "AppGlobals.h"
#include "DebugLog.h"
#include "MnFrm.h"
#include "keytrap/KeyTrap.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_GETMINMAXINFO()
ON_MESSAGE(WM_END_PROGRAM, OnEndProgram)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    WriteLog("GCMainFrame::OnCreate 1\n");
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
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
    CFrameWnd::OnSize(nType, cx, cy);
    int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    if (cx != sw || cy != sh)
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

void CMainFrame::CloseNow()
{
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
    if (g_pMainFrm)
        g_pMainFrm->Release();
    if (g_pLayoutPanel)
        DestroyPanel(g_pLayoutPanel);
    CFrameWnd::OnDestroy();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* pInfo)
{
    CFrameWnd::OnGetMinMaxInfo(pInfo);
    pInfo->ptMinTrackSize.x = 800;
    pInfo->ptMinTrackSize.y = 600;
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
