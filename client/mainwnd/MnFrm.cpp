#include "MnFrm.h"
#include "DlgWhiteBoard.h"
#include "platform_internal.h"
#include "MainEvents.h"
#include "RelayRecords.h"

#include "DebugLog.h"
#include "PromptDlg.h"
#include "SkinTabCtrl.h"
#include "avengine.h"
#include "deskshare.h"
#include "MainFrame.h"
#include "KeyTrap.h"
#include "platform_test.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

GMnFrm* g_pMainFrm = nullptr;
ILayoutPanel* g_pLayoutPanel = nullptr;

namespace {

IMediaControl* (*s_createMedia)(int) = &OrvMedia_CreateMediaControl;
void (*s_destroyMedia)(IMediaControl*) = &OrvMedia_DestroyMediaControl;

unsigned long Tick()
{
    return (unsigned long)::GetTickCount();
}

// Time of the layout state last written to a recording; process-wide.
DWORD s_lastRecordTick = 0;

// The page-hosting tab control tells the device page of a tab change.
HWND LocateDevicePage()
{
    if (!g_pMainFrm || !g_pMainFrm->m_pDevicePage)
        return nullptr;
    return g_pMainFrm->m_pDevicePage->GetWnd()->m_hWnd;
}

}  // namespace

void SetMediaControlFactory(IMediaControl* (*create)(int), void (*destroy)(IMediaControl*))
{
    s_createMedia = create ? create : &OrvMedia_CreateMediaControl;
    s_destroyMedia = destroy ? destroy : &OrvMedia_DestroyMediaControl;
}

IMediaControl* CreateMediaControl(int bVideoOnly)
{
    return s_createMedia(bVideoOnly);
}

namespace {
bool s_leaveMedia = false;
// The main object whose media control was left for later, until it is made.
GMnFrm* s_mediaLeft = nullptr;

void MakeMainControl(GMnFrm* frame)
{
    IMediaControl* control = s_createMedia(0);
    frame->m_pMediaCtrl[0] = control;
    frame->m_pMainMediaCtrl = control;
    if (control)
        control->SetNotify(static_cast<IMediaControlNotify*>(frame));
}
}  // namespace

void LeaveMainMediaControl(bool leave)
{
    s_leaveMedia = leave;
}

void MakeLeftMediaControl()
{
    if (GMnFrm* frame = s_mediaLeft) {
        s_mediaLeft = nullptr;
        MakeMainControl(frame);
    }
}

int RunMainPrompt(const CString& title, const CString& message, int seconds, int mode, CWnd* parent)
{
    // [ClientInfo] PromptSeconds: an unattended run (headless) lets an
    // OK-only box that would wait for the user close after that many
    // seconds; questions still wait.
    if (seconds == 0 && mode == 0 && !g_strMainIni.IsEmpty())
        seconds = int(GetPrivateProfileInt("ClientInfo", "PromptSeconds", 0, g_strMainIni));
    return RunPromptBox(title, message, seconds, mode, parent);
}

namespace {
MainDialogFn s_dialogRunner;
}

void SetMainDialogRunner(MainDialogFn runner)
{
    s_dialogRunner = std::move(runner);
}

INT_PTR RunMainDialog(CDialog& dlg)
{
    return s_dialogRunner ? s_dialogRunner(dlg) : dlg.DoModal();
}

BOOL EndMainPrompts(HWND owner)
{
    struct Find {
        HWND owner;
        BOOL found;
        static BOOL CALLBACK Visit(HWND h, LPARAM p)
        {
            auto* f = reinterpret_cast<Find*>(p);
            if (::IsWindowVisible(h) && ::GetWindow(h, GW_OWNER) == f->owner && ::GetDlgItem(h, IDC_PROMPT_TITLE)) {
                ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
                f->found = TRUE;
            }
            return TRUE;
        }
    } find{owner, FALSE};
    ::EnumThreadWindows(::GetCurrentThreadId(), Find::Visit, (LPARAM)&find);
    return find.found;
}

// ---- construction --------------------------------------------------------------------

GMnFrm::GMnFrm() : GDlgMain(nullptr), CConfSession()
{
    m_hasRelease = FALSE;
    m_pConfRecorder = nullptr;
    m_pScreenRecorder = nullptr;
    if (s_leaveMedia)
        s_mediaLeft = this;
    else
        MakeMainControl(this);
    SetRoomHost(this);
    SetDevicePageLocator(&LocateDevicePage);
    // The rotation thread only posts; the swap runs here on the window's
    // thread. The post carries the rotation's swap id, never the window: the
    // windows may be gone (the room released) before the post is taken.
    m_videoCycle.SetSwapPoster(
        [this](DWORD dwSwapID, WORD wMediaID) {
            HWND hWnd = m_hWnd;
            return hWnd && ::PostMessage(hWnd, WM_CYCLE_SWAP, WPARAM(dwSwapID), LPARAM(wMediaID));
        },
        [](IVideoWindow* pWindow) { return pWindow->IsViewVisible() != FALSE; });
}

GMnFrm::~GMnFrm()
{
    CDlgWhiteBoard::ForgetSink(this);
    m_videoCycle.Close();
    m_videoCycle.SetSwapPoster(nullptr, nullptr);
    if (GetRoomHost() == this)
        SetRoomHost(nullptr);
    SetDevicePageLocator(nullptr);
    // A program that never opened its window (a failed login) still frees
    // its media control.
    if (m_pMediaCtrl[0] || m_pMediaCtrl[1] || m_pMediaCtrl[2] || m_pMediaCtrl[3])
        MediaRelease();
    // Nor does one destroyed without its release leave the sharing link's
    // thread running.
    RCLogout();
    // A notice the release's own stops showed (a screen broadcast or media
    // share still running) goes with the window object.
    m_noticePopup.OnNoticeClosed(nullptr);
    if (g_pMainFrm == this)
        g_pMainFrm = nullptr;
    if (s_mediaLeft == this)
        s_mediaLeft = nullptr;
}

// ---- start ------------------------------------------------------------------------------

