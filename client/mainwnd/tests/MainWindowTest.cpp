// The main window against the conference double, on the headless screen
// and the manual clock: the room built in the listed order, the start
// after login, the poll loop and its timers, the release (once, in order),
// closing with and without the question, the video windows' media ids, the
// left column's tabs and keys.
#include "MainTestSupport.h"

#include <algorithm>

#include <regex>
#include <set>
#include <sstream>

#include "TestWait.h"
#include "platform_internal.h"

using namespace maintest;

namespace {

// The stand-in calls without those of the later start (Init and after).
std::vector<std::string> Calls()
{
    return StandInTakeCalls();
}

class MainWindowTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
    }
    CStandInUserList* UserList() { return dynamic_cast<CStandInUserList*>(g_pMainFrm->m_pUserListDlg->GetWnd()); }
    CStandInChat* Chat() { return dynamic_cast<CStandInChat*>(g_pMainFrm->m_pChat->GetWnd()); }
};

TEST_F(MainWindowTest, TheDialogBuildsTheRoomInItsOrder)
{
    LogIn();
    OpenFrame();
    std::vector<std::string> calls = Calls();
    // Up to the participant panel: the creation of the dialog.
    std::vector<std::string> creation;
    for (const std::string& c : calls) {
        creation.push_back(c);
        if (c == "CDlgUserList.Show")
            break;
    }
    std::vector<std::string> want;
    for (int i = 0; i < 17; i++) {
        want.push_back("create XDlgBase (template 109) parent main dialog");
        want.push_back("XDlgBase.Show");
        want.push_back("XDlgBase#" + std::to_string(i) + ".SetIndex(" + std::to_string(i) + ")");
    }
    std::vector<std::string> rest = {
        "create CDlgDualScreen (template 389) parent none",
        "create CDlgAppShare (template 172) parent main dialog",
        "CDlgAppShare.SetMainWnd(main)",
        "CDlgAppShare.ShowShare(0)",
        "create CDlgRemoteControl (template 286) parent desktop",
        "create CDlgMediaShare (template 353) parent main dialog",
        "CDlgMediaShare.SetMainWnd(main)",
        "create CDlgControlPanel (template 229) parent main dialog",
        "CDlgControlPanel.Show",
        "CDlgControlPanel.GetPanelHeight() = 63",
        "CDlgControlPanel.SetChatHidden(1)",
        "create CDlgChat (template 156) parent main dialog",
        "CDlgChat.Show",
        "create CDlgWebShare (template 398) parent main dialog",
        "create CDlgStatusBar (template 103) parent main dialog",
        "CDlgStatusBar.Show",
        "create CDlgAudio (template 165) parent main dialog",
        "CDlgAudio.Show",
        "create CDlgAVSetting (template 409) parent main dialog",
        "create CDlgSysSetting (template 405) parent main dialog",
        "create CDlgDevice (template 151) parent SysTabControl32",
        "CDlgDevice.Show",
        "CDlgDevice.SetConfManager(conf)",
        "CDlgDevice.SetMainWnd(main)",
        "CDlgAVSetting.AddPage(Audio)",  // tab 0 audio, tab 1 video
        "CDlgAVSetting.AddPage(Video)",
        "create CDlgFileTransfer (template 387) parent main dialog",
        "create CDlgUserList (template 157) parent main dialog",
        "CDlgUserList.Show",
    };
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(want, creation);

    GMnFrm* m = g_pMainFrm;
    EXPECT_EQ(63, m->m_wPanelHeight);
    EXPECT_EQ(::GetParent(m->m_pDevicePage->GetWnd()->m_hWnd), m->m_pAVSetting->GetTabCtrl()->m_hWnd);
    EXPECT_EQ(2, (int)::SendMessage(m->m_pAVSetting->GetTabCtrl()->m_hWnd, TCM_GETITEMCOUNT, 0, 0));
    CString caption;
    m->m_pAVSetting->GetWnd()->GetWindowText(caption);
    EXPECT_STREQ("Audio and video settings", caption);
    m->m_pSysSetting->GetWnd()->GetWindowText(caption);
    EXPECT_STREQ("System settings", caption);
    EXPECT_EQ(1, m->m_LayoutState.bFlags & 1);
    EXPECT_EQ(1, m->m_nActiveLeftTab);
    EXPECT_TRUE(m->m_btnUserList.IsSelected());
    EXPECT_FALSE(m->m_btnFileList.IsSelected());
    EXPECT_STREQ("Participants", m->m_btnUserList.GetCaption());
    // Shown: the video windows and the panels of the room; hidden: the rest.
    for (IVideoWindow* v : m->m_pVideoWnd)
        EXPECT_TRUE(v->GetWnd()->IsWindowVisible());
    for (CWnd* w : {m->m_pControlPanel->GetWnd(), m->m_pStatusBar->GetWnd(), m->m_pAudioPanel->GetWnd(),
                    m->m_pUserListDlg->GetWnd()})
        EXPECT_TRUE(w->IsWindowVisible());
    for (CWnd* w : {m->m_pDualScreen->GetWnd(), m->m_pAppShare->GetWnd(), m->m_pRemoteControl->GetWnd(),
                    m->m_pMediaShare->GetWnd(), m->m_pWebShare->GetWnd(), m->m_pAVSetting->GetWnd(),
                    m->m_pSysSetting->GetWnd(), m->m_pFileTransfer->GetWnd(), m->m_pRoomConfig->GetWnd()})
        EXPECT_FALSE(w->IsWindowVisible());
}

