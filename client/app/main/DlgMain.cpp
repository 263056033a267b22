#include "DlgMain.h"

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DebugLog.h"
#include "HoverBitmapButton.h"
#include "MainFrame.h"
#include "MainResources.h"
#include "SkinHost.h"
#include "SkinToolTip.h"
#include "keytrap/KeyTrap.h"

#include <cstring>

namespace {

void Move(IVideoWindow* p, const RECT& rc, BOOL repaint)
{
    if (p && p->GetWnd()->m_hWnd)
        p->GetWnd()->MoveWindow(&rc, repaint);
}

template <class T> CWnd* WndOf(T* panel)
{
    return panel && panel->GetWnd() && panel->GetWnd()->m_hWnd ? panel->GetWnd() : nullptr;
}

}  // namespace

BEGIN_MESSAGE_MAP(GDlgMain, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_TIMER()
ON_MESSAGE(WM_MAIN_EVENT, OnMainEventMsg)
ON_MESSAGE(WM_PRESENTER_EVENT, OnPresenterMsg)
ON_BN_CLICKED(IDC_TAB_USERLIST, OnTabUserList)
ON_BN_CLICKED(IDC_TAB_FILELIST, OnTabFileList)
END_MESSAGE_MAP()

GDlgMain::GDlgMain(CWnd* pParent) : CDialog(IDD_MAINDLG, pParent), m_noticePopup(this)
{
    RegisterMainResources();
    memset(&m_LayoutState, 0, sizeof m_LayoutState);
    m_LayoutState.bLayoutMode = LAYOUT_ONE_PLUS_FIVE;
    m_LayoutState.bMainArea = AREA_VIDEO;
    m_LayoutState.dwFullScreen = 0;
    memset(&m_RecvLayoutState, 0, sizeof m_RecvLayoutState);
    memset(&m_SendLayoutState, 0, sizeof m_SendLayoutState);
    memset(&m_LastSentLayoutState, 0, sizeof m_LastSentLayoutState);
    m_PresenterLayoutState = m_LayoutState;
    m_hIcon = ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_MAINFRAME));
    ::InitializeCriticalSection(&m_csVideo);
}

GDlgMain::~GDlgMain()
{
    for (HBITMAP& b : m_hTabBitmaps) {
        if (b)
            ::DeleteObject(b);
        b = nullptr;
    }
}

void GDlgMain::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TAB_USERLIST, m_btnUserList);
    DDX_Control(pDX, IDC_TAB_FILELIST, m_btnFileList);
}