int GMnFrm::Init()
{
    if (!m_pConfInfo || !m_pUserList || !m_pConfManager) {
        WriteLog("GMnFrm::Init without a conference\n");
        return 0;
    }
    CONFERENCE_INFO* ci = m_pConfInfo;
    WORD own = ci->wUserID;
    if (m_pStatusBar) {
        char name[65] = {};
        m_pUserList->Lock();
        if (ST_USER_INFO* me = m_pUserList->FindUser(own))
            memcpy(name, me->szUserName, 64);
        int online = m_pUserList->GetUserCount();
        m_pUserList->Unlock();
        char conf[65] = {};
        memcpy(conf, ci->szConfName, 64);
        m_pStatusBar->SetLocalUserName(name);
        m_pStatusBar->SetConfMode(ci->bConfMode);
        m_pStatusBar->SetConfName(conf);
        m_pStatusBar->SetOnlineCount(online);
    }
    if (m_pDevicePage)
        m_pDevicePage->SetMyUserID(own);
    m_bLastSetting1 = CConfSession::GetConfSetting(SETTING_LAYOUT_SYNC);
    if (m_pControlPanel && m_pControlPanel->GetWnd()->m_hWnd) {
        m_pControlPanel->UpdateRights();
        m_pControlPanel->SetLeadState(ci->bLeadingStatus, m_wPresenterID == own);
        m_pControlPanel->SetUserType(ci->bUserType);
    }
    if (m_pUserListDlg)
        m_pUserListDlg->SetLocalUser(own, this);
    CConfSession::m_pUserList->SetObserver(this);
    m_pConfManager->SetObserver(this);

    ST_USER_INFO* users = nullptr;
    int count = GetUsers(&users);
    WriteLog("当前有 %d 个用户!\n", count);
    BuildNodeTree();
    if (m_pUserListDlg)
        for (int i = 0; i < count; i++)
            m_pUserListDlg->AddUser(&users[i]);
    delete[] users;

    SetTimer(TIMER_POLL, 50, nullptr);
    CreateSidePanels();
    CString text = LoadLangText("CTRLS_LOGINWHICHSERVER");
    ShowSysMessage(text, 0);
    return 0;
}

void GMnFrm::CreateSidePanels()
{
    CPanelFactory& f = PanelFactory();
    if (!m_pWhiteBoard && (m_pWhiteBoard = f.CreateWhiteBoard(this))) {
        m_pWhiteBoard->SetEventSink(this);
        SetDocumentPanel(m_pWhiteBoard->GetWnd());
    }
    if (!m_pDocPanel && (m_pDocPanel = f.CreateDocPanel(m_pConfInfo ? m_pConfInfo->dwConfeID : 0, this))) {
        m_pDocPanel->SetNotifySink(this);
        if (m_pWhiteBoard) {
            m_pWhiteBoard->SetDocPanel(m_pDocPanel);
            m_pDocPanel->SetFileTrsMgr(m_pWhiteBoard->GetFileManager());
        }
        SetFileListPanel(m_pDocPanel->GetWnd());
    }
    WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    if (m_wPresenterID == 0 || m_wPresenterID == own)
        SetEditRights(1, 0);
    else
        SetEditRights(0, 0);
}

void GMnFrm::SetEditRights(BOOL bRight, BOOL bRefresh)
{
    if (m_pWhiteBoard)
        m_pWhiteBoard->SetOperateRight(bRight);
    if (m_pDocPanel)
        m_pDocPanel->SetOperateRight(bRight, bRefresh);
}

void GMnFrm::BuildNodeTree()
{
    WalkNodes(false);
}

void GMnFrm::RebuildNodeTree()
{
    if (m_pUserListDlg)
        m_pUserListDlg->ClearNodeIds();
    WalkNodes(true);
    if (m_pUserListDlg)
        m_pUserListDlg->RemoveStaleNodes();
}

void GMnFrm::WalkNodes(bool rebuild)
{
    IUserListPanel* panel = m_pUserListDlg;
    if (!m_pConfManager || !m_pConfInfo || !panel)
        return;
    int count = 0;
    ST_MCU_INFO* mcus = m_pConfManager->GetMCUList(&count);
    if (!mcus || count <= 0)
        return;
    // Breadth first from the local node; a node is walked once, so a list
    // that loops back on itself still ends.
    std::deque<std::pair<WORD, int>> queue;
    std::set<WORD> visited;
    queue.emplace_back(m_pConfInfo->wMCUID, -1);
    visited.insert(m_pConfInfo->wMCUID);
    while (!queue.empty()) {
        auto [id, level] = queue.front();
        queue.pop_front();
        for (int i = 0; i < count; i++) {
            const ST_MCU_INFO& m = mcus[i];
            if (m.ParentID != id || visited.count(m.LocalID))
                continue;
            visited.insert(m.LocalID);
            ST_NODE_ITEM node = {};
            node.LocalID = m.LocalID;
            node.ParentID = m.ParentID;
            node.Level = WORD(level + 1);
            memcpy(node.szName, m.szName, strnlen(m.szName, sizeof m.szName));
            node.wOrder = m.wValue;
            if (rebuild) {
                WriteLog("LocalID =%d ParentID=%d Leve=%d\n", node.LocalID, node.ParentID, node.Level);
                if (!panel->HasNode(node.LocalID))
                    panel->AddNode(&node);
                panel->AddNodeId(node.LocalID);
            } else {
                panel->AddNode(&node);
            }
            queue.emplace_back(m.LocalID, level + 1);
        }
    }
}

// ---- timers and the poll loop ------------------------------------------------------------