// The program makes its main object before the login dialog and leaves the
// media control for the interface thread's first idle moment (a thread
// timer). None is made before then; made when idle, or due together with
// the room's start, the room sees the same media calls as with the control
// made at once, and one control only.
TEST_F(MainWindowTest, AMediaControlLeftForLaterIsMadeOnceWhenIdle)
{
    enum Made { AtOnce, WhenIdle, WithTheRoom };
    std::vector<std::string> want;
    for (Made made : {AtOnce, WhenIdle, WithTheRoom}) {
        SCOPED_TRACE(made);
        MediaCalls().clear();
        CreateMainObject(made != AtOnce);
        ASSERT_TRUE(g_pMainFrm);
        std::vector<std::string> none;
        if (made != AtOnce) {
            PlatformTest_RunUntilIdle();
            EXPECT_EQ(g_pMainFrm->m_pMainMediaCtrl, nullptr);
            EXPECT_EQ(MediaCalls(), none);
        }
        if (made == WhenIdle) {
            PlatformTest_AdvanceClock(USER_TIMER_MINIMUM);
            PlatformTest_RunUntilIdle();
            EXPECT_EQ(MediaCalls(), (std::vector<std::string>{"create", "SetNotify(sink)"}));
            EXPECT_NE(g_pMainFrm->m_pMainMediaCtrl, nullptr);
        }
        LogIn();
        OpenFrame();
        // The room's deferred start, and the idle timer when still set.
        PlatformTest_AdvanceClock(1000);
        PlatformTest_RunUntilIdle();
        ASSERT_NE(g_pMainFrm->m_pMainMediaCtrl, nullptr);
        EXPECT_EQ(g_pMainFrm->m_pMediaCtrl[0], g_pMainFrm->m_pMainMediaCtrl);
        if (made == AtOnce)
            want = MediaCalls();
        else
            EXPECT_EQ(MediaCalls(), want);
        EXPECT_EQ(std::count(want.begin(), want.end(), "create"), 1);
        EXPECT_GT(want.size(), 2u);
        DiscardMainWindow();
    }
}