BOOL GDlgMain::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadDlgLangText(this, IDD_MAINDLG);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // The one tooltip of the program: its windows are made once.
    if (!g_skinToolTip.m_wndLeft.m_hWnd && !g_skinToolTip.Create())
        WriteLog("GDlgMain: the tooltip windows were not created\n");

    CPanelFactory& f = PanelFactory();
    for (int i = 0; i < 17; i++) {
        IVideoWindow* p = f.CreateVideoWindow(this);
        if (!p)
            continue;
        p->GetWnd()->ShowWindow(SW_SHOW);
        p->SetIndex(i);
        m_pVideoWnd[i] = p;
    }

    m_hDragCursor = ::LoadCursor(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDC_DRAG_CURSOR));
    m_hSizeCursor = ::LoadCursor(nullptr, IDC_SIZENS);
    m_hArrowCursor = ::LoadCursor(nullptr, IDC_ARROW);

    if ((m_pDualScreen = f.CreateDualScreen()))
        m_pDualScreen->GetWnd()->ShowWindow(SW_HIDE);
    if ((m_pAppShare = f.CreateAppShare(this))) {
        m_pAppShare->SetMainWnd(this);
        m_pAppShare->ShowShare(0);
    }
    if ((m_pRemoteControl = f.CreateRemoteControl(CWnd::GetDesktopWindow())))
        m_pRemoteControl->GetWnd()->ShowWindow(SW_HIDE);
    // The mouse hook that serves the remote-assistance toolbar.
    m_bMouseHook = KeyTrap_SetMouseHook(m_hWnd, TRUE, WM_KEYTRAP_MOUSE, 0);
    if ((m_pMediaShare = f.CreateMediaShare(this))) {
        m_pMediaShare->SetMainWnd(this);
        m_pMediaShare->GetWnd()->ShowWindow(SW_HIDE);
    }
    if ((m_pControlPanel = f.CreateControlPanel(this))) {
        m_pControlPanel->GetWnd()->ShowWindow(SW_SHOW);
        m_wPanelHeight = WORD(m_pControlPanel->GetPanelHeight());
    }
    IConfControl* conf = GetConfControl();
    if ((m_pChat = f.CreateChat(conf, this)))
        m_pChat->GetWnd()->ShowWindow(SW_SHOW);
    m_pWebShare = f.CreateWebShare(conf, this);
    if ((m_pStatusBar = f.CreateStatusBar(this)))
        m_pStatusBar->GetWnd()->ShowWindow(SW_SHOW);
    if ((m_pAudioPanel = f.CreateAudioPanel(this)))
        m_pAudioPanel->GetWnd()->ShowWindow(SW_SHOW);
    if ((m_pAVSetting = f.CreateAVSetting(this)))
        m_pAVSetting->GetWnd()->ShowWindow(SW_HIDE);
    if ((m_pSysSetting = f.CreateSysSetting(this)))
        m_pSysSetting->GetWnd()->ShowWindow(SW_HIDE);
    if (m_pAVSetting && (m_pDevicePage = f.CreateDevicePage(m_pAVSetting->GetTabCtrl()))) {
        m_pDevicePage->GetWnd()->ShowWindow(SW_SHOW);
        m_pDevicePage->SetConfManager(conf);
        m_pDevicePage->SetMainWnd(this);
    }
    if (m_pAVSetting)
        m_pAVSetting->GetWnd()->SetWindowText(LoadLangText("CTRLS_MENU_OPTION"));
    if (m_pSysSetting)
        m_pSysSetting->GetWnd()->SetWindowText(LoadLangText("CTRLS_MENU_RP"));
    if (m_pAVSetting && m_pDevicePage) {
        m_pAVSetting->AddPage(m_pDevicePage->GetWnd(), LoadLangText("CTRL_IDD151_2034"));
        m_pAVSetting->AddPage(m_pDevicePage->GetWnd(), LoadLangText("CTRL_IDD151_2035"));
    }
    if ((m_pFileTransfer = f.CreateFileTransfer(this)))
        m_pFileTransfer->GetWnd()->ShowWindow(SW_HIDE);
    if ((m_pRoomConfig = f.CreateRoomConfig(this)))
        m_pRoomConfig->GetWnd()->ShowWindow(SW_HIDE);
    if ((m_pUserListDlg = f.CreateUserList(this)))
        m_pUserListDlg->GetWnd()->ShowWindow(SW_SHOW);

    m_LayoutState.bFlags |= 1;
    SetTimer(TIMER_DEFERRED_START, 200, nullptr);
    SetTimer(TIMER_APPSHARE_LAYOUT, 400, nullptr);

    m_nActiveLeftTab = 1;
    m_btnUserList.Select();
    const UINT flags = LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE;
    for (int i = 0; i < 4; i++)
        m_hTabBitmaps[i] = (HBITMAP)::LoadImage(
            nullptr, i % 2 ? "skins\\ZelBG\\Zel_Tab_N.bmp" : "skins\\ZelBG\\Zel_Tab_S.bmp", IMAGE_BITMAP, 0, 0, flags);
    if (!m_hTabBitmaps[0] || !m_hTabBitmaps[1])
        WriteLog("GDlgMain: the tab bitmaps were not loaded\n");
    m_btnUserList.SetBitmaps(m_hTabBitmaps[0], m_hTabBitmaps[1]);
    m_btnFileList.SetBitmaps(m_hTabBitmaps[2], m_hTabBitmaps[3]);
    m_btnUserList.SetCaption(LoadLangText("CTRLS_USERLIST"), 12);
    m_btnFileList.SetCaption(LoadLangText("CTRLS_FILELIST"), 12);

    // The room's banner scrolls through the frame's caption.
    if (g_pConfSession) {
        char banner[261] = {};
        int n = g_pConfSession->GetMarqueeText(banner, 260);
        banner[n > 0 && n <= 260 ? n : 0] = 0;
        if (banner[0])
            if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()))
                frame->SetBannerText(banner);
    }

    WriteLog("GDlgMain::Initlog Success !\n");
    return TRUE;
}

// ---- messages ---------------------------------------------------------------------

void GDlgMain::OnPaint()
{
    CPaintDC dc(this);
}

BOOL GDlgMain::OnEraseBkgnd(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, RGB(204, 233, 244));
    return TRUE;
}