void GMnFrm::OnMainTimer(UINT_PTR nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_TOPMOST:
        if (m_pDualScreen && m_pDualScreen->GetWnd()->m_hWnd && !m_pDualScreen->GetWnd()->IsWindowVisible())
            ::SetWindowPos(m_pDualScreen->GetWnd()->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        break;
    case TIMER_DEFERRED_START: {
        KillTimer(TIMER_DEFERRED_START);
        InitEx();
        // Nor is anything more made for a window released meanwhile.
        if (m_bRemoved || m_bClosing || !m_hWnd)
            break;
        char name[256] = {};
        if (HWND focus = ::GetFocus())
            ::GetWindowText(focus, name, sizeof name);
        WriteLog("Focus wnd Name:%s\n", name);
        if (!g_pLayoutPanel && (g_pLayoutPanel = PanelFactory().CreateLayoutPanel()))
            g_pLayoutPanel->GetWnd()->ShowWindow(SW_HIDE);
        if (KeyTrap_SetKeyboardHook(m_hWnd, 1, WM_KEYTRAP_KEY, 0))
            WriteLog("GMnFrm::Create SetkeyboardHook() Success \n");
        if (auto* frame = dynamic_cast<CMainFrame*>(GetParent()))
            frame->SetCloseGuard(0);
        // A picture of the desktop once everything started has painted
        // (timers come after paints).
        // Unattended recording (the demo's "record"): the conference is
        // recorded for that many seconds from here, then the picture follows.
        if (const char* rec = getenv("VELMORA_RECORD_SECONDS"); rec && atoi(rec) > 0) {
            WriteLog("Unattended recording for %d s: %s\n", atoi(rec), StartRecordConf() ? "started" : "not started");
            SetTimer(TIMER_RECORD_DEMO, UINT(atoi(rec)) * 1000, nullptr);
        } else if (const char* shot = getenv("VELMORA_SHOT"); shot && *shot) {
            SetTimer(TIMER_SHOT, 1, nullptr);
        }
        break;
    }
    case TIMER_RECORD_DEMO:
        KillTimer(TIMER_RECORD_DEMO);
        StopRecordConf();
        WriteLog("Unattended recording stopped\n");
        if (const char* shot = getenv("VELMORA_SHOT"); shot && *shot)
            SetTimer(TIMER_SHOT, 1, nullptr);
        break;
    case TIMER_SHOT:
        KillTimer(TIMER_SHOT);
        if (const char* shot = getenv("VELMORA_SHOT")) {
            BOOL saved = PlatformTest_SaveDesktopPng(shot);
            WriteLog("%s %s\n", saved ? "Desktop saved to" : "Desktop not saved to", shot);
        }
        break;
    case TIMER_APPSHARE_LAYOUT:
        KillTimer(TIMER_APPSHARE_LAYOUT);
        RelayoutForAppShare();
        break;
    case TIMER_SPLITTER:
        KillTimer(TIMER_SPLITTER);
        RepaintSplitterArea();
        break;
    default:
        DoOnTime();
        break;
    }
}

void GMnFrm::DoOnTime()
{
    if (!m_pConfManager || m_bInPoll)
        return;
    int result = 0;
    m_bInPoll = TRUE;
    do {
        result = m_pConfManager->Poll();
    } while (result > 0 && m_pConfManager && !m_bRemovalPending && !m_bTransferPending);
    m_bInPoll = FALSE;
    FlushTraceLog();  // the tick's trace lines in one write
    // A removal or a room move reported inside Poll is acted on now that
    // Poll has returned: the release destroys the conference client.
    if (m_bRemovalPending) {
        FinishRemoval();
        return;
    }
    if (m_bTransferPending) {
        FinishTransfer();
        return;
    }
    if (m_pConfRecorder) {
        DWORD now = ::GetTickCount();
        if (DWORD(now - s_lastRecordTick) >= 1000) {
            m_pConfRecorder->WriteCommand(1, &m_LayoutState, sizeof m_LayoutState);
            s_lastRecordTick = now;
        }
    }
    if (result >= 0)
        return;
    KillTimer(TIMER_POLL);
    WriteLog("XMainFrame::DoOnTime 1 nRet = %d\n", result);
    Release();
    WriteLog("XMainFrame::DoOnTime 2\n");
    m_bClosing = 1;
    if (!m_bRemoved)
        ShowPromptBox(LoadLangText("CTRLS_ERROR"), LoadLangText("CTRLS_DISCONNECT"), 0);
    WriteLog("XMainFrame::DoOnTime 4\n");
    if (CWnd* frame = GetParent())
        frame->PostMessage(WM_CLOSE);
}

// ---- release --------------------------------------------------------------------------------

void GMnFrm::Release()
{
    m_noticePopup.OnNoticeClosed(nullptr);
    WriteLog("GMnFram::Release 1,%lu\n", Tick());
    if (m_hWnd)
        KillTimer(TIMER_POLL);
    WriteLog("GMnFram::Release 2,%lu\n", Tick());
    if (m_hasRelease) {
        WriteLog("GMnFram::Release m_hasRelease 12%lu\n", Tick());
        return;
    }
    m_hasRelease = TRUE;
    WriteLog("GMnFram::Release 4,%lu\n", Tick());
    StopScreenBroadcast();
    WriteLog("GMnFram::Release 5,%lu\n", Tick());
    StopRecordConf();
    WriteLog("GMnFram::Release 6,%lu\n", Tick());
    LogOutConf();
    WriteLog("GMnFram::Release 7,%lu\n", Tick());
    StopAllVideo();
    WriteLog("GMnFram::Release 8,%lu\n", Tick());
    m_videoCycle.Close();
    WriteLog("GMnFram::Release 9,%lu\n", Tick());
    if (m_pStatusBar)
        m_pStatusBar->KillTimers();
    if (m_pAudioPanel)
        m_pAudioPanel->Stop();
    WriteLog("GMnFram::Release 10,%lu\n", Tick());
    RCLogout();
    WriteLog("GMnFram::Release 11,%lu\n", Tick());
    if (m_pRemoteControl)
        m_pRemoteControl->StopRemoteControl();
    WriteLog("GMnFram::Release 12,%lu\n", Tick());
    WBRelease();
    WriteLog("GMnFram::Release 13,%lu\n", Tick());
    MediaRelease();
    WriteLog("GMnFram::Release 14,%lu\n", Tick());
    // The stream server is left through the media-share window, and a
    // running share stopped, before that window goes with the panels.
    if (m_pMediaShare && m_pMediaShare->IsSharing())
        m_pMediaShare->StopShare();
    m_bMediaShare = 0;
    StreamLogout();
    WriteLog("GMnFram::Release 17,%lu\n", Tick());
    DestroyPanels();
    WriteLog("GMnFram::Release 15,%lu\n", Tick());
    ConfRelease();
    WriteLog("GMnFram::Release 16,%lu\n", Tick());
    if (m_hWnd)
        ShowWindow(SW_HIDE);
    WriteLog("GMnFram::Release 18,%lu\n", Tick());
}