TEST_F(MainWindowTest, InitShowsTheRoomItsParticipantsAndNodes)
{
    m_server.ConfInfo().GwAVPwd = 0x5EC2E7;
    m_server.AddMCU(1, 4, "Loop back", 0);  // the conference's own node again, below its grandchild
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    auto* status = dynamic_cast<CStandInStatusBar*>(m->m_pStatusBar->GetWnd());
    EXPECT_EQ("alice", status->m_strUser);
    EXPECT_EQ("Project Aurora", status->m_strConf);
    EXPECT_EQ(4, status->m_nOnline);
    std::vector<WORD> ids;
    for (const ST_USER_ITEM& u : UserList()->m_users)
        ids.push_back(u.wUserID);
    EXPECT_EQ((std::vector<WORD>{12, 200, 204, 208}), ids);
    std::vector<std::pair<WORD, WORD>> nodes;
    for (const ST_NODE_ITEM& n : UserList()->m_nodes)
        nodes.emplace_back(n.LocalID, n.Level);
    EXPECT_EQ((std::vector<std::pair<WORD, WORD>>{{2, 0}, {3, 0}, {4, 1}}), nodes);
    // Observers: the participant list's and the conference client's.
    ASSERT_EQ(1u, Polls().observers.size());
    EXPECT_EQ(static_cast<IConfManagerSink*>(m), Polls().observers[0]);
    std::vector<std::string> calls = Calls();
    auto has = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
    EXPECT_TRUE(has("CDlgDevice.SetMyUserID(12)"));
    EXPECT_TRUE(has("CDlgUserList.SetLocalUser(12, conf)"));
    EXPECT_TRUE(has("CDlgControlPanel.SetLeadState(0, 0)"));
    EXPECT_TRUE(has("CDlgControlPanel.SetUserType(0)"));
    EXPECT_TRUE(has("CDlgWhiteBoard.SetDocPanel(doc panel)"));
    EXPECT_TRUE(has("CDlgDocPanel.SetFileTrsMgr(NULL)"));
    EXPECT_TRUE(has("CDlgWhiteBoard.SetOperateRight(1)"));
    EXPECT_TRUE(has("CDlgDocPanel.SetOperateRight(1, 0)"));
    EXPECT_EQ(m->m_pWhiteBoard->GetWnd(), m->m_pDocumentPanel);
    EXPECT_EQ(m->m_pDocPanel->GetWnd(), m->m_pFileListPanel);
    EXPECT_EQ(3, m->m_LayoutState.bFlags);
    // Init composes a system text but shows none.
    EXPECT_TRUE(Chat()->m_systemLines.empty());
    std::string log = PlatformTest_TakeConsoleOutput();
    EXPECT_NE(std::string::npos, log.find("当前有 4 个用户!"));
    EXPECT_EQ(std::string::npos, log.find("Aurora-7421"));
    EXPECT_EQ(std::string::npos, log.find("6210279"));
}

TEST_F(MainWindowTest, StartTimersFireOnceAndEachTickPollsUntilNothingIsLeft)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    Frame()->SetCloseGuard(1);
    PlatformTest_RecordMessages(m->m_hWnd, TRUE);
    PlatformTest_AdvanceAndRun(199);
    EXPECT_EQ(nullptr, g_pLayoutPanel);
    PlatformTest_AdvanceAndRun(1);
    ASSERT_NE(nullptr, g_pLayoutPanel);
    EXPECT_FALSE(g_pLayoutPanel->GetWnd()->IsWindowVisible());
    EXPECT_EQ(0, Frame()->GetCloseGuard());
    auto count = [](UINT_PTR id) {
        int n = 0;
        for (const PlatformTest_Msg& msg : PlatformTest_TakeMessages())
            n += msg.message == WM_TIMER && msg.wParam == id;
        return n;
    };
    EXPECT_EQ(0, count(TIMER_APPSHARE_LAYOUT));
    PlatformTest_AdvanceAndRun(199);
    EXPECT_EQ(0, count(TIMER_APPSHARE_LAYOUT));
    PlatformTest_AdvanceAndRun(1);
    EXPECT_EQ(1, count(TIMER_APPSHARE_LAYOUT));
    for (int i = 0; i < 10; i++)
        PlatformTest_AdvanceAndRun(100);
    int deferred = 0, appShare = 0;
    for (const PlatformTest_Msg& msg : PlatformTest_TakeMessages()) {
        if (msg.message != WM_TIMER)
            continue;
        deferred += msg.wParam == TIMER_DEFERRED_START;
        appShare += msg.wParam == TIMER_APPSHARE_LAYOUT;
    }
    PlatformTest_RecordMessages(m->m_hWnd, FALSE);
    EXPECT_EQ(0, deferred);
    EXPECT_EQ(0, appShare);
    EXPECT_EQ(1, CountOf(PlatformTest_TakeConsoleOutput(), "Focus wnd Name:"));
    // The keyboard hook posts the program's key presses to the dialog.
    PlatformTest_RecordMessages(m->m_hWnd, TRUE);
    PlatformTest_Key(VK_F5, TRUE);
    PlatformTest_Key(VK_F5, FALSE);
    PlatformTest_RunUntilIdle();
    int keys = 0;
    for (const PlatformTest_Msg& msg : PlatformTest_TakeMessages())
        keys += msg.message == WM_KEYTRAP_KEY && msg.wParam == 2 && msg.lParam == VK_F5;
    PlatformTest_RecordMessages(m->m_hWnd, FALSE);
    EXPECT_EQ(1, keys);

    // Each 50 ms tick polls while the client has something.
    {
        std::lock_guard<std::mutex> g(Polls().mu);
        Polls().calls = 0;
        Polls().forced = {7, 2, 0};
    }
    PlatformTest_AdvanceAndRun(50);
    EXPECT_EQ(3, Polls().calls);
    // (Forced results throughout: the double's answers to heartbeats come in
    // real time and would add polls at random ticks.)
    Polls().forced = {0};
    PlatformTest_AdvanceAndRun(50);
    EXPECT_EQ(4, Polls().calls);
    // A tick that comes while Poll runs (a modal box of an observer runs
    // the message loop) polls no second time.
    Polls().calls = 0;
    Polls().forced = {0};
    Polls().during = [m] { m->DoOnTime(); };
    PlatformTest_AdvanceAndRun(50);
    EXPECT_EQ(1, Polls().calls);
    m->Release();
    int after = Polls().calls;
    PlatformTest_AdvanceAndRun(500);
    EXPECT_EQ(after, Polls().calls);
}