void GDlgMain::OnDestroy()
{
    CDialog::OnDestroy();
    if (m_bMouseHook) {
        // The hook must not outlive its window.
        KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
        m_bMouseHook = FALSE;
    }
    ::DeleteCriticalSection(&m_csVideo);
}

void GDlgMain::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    if (m_bVideoFullScreen && m_bFullScreen)
        return;
    if (nType == SIZE_MINIMIZED || !m_btnUserList.m_hWnd)
        return;
    Relayout(TRUE);
    if (CWnd* frame = GetParent()) {
        frame->SetForegroundWindow();
        frame->SetActiveWindow();
        frame->SetFocus();
    }
}

void GDlgMain::OnTimer(UINT_PTR nIDEvent)
{
    OnMainTimer(nIDEvent);
    Default();
}

void GDlgMain::OnMainTimer(UINT_PTR)
{
    DoOnTime();
}

LRESULT GDlgMain::OnMainEventMsg(WPARAM wParam, LPARAM lParam)
{
    return OnServerEvent(wParam, lParam);
}

LRESULT GDlgMain::OnPresenterMsg(WPARAM wParam, LPARAM lParam)
{
    return OnPresenterChanged(wParam, lParam);
}

BOOL GDlgMain::PreTranslateMessage(MSG* pMsg)
{
    // Alt never reaches the controls; Enter and Escape never close the
    // dialog.
    if ((pMsg->message == WM_SYSKEYDOWN || pMsg->message == WM_SYSKEYUP) && pMsg->wParam == VK_MENU)
        return TRUE;
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- left column tabs --------------------------------------------------------------

void GDlgMain::SelectLeftTab(int nTab)
{
    if (nTab == m_nActiveLeftTab)
        return;
    m_nActiveLeftTab = nTab;
    CSkinTabButton& on = nTab == 1 ? m_btnUserList : m_btnFileList;
    CSkinTabButton& off = nTab == 1 ? m_btnFileList : m_btnUserList;
    off.Deselect();
    on.Select();
    CWnd* list = WndOf(m_pUserListDlg);
    if (list)
        list->ShowWindow(nTab == 1 ? SW_SHOW : SW_HIDE);
    if (m_pFileListPanel && m_pFileListPanel->m_hWnd)
        m_pFileListPanel->ShowWindow(nTab == 2 ? SW_SHOW : SW_HIDE);
}

void GDlgMain::OnTabUserList()
{
    SelectLeftTab(1);
}

void GDlgMain::OnTabFileList()
{
    SelectLeftTab(2);
}

void GDlgMain::ToggleLeftTab()
{
    SelectLeftTab(m_nActiveLeftTab == 1 ? 2 : 1);
}

// ---- video windows -------------------------------------------------------------------

HWND GDlgMain::AttachVideo(WORD wMediaID, DWORD dwRecvParam)
{
    if (wMediaID == 0)
        return nullptr;
    HWND result = nullptr;
    ::EnterCriticalSection(&m_csVideo);
    int index = -1;
    // A slot the presenter's layout reserved for the id comes first.
    for (int i = 0; i < 17 && index < 0; i++)
        if (m_LayoutState.wMediaID[i] == wMediaID && m_pVideoWnd[i])
            index = i;
    if (index >= 0) {
        m_pVideoWnd[index]->SetMediaID(wMediaID);
        m_pVideoWnd[index]->SetRecvParam(dwRecvParam);
    } else {
        for (int i = 0; i < 17 && index < 0; i++)
            if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID() == wMediaID)
                index = i;
        if (index < 0) {
            for (int i = 0; i < 17 && index < 0; i++)
                if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID() == 0)
                    index = i;
            if (index >= 0) {
                m_pVideoWnd[index]->SetMediaID(wMediaID);
                m_pVideoWnd[index]->SetRecvParam(dwRecvParam);
            }
        }
        if (index >= 0)
            m_LayoutState.wMediaID[index] = wMediaID;
    }
    if (index >= 0)
        result = m_pVideoWnd[index]->GetWnd()->m_hWnd;
    ::LeaveCriticalSection(&m_csVideo);
    AfterLayout();
    return result;
}

void GDlgMain::DetachVideo(WORD wMediaID)
{
    if (wMediaID == 0)
        return;
    ::EnterCriticalSection(&m_csVideo);
    for (int i = 0; i < 17; i++) {
        if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID() == wMediaID) {
            m_pVideoWnd[i]->SetMediaID(0);
            m_LayoutState.wMediaID[i] = 0;
            break;
        }
    }
    ::LeaveCriticalSection(&m_csVideo);
    AfterLayout();
}