void GMnFrm::StopScreenBroadcast()
{
    if (!m_pAppShare || m_bScreenBroadcast != 1)
        return;
    m_pAppShare->Stop();
    if (m_pUserListDlg)
        m_pUserListDlg->ClearScreenControlGrants();
    ST_SCREEN_BROADCAST off = {};
    if (m_pConfManager) {
        TransmitRecord(*m_pConfManager, 0, off);
        BYTE zero[6] = {};
        m_pConfManager->SetConfPrivateData(0, sizeof zero, zero, 0);
    }
    m_bScreenBroadcast = 0;
    m_strMessage = LoadLangText("CTRLS_STOPSENDSCREENBROSER");
    ShowSysMessage(m_strMessage, 1);
    m_noticePopup.ShowNotice(m_strMessage);
}

int GMnFrm::StopRecordConf()
{
    if (m_pConfRecorder) {
        WriteLog("GMnFram::StopRecordConf 1\n");
        for (IMediaControl* c : m_pMediaCtrl)
            if (c)
                c->SetRecorder(FALSE, nullptr);
        WriteLog("GMnFram::StopRecordConf 2\n");
        if (m_pScreenRecorder) {
            // Stop returns once the capture thread has ended: no piece
            // reaches the recorder after it.
            m_pScreenRecorder->Stop();
            PanelFactory().DestroyScreenRecorder(m_pScreenRecorder);
            m_pScreenRecorder = nullptr;
            m_bScreenRecording = FALSE;
        }
        if (m_pMediaShare)
            m_pMediaShare->SetDataSink(FALSE, nullptr);
        WriteLog("GMnFram::StopRecordConf 3\n");
        m_pConfRecorder->Close();
        delete m_pConfRecorder;
        m_pConfRecorder = nullptr;
        WriteLog("GMnFram::StopRecordConf 4\n");
        m_noticePopup.ShowNotice(LoadLangText("CTRLS_TOOLTIP_UNRECORD"));
    }
    if (m_pControlPanel)
        m_pControlPanel->SetRecordState(FALSE);
    return 1;
}

void GMnFrm::StopAllVideo()
{
    for (IVideoWindow* p : m_pVideoWnd) {
        if (!p)
            continue;
        WORD id = p->GetMediaID();
        p->SetMediaID(0);
        if (id)
            MediaVdoStop(id);
    }
}

void GMnFrm::MediaVdoStop(WORD wMediaID)
{
    DetachVideo(wMediaID);
    m_videoCycle.PushBackVideo(wMediaID);
    if (IMediaControl* c = GetMediaControl(wMediaID))
        c->StopRecvVideo(wMediaID);
}

void GMnFrm::MediaRelease()
{
    PanelFactory().GetWmvRecorders()->FreeRecorderList();
    WriteLog("GMnFrm::MediaRelease 0,%lu\n", Tick());
    if (m_pDevicePage)
        m_pDevicePage->StopAVCapture();
    if (m_pAudioPanel)
        m_pAudioPanel->SetMediaControl(nullptr);
    WriteLog("GMnFrm::MediaRelease 1,%lu\n", Tick());
    m_pAudioStream = nullptr;
    m_pVideoLocal = nullptr;
    m_pMainMediaCtrl = nullptr;
    for (int i = 0; i < 4; i++) {
        if (!m_pMediaCtrl[i])
            continue;
        m_pMediaCtrl[i]->LogoutMediaServer();
        s_destroyMedia(m_pMediaCtrl[i]);
        m_pMediaCtrl[i] = nullptr;
        WriteLog("GMnFrm::MediaRelease 2 i=%d\n", i);
    }
    WriteLog("GMnFrm::MediaRelease 3,%lu\n", Tick());
}

void GMnFrm::RCLogout()
{
    if (m_pAppShare)
        m_pAppShare->Logout();
}

void GMnFrm::WBLogout()
{
    if (m_pWhiteBoard)
        m_pWhiteBoard->Logout();
}

void GMnFrm::WBRelease()
{
    WriteLog("GMnFrm::WBRelease 1\n");
    WBLogout();
    WriteLog("GMnFrm::WBRelease 2\n");
    // The tree stops hearing from the file manager that goes with the whiteboard.
    if (m_pDocPanel)
        m_pDocPanel->SetFileTrsMgr(nullptr);
    if (m_pWhiteBoard) {
        if (m_pDocumentPanel == m_pWhiteBoard->GetWnd())
            m_pDocumentPanel = nullptr;
        if (m_pMainAreaWnd == m_pWhiteBoard->GetWnd())
            m_pMainAreaWnd = nullptr;
        DestroyPanel(m_pWhiteBoard);
    }
    WriteLog("GMnFrm::WBRelease 3\n");
    if (m_pDocPanel) {
        if (m_pFileListPanel == m_pDocPanel->GetWnd())
            m_pFileListPanel = nullptr;
        DestroyPanel(m_pDocPanel);
    }
    WriteLog("GMnFrm::WBRelease 4\n");
}

void GMnFrm::StreamLogout()
{
    if (m_pMediaShare)
        m_pMediaShare->Logout();
}

// ---- messages to the user ------------------------------------------------------------------

void GMnFrm::ShowSysMessage(const char* szText, int nShow)
{
    if (!nShow)
        return;
    if (m_pChat && m_pChat->GetWnd()->m_hWnd)
        m_pChat->AddSystemMessage(szText);
    WriteLog("%s\n", szText ? szText : "");
}

void GMnFrm::ShowPromptBox(const char* szTitle, const char* szMessage, int nSeconds)
{
    const int wasClosing = m_bClosing;
    RunMainPrompt(szTitle, szMessage, nSeconds, 0, GetParent());
    // The end of the program was asked while the box was open (it was
    // answered Cancel for that): the frame closes once the caller is done.
    if (!wasClosing && m_bClosing)
        if (CWnd* frame = GetParent())
            frame->PostMessage(WM_CLOSE);
}