TEST_F(MainWindowTest, ALostLinkReleasesOnceInOrderTellsTheUserAndClosesWithoutAsking)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    auto* share = dynamic_cast<CStandInMediaShare*>(m->m_pMediaShare->GetWnd());
    share->m_bSharing = TRUE;
    m->m_noticePopup.ShowNotice("A notice on screen");
    PlatformTest_AdvanceAndRun(300);
    // A recording: the layout state is written at most once a second.
    m->m_pConfRecorder = new CStandInRecorder;
    PlatformTest_AdvanceAndRun(50);
    PlatformTest_AdvanceAndRun(950);
    Calls();
    PlatformTest_TakeConsoleOutput();
    MediaCalls().clear();
    HWND frame = m_frame;
    m_server.DropClients();
    // The first tick after the drop is a second after every earlier one, so
    // a write is due there whether or not the client has already noticed
    // the drop (on a quiet machine it had, at a tick where no write was due,
    // and the release came without the last write).
    PlatformTest_AdvanceAndRun(1000);
    ASSERT_TRUE(veltest::WaitUntil([&] {
        PlatformTest_AdvanceAndRun(50);
        return !::IsWindow(frame);
    }));
    m_frame = nullptr;
    // The disconnect box, and no exit question.
    ASSERT_EQ(1u, Prompts().size());
    EXPECT_EQ("Error", Prompts()[0].title);
    EXPECT_EQ("The connection to the conference server was lost.", Prompts()[0].message);
    EXPECT_EQ(0, Prompts()[0].seconds);
    EXPECT_EQ(nullptr, m->m_noticePopup.GetNotice());

    std::string log = PlatformTest_TakeConsoleOutput();
    EXPECT_EQ(1, CountOf(log, "GMnFram::Release 4,"));
    EXPECT_EQ(1, CountOf(log, "GMnFram::Release m_hasRelease"));
    std::vector<std::string> order = {"XMainFrame::DoOnTime 1", "GMnFram::Release 5,",        "GMnFram::Release 6,",
                                      "LogOutConf begin",       "GMnFram::Release 9,",        "GMnFrm::WBRelease 1",
                                      "GMnFrm::MediaRelease 0", "CDlgMediaShare.StopShare()", "CDlgMediaShare.Logout()",
                                      "GMnFram::Release 17,",   "GMnFram::Release 8-1",       "GMnFram::Release 15,",
                                      "ConfRelease 1",          "GMnFram::Release 18,",       "XMainFrame::DoOnTime 4"};
    size_t at = 0;
    for (const std::string& step : order) {
        size_t p = log.find(step, at);
        EXPECT_NE(std::string::npos, p) << step << " missing or out of order";
        if (p != std::string::npos)
            at = p;
    }
    // The recorder had the layout state once more before it was closed.
    std::vector<std::string> calls = Calls();
    auto write = std::find(calls.begin(), calls.end(), "CConfRecorder.WriteCommand(1, 60 bytes)");
    auto close = std::find(calls.begin(), calls.end(), "CConfRecorder.Close()");
    EXPECT_NE(calls.end(), write);
    EXPECT_LT(write, close);
    EXPECT_EQ(nullptr, m->m_pConfRecorder);
    EXPECT_EQ(1, CountOf(log, "GMnFrm::MediaRelease 2 i=0"));
    // The own preview the media start began is stopped with the videos.
    EXPECT_EQ((std::vector<std::string>{"SetRecorder(0)", "StopRecvVideo(12)", "LogoutMediaServer", "destroy"}),
              MediaCalls());
    EXPECT_EQ(1, m->m_bClosing);

    // A second release only drops the notice and the timer.
    m->Release();
    log = PlatformTest_TakeConsoleOutput();
    EXPECT_EQ(1, CountOf(log, "GMnFram::Release m_hasRelease"));
    EXPECT_EQ(0, CountOf(log, "GMnFram::Release 4,"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MainWindowTest, ClosingAsksAndOnlyOkReleases)
{
    struct Case {
        const char* name;
        int answer;
        bool closeDuringQuestion;
        bool linkLostDuringQuestion;
        bool closed;
        int prompts;
    };
    const Case cases[] = {
        {"OK", IDOK, false, false, true, 1},
        {"Cancel", IDCANCEL, false, false, false, 1},
        {"a close request while asking", IDCANCEL, true, false, false, 1},
        {"the link lost while asking", IDCANCEL, false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogIn();
        OpenFrame();
        PlatformTest_AdvanceAndRun(300);
        Prompts().clear();
        PlatformTest_TakeConsoleOutput();
        HWND frame = m_frame;
        PromptAnswer() = [&](const PromptCall& p) {
            if (p.mode != 1)
                return IDOK;  // the disconnect box
            EXPECT_EQ("Exit", p.title);
            EXPECT_EQ("Leave the conference and close Velmora?", p.message);
            if (c.closeDuringQuestion)
                ::SendMessage(frame, WM_CLOSE, 0, 0);
            if (c.linkLostDuringQuestion) {
                m_server.DropClients();
                EXPECT_TRUE(veltest::WaitUntil([&] {
                    PlatformTest_AdvanceAndRun(50);
                    return g_pMainFrm->m_bClosing != 0;
                }));
            }
            return c.answer;
        };
        ::PostMessage(frame, WM_CLOSE, 0, 0);
        PlatformTest_RunUntilIdle();
        EXPECT_EQ(c.closed, !::IsWindow(frame));
        EXPECT_EQ(size_t(c.prompts), Prompts().size());
        std::string log = PlatformTest_TakeConsoleOutput();
        EXPECT_EQ(c.closed ? 1 : 0, CountOf(log, "GMnFram::Release 18,"));
        if (!c.closed) {
            // Still polling.
            int before = Polls().calls;
            PlatformTest_AdvanceAndRun(50);
            EXPECT_LT(before, Polls().calls);
            EXPECT_EQ(0, Frame()->GetCloseGuard());
        }
        PromptAnswer() = nullptr;
        DiscardMainWindow();
    }
}

TEST_F(MainWindowTest, AnEndRequestDuringTheExitQuestionAnswersItAndCloses)
{
    LogIn();
    OpenFrame();
    PlatformTest_AdvanceAndRun(300);
    SetPromptBoxRunner(nullptr);  // the real prompt box, modal
    HWND frame = m_frame;
    ::PostMessage(frame, WM_CLOSE, 0, 0);
    ::PostMessage(frame, WM_END_PROGRAM, 0, 0);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(1, CountOf(PlatformTest_TakeConsoleOutput(), "GMnFram::Release 18,"));
}

TEST_F(MainWindowTest, VideoWindowsTakeMediaIdsByReservationThenShownThenFirstEmpty)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    auto hwnd = [&](int i) { return m->m_pVideoWnd[i]->GetWnd()->m_hWnd; };
    m->m_pVideoWnd[2]->SetMediaID(44);
    m->m_LayoutState.wMediaID[5] = 44;
    m->m_pVideoWnd[3]->SetMediaID(60);
    struct Case {
        const char* name;
        WORD id;
        int window;  // -1: NULL
    };
    const Case cases[] = {
        {"the reserved slot wins over a window showing it", 44, 5},
        {"a window already showing it", 60, 3},
        {"the first empty window", 48, 0},
        {"the next empty window", 52, 1},
        {"id 0", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ST_LAYOUT_STATE before = m->m_LayoutState;
        HWND got = m->AttachVideo(c.id, 77);
        EXPECT_EQ(c.window < 0 ? nullptr : hwnd(c.window), got);
        if (c.window >= 0) {
            EXPECT_EQ(c.id, m->m_pVideoWnd[c.window]->GetMediaID());
            EXPECT_EQ(c.id, m->m_LayoutState.wMediaID[c.window]);
        } else {
            EXPECT_EQ(0, memcmp(&before, &m->m_LayoutState, sizeof before));
        }
    }
    EXPECT_EQ(44, m->m_pVideoWnd[2]->GetMediaID());
    EXPECT_EQ(5, m->FindVideoIndex(3, 44));
    EXPECT_EQ(-1, m->FindVideoIndex(0, 0));
    // All seventeen busy: nothing changes.
    for (int i = 0; i < 17; i++)
        if (!m->m_pVideoWnd[i]->GetMediaID())
            m->AttachVideo(WORD(100 + 4 * i), 1);
    ST_LAYOUT_STATE before = m->m_LayoutState;
    EXPECT_EQ(nullptr, m->AttachVideo(400, 1));
    EXPECT_EQ(0, memcmp(&before, &m->m_LayoutState, sizeof before));
    // Detaching: id 0 does nothing; an id leaves its window empty.
    m->DetachVideo(0);
    EXPECT_EQ(0, memcmp(&before, &m->m_LayoutState, sizeof before));
    m->DetachVideo(48);
    EXPECT_EQ(0, m->m_pVideoWnd[0]->GetMediaID());
    EXPECT_EQ(0, m->m_LayoutState.wMediaID[0]);
}

TEST_F(MainWindowTest, TabsSwitchTheLeftColumnAndKeysNeverCloseTheDialog)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    CWnd* list = m->m_pUserListDlg->GetWnd();
    CWnd* files = m->m_pDocPanel->GetWnd();
    auto click = [&](int id) {
        m->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(m->m_hWnd, id));
    };
    EXPECT_TRUE(list->IsWindowVisible());
    EXPECT_FALSE(files->IsWindowVisible());
    click(IDC_TAB_FILELIST);
    EXPECT_EQ(2, m->m_nActiveLeftTab);
    EXPECT_FALSE(list->IsWindowVisible());
    EXPECT_TRUE(files->IsWindowVisible());
    EXPECT_TRUE(m->m_btnFileList.IsSelected());
    EXPECT_FALSE(m->m_btnUserList.IsSelected());
    click(IDC_TAB_FILELIST);
    EXPECT_EQ(2, m->m_nActiveLeftTab);
    m->ToggleLeftTab();
    EXPECT_EQ(1, m->m_nActiveLeftTab);
    EXPECT_TRUE(list->IsWindowVisible());
    click(IDC_TAB_USERLIST);
    EXPECT_EQ(1, m->m_nActiveLeftTab);
    // The left column: tabs at (0, T - 29) and (101, T - 29), 102 x 29.
    CRect tab;
    m->m_btnFileList.GetWindowRect(&tab);
    m->ScreenToClient(&tab);
    EXPECT_EQ(CRect(101, 63, 203, 92), tab);
    CRect panel;
    list->GetWindowRect(&panel);
    m->ScreenToClient(&panel);
    EXPECT_EQ(CRect(m->m_rcLayout[1]), panel);

    struct Key {
        UINT message;
        WPARAM key;
    };
    for (Key k : {Key{WM_SYSKEYDOWN, VK_MENU}, Key{WM_SYSKEYUP, VK_MENU}, Key{WM_KEYDOWN, VK_RETURN},
                  Key{WM_KEYDOWN, VK_ESCAPE}}) {
        MSG msg = {list->m_hWnd, k.message, k.key, 0, 0, {}};
        EXPECT_TRUE(m->PreTranslateMessage(&msg)) << k.message << " " << k.key;
    }
    EXPECT_TRUE(::IsWindow(m->m_hWnd));
    EXPECT_TRUE(m->IsWindowVisible());

    // Minimised: no new layout.
    PlatformTest_TakeConsoleOutput();
    m->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(0, CountOf(PlatformTest_TakeConsoleOutput(), "1+5 ============"));
    m->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(1000, 700));
    EXPECT_EQ(1, CountOf(PlatformTest_TakeConsoleOutput(), "1+5 ============"));
}