void GDlgMain::BindVideoView(WORD wMediaID, const char* pszUserName, IVideoRemote* pView)
{
    int i = FindVideoIndex(0, wMediaID);
    if (i < 0)
        return;
    m_pVideoWnd[i]->SetVideoView(pView);
    m_pVideoWnd[i]->OnRecVideoDataMsg(pszUserName);
}

IVideoWindow* GDlgMain::VideoWindowFromPoint(int x, int y)
{
    POINT pt = {x, y};
    for (IVideoWindow* p : m_pVideoWnd) {
        if (!p || !p->GetWnd()->m_hWnd)
            continue;
        CRect rc;
        p->GetWnd()->GetWindowRect(&rc);
        if (rc.PtInRect(pt))
            return p;
    }
    return nullptr;
}

int GDlgMain::FindVideoIndex(int nStart, WORD wMediaID)
{
    if (wMediaID == 0)
        return -1;
    for (int i = nStart < 0 ? 0 : nStart; i < 17; i++)
        if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID() == wMediaID)
            return i;
    return -1;
}

void GDlgMain::SetDocumentPanel(CWnd* pWnd)
{
    m_pDocumentPanel = pWnd;
}

void GDlgMain::SetFileListPanel(CWnd* pWnd)
{
    m_pFileListPanel = pWnd;
    m_LayoutState.bFlags |= 2;
}

void GDlgMain::SetAppShareHidden(BOOL bHidden)
{
    if (m_pAppShare)
        m_pAppShare->HideFrame(bHidden);
}

void GDlgMain::RefreshAppShareFrame()
{
    if (m_pAppShare)
        m_pAppShare->SetDispArea(nullptr);
}

void GDlgMain::RelayoutForAppShare()
{
    if (m_pAppShare && m_pMainAreaWnd && m_pMainAreaWnd == m_pAppShare->GetWnd() && IsPresenter())
        Relayout(FALSE);
}

// ---- teardown -------------------------------------------------------------------------

void GDlgMain::DestroyPanels()
{
    for (IVideoWindow*& p : m_pVideoWnd)
        DestroyPanel(p);
    if (m_pUserListDlg)
        m_pUserListDlg->DeleteAllItems();
    DestroyPanel(m_pUserListDlg);
    DestroyPanel(m_pDualScreen);
    DestroyPanel(m_pChat);
    DestroyPanel(m_pWebShare);
    DestroyPanel(m_pControlPanel);
    DestroyPanel(m_pStatusBar);
    DestroyPanel(m_pAudioPanel);
    DestroyPanel(m_pAVSetting);
    DestroyPanel(m_pSysSetting);
    WriteLog("GMnFram::Release 8-1,%lu\n", (unsigned long)::GetTickCount());
    // The device page's window went with its parent's; the object goes here.
    DestroyPanel(m_pDevicePage);
    WriteLog("GMnFram::Release 8-2,%lu\n", (unsigned long)::GetTickCount());
    DestroyPanel(m_pAppShare);
    WriteLog("GMnFram::Release 8-3,%lu\n", (unsigned long)::GetTickCount());
    DestroyPanel(m_pRemoteControl);
    WriteLog("GMnFram::Release 8-4,%lu\n", (unsigned long)::GetTickCount());
    DestroyPanel(m_pFileTransfer);
    WriteLog("GMnFram::Release 8-5,%lu\n", (unsigned long)::GetTickCount());
    DestroyPanel(m_pMediaShare);
    WriteLog("GMnFram::Release 8-6,%lu\n", (unsigned long)::GetTickCount());
    DestroyPanel(m_pRoomConfig);
    WriteLog("GMnFram::Release 8-7,%lu\n", (unsigned long)::GetTickCount());
    m_pDocumentPanel = nullptr;
    m_pFileListPanel = nullptr;
    m_pDocPanel = nullptr;
    m_pWhiteBoard = nullptr;
    m_pMainAreaWnd = nullptr;
}

// ---- layout -------------------------------------------------------------------------------