void GMnFrm::ShowUserMessage(const char* szFormat, WORD wMediaID)
{
    if (!CConfSession::m_pUserList || !szFormat)
        return;
    memset(m_szUserName, 0, sizeof m_szUserName);
    if (CConfSession::m_pUserList->GetUserName(WORD(wMediaID & ~3), m_szUserName, sizeof m_szUserName) <= 0)
        return;
    m_strMessage.Format(szFormat, m_szUserName, wMediaID);
    if (m_pChat && m_pChat->GetWnd()->m_hWnd)
        m_pChat->AddSystemMessage(m_strMessage);
    WriteLog("%s\n", (LPCSTR)m_strMessage);
}

// ---- small operations ------------------------------------------------------------------------

BOOL GMnFrm::IsPresenter()
{
    return m_pConfInfo && m_pConfInfo->bLeadingStatus == 2;
}

BOOL GMnFrm::IsLayoutSender()
{
    return IsPresenter() && CConfSession::GetConfSetting(SETTING_LAYOUT_SYNC) > 0;
}

IMediaControl* GMnFrm::GetMediaControl(WORD wMediaID)
{
    WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    if (own && wMediaID >= own && wMediaID < own + 4)
        return m_pMediaCtrl[wMediaID & 3];
    return m_pMainMediaCtrl;
}

int GMnFrm::GetMediaName(WORD wMediaID, char* pBuf, int nLen)
{
    if (!pBuf || nLen <= 0)
        return 0;
    pBuf[0] = '\0';
    char name[65] = {};
    if (CConfSession::m_pUserList)
        CConfSession::m_pUserList->GetUserName(WORD(wMediaID & ~3), name, sizeof name);
    int channel = wMediaID & 3;
    char full[80];
    int n = channel > 0 ? snprintf(full, sizeof full, "%s-%d", name, channel + 1) : snprintf(full, sizeof full, "%s", name);
    // A short buffer takes the name cut on a whole character of the code page.
    size_t fit = velmora::AcpFit(full, size_t(std::max(n, 0)), size_t(nLen - 1));
    memcpy(pBuf, full, fit);
    pBuf[fit] = '\0';
    return int(fit);
}

WORD GMnFrm::GetSelectedUser(ST_USER_ITEM* pItem)
{
    return m_pUserListDlg ? m_pUserListDlg->GetSelectedUser(pItem) : 0;
}

BOOL GMnFrm::IsUserBroadcastVideo(WORD wMediaID)
{
    return m_pUserListDlg ? m_pUserListDlg->IsUserBroadcastVideo(wMediaID) : FALSE;
}

void GMnFrm::SetCycleInterval(int nMs)
{
    m_videoCycle.SetInterval(DWORD(nMs));
}

void GMnFrm::SetCycleEnabled(BOOL bEnabled)
{
    m_videoCycle.SetExcludeOwnVideo(bEnabled);
}

namespace {
BYTE Toggled(BYTE v)
{
    return v ? 1 : 15;
}
}  // namespace

void GMnFrm::SetConfSetting3()
{
    SetConfSetting(SETTING_RECORD, Toggled(CConfSession::GetConfSetting(SETTING_RECORD)));
}
void GMnFrm::SetConfSetting4()
{
    SetConfSetting(SETTING_VIDEO_CYCLE, Toggled(CConfSession::GetConfSetting(SETTING_VIDEO_CYCLE)));
}
void GMnFrm::SetConfSetting5()
{
    SetConfSetting(SETTING_SEND_FILE, Toggled(CConfSession::GetConfSetting(SETTING_SEND_FILE)));
}
void GMnFrm::SetConfSetting6()
{
    SetConfSetting(SETTING_PRIVATE_CHAT, Toggled(CConfSession::GetConfSetting(SETTING_PRIVATE_CHAT)));
}

void GMnFrm::WithdrawAllSpeakers()
{
    ST_USER_INFO* users = nullptr;
    int n = GetUsers(&users);
    for (int i = 0; i < n; i++) {
        const ST_USER_INFO& u = users[i];
        if (u.bLeadingStatus == 2 || !m_pUserListDlg)
            continue;
        const ST_USER_ITEM* e = m_pUserListDlg->FindUser(u.wUserID);
        if (e && (e->bSpeakStatus == 2 || e->bSpeakStatus == 1))
            AwardSpeek(u.wUserID, 0);
    }
    delete[] users;
}

void GMnFrm::SetLayoutSyncMode(BYTE bMode)
{
    SetConfSetting(SETTING_LAYOUT_SYNC, bMode);
}

void GMnFrm::ToggleChairApply()
{
    SetConfSetting(SETTING_CHAIR_APPLY, CConfSession::GetConfSetting(SETTING_CHAIR_APPLY) == 0 ? 1 : 0);
}

void GMnFrm::ChangeConfMode(BYTE bMode)
{
    if (m_pConfManager)
        m_pConfManager->SetConfMode(bMode ? 1 : 0);
}

void GMnFrm::ToggleSpeakerMute()
{
    if (m_pAudioPanel && m_pAudioPanel->GetWnd()->m_hWnd)
        m_pAudioPanel->GetWnd()->PostMessage(WM_COMMAND, 0x103EE, 0);
}

void GMnFrm::ToggleMicMute()
{
    if (m_pAudioPanel && m_pAudioPanel->GetWnd()->m_hWnd)
        m_pAudioPanel->GetWnd()->PostMessage(WM_COMMAND, 0x103ED, 0);
}

void GMnFrm::ShareDocument()
{
    if (m_hWnd)
        PostMessage(WM_COMMAND, 0x18055, 0);
}

void GMnFrm::NewWhiteBoardPage()
{
    if (!m_pWhiteBoard)
        return;
    m_pWhiteBoard->NewWhiteBoard();
    ShowDocumentArea();
}

void GMnFrm::ShowFileListTab()
{
    SelectLeftTab(2);
}

// ---- room host -----------------------------------------------------------------------------

BOOL GMnFrm::IsChatVisible()
{
    return ChatShown();
}

WORD GMnFrm::GetMainVideoID()
{
    return m_pVideoWnd[0] ? m_pVideoWnd[0]->GetMediaID() : 0;
}

int GMnFrm::GetExtDisplayMode()
{
    return m_pDualScreen ? m_pDualScreen->GetMode() : 0;
}

BOOL GMnFrm::HasSecondMonitor()
{
    return m_pDualScreen && m_pDualScreen->GetMonitorCount() > 1;
}