TEST_F(MainWindowTest, LayoutOfModeThreePlacesSixWindowsAndTheFrame)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    m->MoveWindow(0, 0, 1000, 700);
    CRect client;
    m->GetClientRect(&client);
    const int L = 204, P = 63, S = 30, A = 30, W = client.right, H = client.bottom;
    const int w = (W - L) / 3, h = (H - P - S) / 3;
    EXPECT_EQ(CRect(0, 0, W, P), CRect(m->m_rcLayout[0]));
    EXPECT_EQ(CRect(0, P + 29, L, H - S - A), CRect(m->m_rcLayout[1]));
    EXPECT_EQ(CRect(0, H - S, W, H), CRect(m->m_rcLayout[2]));
    EXPECT_EQ(CRect(0, H - S - A, L, H - S), CRect(m->m_rcLayout[21]));
    EXPECT_EQ(CRect(L, P, L + 2 * w, P + 2 * h), CRect(m->m_rcLayout[4]));
    const CRect slots[] = {{L + 2 * w, P, L + 3 * w, P + h},
                           {L + 2 * w, P + h, L + 3 * w, P + 2 * h},
                           {L + 2 * w, P + 2 * h, L + 3 * w, P + 3 * h},
                           {L + w, P + 2 * h, L + 2 * w, P + 3 * h},
                           {L, P + 2 * h, L + w, P + 3 * h}};
    auto placed = [&](int i) {
        CRect rc;
        m->m_pVideoWnd[i]->GetWnd()->GetWindowRect(&rc);
        m->ScreenToClient(&rc);
        return rc;
    };
    EXPECT_EQ(CRect(m->m_rcLayout[4]), placed(0));
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(slots[i], CRect(m->m_rcLayout[5 + i])) << i;
        EXPECT_EQ(slots[i], placed(1 + i)) << i;
    }
    for (int i = 6; i < 17; i++)
        EXPECT_TRUE(placed(i).IsRectEmpty()) << i;
    EXPECT_EQ(WORD(W - L), m->m_LayoutState.wVideoWidth);
    EXPECT_EQ(WORD(H - P - S), m->m_LayoutState.wVideoHeight);
    EXPECT_FALSE(m->m_pChat->GetWnd()->IsWindowVisible());
    // The conference-mode button is checked outside the training layout.
    EXPECT_TRUE(m->m_pControlPanel->GetModeButton()->GetCheckState());
    // With the chat flag set, the chat takes the main area's last quarter.
    m->ToggleChatArea();
    const RECT& main = m->m_rcLayout[4];
    int q = (main.bottom - main.top) * 3 / 4;
    EXPECT_EQ(CRect(main.left, main.top, main.right, main.top + q), placed(0));
    EXPECT_EQ(CRect(main.left, main.top + q + 2, main.right, main.bottom), CRect(m->m_rcLayout[3]));
    EXPECT_TRUE(m->m_pChat->GetWnd()->IsWindowVisible());
}