void GDlgMain::Relayout(BOOL bRepaint)
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.bottom <= 0 || rc.right <= 0)
        return;
    CWnd* wb = WndOf(m_pWhiteBoard);
    CWnd* web = WndOf(m_pWebShare);
    if (m_LayoutState.bDocPanel == 2) {
        if (wb)
            wb->ShowWindow(SW_HIDE);
        SetDocumentPanel(web);
    } else {
        if (web)
            web->ShowWindow(SW_HIDE);
        SetDocumentPanel(wb);
    }
    switch (m_LayoutState.bLayoutMode) {
    case LAYOUT_ONE_PLUS_FIVE:
        LayoutOnePlusFive(bRepaint);
        break;
    default:
        // Only the default layout exists so far; nothing sets another.
        WriteLog("GDlgMain::Relayout layout mode %d is not available\n", m_LayoutState.bLayoutMode);
        return;
    }
    AfterLayout();
}

void GDlgMain::LayoutFrame(int W, int H, int divisor, int& w, int& h)
{
    for (int i = 0; i <= 20; i++)
        SetRectEmpty(&m_rcLayout[i]);
    const int L = m_wLeftWidth, P = m_wPanelHeight, S = m_wStatusHeight, A = m_wAudioHeight;
    m_LayoutState.wVideoWidth = WORD(W - L);
    m_LayoutState.wVideoHeight = WORD(H - P - S);
    w = m_LayoutState.wVideoWidth / divisor;
    h = m_LayoutState.wVideoHeight / divisor;
    SetRect(&m_rcLayout[0], 0, 0, W, P);
    SetRect(&m_rcLayout[1], 0, P + 29, L, H - S - A);
    SetRect(&m_rcLayout[2], 0, H - S, W, H);
    SetRect(&m_rcLayout[21], 0, H - S - A, L, H - S);
}

void GDlgMain::PlaceFramePanels()
{
    if (CWnd* p = WndOf(m_pControlPanel)) {
        p->MoveWindow(&m_rcLayout[0], TRUE);
        p->Invalidate();
    }
    if (CWnd* p = WndOf(m_pStatusBar)) {
        p->MoveWindow(&m_rcLayout[2], TRUE);
        p->Invalidate();
    }
    if (CWnd* p = WndOf(m_pAudioPanel))
        p->MoveWindow(&m_rcLayout[21], TRUE);
}

BOOL GDlgMain::PlaceChatAndMainArea(BYTE mode)
{
    (void)mode;  // the chat strip of layout 2 comes with that layout
    CWnd* chat = WndOf(m_pChat);
    RECT& main = m_rcLayout[4];
    if (m_LayoutState.bChatShown == 0) {
        if (chat)
            chat->ShowWindow(SW_HIDE);
        BOOL video = PlaceMainArea(&main);
        InvalidateRect(&main, FALSE);
        return video;
    }
    int q = (main.bottom - main.top) * 3 / 4;
    RECT content = {main.left, main.top, main.right, main.top + q};
    BOOL video = PlaceMainArea(&content);
    SetRect(&m_rcLayout[3], main.left, main.top + q + 2, main.right, main.bottom);
    if (chat) {
        chat->MoveWindow(&m_rcLayout[3], TRUE);
        chat->ShowWindow(SW_SHOW);
        m_pChat->RedrawControls();
    }
    InvalidateRect(&content, FALSE);
    return video;
}

void GDlgMain::AssignSlots(BOOL videoInMain)
{
    // With video in the main area window 0 is the large one and windows 1
    // to 16 take the slots; with shared content there, windows 0 to 15 do.
    int k = videoInMain ? 4 : 5;
    for (int n = 5; n <= 20; n++)
        Move(m_pVideoWnd[n - k], m_rcLayout[n], FALSE);
}

void GDlgMain::LayoutOnePlusFive(BOOL bRepaint)
{
    CRect client;
    GetClientRect(&client);
    if (m_LayoutState.bLayoutMode == LAYOUT_ONE_PLUS_FIVE)
        bRepaint = FALSE;
    m_LayoutState.bLayoutMode = LAYOUT_ONE_PLUS_FIVE;
    const int W = client.right, H = client.bottom, L = m_wLeftWidth, P = m_wPanelHeight;
    int w, h;
    LayoutFrame(W, H, 3, w, h);
    SetRect(&m_rcLayout[4], L, P, L + 2 * w, P + 2 * h);
    for (int n = 5; n <= 7; n++)
        SetRect(&m_rcLayout[n], L + 2 * w, P + (n - 5) * h, L + 3 * w, P + (n - 4) * h);
    SetRect(&m_rcLayout[8], L + w, P + 2 * h, L + 2 * w, P + 3 * h);
    SetRect(&m_rcLayout[9], L, P + 2 * h, L + w, P + 3 * h);
    PlaceFramePanels();
    WriteLog("1+5 ============ d %lu\n", (unsigned long)::GetTickCount());
    if (m_btnUserList.m_hWnd)
        LayoutLeftColumn();
    AssignSlots(PlaceChatAndMainArea(LAYOUT_ONE_PLUS_FIVE));
    if (bRepaint) {
        RECT area = {L, P, W, H - m_wStatusHeight};
        InvalidateRect(&area, TRUE);
    }
    AfterLayout();
}

