#include "DlgMain.h"

#include "AppGlobals.h"
#include "ConfSession.h"
#include "DebugLog.h"
#include "DlgMainUtil.h"
#include "HoverBitmapButton.h"
#include "MainFrame.h"
#include "MainResources.h"
#include "SkinDialog.h"
#include "SkinHost.h"
#include "SkinToolTip.h"
#include "KeyTrap.h"

#include <cstdlib>
#include <cstring>

using namespace dlgmain;

BEGIN_MESSAGE_MAP(GDlgMain, CDialog)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_TIMER()
ON_MESSAGE(WM_MAIN_EVENT, OnMainEventMsg)
ON_MESSAGE(WM_STREAM_STATUS, OnStreamStatusMsg)
ON_MESSAGE(WM_PRESENTER_EVENT, OnPresenterMsg)
ON_MESSAGE(WM_CYCLE_SWAP, OnCycleSwapMsg)
ON_MESSAGE(WM_KEYTRAP_KEY, OnKeyTrapKeyMsg)
ON_MESSAGE(WM_KEYTRAP_MOUSE, OnKeyTrapMouseMsg)
ON_MESSAGE(WM_RECORD_SIZE_LIMIT, OnRecordSizeLimitMsg)
ON_BN_CLICKED(IDC_TAB_USERLIST, OnTabUserList)
ON_BN_CLICKED(IDC_TAB_FILELIST, OnTabFileList)
ON_WM_SETCURSOR()
ON_MESSAGE(WM_VIDEO_FULLSCREEN, OnVideoFullScreenMsg)
ON_MESSAGE(WM_PANELS_HIDDEN, OnPanelsHiddenMsg)
ON_MESSAGE(WM_DOC_OPENED, OnDocOpenedMsg)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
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
    for (int i = 0; i < kVideoWindowCount; i++) {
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
        m_wPanelHeight = m_wPanelHeightShown = WORD(m_pControlPanel->GetPanelHeight());
        TellChatButton();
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
    // Each tab keeps bitmaps of its own, copies of the files decoded once.
    for (int i = 0; i < 4; i++)
        m_hTabBitmaps[i] = LoadSkinBitmap(i % 2 ? "skins\\ZelBG\\Zel_Tab_N.bmp" : "skins\\ZelBG\\Zel_Tab_S.bmp");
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

LRESULT GDlgMain::OnStreamStatusMsg(WPARAM wParam, LPARAM lParam)
{
    OnStreamStatusUI(int(wParam), int(lParam));
    return 0;
}

LRESULT GDlgMain::OnPresenterMsg(WPARAM wParam, LPARAM lParam)
{
    return OnPresenterChanged(wParam, lParam);
}

LRESULT GDlgMain::OnKeyTrapKeyMsg(WPARAM wParam, LPARAM lParam)
{
    OnKeyTrapKey(wParam, lParam);
    return 0;
}

LRESULT GDlgMain::OnKeyTrapMouseMsg(WPARAM wParam, LPARAM lParam)
{
    OnKeyTrapMouse(wParam, lParam);
    return 0;
}

LRESULT GDlgMain::OnRecordSizeLimitMsg(WPARAM, LPARAM)
{
    OnRecordSizeLimit();
    return 0;
}

LRESULT GDlgMain::OnCycleSwapMsg(WPARAM wParam, LPARAM lParam)
{
    OnCycleSwap(DWORD(wParam), WORD(lParam));
    return 0;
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

void GDlgMain::CheckVideoThread(const char* szWhere)
{
    if (!m_hWnd || ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId())
        return;
    WriteLog("GDlgMain::%s called off the window's thread\n", szWhere);
    FlushTraceLog();
    std::abort();
}

HWND GDlgMain::AttachVideo(WORD wMediaID, DWORD dwRecvParam)
{
    CheckVideoThread("AttachVideo");
    if (wMediaID == 0)
        return nullptr;
    HWND result = nullptr;
    int index = -1;
    // A slot the presenter's layout reserved for the id comes first.
    for (int i = 0; i < kVideoWindowCount && index < 0; i++)
        if (m_LayoutState.wMediaID[i] == wMediaID && m_pVideoWnd[i])
            index = i;
    if (index >= 0) {
        m_pVideoWnd[index]->SetMediaID(wMediaID);
        m_pVideoWnd[index]->SetRecvParam(dwRecvParam);
    } else {
        for (int i = 0; i < kVideoWindowCount && index < 0; i++)
            if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID() == wMediaID)
                index = i;
        if (index < 0) {
            for (int i = 0; i < kVideoWindowCount && index < 0; i++)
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
    // The training column shows the first two videos.
    if (m_LayoutState.bLayoutMode == LAYOUT_TRAINING && index >= 1)
        ArrangeTrainingColumn(1);
    AfterLayout();
    return result;
}

void GDlgMain::DetachVideo(WORD wMediaID)
{
    CheckVideoThread("DetachVideo");
    if (wMediaID == 0)
        return;
    for (int i = 0; i < kVideoWindowCount; i++) {
        if (m_pVideoWnd[i] && m_pVideoWnd[i]->GetMediaID() == wMediaID) {
            m_pVideoWnd[i]->SetMediaID(0);
            m_LayoutState.wMediaID[i] = 0;
            break;
        }
    }
    if (m_LayoutState.bLayoutMode == LAYOUT_TRAINING &&
        ((m_pVideoWnd[0] && !m_pVideoWnd[0]->GetMediaID()) || (m_pVideoWnd[1] && !m_pVideoWnd[1]->GetMediaID())))
        ArrangeTrainingColumn(-1);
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
    for (int i = nStart < 0 ? 0 : nStart; i < kVideoWindowCount; i++)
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