TEST_F(MainWindowTest, StopsOfTheReleaseTellTheRoomOnlyWhatRan)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    Calls();
    // Nothing started: the stops only reset the record button.
    m->StopScreenBroadcast();
    EXPECT_EQ(1, m->StopRecordConf());
    EXPECT_EQ((std::vector<std::string>{"CDlgControlPanel.SetRecordState(0)"}), Calls());
    // A screen broadcast running: stopped, the room told, the user too.
    int relays = m_server.RequestCount(275);
    m->m_bScreenBroadcast = 1;
    m->StopScreenBroadcast();
    EXPECT_EQ(0, m->m_bScreenBroadcast);
    std::vector<std::string> calls = Calls();
    EXPECT_EQ("CDlgAppShare.Stop()", calls.at(0));
    EXPECT_EQ("CDlgUserList.ClearScreenControlGrants()", calls.at(1));
    EXPECT_EQ("Screen broadcast stopped", Chat()->m_systemLines.back());
    EXPECT_NE(nullptr, m->m_noticePopup.GetNotice());
    EXPECT_TRUE(m_server.WaitForRequests(275, relays + 1, 10000));
}

// A participant list whose one participant has a 64-character name (the
// whole field, no terminating zero).
class LongNameList : public IConfUserList {
public:
    std::string name = std::string(64, 'n');
    void SetObserver(IConfUserListSink*) override {}
    void Lock() override {}
    void Unlock() override {}
    ST_USER_INFO* FindUser(WORD) override { return nullptr; }
    int GetUserCount() override { return 1; }
    int GetUsers(ST_USER_INFO*, int) override { return 0; }
    int GetUserName(WORD wUserID, char* pBuf, int nBufSize) override
    {
        if (wUserID != 212)
            return 0;
        if ((int)name.size() >= nBufSize)
            return -1;
        memcpy(pBuf, name.c_str(), name.size() + 1);
        return (int)name.size();
    }
    BYTE GetVideoStatus(WORD) override { return 0; }
};