void GMnFrm::LogLater(const char* what)
{
    WriteLog("GMnFrm::%s is not built yet\n", what);
}

// The receive parameter of every rotated video: the rotation asks for no
// video through the conference server, so there is no server value to give.
static const DWORD kCycleRecvParam = 0x43594300;

// Runs on the user-interface thread: the rotation thread posts its swaps.
void GMnFrm::ShowCycleVideo(IVideoWindow* pWindow, WORD wMediaID, WORD* pOldMediaID)
{
    CheckVideoThread("ShowCycleVideo");
    if (pOldMediaID)
        *pOldMediaID = 0;
    if (!pWindow || !pWindow->GetWnd() || !pWindow->GetWnd()->m_hWnd)
        return;
    const WORD old = pWindow->GetMediaID();
    if (pOldMediaID)
        *pOldMediaID = old;
    IMediaControl* mcNew = GetMediaControl(wMediaID);
    IMediaControl* mcOld = old ? GetMediaControl(old) : nullptr;
    pWindow->SetMediaID(0);
    if (mcOld)
        mcOld->StopRecvVideo(old);
    if (mcNew) {
        ST_RECV_VIDEO_PARAM param = {};
        param.wMediaID = wMediaID;
        param.dwValue = kCycleRecvParam;
        param.wParam = (WPARAM) static_cast<IMediaControlNotify*>(this);
        param.hWnd = pWindow->GetWnd()->m_hWnd;
        param.uMsg = WM_VIDEO_DATA;
        mcNew->StartRecvVideo(param);
    }
    pWindow->SetMediaID(wMediaID);
    pWindow->SetRecvParam(kCycleRecvParam);
    const int index = pWindow->GetIndex();
    if (index >= 0 && index < kVideoWindowCount)
        m_LayoutState.wMediaID[index] = wMediaID;
    if (IVideoRemote* view = mcNew ? mcNew->GetVideoRemote(wMediaID) : nullptr) {
        char name[70] = {};
        GetMediaName(wMediaID, name, sizeof name);
        pWindow->SetVideoView(view);
        pWindow->OnRecVideoDataMsg(name);
    }
    if (m_pUserListDlg) {
        m_pUserListDlg->SetUserRecvVideo(old, 0);
        m_pUserListDlg->SetUserRecvVideo(wMediaID, 1);
    }
    PostRedraw();
}

void GMnFrm::OnCycleSwap(DWORD dwSwapID, WORD wMediaID)
{
    // A swap the rotation no longer waits for (it was closed, as the
    // release does before the windows go) is dropped unread.
    IVideoWindow* pWindow = m_videoCycle.PendingSwap(dwSwapID);
    if (!pWindow || std::find(std::begin(m_pVideoWnd), std::end(m_pVideoWnd), pWindow) == std::end(m_pVideoWnd))
        return;
    WORD old = 0;
    ShowCycleVideo(pWindow, wMediaID, &old);
    m_videoCycle.SwapDone(pWindow, old);
}

void GMnFrm::SetTopMostTimer(BOOL bOn)
{
    if (!m_hWnd)
        return;
    if (bOn)
        SetTimer(TIMER_TOPMOST, 100, nullptr);
    else
        KillTimer(TIMER_TOPMOST);
}

void GMnFrm::ShowAppShareFrame(int nCmdShow)
{
    if (m_pAppShare)
        m_pAppShare->ShowShare(nCmdShow);
}

bool GMnFrm::IsRemoteControlActive()
{
    return m_pRemoteControl && m_pRemoteControl->GetPeerID() != 0;
}

bool GMnFrm::HasRoomPresets()
{
    return m_pRoomConfig && m_pRoomConfig->HasPresets();
}

int GMnFrm::GetRoomPresetCount()
{
    return m_pRoomConfig ? m_pRoomConfig->GetPresetCount() : 0;
}

CString GMnFrm::GetRoomPresetName(int nIndex)
{
    return m_pRoomConfig ? m_pRoomConfig->GetPresetName(nIndex) : CString();
}

void GMnFrm::TransferUserToRoom(WORD wUserID, int nPreset)
{
    if (m_pRoomConfig)
        m_pRoomConfig->TransferUser(wUserID, nPreset);
}

void GMnFrm::SetDeviceState(BYTE bHasVideo, BYTE bHasAudio, BYTE bVideoDevicesCount, BYTE bVideoDeviceIndex,
                            BYTE bAudioDevicesCount, BYTE bAudioDeviceIndex)
{
    // 0xFF keeps a field as it is; bHasVideo is always taken.
    if (bHasAudio == 0xFF)
        bHasAudio = BYTE(m_bHasAudio);
    if (bVideoDevicesCount == 0xFF)
        bVideoDevicesCount = m_bVideoDevicesCount;
    if (bVideoDeviceIndex == 0xFF)
        bVideoDeviceIndex = m_bVideoDeviceIndex;
    if (bAudioDevicesCount == 0xFF)
        bAudioDevicesCount = m_bAudioDevicesCount;
    if (bAudioDeviceIndex == 0xFF)
        bAudioDeviceIndex = m_bAudioDeviceIndex;
    if (bHasVideo == m_bHasVideo && bHasAudio == m_bHasAudio && bVideoDevicesCount == m_bVideoDevicesCount &&
        bVideoDeviceIndex == m_bVideoDeviceIndex && bAudioDevicesCount == m_bAudioDevicesCount &&
        bAudioDeviceIndex == m_bAudioDeviceIndex)
        return;
    m_bHasVideo = bHasVideo;
    m_bHasAudio = bHasAudio;
    m_bVideoDevicesCount = bVideoDevicesCount;
    m_bVideoDeviceIndex = bVideoDeviceIndex;
    m_bAudioDevicesCount = bAudioDevicesCount;
    m_bAudioDeviceIndex = bAudioDeviceIndex;
    if (m_pControlPanel && m_pControlPanel->GetWnd()->m_hWnd)
        m_pControlPanel->EnableSpeakButton(bHasAudio);
    if (m_pUserListDlg)
        m_pUserListDlg->SetLocalDevices(bHasVideo, bHasAudio, bVideoDevicesCount, bVideoDeviceIndex,
                                        bAudioDevicesCount, bAudioDeviceIndex);
    UpdateDevice(bHasVideo, bHasAudio, bVideoDevicesCount, bVideoDeviceIndex, bAudioDevicesCount, bAudioDeviceIndex);
}

