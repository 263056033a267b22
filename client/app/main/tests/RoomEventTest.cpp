// The main window follows the room: the conference client's events and the
// records other participants relay, as the stand-in panels and a media
// control that writes into the same call log see them. alice (12) is the
// local user and the chair; Dana (200), Emil (204) and Farah (208) are
// participants the conference double lists.
#include "MainTestSupport.h"
#include "RelayRecords.h"
#include "TestWait.h"

#include <sstream>

namespace maintest {
namespace {

class LoggingMedia : public FakeMediaControl {
public:
    BOOL StartRecvAudio(WORD id, DWORD key) override
    {
        StandInCall("Media.StartRecvAudio(%u, %u)", id, unsigned(key));
        return TRUE;
    }
    BOOL StopRecvAudio(WORD id) override
    {
        StandInCall("Media.StopRecvAudio(%u)", id);
        return TRUE;
    }
    BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM p) override
    {
        StandInCall("Media.StartRecvVideo(%u, %u)", p.wMediaID, unsigned(p.dwValue));
        return TRUE;
    }
    BOOL StopRecvVideo(WORD id) override
    {
        StandInCall("Media.StopRecvVideo(%u)", id);
        return TRUE;
    }
    void SetRecordLocalAudio(BOOL on) override { StandInCall("Media.SetRecordLocalAudio(%d)", on); }
};
IMediaControl* CreateLogging(int)
{
    return new LoggingMedia;
}

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += "  " + x + "\n";
    return s;
}

class RoomEventTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
        SetMediaControlFactory(&CreateLogging, &DestroyFakeMedia);
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        PlatformTest_RunUntilIdle();
        Calls();
        PlatformTest_TakeConsoleOutput();
    }
    // The calls since the last take, with the notice on screen last.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        // The second-monitor window relays out after every detach: not
        // what these tests look at.
        for (std::string& c : StandInTakeCalls())
            if (c != "CDlgDualScreen.LayoutVideos()")
                out.push_back(std::move(c));
        if (m && m->m_noticePopup.GetNotice()) {
            out.push_back("Notice(" + std::string(m->m_noticePopup.GetNotice()->GetText()) + ")");
            m->m_noticePopup.OnNoticeClosed(nullptr);
        }
        return out;
    }
    ST_USER_INFO* Record(WORD id) { return m->m_pUserList->FindUser(id); }
    ST_USER_ITEM* Entry(WORD id) { return m->m_pUserListDlg->FindUser(id); }
    CStandInRemoteControl* Remote() { return dynamic_cast<CStandInRemoteControl*>(m->m_pRemoteControl->GetWnd()); }
    // Polls as the timer does until the dispatcher has logged a record of
    // the type (the double keeps the order of one connection).
    std::string PollUntilLogged(const std::string& what)
    {
        std::string log;
        EXPECT_TRUE(veltest::WaitUntil([&] {
            PlatformTest_AdvanceAndRun(50);
            log += PlatformTest_TakeConsoleOutput();
            return log.find(what) != std::string::npos;
        })) << what;
        return log;
    }
    GMnFrm* m = nullptr;
};

struct HandlerCase {
    const char* name;
    std::function<void(GMnFrm*)> setup;
    std::function<void(GMnFrm*)> event;
    std::vector<std::string> calls;
};