BOOL GDlgMain::PlaceMainArea(const RECT* rc)
{
    CWnd* doc = m_pDocumentPanel && m_pDocumentPanel->m_hWnd ? m_pDocumentPanel : nullptr;
    CWnd* media = WndOf(m_pMediaShare);
    auto hideAppShare = [&] {
        if (m_pAppShare) {
            m_pAppShare->ShowShare(0);
            m_pAppShare->EnableTrack(FALSE);
        }
    };
    switch (m_LayoutState.bMainArea) {
    case AREA_VIDEO:
        if (doc)
            doc->ShowWindow(SW_HIDE);
        hideAppShare();
        if (media)
            media->ShowWindow(SW_HIDE);
        Move(m_pVideoWnd[0], *rc, TRUE);
        m_pMainAreaWnd = WndOf(m_pVideoWnd[0]);
        return TRUE;
    case AREA_DOCUMENT:
        hideAppShare();
        if (media)
            media->ShowWindow(SW_HIDE);
        if (doc) {
            doc->MoveWindow(rc, TRUE);
            doc->ShowWindow(SW_SHOW);
            m_pMainAreaWnd = doc;
        }
        return FALSE;
    case AREA_SCREEN:
        if (doc)
            doc->ShowWindow(SW_HIDE);
        if (media)
            media->ShowWindow(SW_HIDE);
        if (CWnd* share = WndOf(m_pAppShare)) {
            share->MoveWindow(rc, TRUE);
            m_pAppShare->SetDispArea(rc);
            if (IsPresenter()) {
                m_pAppShare->ShowShare(0);
                m_pAppShare->EnableTrack(TRUE);
            } else {
                m_pAppShare->ShowShare(SW_SHOW);
            }
            m_pMainAreaWnd = share;
        }
        return FALSE;
    case AREA_MEDIA:
        if (doc)
            doc->ShowWindow(SW_HIDE);
        hideAppShare();
        if (media) {
            media->MoveWindow(rc, TRUE);
            media->ShowWindow(SW_SHOW);
            m_pMainAreaWnd = media;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void GDlgMain::LayoutLeftColumn()
{
    CWnd* list = WndOf(m_pUserListDlg);
    if (!m_pFileListPanel || !m_pFileListPanel->m_hWnd || !list)
        return;
    const RECT& area = m_rcLayout[1];
    int T = area.top;
    int show = T == 49 ? SW_HIDE : SW_SHOW;
    m_btnUserList.ShowWindow(show);
    m_btnFileList.ShowWindow(show);
    m_btnUserList.MoveWindow(0, T - 29, 102, 29, TRUE);
    m_btnFileList.MoveWindow(101, T - 29, 102, 29, TRUE);
    m_pFileListPanel->MoveWindow(&area, TRUE);
    list->MoveWindow(&area, TRUE);
}

void GDlgMain::AfterLayout()
{
    if (m_pControlPanel) {
        if (CHoverBitmapButton* mode = m_pControlPanel->GetModeButton())
            mode->SetCheckState(m_LayoutState.bLayoutMode != LAYOUT_TRAINING);
    }
    if (IsLayoutSender())
        SendLayoutState(FALSE);
    // The screen recorder's area follows the layouts of the sharing views.
    if (m_pConfRecorder)
        m_pConfRecorder->WriteCommand(1, &m_LayoutState, sizeof m_LayoutState);
    if (m_pDualScreen)
        m_pDualScreen->LayoutVideos();
}

void GDlgMain::ShowDocumentArea()
{
    if (m_LayoutState.bMainArea == AREA_DOCUMENT) {
        Relayout(FALSE);
        return;
    }
    m_LayoutState.bMainArea = AREA_DOCUMENT;
    Relayout(FALSE);
    for (IVideoWindow* p : m_pVideoWnd)
        if (CWnd* w = WndOf(p))
            w->Invalidate();
}