int GMnFrm::MediaVdoRecv(WORD wMediaID, DWORD dwKey)
{
    const WORD channel = WORD(wMediaID & 3);
    const WORD userID = WORD(wMediaID - channel);
    const BOOL own = m_pConfInfo && userID == m_pConfInfo->wUserID;
    HWND hWnd = AttachVideo(wMediaID, dwKey);
    m_videoCycle.RemoveVideo(wMediaID);
    IMediaControl* control;
    if (own) {
        control = m_pMediaCtrl[channel];
        if (!control)
            return 1;
    } else {
        control = m_pMainMediaCtrl;
        if (!control) {
            WriteLog("GMnFrm::MediaVdoRecv 7\r\n");
            return 0;
        }
    }
    ST_RECV_VIDEO_PARAM param = {};
    param.wMediaID = wMediaID;
    param.dwValue = dwKey;
    param.wParam = (WPARAM)static_cast<IMediaControlNotify*>(this);
    param.hWnd = hWnd;
    param.uMsg = WM_VIDEO_DATA;
    control->StartRecvVideo(param);
    IVideoRemote* view = control->GetVideoRemote(wMediaID);
    char name[70] = {};
    if (CConfSession::m_pUserList)
        CConfSession::m_pUserList->GetUserName(userID, name, sizeof name);
    char caption[80];
    if (channel > 0)
        snprintf(caption, sizeof caption, "%s-%d", name, channel + 1);
    else
        snprintf(caption, sizeof caption, "%s", name);
    if (view)
        BindVideoView(wMediaID, caption, view);
    return 1;
}

void GMnFrm::PostRedraw()
{
    PostEvent(MAIN_EVENT_SEND_LAYOUT, 0);
}

BOOL GMnFrm::PostEvent(MainEvent eCode, LPARAM lValue)
{
    // From the libraries' threads: only the post, the handler runs on the
    // user-interface thread.
    HWND h = m_hWnd;
    return h ? ::PostMessage(h, WM_MAIN_EVENT, eCode, lValue) : FALSE;
}

void GMnFrm::ShowResultText(const char* szKey, LPARAM lValue)
{
    CString what = LoadLangText(szKey);
    CString result = LoadLangText(lValue ? "CTRLS_OK" : "CTRLS_FAIL");
    m_strMessage.Format("%s%s", (LPCSTR)what, (LPCSTR)result);
    ShowSysMessage(m_strMessage, 1);
}

BOOL GMnFrm::IsPresentUser(WORD wUserID)
{
    return wUserID && CConfSession::m_pUserList && CConfSession::m_pUserList->FindUser(wUserID);
}

void GMnFrm::OnMediaReady()
{
    m_bMediaConnected = 1;
    ShowSysMessage(LoadLangText("CTRLS_LOGINWHICHSERVER"), 1);
    for (IVideoWindow* v : m_pVideoWnd)
        if (v)
            v->ReopenVideo(m_pMainMediaCtrl);
    ST_USER_INFO* users = nullptr;
    int count = GetUsers(&users);
    const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
    for (int i = 0; i < count; i++) {
        const ST_USER_INFO& u = users[i];
        if (u.wUserID == own)
            continue;
        if (u.bSpeakStatus == 2 && m_pMainMediaCtrl) {
            m_pMainMediaCtrl->StartRecvAudio(u.wUserID, u.dwMediaKey);
            WriteLog("Add recv Audio %d\r\n", u.wUserID);
        }
        for (int j = 0; j < u.device.bVideoDevicesCount && j < 4; j++) {
            if (!(u.bVideoStatus & (1 << j)))
                continue;
            const WORD id = WORD(u.wUserID + j);
            if (MediaVdoRecv(id, u.dwMediaKey) && m_pUserListDlg)
                m_pUserListDlg->SetUserRecvVideo(id, 1);
            WriteLog("Add recv VideoBroadcast %d\r\n", id);
        }
    }
    delete[] users;
    ApplyPresenterLayout();
}

LRESULT GMnFrm::OnServerEvent(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case MAIN_EVENT_MEDIA_LOGIN:
        m_nMediaLoginResult = int(lParam);
        break;
    case MAIN_EVENT_MEDIA_READY:
        OnMediaReady();
        break;
    case MAIN_EVENT_START_SEND_AUDIO:
        ShowResultText("CTRLS_STARTSENDA", lParam);
        break;
    case MAIN_EVENT_START_SEND_VIDEO:
        ShowResultText("CTRLS_STARTSENDV", lParam);
        break;
    case MAIN_EVENT_STOP_SEND_AUDIO:
        ShowResultText("CTRLS_STOPSENDA", lParam);
        break;
    case MAIN_EVENT_STOP_SEND_VIDEO:
        ShowResultText("CTRLS_STOPSENDV", lParam);
        break;
    case MAIN_EVENT_DOC_TREE: {
        static const char* const keys[] = {"CTRLS_NEWERROR", "CTRLS_DELERROR", "CTRLS_RENAMEERROR",
                                           "CTRLS_MOVEERROR", "CTRLS_FLASHERROR"};
        if (lParam >= 1 && lParam <= 5) {
            m_strMessage = LoadLangText(keys[lParam - 1]);
            ShowSysMessage(m_strMessage, 1);
        }
        break;
    }
    case MAIN_EVENT_WHITEBOARD:
        if (lParam == 2 && m_pDocPanel)
            m_pDocPanel->RefreshLists();
        break;
    case MAIN_EVENT_RC_CONNECT:
        if (lParam == 0 && m_pAppShare && m_bScreenViewPending && m_bScreenBroadcast == 2 && m_wScreenSenderID) {
            // The broadcast announced while there was no link to view it through.
            m_bScreenViewPending = !m_pAppShare->StartView(m_wScreenSenderID, m_dwScreenKey);
        } else if (lParam == 0 && m_pConfPrivateData && m_pAppShare) {
            WORD sender;
            DWORD key;
            memcpy(&sender, m_pConfPrivateData, sizeof sender);
            memcpy(&key, m_pConfPrivateData + 2, sizeof key);
            const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
            if (sender != 0 && sender != own && key != 0 && IsPresentUser(sender)) {
                m_pAppShare->StartView(sender, key);
                m_bScreenBroadcast = 2;
                m_wScreenSenderID = sender;
            }
        }
        break;
    case MAIN_EVENT_RC_STATE:
        if (lParam == 1) {
            if (m_pAppShare)
                m_pAppShare->Reconnect();
            m_strMessage = LoadLangText("CTRLS_RECEIVESCREENBROSER");
            ShowSysMessage(m_strMessage, 1);
        } else if (lParam == 2) {
            if (m_pAppShare)
                m_pAppShare->SetReconnect(0);
            m_strMessage = LoadLangText("CTRLS_STOPSCREENBROSER");
            ShowSysMessage(m_strMessage, 1);
            m_noticePopup.ShowNotice(m_strMessage);
        }
        break;
    case MAIN_EVENT_RC_PEER_STATE:
        if (lParam == 3 && m_pConfInfo) {
            SendScreenBroadcast(1, m_pConfInfo->wUserID, m_pConfInfo->GwScrnPwd);
            m_bScreenBroadcast = 1;
            m_strMessage = LoadLangText("CTRLS_SENDSCREENBROSER");
            ShowSysMessage(m_strMessage, 1);
        } else if (lParam == 4) {
            // The desktop ended the screen's stream: the broadcast stops.
            StopScreenBroadcast();
        }
        break;
    case MAIN_EVENT_SEND_LAYOUT:
        SendLayoutState(0);
        break;
    default:
        break;
    }
    return 0;
}