TEST_F(RoomEventTest, HandlersReachThePanelsAndTheMediaControlInOrder)
{
    Open();
    const WORD own = 12;
    auto nothing = [](GMnFrm*) {};
    const HandlerCase cases[] = {
        {"lock", nothing, [](GMnFrm* f) { f->OnLockConf(1); },
         {"CDlgChat.AddSystemMessage(The room is locked: nobody else can join.)"}},
        {"unlock", nothing, [](GMnFrm* f) { f->OnLockConf(0); }, {"CDlgChat.AddSystemMessage(The room is unlocked.)"}},
        {"a newcomer", nothing,
         [](GMnFrm* f) {
             ST_USER_INFO u = *f->m_pUserList->FindUser(204);
             u.wUserID = 216;
             strcpy(u.szUserName, "Gina");
             f->OnAddUser(&u);
         },
         // The conference client has not listed her: no name, no line.
         {"CDlgChat.AddUser(216)", "CDlgUserList.AddUser(216, Gina)", "CDlgStatusBar.SetOnlineCount(4)"}},
        {"the leaver shown full screen",
         [](GMnFrm* f) {
             f->m_pVideoWnd[3]->SetMediaID(200);
             f->m_pFullScreenVideo = f->m_pVideoWnd[3];
             f->m_bVideoFullScreen = TRUE;
         },
         [](GMnFrm* f) {
             f->OnRemoveUser(200, 0);
             MSG msg;
             HWND h = f->m_pVideoWnd[3]->GetWnd()->m_hWnd;
             while (::PeekMessage(&msg, h, WM_COMMAND, WM_COMMAND, PM_REMOVE))
                 StandInCall("posted to window 3: WM_COMMAND(0x%lx, %ld)", (unsigned long)msg.wParam, (long)msg.lParam);
         },
         {"CDlgChat.RemoveUser(200)", "CDlgUserList.RemoveUser(200)", "XDlgBase#3.SetMediaID(0)", "Media.StopRecvVideo(200)", "Media.StopRecvVideo(201)", "Media.StopRecvVideo(202)", "Media.StopRecvVideo(203)", "CDlgFileTransfer.OnUserLeave(200)", "CDlgStatusBar.SetOnlineCount(4)", "CDlgChat.AddSystemMessage(Participant(200) left the room.)", "posted to window 3: WM_COMMAND(0x18049, 0)"}},
        {"the remote-control peer leaves", [](GMnFrm* f) { f->m_bVideoFullScreen = FALSE; },
         [&](GMnFrm* f) {
             Remote()->m_wPeerID = 208;
             f->OnRemoveUser(208, 0);
             Remote()->m_wPeerID = 0;
         },
         {"CDlgChat.RemoveUser(208)", "CDlgUserList.RemoveUser(208)", "Media.StopRecvVideo(208)",
          "Media.StopRecvVideo(209)", "Media.StopRecvVideo(210)", "Media.StopRecvVideo(211)",
          "CDlgRemoteControl.StopRemoteControl()", "CDlgFileTransfer.OnUserLeave(208)",
          "CDlgStatusBar.SetOnlineCount(4)", "CDlgChat.AddSystemMessage(Participant(208) left the room.)"}},
        {"camera 1 of two gone",
         [&](GMnFrm* f) {
             Entry(204)->bHasVideo = 0x03;
             f->m_pVideoWnd[5]->SetMediaID(205);
         },
         [](GMnFrm* f) {
             ST_USER_INFO u = *f->m_pUserList->FindUser(204);
             u.device.bHasVideo = 0x01;
             f->OnUpdateDevice(&u);
         },
         {"XDlgBase#5.SetMediaID(0)", "Media.StopRecvVideo(205)", "CDlgUserList.SetUserBroadcastVideo(205, 0)", "CDlgUserList.SetUserRecvVideo(205, 0)", "CDlgUserList.UpdateUser(204)"}},
        {"own floor taken away", nothing, [&](GMnFrm* f) { f->OnSpeakStatus(own, 0, 2, 0); },
         {"CDlgUserList.SetUserSpeakStatus(12, 0)", "Media.SetRecordLocalAudio(0)",
          "CDlgChat.AddSystemMessage(You no longer have the floor.)", "CDlgControlPanel.SetSpeakState(0)",
          "Notice(You no longer have the floor.)"}},
        {"own request withdrawn", nothing, [&](GMnFrm* f) { f->OnSpeakStatus(own, 0, 1, 0); },
         {"CDlgUserList.SetUserSpeakStatus(12, 0)",
          "CDlgChat.AddSystemMessage(You withdrew your request for the floor.)", "CDlgControlPanel.SetSpeakState(0)",
          "Notice(You withdrew your request for the floor.)"}},
        {"own floor given", nothing, [&](GMnFrm* f) { f->OnSpeakStatus(own, 2, 1, 0); },
         {"CDlgUserList.SetUserSpeakStatus(12, 2)", "Media.SetRecordLocalAudio(1)",
          "CDlgChat.AddSystemMessage(You have the floor.)", "CDlgControlPanel.SetSpeakState(2)",
          "Notice(You have the floor.)"}},
        {"another's floor given", nothing, [](GMnFrm* f) { f->OnSpeakStatus(204, 2, 1, 4711); },
         {"CDlgUserList.SetUserSpeakStatus(204, 2)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) has the floor.)",
          "Media.StartRecvAudio(204, 4711)"}},
        {"another's floor taken", nothing, [](GMnFrm* f) { f->OnSpeakStatus(204, 0, 2, 0); },
         {"CDlgUserList.SetUserSpeakStatus(204, 0)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) no longer has the floor.)",
          "Media.StopRecvAudio(204)"}},
        {"another asks for the floor", nothing, [](GMnFrm* f) { f->OnSpeakStatus(204, 1, 0, 9); },
         {"CDlgUserList.SetUserSpeakStatus(204, 1)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) asks for the floor.)"}},
        {"no media control, no control panel: only those steps skipped",
         [](GMnFrm* f) {
             f->m_pMainMediaCtrl = nullptr;
             f->m_pControlPanel->GetWnd()->ShowWindow(SW_HIDE);
         },
         [&](GMnFrm* f) {
             IControlPanel* panel = f->m_pControlPanel;
             f->m_pControlPanel = nullptr;
             f->OnSpeakStatus(204, 2, 0, 5);
             f->OnSpeakStatus(own, 2, 0, 5);
             f->m_pControlPanel = panel;
             f->m_pMainMediaCtrl = f->m_pMediaCtrl[0];
         },
         {"CDlgUserList.SetUserSpeakStatus(204, 2)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) has the floor.)",
          "CDlgUserList.SetUserSpeakStatus(12, 2)", "CDlgChat.AddSystemMessage(You have the floor.)",
          "Notice(You have the floor.)"}},
        {"own presenter role with cameras 1 and 2 of 3",
         [&](GMnFrm* f) {
             f->m_pUserList->Lock();
             Record(own)->device.bHasVideo = 0x06;
             Record(own)->device.bVideoDevicesCount = 3;
             f->m_pUserList->Unlock();
             f->m_pConfInfo->bLeadingStatus = 2;
         },
         [&](GMnFrm* f) { f->OnLeadingStatus(own, 2, 0); },
         {"CDlgChat.AddSystemMessage(You alice(12) became the presenter.)", "XDlgBase#0.SetMediaID(13)", "XDlgBase#0.SetRecvParam(123)", "CDlgChat.AddSystemMessage(Receive the video of alice(13) - done.)", "CDlgUserList.SetUserRecvVideo(13, 1)", "CDlgAppShare.HideFrame(1)", "CDlgUserList.SetUserLeadStatus(12, 2)", "CDlgWhiteBoard.SetOperateRight(1)", "CDlgDocPanel.SetOperateRight(1, 1)", "CDlgWhiteBoard.SetPointerMode(1)", "CDlgControlPanel.SetLeadState(2, 1)", "Notice(You are the presenter now.)"}},
        {"own presenter role ends", [](GMnFrm* f) { f->m_pConfInfo->bLeadingStatus = 0; },
         [&](GMnFrm* f) { f->OnLeadingStatus(own, 0, 2); }, {"CDlgAppShare.HideFrame(0)", "CDlgChat.AddSystemMessage(You alice(12) stopped presenting.)", "CDlgUserList.SetUserLeadStatus(12, 0)", "CDlgWhiteBoard.SetOperateRight(1)", "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)", "CDlgControlPanel.SetLeadState(0, 1)", "Notice(You are no longer the presenter.)"}},
        {"own request to present withdrawn", nothing, [&](GMnFrm* f) { f->OnLeadingStatus(own, 0, 1); }, {"CDlgChat.AddSystemMessage(You alice(12) withdrew the request to present.)", "CDlgUserList.SetUserLeadStatus(12, 0)", "CDlgControlPanel.SetLeadState(0, 1)", "Notice(You are no longer the presenter.)"}},
        {"own request to present", nothing, [&](GMnFrm* f) { f->OnLeadingStatus(own, 1, 0); }, {"CDlgChat.AddSystemMessage(You alice(12) asked to present.)", "CDlgUserList.SetUserLeadStatus(12, 1)", "CDlgControlPanel.SetLeadState(1, 1)", "Notice(You asked to present.)"}},
        {"another presents", nothing, [](GMnFrm* f) { f->OnLeadingStatus(204, 2, 1); }, {"CDlgAppShare.HideFrame(0)", "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became the presenter.)", "CDlgUserList.SetUserLeadStatus(204, 2)", "CDlgWhiteBoard.SetOperateRight(0)", "CDlgDocPanel.SetOperateRight(0, 0)", "CDlgWhiteBoard.SetPointerMode(0)", "CDlgControlPanel.SetLeadState(2, 0)"}},
        {"another stops presenting", nothing, [](GMnFrm* f) { f->OnLeadingStatus(204, 0, 2); }, {"CDlgAppShare.HideFrame(0)", "CDlgAppShare.SetReconnect(1)", "CDlgMediaShare.StopRecv()", "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) stopped presenting.)", "CDlgUserList.SetUserLeadStatus(204, 0)", "CDlgWhiteBoard.SetOperateRight(1)", "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)", "CDlgControlPanel.SetLeadState(0, 0)"}},
        {"another turns attendee while not followed", [](GMnFrm* f) { f->m_bNotFollowing = 1; },
         [](GMnFrm* f) {
             f->OnUserType(204, 1);
             StandInCall("not following: %d", f->m_bNotFollowing);
         },
         {"CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became an attendee.)", "CDlgUserList.SetUserType(204, 1)", "not following: 0"}},
        {"another turns chair", nothing, [](GMnFrm* f) { f->OnUserType(204, 0); }, {"CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became the chair.)", "CDlgUserList.SetUserType(204, 0)"}},
        {"own chair lost", nothing, [&](GMnFrm* f) { f->OnUserType(own, 1); }, {"CDlgChat.AddSystemMessage(Participant alice(12) became an attendee.)", "CDlgControlPanel.SetRecordState(0)", "XDlgBase#0.StopLocalRecord()", "XDlgBase#1.StopLocalRecord()", "XDlgBase#2.StopLocalRecord()", "XDlgBase#3.StopLocalRecord()", "XDlgBase#4.StopLocalRecord()", "XDlgBase#5.StopLocalRecord()", "XDlgBase#6.StopLocalRecord()", "XDlgBase#7.StopLocalRecord()", "XDlgBase#8.StopLocalRecord()", "XDlgBase#9.StopLocalRecord()", "XDlgBase#10.StopLocalRecord()", "XDlgBase#11.StopLocalRecord()", "XDlgBase#12.StopLocalRecord()", "XDlgBase#13.StopLocalRecord()", "XDlgBase#14.StopLocalRecord()", "XDlgBase#15.StopLocalRecord()", "XDlgBase#16.StopLocalRecord()", "CDlgChat.EnableRecipient(0)", "CDlgControlPanel.EnableRecordButton(0)", "CDlgFileTransfer.EnableSendButton(0)", "CDlgUserList.SetUserType(12, 1)", "CDlgControlPanel.SetUserType(1)", "Notice(You are no longer the chair.)"}},
        {"a video never received stopped", nothing, [](GMnFrm* f) { f->OnRecvVideoResult(208, 0, 0); }, {"Media.StopRecvVideo(208)", "CDlgChat.AddSystemMessage(Stop receiving the video of Farah (demo)(208) - done.)", "CDlgUserList.SetUserRecvVideo(208, 0)"}},
        {"a video received", nothing, [](GMnFrm* f) { f->OnRecvVideoResult(209, 0, 77); }, {"XDlgBase#1.SetMediaID(209)", "XDlgBase#1.SetRecvParam(77)", "Media.StartRecvVideo(209, 77)", "CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(209) - done.)", "CDlgUserList.SetUserRecvVideo(209, 1)"}},
        {"a video start that fails", [](GMnFrm* f) { f->m_pMainMediaCtrl = nullptr; },
         [](GMnFrm* f) {
             f->OnRecvVideoResult(206, 0, 77);
             f->m_pMainMediaCtrl = f->m_pMediaCtrl[0];
         },
         {"XDlgBase#2.SetMediaID(206)", "XDlgBase#2.SetRecvParam(77)", "CDlgChat.AddSystemMessage(Receive the video of Emil (demo)(206) - failed)", "CDlgUserList.SetUserRecvVideo(206, 0)"}},
        {"no video source", nothing, [](GMnFrm* f) { f->OnRecvVideoResult(208, 4108, 0); }, {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed:no camera sends on this channel)"}},
        {"no decoder", nothing, [](GMnFrm* f) { f->OnRecvVideoResult(208, 4110, 0); }, {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed:no decoder for this video)"}},
        {"not allowed", nothing, [](GMnFrm* f) { f->OnRecvVideoResult(208, 4112, 0); }, {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed:not allowed)"}},
        {"another refusal", nothing, [](GMnFrm* f) { f->OnRecvVideoResult(208, 5, 0); }, {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed)"}},
        {"broadcast refused", nothing, [](GMnFrm* f) { f->OnVideoStatus(200, 1, 1, 0); }, {"CDlgChat.AddSystemMessage(Broadcast of the video of Dana (demo)(200) - failed)"}},
        {"broadcast started", nothing, [](GMnFrm* f) { f->OnVideoStatus(200, 0, 1, 55); }, {"CDlgUserList.SetUserBroadcastVideo(200, 1)", "XDlgBase#3.SetMediaID(200)", "XDlgBase#3.SetRecvParam(55)", "Media.StartRecvVideo(200, 55)", "CDlgChat.AddSystemMessage(The chair broadcasts the video of Dana (demo)(200) to everybody.)", "CDlgUserList.SetUserRecvVideo(200, 1)"}},
        {"broadcast stopped", nothing, [](GMnFrm* f) { f->OnVideoStatus(200, 0, 0, 0); }, {"CDlgUserList.SetUserBroadcastVideo(200, 0)", "XDlgBase#3.SetMediaID(0)", "Media.StopRecvVideo(200)", "CDlgChat.AddSystemMessage(The chair stopped broadcasting the video of Dana (demo)(200) to everybody.)", "CDlgUserList.SetUserRecvVideo(200, 0)"}},
        {"chair refused", nothing, [](GMnFrm* f) { f->OnObtainChairReply(); }, {"CDlgChat.AddSystemMessage(Your request to become the chair was refused.)", "Notice(Your request to become the chair was refused.)"}},
        {"chair mode as presenter",
         [](GMnFrm* f) {
             f->m_pConfInfo->bLeadingStatus = 2;
             memset(&f->m_RecvLayoutState, 0x5A, sizeof f->m_RecvLayoutState);
         },
         [](GMnFrm* f) {
             f->OnConfMode(1);
             ST_LAYOUT_STATE zero = {};
             StandInCall("received layout cleared: %d",
                         memcmp(&zero, &f->m_RecvLayoutState, sizeof zero) == 0 ? 1 : 0);
         },
         {"CDlgChat.AddSystemMessage(The room is now in chair mode.)", "CDlgControlPanel.UpdateRights()", "CDlgStatusBar.SetConfMode(1)", "received layout cleared: 1"}},
        {"free mode", [](GMnFrm* f) { f->m_pConfInfo->bLeadingStatus = 0; },
         [](GMnFrm* f) { f->OnConfMode(0); }, {"CDlgChat.AddSystemMessage(The room is now in free mode.)", "CDlgControlPanel.UpdateRights()", "CDlgStatusBar.SetConfMode(0)"}},
        {"configuration with setting 1 unchanged", nothing,
         [](GMnFrm* f) { f->OnConfConfigInfo(0, 1, nullptr); }, {"CDlgChat.EnableRecipient(0)", "CDlgControlPanel.EnableRecordButton(0)", "CDlgFileTransfer.EnableSendButton(0)", "CDlgControlPanel.SetRecordState(0)", "XDlgBase#0.StopLocalRecord()", "XDlgBase#1.StopLocalRecord()", "XDlgBase#2.StopLocalRecord()", "XDlgBase#3.StopLocalRecord()", "XDlgBase#4.StopLocalRecord()", "XDlgBase#5.StopLocalRecord()", "XDlgBase#6.StopLocalRecord()", "XDlgBase#7.StopLocalRecord()", "XDlgBase#8.StopLocalRecord()", "XDlgBase#9.StopLocalRecord()", "XDlgBase#10.StopLocalRecord()", "XDlgBase#11.StopLocalRecord()", "XDlgBase#12.StopLocalRecord()", "XDlgBase#13.StopLocalRecord()", "XDlgBase#14.StopLocalRecord()", "XDlgBase#15.StopLocalRecord()", "XDlgBase#16.StopLocalRecord()"}},
        {"disconnected", nothing, [](GMnFrm* f) { f->OnDisconnected(); }, {"CDlgChat.AddSystemMessage(The connection to the conference server was lost.)", "Notice(The connection to the conference server was lost.)"}},
    };
    for (const HandlerCase& c : cases) {
        c.setup(m);
        Calls();
        c.event(m);
        EXPECT_EQ(Join(c.calls), Join(Calls())) << c.name;
    }
    (void)own;
}

}  // namespace
}  // namespace maintest