TEST_F(MainWindowTest, MessagesReachTheChatWithWholeNames)
{
    LogIn();
    OpenFrame();
    GMnFrm* m = g_pMainFrm;
    m->ShowSysMessage("not shown", 0);
    m->ShowSysMessage("shown", 1);
    char name[80];
    EXPECT_EQ(5, m->GetMediaName(12, name, sizeof name));
    EXPECT_STREQ("alice", name);
    m->GetMediaName(15, name, sizeof name);
    EXPECT_STREQ("alice-4", name);
    LongNameList list;
    IConfUserList* real = m->m_pUserList;
    m->m_pUserList = &list;
    m->ShowUserMessage("%s uses camera %d", 213);  // channel 1 of participant 212
    m->ShowUserMessage("%s is unknown %d", 900);
    // A short buffer takes the name cut on a whole character of the code page.
    list.name = velmora::AcpLiteral("小明小明");
    char small[6];
    const int n = m->GetMediaName(213, small, sizeof small);
    EXPECT_EQ(::GetACP() == 65001 ? 3 : 4, n);
    EXPECT_EQ(list.name.substr(0, size_t(n)), std::string(small));
    list.name = std::string(64, 'n');
    m->m_pUserList = real;
    ASSERT_EQ(2u, Chat()->m_systemLines.size());
    EXPECT_EQ("shown", Chat()->m_systemLines[0]);
    EXPECT_EQ(list.name + " uses camera 213", Chat()->m_systemLines[1]);
    EXPECT_EQ(list.name + " uses camera 213", std::string(m->m_strMessage));
}

// ---- language keys ----------------------------------------------------------------------

std::string Slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(MainWindowLanguage, EveryKeyTheMainWindowAsksForIsInBothFiles)
{
    std::set<std::string> keys = {"CTRL_IDD105_1096", "CTRL_IDD105_1097", "CTRL_IDD273_Title"};
    const std::regex call(R"re(LoadLangText\("([A-Za-z0-9_]+)"\))re");
    for (auto& e : fs::directory_iterator(fs::path(VELMORA_SOURCE_DIR) / "client" / "mainwnd")) {
        if (e.path().extension() != ".cpp")
            continue;
        std::string text = Slurp(e.path());
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
            keys.insert((*it)[1]);
    }
    ASSERT_GE(keys.size(), 14u);
    for (const char* file : {"English.ini", "SimplifiedChinese.ini"}) {
        std::string path = std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" + file;
        for (const std::string& key : keys) {
            char buf[1000] = {};
            ::GetPrivateProfileString("StrInfo", key.c_str(), "\x01", buf, sizeof buf, path.c_str());
            EXPECT_STRNE("\x01", buf) << file << " lacks " << key;
        }
    }
}

}  // namespace