// ---- observers -------------------------------------------------------------------------------
// The conference event handlers are in MnFrmEvents.cpp, the relayed records
// in MnFrmDispatch.cpp.

void GMnFrm::OnUserPrivateData(WORD, WORD, WORD, const BYTE*) {}
void GMnFrm::OnWBEvent(int nEvent, int)
{
    PostEvent(MAIN_EVENT_WHITEBOARD, nEvent);
}
void GMnFrm::OnDocTreeNotify(int nCode, LPARAM)
{
    PostEvent(MAIN_EVENT_DOC_TREE, nCode);
}
void GMnFrm::OnLoginResult(BOOL bOk)
{
    PostEvent(MAIN_EVENT_MEDIA_LOGIN, bOk);
}
void GMnFrm::OnTransportMode(BOOL bUdp)
{
    PostEvent(MAIN_EVENT_MEDIA_READY, bUdp);
}
void GMnFrm::OnStartSendVideo(WORD, BOOL bOk)
{
    PostEvent(MAIN_EVENT_START_SEND_VIDEO, bOk);
}
void GMnFrm::OnChangeVideoSize(WORD wMediaID, WORD wValue)
{
    // From the media engine's thread: the page only stores the values and
    // starts its own timer.
    if (m_pDevicePage)
        m_pDevicePage->PostCaptureCommand(wMediaID, wValue);
}
void GMnFrm::OnStopSendVideo(WORD, BOOL bOk)
{
    PostEvent(MAIN_EVENT_STOP_SEND_VIDEO, bOk);
}
void GMnFrm::OnStartSendAudio(BOOL bOk)
{
    PostEvent(MAIN_EVENT_START_SEND_AUDIO, bOk);
}
void GMnFrm::OnStopSendAudio(BOOL bOk)
{
    PostEvent(MAIN_EVENT_STOP_SEND_AUDIO, bOk);
}
void GMnFrm::OnRCConnect(int nCode)
{
    PostEvent(MAIN_EVENT_RC_CONNECT, nCode);
}
void GMnFrm::OnRCNotify(int nValue)
{
    PostEvent(MAIN_EVENT_RC_NOTIFY, nValue);
}
int GMnFrm::OnRCState(int nCode, LPARAM)
{
    PostEvent(MAIN_EVENT_RC_STATE, nCode);
    return 0;
}
int GMnFrm::OnRCPeerState(int nCode, LPARAM)
{
    PostEvent(MAIN_EVENT_RC_PEER_STATE, nCode);
    return 0;
}
void GMnFrm::OnStatus(int nCode, int nError)
{
    static const char* const keys[] = {"CTRLS_LOGINMEDIAFAILED", "CTRLS_LOGINMEDIASUC",  "CTRLS_DISCONNECTMEDIA",
                                       "CTRLS_RECONNECTSUC",     "CTRLS_STARTRECONNECT", "CTRLS_RECONNECTFAILD"};
    if (nCode >= 1 && nCode <= 6)
        WriteLog("%s\n", (LPCSTR)LoadLangText(keys[nCode - 1]));
    else
        WriteLog("GMnFrm::OnStreamStatus %d %d\n", nCode, nError);
    // Windows and the conference client belong to the user-interface thread.
    if ((nCode == 1 || nCode == 2 || nCode == 4) && m_hWnd)
        ::PostMessage(m_hWnd, WM_STREAM_STATUS, WPARAM(nCode), LPARAM(nError));
}

void GMnFrm::OnStreamStatusUI(int nCode, int)
{
    switch (nCode) {
    case 1:
        m_strMessage = LoadLangText("CTRLS_LOGINMEDIAFAILED");
        ShowSysMessage(m_strMessage, 1);
        break;
    case 2:
        if (m_pConfPrivateData && m_pMediaShare) {
            WORD sharer;
            DWORD key;
            memcpy(&sharer, m_pConfPrivateData + 6, sizeof sharer);
            memcpy(&key, m_pConfPrivateData + 8, sizeof key);
            const WORD own = m_pConfInfo ? m_pConfInfo->wUserID : 0;
            if (m_pConfPrivateData[12] && sharer && sharer != own && key && IsPresentUser(sharer)) {
                m_pMediaShare->StartRecv(sharer, key);
                m_bMediaShare = 2;
                m_wMediaSharerID = sharer;
            }
        }
        break;
    case 4:
        if (m_pMediaShare && m_pMediaShare->IsSharing() && m_pConfInfo) {
            m_bMediaShare = 1;
            SendMediaShare(2, m_pConfInfo->wUserID, m_pConfInfo->GwMdaPwd);
        }
        break;
    default:
        break;
    }
}
