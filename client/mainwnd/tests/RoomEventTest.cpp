// The main window follows the room: the conference client's events and the
// records other participants relay, as the stand-in panels and a media
// control that writes into the same call log see them. alice (12) is the
// local user and the chair; Dana (200), Emil (204) and Farah (208) are
// participants the conference double lists.
#include "MainTestSupport.h"
#include "RelayRecords.h"
#include "TestWait.h"
#include "ChildProcess.h"
#include "ExitStatus.h"
#include "LogText.h"
#include "PromptDlg.h"
#include "platform_internal.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>
#include <thread>
#include <tuple>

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
        // What the login brought (the room configuration among it) is
        // handled before the tests begin.
        PlatformTest_AdvanceAndRun(250);  // past the deferred start
        // The session sets the room's layout setting at login, and the
        // server echoes it to everybody, this client too: the marker goes
        // behind that echo only once the server has taken the setting (on a
        // busy machine the echo came in a later case's calls).
        EXPECT_TRUE(m_server.WaitForRequests(CMD_REQ_SET_CONF_CONFIGINFO, 1, 20000));
        PollUntilMarker();
        PlatformTest_TakeConsoleOutput();
    }
    // The calls since the last take, with the notice on screen last.
    std::vector<std::string> Calls() { return WithNotice(StandInTakeCalls()); }
    std::vector<std::string> WithNotice(std::vector<std::string> calls)
    {
        std::vector<std::string> out;
        // The second-monitor window relays out after every detach: not
        // what these tests look at.
        for (std::string& c : calls)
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
    // What the main window did with the packets sent before a marker: the
    // calls (notice last, as Calls) and the log lines.
    struct Handled {
        std::vector<std::string> calls;
        std::string log;
    };
    // Relays a 2-byte chat record from `src` behind what the test sent and
    // polls as the timer does until the chat panel has it: the double keeps
    // the order of one connection, so all before it has been handled.
    Handled PollUntilMarker(WORD src = 204)
    {
        const std::string marker = "CDlgChat.OnRecvChatMsg(12, " + std::to_string(src) + ", 2 bytes)";
        EXPECT_TRUE(m_server.RelayFrom(src, 12, RECORD_CHAT, {0, 0}));
        std::vector<std::string> calls;
        std::string log;
        EXPECT_TRUE(veltest::WaitUntil([&] {
            PlatformTest_AdvanceAndRun(50);
            log += PlatformTest_TakeConsoleOutput();
            for (std::string& c : StandInTakeCalls())
                calls.push_back(std::move(c));
            return std::find(calls.begin(), calls.end(), marker) != calls.end();
        })) << marker;
        calls.erase(std::find(calls.begin(), calls.end(), marker), calls.end());
        return {WithNotice(std::move(calls)), log.substr(0, log.find("stand-in: " + marker))};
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
        {"lock",
         nothing,
         [](GMnFrm* f) { f->OnLockConf(1); },
         {"CDlgChat.AddSystemMessage(The room is locked: nobody else can join.)"}},
        {"unlock", nothing, [](GMnFrm* f) { f->OnLockConf(0); }, {"CDlgChat.AddSystemMessage(The room is unlocked.)"}},
        {"a newcomer",
         nothing,
         [](GMnFrm* f) {
             ST_USER_INFO u = *f->m_pUserList->FindUser(204);
             u.wUserID = 216;
             strcpy(u.szUserName, "Gina");
             f->OnAddUser(&u);
         },
         // The conference client has not listed her: no name, no line.
         {"CDlgChat.AddUser(216)", "CDlgUserList.AddUser(216, Gina)", "CDlgStatusBar.SetOnlineCount(4)"}},
        {"a newcomer while the own user presents: he is given her pages",
         [](GMnFrm* f) { f->m_pConfInfo->bLeadingStatus = 2; },
         [](GMnFrm* f) {
             ST_USER_INFO u = *f->m_pUserList->FindUser(204);
             u.wUserID = 220;
             strcpy(u.szUserName, "Hanna");
             f->OnAddUser(&u);
             f->m_pConfInfo->bLeadingStatus = 0;
         },
         {"CDlgChat.AddUser(220)", "CDlgUserList.AddUser(220, Hanna)", "CDlgStatusBar.SetOnlineCount(4)",
          "CDlgWebShare.OnUserJoined(220)"}},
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
         {"CDlgChat.RemoveUser(200)", "CDlgUserList.RemoveUser(200)", "XDlgBase#3.SetMediaID(0)",
          "Media.StopRecvVideo(200)", "Media.StopRecvVideo(201)", "Media.StopRecvVideo(202)",
          "Media.StopRecvVideo(203)", "CDlgFileTransfer.OnUserLeave(200)", "CDlgStatusBar.SetOnlineCount(4)",
          "CDlgChat.AddSystemMessage(Participant(200) left the room.)", "posted to window 3: WM_COMMAND(0x18049, 0)"}},
        {"the remote-control peer leaves",
         [](GMnFrm* f) { f->m_bVideoFullScreen = FALSE; },
         [&](GMnFrm* f) {
             Remote()->m_wPeerID = 208;
             f->OnRemoveUser(208, 0);
             Remote()->m_wPeerID = 0;
         },
         {"CDlgChat.RemoveUser(208)", "CDlgUserList.RemoveUser(208)", "Media.StopRecvVideo(208)",
          "Media.StopRecvVideo(209)", "Media.StopRecvVideo(210)", "Media.StopRecvVideo(211)",
          "CDlgRemoteControl.OnUserLeave(208)", "CDlgFileTransfer.OnUserLeave(208)", "CDlgStatusBar.SetOnlineCount(4)",
          "CDlgChat.AddSystemMessage(Participant(208) left the room.)"}},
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
         {"XDlgBase#5.SetMediaID(0)", "Media.StopRecvVideo(205)", "CDlgUserList.SetUserBroadcastVideo(205, 0)",
          "CDlgUserList.SetUserRecvVideo(205, 0)", "CDlgUserList.UpdateUser(204)"}},
        {"own floor taken away",
         nothing,
         [&](GMnFrm* f) { f->OnSpeakStatus(own, 0, 2, 0); },
         {"CDlgUserList.SetUserSpeakStatus(12, 0)", "Media.SetRecordLocalAudio(0)",
          "CDlgChat.AddSystemMessage(You no longer have the floor.)", "CDlgControlPanel.SetSpeakState(0)",
          "Notice(You no longer have the floor.)"}},
        {"own request withdrawn",
         nothing,
         [&](GMnFrm* f) { f->OnSpeakStatus(own, 0, 1, 0); },
         {"CDlgUserList.SetUserSpeakStatus(12, 0)",
          "CDlgChat.AddSystemMessage(You withdrew your request for the floor.)", "CDlgControlPanel.SetSpeakState(0)",
          "Notice(You withdrew your request for the floor.)"}},
        {"own floor given",
         nothing,
         [&](GMnFrm* f) { f->OnSpeakStatus(own, 2, 1, 0); },
         {"CDlgUserList.SetUserSpeakStatus(12, 2)", "Media.SetRecordLocalAudio(1)",
          "CDlgChat.AddSystemMessage(You have the floor.)", "CDlgControlPanel.SetSpeakState(2)",
          "Notice(You have the floor.)"}},
        {"another's floor given",
         nothing,
         [](GMnFrm* f) { f->OnSpeakStatus(204, 2, 1, 4711); },
         {"CDlgUserList.SetUserSpeakStatus(204, 2)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) has the floor.)", "Media.StartRecvAudio(204, 4711)"}},
        {"another's floor taken",
         nothing,
         [](GMnFrm* f) { f->OnSpeakStatus(204, 0, 2, 0); },
         {"CDlgUserList.SetUserSpeakStatus(204, 0)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) no longer has the floor.)",
          "Media.StopRecvAudio(204)"}},
        {"another asks for the floor",
         nothing,
         [](GMnFrm* f) { f->OnSpeakStatus(204, 1, 0, 9); },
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
         {"CDlgChat.AddSystemMessage(You alice(12) became the presenter.)", "XDlgBase#1.SetMediaID(13)",
          "XDlgBase#1.SetRecvParam(***)", "CDlgChat.AddSystemMessage(Receive the video of alice(13) - done.)",
          "CDlgUserList.SetUserRecvVideo(13, 1)", "CDlgAppShare.HideFrame(1)", "CDlgWebShare.OnBecamePresenter()",
          "CDlgUserList.SetUserLeadStatus(12, 2)", "CDlgWhiteBoard.SetOperateRight(1)",
          "CDlgDocPanel.SetOperateRight(1, 1)", "CDlgWhiteBoard.SetPointerMode(1)",
          "CDlgControlPanel.SetLeadState(2, 1)", "Notice(You are the presenter now.)"}},
        {"own presenter role ends",
         [](GMnFrm* f) { f->m_pConfInfo->bLeadingStatus = 0; },
         [&](GMnFrm* f) { f->OnLeadingStatus(own, 0, 2); },
         {"CDlgAppShare.HideFrame(0)", "CDlgChat.AddSystemMessage(You alice(12) stopped presenting.)",
          "CDlgUserList.SetUserLeadStatus(12, 0)", "CDlgWhiteBoard.SetOperateRight(1)",
          "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)",
          "CDlgControlPanel.SetLeadState(0, 1)", "Notice(You are no longer the presenter.)"}},
        {"own request to present withdrawn",
         nothing,
         [&](GMnFrm* f) { f->OnLeadingStatus(own, 0, 1); },
         {"CDlgChat.AddSystemMessage(You alice(12) withdrew the request to present.)",
          "CDlgUserList.SetUserLeadStatus(12, 0)", "CDlgControlPanel.SetLeadState(0, 1)",
          "Notice(You are no longer the presenter.)"}},
        {"own request to present",
         nothing,
         [&](GMnFrm* f) { f->OnLeadingStatus(own, 1, 0); },
         {"CDlgChat.AddSystemMessage(You alice(12) asked to present.)", "CDlgUserList.SetUserLeadStatus(12, 1)",
          "CDlgControlPanel.SetLeadState(1, 1)", "Notice(You asked to present.)"}},
        {"another presents",
         nothing,
         [](GMnFrm* f) { f->OnLeadingStatus(204, 2, 1); },
         {"CDlgAppShare.HideFrame(0)", "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became the presenter.)",
          "CDlgUserList.SetUserLeadStatus(204, 2)", "CDlgWhiteBoard.SetOperateRight(0)",
          "CDlgDocPanel.SetOperateRight(0, 0)", "CDlgWhiteBoard.SetPointerMode(0)",
          "CDlgControlPanel.SetLeadState(2, 0)"}},
        {"another stops presenting",
         nothing,
         [](GMnFrm* f) { f->OnLeadingStatus(204, 0, 2); },
         {"CDlgAppShare.HideFrame(0)", "CDlgAppShare.SetReconnect(1)", "CDlgMediaShare.StopRecv()",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) stopped presenting.)",
          "CDlgUserList.SetUserLeadStatus(204, 0)", "CDlgWhiteBoard.SetOperateRight(1)",
          "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)",
          "CDlgControlPanel.SetLeadState(0, 0)"}},
        {"another stops presenting while a third one's media file is received",
         [](GMnFrm* f) {
             f->m_bMediaShare = 2;
             f->m_wMediaSharerID = 208;
             f->m_LayoutState.bMainArea = 8;
         },
         [](GMnFrm* f) {
             f->OnLeadingStatus(204, 0, 2);
             StandInCall("media share %d from %u", f->m_bMediaShare, f->m_wMediaSharerID);
             StandInCall("main area %d", f->m_LayoutState.bMainArea);
             f->m_LayoutState.bMainArea = 2;
         },
         {"CDlgAppShare.HideFrame(0)", "CDlgAppShare.SetReconnect(1)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) stopped presenting.)",
          "CDlgUserList.SetUserLeadStatus(204, 0)", "CDlgWhiteBoard.SetOperateRight(1)",
          "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)",
          "CDlgControlPanel.SetLeadState(0, 0)", "media share 2 from 208", "main area 8"}},
        {"another stops presenting while the own screen is broadcast",
         [](GMnFrm* f) {
             f->m_bScreenBroadcast = 1;
             f->m_bMediaShare = 0;
             f->m_wMediaSharerID = 0;
         },
         [](GMnFrm* f) {
             f->OnLeadingStatus(204, 0, 2);
             StandInCall("screen broadcast %d", f->m_bScreenBroadcast);
             f->m_bScreenBroadcast = 0;
         },
         {"CDlgAppShare.HideFrame(0)", "CDlgAppShare.SetReconnect(1)", "CDlgMediaShare.StopRecv()",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) stopped presenting.)",
          "CDlgUserList.SetUserLeadStatus(204, 0)", "CDlgWhiteBoard.SetOperateRight(1)",
          "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)",
          "CDlgControlPanel.SetLeadState(0, 0)", "screen broadcast 1"}},
        {"the sharer of the media file received stops presenting",
         [](GMnFrm* f) {
             f->m_bMediaShare = 2;
             f->m_wMediaSharerID = 204;
         },
         [](GMnFrm* f) {
             f->OnLeadingStatus(204, 0, 2);
             StandInCall("media share %d from %u", f->m_bMediaShare, f->m_wMediaSharerID);
         },
         {"CDlgAppShare.HideFrame(0)", "CDlgAppShare.SetReconnect(1)", "CDlgMediaShare.StopRecv()",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) stopped presenting.)",
          "CDlgUserList.SetUserLeadStatus(204, 0)", "CDlgWhiteBoard.SetOperateRight(1)",
          "CDlgDocPanel.SetOperateRight(1, 0)", "CDlgWhiteBoard.SetPointerMode(0)",
          "CDlgControlPanel.SetLeadState(0, 0)", "media share 0 from 0"}},
        {"another turns attendee while not followed",
         [](GMnFrm* f) { f->m_bNotFollowing = 1; },
         [](GMnFrm* f) {
             f->OnUserType(204, 1);
             StandInCall("not following: %d", f->m_bNotFollowing);
         },
         {"CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became an attendee.)",
          "CDlgUserList.SetUserType(204, 1)", "not following: 0"}},
        {"another turns chair",
         nothing,
         [](GMnFrm* f) { f->OnUserType(204, 0); },
         {"CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became the chair.)",
          "CDlgUserList.SetUserType(204, 0)"}},
        {"own chair lost",
         nothing,
         [&](GMnFrm* f) { f->OnUserType(own, 1); },
         {"CDlgChat.AddSystemMessage(Participant alice(12) became an attendee.)",
          "CDlgControlPanel.SetRecordState(0)",
          "XDlgBase#0.StopLocalRecord()",
          "XDlgBase#1.StopLocalRecord()",
          "XDlgBase#2.StopLocalRecord()",
          "XDlgBase#3.StopLocalRecord()",
          "XDlgBase#4.StopLocalRecord()",
          "XDlgBase#5.StopLocalRecord()",
          "XDlgBase#6.StopLocalRecord()",
          "XDlgBase#7.StopLocalRecord()",
          "XDlgBase#8.StopLocalRecord()",
          "XDlgBase#9.StopLocalRecord()",
          "XDlgBase#10.StopLocalRecord()",
          "XDlgBase#11.StopLocalRecord()",
          "XDlgBase#12.StopLocalRecord()",
          "XDlgBase#13.StopLocalRecord()",
          "XDlgBase#14.StopLocalRecord()",
          "XDlgBase#15.StopLocalRecord()",
          "XDlgBase#16.StopLocalRecord()",
          "CDlgChat.EnableRecipient(0)",
          "CDlgControlPanel.EnableRecordButton(0)",
          "CDlgFileTransfer.EnableSendButton(0)",
          "CDlgUserList.SetUserType(12, 1)",
          "CDlgControlPanel.SetUserType(1)",
          "Notice(You are no longer the chair.)"}},
        {"a video never received stopped",
         nothing,
         [](GMnFrm* f) { f->OnRecvVideoResult(208, 0, 0); },
         {"Media.StopRecvVideo(208)",
          "CDlgChat.AddSystemMessage(Stop receiving the video of Farah (demo)(208) - done.)",
          "CDlgUserList.SetUserRecvVideo(208, 0)"}},
        {"a video received",
         nothing,
         [](GMnFrm* f) { f->OnRecvVideoResult(209, 0, 77); },
         {"XDlgBase#2.SetMediaID(209)", "XDlgBase#2.SetRecvParam(***)", "Media.StartRecvVideo(209, 77)",
          "CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(209) - done.)",
          "CDlgUserList.SetUserRecvVideo(209, 1)"}},
        {"a video start that fails",
         [](GMnFrm* f) { f->m_pMainMediaCtrl = nullptr; },
         [](GMnFrm* f) {
             f->OnRecvVideoResult(206, 0, 77);
             f->m_pMainMediaCtrl = f->m_pMediaCtrl[0];
         },
         {"XDlgBase#3.SetMediaID(206)", "XDlgBase#3.SetRecvParam(***)",
          "CDlgChat.AddSystemMessage(Receive the video of Emil (demo)(206) - failed)",
          "CDlgUserList.SetUserRecvVideo(206, 0)"}},
        {"no video source",
         nothing,
         [](GMnFrm* f) { f->OnRecvVideoResult(208, 4108, 0); },
         {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed:no camera sends on this "
          "channel)"}},
        {"no decoder",
         nothing,
         [](GMnFrm* f) { f->OnRecvVideoResult(208, 4110, 0); },
         {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed:no decoder for this video)"}},
        {"not allowed",
         nothing,
         [](GMnFrm* f) { f->OnRecvVideoResult(208, 4112, 0); },
         {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed:not allowed)"}},
        {"another refusal",
         nothing,
         [](GMnFrm* f) { f->OnRecvVideoResult(208, 5, 0); },
         {"CDlgChat.AddSystemMessage(Receive the video of Farah (demo)(208) - failed)"}},
        {"broadcast refused",
         nothing,
         [](GMnFrm* f) { f->OnVideoStatus(200, 1, 1, 0); },
         {"CDlgChat.AddSystemMessage(Broadcast of the video of Dana (demo)(200) - failed)"}},
        {"broadcast started",
         nothing,
         [](GMnFrm* f) { f->OnVideoStatus(200, 0, 1, 55); },
         {"CDlgUserList.SetUserBroadcastVideo(200, 1)", "XDlgBase#4.SetMediaID(200)", "XDlgBase#4.SetRecvParam(***)",
          "Media.StartRecvVideo(200, 55)",
          "CDlgChat.AddSystemMessage(The chair broadcasts the video of Dana (demo)(200) to everybody.)",
          "CDlgUserList.SetUserRecvVideo(200, 1)"}},
        {"broadcast stopped",
         nothing,
         [](GMnFrm* f) { f->OnVideoStatus(200, 0, 0, 0); },
         {"CDlgUserList.SetUserBroadcastVideo(200, 0)", "XDlgBase#4.SetMediaID(0)", "Media.StopRecvVideo(200)",
          "CDlgChat.AddSystemMessage(The chair stopped broadcasting the video of Dana (demo)(200) to everybody.)",
          "CDlgUserList.SetUserRecvVideo(200, 0)"}},
        {"broadcast whose start fails: not marked received",
         [](GMnFrm* f) { f->m_pMainMediaCtrl = nullptr; },
         [](GMnFrm* f) {
             f->OnVideoStatus(204, 0, 1, 56);
             f->m_pMainMediaCtrl = f->m_pMediaCtrl[0];
         },
         {"CDlgUserList.SetUserBroadcastVideo(204, 1)", "XDlgBase#4.SetMediaID(204)", "XDlgBase#4.SetRecvParam(***)",
          "CDlgChat.AddSystemMessage(The chair broadcasts the video of Emil (demo)(204) to everybody.)",
          "CDlgUserList.SetUserRecvVideo(204, 0)"}},
        {"chair refused",
         nothing,
         [](GMnFrm* f) { f->OnObtainChairReply(); },
         {"CDlgChat.AddSystemMessage(Your request to become the chair was refused.)",
          "Notice(Your request to become the chair was refused.)"}},
        {"chair mode as presenter",
         [](GMnFrm* f) {
             f->m_pConfInfo->bLeadingStatus = 2;
             memset(&f->m_RecvLayoutState, 0x5A, sizeof f->m_RecvLayoutState);
         },
         [](GMnFrm* f) {
             f->OnConfMode(1);
             ST_LAYOUT_STATE zero = {};
             StandInCall("received layout cleared: %d", memcmp(&zero, &f->m_RecvLayoutState, sizeof zero) == 0 ? 1 : 0);
         },
         {"CDlgChat.AddSystemMessage(The room is now in chair mode.)", "CDlgControlPanel.UpdateRights()",
          "CDlgStatusBar.SetConfMode(1)", "received layout cleared: 1"}},
        {"free mode",
         [](GMnFrm* f) { f->m_pConfInfo->bLeadingStatus = 0; },
         [](GMnFrm* f) { f->OnConfMode(0); },
         {"CDlgChat.AddSystemMessage(The room is now in free mode.)", "CDlgControlPanel.UpdateRights()",
          "CDlgStatusBar.SetConfMode(0)"}},
        {"configuration with setting 1 unchanged",
         nothing,
         [](GMnFrm* f) { f->OnConfConfigInfo(0, 1, nullptr); },
         {"CDlgChat.EnableRecipient(0)",          "CDlgControlPanel.EnableRecordButton(0)",
          "CDlgFileTransfer.EnableSendButton(0)", "CDlgControlPanel.SetRecordState(0)",
          "XDlgBase#0.StopLocalRecord()",         "XDlgBase#1.StopLocalRecord()",
          "XDlgBase#2.StopLocalRecord()",         "XDlgBase#3.StopLocalRecord()",
          "XDlgBase#4.StopLocalRecord()",         "XDlgBase#5.StopLocalRecord()",
          "XDlgBase#6.StopLocalRecord()",         "XDlgBase#7.StopLocalRecord()",
          "XDlgBase#8.StopLocalRecord()",         "XDlgBase#9.StopLocalRecord()",
          "XDlgBase#10.StopLocalRecord()",        "XDlgBase#11.StopLocalRecord()",
          "XDlgBase#12.StopLocalRecord()",        "XDlgBase#13.StopLocalRecord()",
          "XDlgBase#14.StopLocalRecord()",        "XDlgBase#15.StopLocalRecord()",
          "XDlgBase#16.StopLocalRecord()"}},
        {"disconnected",
         nothing,
         [](GMnFrm* f) { f->OnDisconnected(); },
         {"CDlgChat.AddSystemMessage(The connection to the conference server was lost.)",
          "Notice(The connection to the conference server was lost.)"}},
    };
    for (const HandlerCase& c : cases) {
        c.setup(m);
        Calls();
        c.event(m);
        EXPECT_EQ(Join(c.calls), Join(Calls())) << c.name;
    }
    (void)own;
}

std::vector<BYTE> Bytes(std::initializer_list<int> v)
{
    std::vector<BYTE> b;
    for (int x : v)
        b.push_back(BYTE(x));
    return b;
}
std::vector<BYTE> Sized(size_t n, BYTE fill = 0x41)
{
    return std::vector<BYTE>(n, fill);
}
// A file offer (kind 0): the head, then a name of n characters.
std::vector<BYTE> Offer(const char* id, const char* name)
{
    std::vector<BYTE> b(43 + strlen(name), 0);
    memcpy(&b[1], id, strlen(id));
    b[38] = 0x10;  // 16 bytes
    b[42] = BYTE(strlen(name));
    memcpy(&b[43], name, strlen(name));
    return b;
}
std::vector<BYTE> Answer(BYTE kind, const char* id, size_t idBytes = 37)
{
    std::vector<BYTE> b(1 + idBytes, 0);
    b[0] = kind;
    memcpy(&b[1], id, std::min(strlen(id), idBytes));
    return b;
}

struct RelayCase {
    const char* name;
    WORD type;
    WORD src;  // a permitted sender
    std::vector<BYTE> payload;
    std::vector<std::string> calls;       // at the exact length
    std::vector<std::string> shortCalls;  // one byte shorter ({} and a log line: dropped)
    WORD refused = 0;                     // a sender that is refused (0: anyone may send it)
    std::function<void(GMnFrm*)> setup = nullptr;
};

// A participant's line takes the texts of the language file in use at the
// moment it is shown.
TEST_F(RoomEventTest, ParticipantLinesFollowALanguageSwitch)
{
    Open();
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini", "English.ini"}) {
        UseLanguage(lang);
        m->OnSpeakStatus(204, 2, 1, 4711);
        const std::string line = "CDlgChat.AddSystemMessage(" + std::string(LoadLangText("CTRLS_USER")) +
                                 " Emil (demo)(204) " + std::string(LoadLangText("CTRLS_GETSPEAKK")) + ")";
        const std::vector<std::string> calls = Calls();
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), line)) << lang << "\n" << Join(calls);
        m->OnSpeakStatus(204, 0, 0, 0);
        Calls();
    }
}

// A broadcast or a media file that ends takes its picture out of a viewer's
// main area: the area shows the documents, as the sender's own stop leaves
// hers; a main area that showed something else keeps it.
TEST_F(RoomEventTest, AnEndedShareLeavesTheViewersMainAreaOnTheDocuments)
{
    Open();
    struct Case {
        const char* what;
        WORD type;
        BYTE areaBefore, areaAfter;
    } cases[] = {
        {"broadcast shown", 264, 16, 4}, {"broadcast, video shown", 264, 2, 2}, {"broadcast, media shown", 264, 8, 8},
        {"media shown", 266, 8, 4},      {"media, video shown", 266, 2, 2},     {"media, broadcast shown", 266, 16, 16},
    };
    for (const Case& c : cases) {
        m->m_bScreenBroadcast = 2;
        m->m_wScreenSenderID = 204;
        m->m_bMediaShare = 2;
        m->m_wMediaSharerID = 204;
        m->m_LayoutState.bMainArea = c.areaBefore;
        const BYTE off[8] = {};
        m->OnTransmitData(204, 12, c.type, off, sizeof off);
        EXPECT_EQ(c.areaAfter, m->m_LayoutState.bMainArea) << c.what;
        EXPECT_EQ(c.type == 264 ? 0 : 2, m->m_bScreenBroadcast) << c.what;
        EXPECT_EQ(c.type == 266 ? 0 : 2, m->m_bMediaShare) << c.what;
        Calls();
    }
}

TEST_F(RoomEventTest, RelayedRecordsReachTheirReceiverOnlyWhenWholeAndFromTheirSender)
{
    Open();
    // Rights 17 and 18 (other participants' devices and cameras) are the
    // chair's; Farah is chair, Emil an attendee.
    m->m_pConfConfig[16] = 1;
    m->m_pConfConfig[17] = 1;
    m->m_pUserList->Lock();
    Record(208)->bUserType = 0;
    m->m_pUserList->Unlock();
    const char* id36 = "0123456789abcdef0123456789abcdef0123";
    auto viewing = [](WORD who) {
        return [who](GMnFrm* f) {
            f->m_bScreenBroadcast = 2;
            f->m_wScreenSenderID = who;
        };
    };
    const RelayCase cases[] = {
        {"256", 256, 204, Sized(4), {}, {}},
        {"chat",
         257,
         204,
         Bytes({0, 0, 0, 0, 'h', 0, 'i', 0}),
         {"CDlgChat.OnRecvChatMsg(12, 204, 8 bytes)"},
         {"CDlgChat.OnRecvChatMsg(12, 204, 7 bytes)"}},
        {"device parameters asked",
         259,
         208,
         Sized(1),
         {"CDlgDevice.OnHandleGetParam(208)"},
         {"CDlgDevice.OnHandleGetParam(208)"},
         204},
        {"device parameters",
         260,
         204,
         Sized(2849),
         {"CDlgDevice.OnHandleRespParam(2849 bytes)"},
         {"CDlgDevice.OnHandleRespParam(2848 bytes)"}},
        {"device parameters set",
         261,
         208,
         Sized(87),
         {"CDlgDevice.OnHandleSetParam(87 bytes)"},
         {"CDlgDevice.OnHandleSetParam(86 bytes)"},
         204},
        {"262", 262, 204, Sized(4), {}, {}},
        {"camera command", 263, 208, Bytes({1, 3}), {"CDlgDevice.ControlCamera(1, 3)"}, {}, 204},
        {"screen broadcast on",
         264,
         204,
         Bytes({1, 0, 204, 0, 1, 2, 3, 4}),
         {"CDlgAppShare.StartView(204, key)", "CDlgChat.AddSystemMessage(Receiving a screen broadcast.)"},
         {},
         200},
        {"screen broadcast off",
         264,
         204,
         Bytes({0, 0, 0, 0, 0, 0, 0, 0}),
         {"CDlgAppShare.SetReconnect(1)", "CDlgChat.AddSystemMessage(The screen broadcast ended.)"},
         {},
         200,
         viewing(204)},
        {"265", 265, 204, Sized(4), {}, {}},
        {"media share on",
         266,
         204,
         Bytes({1, 0, 204, 0, 9, 9, 9, 9}),
         {"CDlgMediaShare.StartRecv(204, key)", "CDlgChat.AddSystemMessage(Receiving a shared media file.)"},
         {},
         200},
        {"media share again",
         266,
         204,
         Bytes({2, 0, 204, 0, 9, 9, 9, 9}),
         {"CDlgMediaShare.RestartRecv(204, key)", "CDlgChat.AddSystemMessage(Receiving the shared media file again.)"},
         {},
         200},
        {"media share off",
         266,
         204,
         Bytes({0, 0, 0, 0, 0, 0, 0, 0}),
         {"CDlgMediaShare.StopRecv()", "CDlgChat.AddSystemMessage(The shared media file ended.)"},
         {},
         200,
         [](GMnFrm* f) { f->m_wMediaSharerID = 204; }},
        {"screen control granted", 267, 204, Bytes({1}), {"CDlgAppShare.EnableControl(1)"}, {}, 200, viewing(204)},
        {"remote control asked", 268, 204, Bytes({1}), {"CDlgRemoteControl.OnControlRequest(204, Emil (demo), 1)"}, {}},
        {"remote control accepted",
         269,
         204,
         Bytes({1, 1, 2, 3, 4}),
         {"CDlgRemoteControl.OnControlReply(1, 204, key)",
          "CDlgChat.AddSystemMessage(Emil (demo) accepted remote assistance.)",
          "Notice(Emil (demo) accepted remote assistance.)"},
         {},
         200,
         [&](GMnFrm*) { Remote()->m_wPeerID = 204; }},
        {"remote control ended",
         269,
         204,
         Bytes({2, 0, 0, 0, 0}),
         {"CDlgRemoteControl.StopRemoteControl()", "CDlgChat.AddSystemMessage(Emil (demo) ended remote assistance.)",
          "Notice(Emil (demo) ended remote assistance.)"},
         {},
         200,
         [&](GMnFrm*) { Remote()->m_wPeerID = 204; }},
        {"remote control refused (anyone may refuse)",
         269,
         200,
         Bytes({0, 0, 0, 0, 0}),
         {"CDlgChat.AddSystemMessage(Dana (demo) refused remote assistance.)",
          "Notice(Dana (demo) refused remote assistance.)"},
         {}},
        {"file offer",
         270,
         204,
         Offer(id36, "a.txt"),
         {"CDlgFileTransfer.Show", "CDlgFileTransfer.OnFileOffer(48 bytes, 204)"},
         {}},
        {"file offer withdrawn",
         270,
         204,
         Answer(1, id36),
         {"CDlgFileTransfer.OnOfferCancelled(" + std::string(id36) + ", 204)"},
         {}},
        {"upload under way",
         270,
         204,
         Answer(2, id36),
         {"CDlgFileTransfer.OnUploadStarted(" + std::string(id36) + ", 204)"},
         {}},
        {"file accepted",
         271,
         204,
         Answer(1, id36),
         {"CDlgFileTransfer.OnOfferAccepted(" + std::string(id36) + ", 204)"},
         {}},
        {"file refused, id without its zero",
         271,
         204,
         Answer(0, "0123456789abcdef0123456789abcdef0123XYZ"),
         {"CDlgFileTransfer.OnOfferRefused(" + std::string(id36) + ", 204)"},
         {}},
        // A record whose fields lack their zeros starts nothing: the failure
        // text in the system lines and the notice.
        {"room transfer",
         272,
         208,
         Sized(768),
         {"CDlgChat.AddSystemMessage(" + std::string(velmora::AcpLiteral("调用切换会议程序失败")) + ")",
          "Notice(" + std::string(velmora::AcpLiteral("调用切换会议程序失败")) + ")"},
         {},
         204},
        // Pages are followed from the presenter only.
        {"web share",
         273,
         204,
         Sized(10),
         {"CDlgWebShare.OnShareData(10 bytes)"},
         {"CDlgWebShare.OnShareData(9 bytes)"},
         208,
         [&](GMnFrm*) {
             m->m_pUserList->Lock();
             Record(204)->bLeadingStatus = 2;
             m->m_pUserList->Unlock();
         }},
        {"274", 274, 204, Sized(4), {}, {}},
    };
    for (const RelayCase& c : cases) {
        struct Variant {
            const char* what;
            WORD src;
            size_t len;
            std::vector<std::string> calls;
        };
        std::vector<Variant> variants = {{"exact", c.src, c.payload.size(), c.calls},
                                         {"one byte short", c.src, c.payload.size() - 1, c.shortCalls}};
        if (c.refused)
            variants.push_back({"refused sender", c.refused, c.payload.size(), {}});
        for (const Variant& v : variants) {
            const std::string row = std::string(c.name) + ", " + v.what;
            if (c.setup)
                c.setup(m);
            Calls();
            PlatformTest_TakeConsoleOutput();
            std::vector<BYTE> payload(c.payload.begin(), c.payload.begin() + long(v.len));
            ASSERT_TRUE(m_server.RelayFrom(v.src, 12, c.type, payload)) << row;
            const Handled h = PollUntilMarker(v.src);
            EXPECT_EQ(Join(v.calls), Join(h.calls)) << row;
            // Whatever a row did, the message text follows it in the log:
            // the lines logged while this record was handled.
            const std::string after = "\n" + h.log;
            const bool dropped = after.find("dropped") != std::string::npos;
            const bool expectDropped = v.calls.empty() &&
                (v.src == c.refused || (v.len < c.payload.size() && c.shortCalls.empty() && !c.calls.empty()));
            EXPECT_EQ(expectDropped, dropped) << row << "\n" << after;
            // The console shows the message in UTF-8 (the failure text of a
            // transfer is not ASCII).
            WCHAR wide[512] = {};
            char message8[1024] = {};
            ::MultiByteToWideChar(CP_ACP, 0, m->m_strMessage, -1, wide, 512);
            ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, message8, sizeof message8, nullptr, nullptr);
            const std::string message = message8;
            EXPECT_NE(std::string::npos, after.find("\n" + message + "\r\n")) << row << "\n" << after;
        }
    }
    // What the conference client never passes on (a sender it does not
    // list, a missing payload) is still refused here.
    Remote()->m_wPeerID = 204;
    const BYTE one[5] = {1, 0, 0, 0, 0};
    m->OnTransmitData(300, 12, 268, one, 1);
    m->OnTransmitData(300, 12, 269, one, 5);
    m->OnTransmitData(204, 12, 264, nullptr, 8);
    m->OnTransmitData(204, 12, 272, nullptr, 768);
    EXPECT_EQ(Join({}), Join(Calls()));
    std::string log = PlatformTest_TakeConsoleOutput();
    EXPECT_EQ(4, CountOf(log, "dropped")) << log;

    // A name of the full 64 characters (no terminating zero in the record)
    // is still a name.
    m->m_pUserList->Lock();
    memset(Record(200)->szUserName, 'N', sizeof Record(200)->szUserName);
    m->m_pUserList->Unlock();
    m->OnTransmitData(200, 12, 268, one, 1);
    m->OnSpeakStatus(200, 1, 0, 0);
    const std::string name(64, 'N');
    EXPECT_EQ(
        Join({"CDlgRemoteControl.OnControlRequest(200, " + name + ", 1)", "CDlgUserList.SetUserSpeakStatus(200, 1)",
              "CDlgChat.AddSystemMessage(Participant " + name + "(200) asks for the floor.)"}),
        Join(Calls()));

    // Asking sets whom the answer may come from; a refusal from that user
    // ends the wait, one from anyone else does not.
    Remote()->m_wPeerID = 0;
    m->SendRequestControl(204, 1);
    EXPECT_EQ(204, Remote()->GetPeerID());
    const BYTE no[5] = {0, 0, 0, 0, 0};
    m->OnTransmitData(200, 12, 269, no, 5);
    EXPECT_EQ(204, Remote()->GetPeerID());
    m->OnTransmitData(204, 12, 269, no, 5);
    EXPECT_EQ(0, Remote()->GetPeerID());
}

// The own removal as the server reports it: everything is released after
// the conference client's Poll has returned, then the box shows the
// reason, then the frame closes without a question.
class RemovalTest : public RoomEventTest {
protected:
    // Removes alice; the prompt box's text, and the log and flags seen
    // while it was open.
    void Remove(const std::string& reason, WORD left)
    {
        std::vector<BYTE> pl = {12, 0, BYTE(left), BYTE(left >> 8)};
        std::vector<BYTE> field(64, 0);
        memcpy(field.data(), reason.data(), std::min<size_t>(reason.size(), 63));
        pl.insert(pl.end(), field.begin(), field.end());
        PromptAnswer() = [this](const PromptCall&) {
            m_logAtBox = PlatformTest_TakeConsoleOutput();
            m_removedAtBox = m->m_bRemoved;
            m_closingAtBox = m->m_bClosing;
            return IDOK;
        };
        HWND frame = m_frame;
        ASSERT_TRUE(m_server.SendPacket(12, CMD_NTF_KICK_USER, 0, pl));
        ASSERT_TRUE(veltest::WaitUntil([&] {
            PlatformTest_AdvanceAndRun(50);
            return !::IsWindow(frame);
        }));
        m_frame = nullptr;
    }
    std::string m_logAtBox;
    int m_removedAtBox = -1;
    int m_closingAtBox = -1;
};

TEST_F(RemovalTest, EverythingIsReleasedBeforeTheBoxAndTheFrameClosesWithoutAQuestion)
{
    Open();
    // A long reason with what a format would choke on.
    const std::string reason = "Talking over the speaker 100% of the time %s %n %d, again and again!";
    Remove(reason, 5);
    ASSERT_EQ(1u, Prompts().size());
    EXPECT_EQ("Velmora", Prompts()[0].title);
    EXPECT_EQ("Removed from the room: " + reason.substr(0, 63) + " (back in 5 min).", Prompts()[0].message);
    EXPECT_EQ(0, Prompts()[0].seconds);
    EXPECT_EQ(0, Prompts()[0].mode);
    EXPECT_EQ(1, m_removedAtBox);
    EXPECT_EQ(0, m_closingAtBox);
    // Every step of the release came before the box, in order, once.
    size_t at = m_logAtBox.find("GMnFrm::OnKicked 5");
    ASSERT_NE(std::string::npos, at) << m_logAtBox;
    for (const char* step :
         {"GMnFram::Release 1,", "GMnFram::Release 4,", "GMnFram::Release 7,", "GMnFram::Release 14,",
          "GMnFram::Release 17,", "GMnFram::Release 15,", "GMnFram::Release 16,", "GMnFram::Release 18,"}) {
        size_t next = m_logAtBox.find(step, at);
        ASSERT_NE(std::string::npos, next) << step << "\n" << m_logAtBox;
        at = next;
    }
    EXPECT_EQ(1, CountOf(m_logAtBox, "GMnFram::Release 4,"));
    EXPECT_EQ(0, Polls().destroyedInside);
    std::string after = PlatformTest_TakeConsoleOutput();
    EXPECT_EQ(0, CountOf(after, "GMnFram::Release 4,")) << after;
    EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
}

TEST_F(RemovalTest, ATranslationThatTakesNoReasonGetsItJoined)
{
    Open();
    ::WritePrivateProfileString("StrInfo", "CTRLS_MES17", "Removed %d%% (%s)", g_strLangFile);
    Remove("noise", 3);
    ASSERT_EQ(1u, Prompts().size());
    EXPECT_EQ("Removed %d%% (%s) noise", Prompts()[0].message);
}

// The demo servers' scripted room, seen in alice's window: a participant
// joins, gets the floor, chats to everybody, presents, stops and leaves.
TEST_F(RoomEventTest, TheDemoScriptActsInTheWindow)
{
    const fs::path scenario = m_home / "scenario.ini";
    std::ofstream(scenario) << "[Server]\nVersion=1.0.0.1\nLocalMCU=1\n"
                               "[Users]\nalice=Aurora-7421,12,0\n"
                               "[Rooms]\n101=Project Aurora,20,3\n"
                               "[Roster]\n200=Dana (demo),1,1,1,1,1\n"
                               "[Script]\n0=join,212,Gina (demo)\n0=speak,212\n0=chat,212,Hello, everybody\n"
                               "0=present,212\n0=stop,212\n0=leave,212\n";
    int out[2];
    ASSERT_EQ(0, ::pipe(out));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string bin = std::string(VELMORA_BIN_DIR) + "/velmora-demo-servers";
    std::string arg = scenario.string();
    char* argv[] = {const_cast<char*>(bin.c_str()), arg.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ)) << bin;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    struct Stop {
        pid_t pid;
        int fd;
        ~Stop()
        {
            ::kill(pid, SIGTERM);
            EXPECT_EQ(veltest::ReapTrouble(pid), "") << "velmora-demo-servers";
            ::close(fd);
        }
    } stop{pid, out[0]};
    // Its port, then "ready".
    std::string printed;
    char buf[256];
    while (printed.find("ready\n") == std::string::npos) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << printed;
        printed.append(buf, size_t(n));
    }
    const size_t at = printed.find("conf-port ");
    ASSERT_NE(std::string::npos, at) << printed;
    std::ofstream(m_home / "Velmora.ini")
        << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << std::stoi(printed.substr(at + 10))
        << "\nClientTitle=Velmora\n";
    LogIn();
    OpenFrame();
    m = g_pMainFrm;
    const std::string last = "CDlgChat.AddSystemMessage(Participant(212) left the room.)";
    std::vector<std::string> calls;
    ASSERT_TRUE(veltest::WaitUntil([&] {
        PlatformTest_AdvanceAndRun(50);
        for (std::string& c : Calls())
            calls.push_back(std::move(c));
        return std::find(calls.begin(), calls.end(), last) != calls.end();
    })) << Join(calls);
    // From the join to the leave: the chat panel's calls about Gina, the
    // online count and the audio (the room's own start may still be under
    // way beside them).
    std::vector<std::string> seen;
    auto from = std::find(calls.begin(), calls.end(), "CDlgChat.AddUser(212)");
    auto to = std::find(calls.begin(), calls.end(), last);
    for (auto it = from; it < to + 1; ++it)
        if ((it->rfind("CDlgChat.", 0) == 0 && it->find("212") != std::string::npos) ||
            it->rfind("CDlgStatusBar.SetOnlineCount", 0) == 0 || it->find("Audio") != std::string::npos)
            seen.push_back(*it);
    const std::vector<std::string> expected = {
        "CDlgChat.AddUser(212)",
        "CDlgStatusBar.SetOnlineCount(3)",
        "CDlgChat.AddSystemMessage(Participant Gina (demo)(212) joined the room.)",
        "CDlgChat.AddSystemMessage(Participant Gina (demo)(212) has the floor.)",
        "Media.StartRecvAudio(212, 0)",
        "CDlgChat.OnRecvChatMsg(0, 212, 38 bytes)",
        "CDlgChat.AddSystemMessage(Participant Gina (demo)(212) became the presenter.)",
        "CDlgChat.AddSystemMessage(Participant Gina (demo)(212) stopped presenting.)",
        "CDlgChat.AddSystemMessage(Participant Gina (demo)(212) no longer has the floor.)",
        "Media.StopRecvAudio(212)",
        "CDlgChat.RemoveUser(212)",
        "CDlgStatusBar.SetOnlineCount(2)",
        "CDlgChat.AddSystemMessage(Participant(212) left the room.)",
    };
    EXPECT_EQ(Join(expected), Join(seen));
}

// Two clients: bob's real main window, and the chair alice (and the
// attendee carol) as conference clients of their own. Right 17 (another
// participant's devices) is the chair's only.
TEST_F(RoomEventTest, TheChairsClientReachesBobsWindowAndAnAttendeesDeviceRequestIsDropped)
{
    for (auto [name, password, id] : {std::tuple{"bob", "Borealis-3986", 16}, {"carol", "Cirrus-5510", 20}}) {
        confdouble::Account a;
        a.name = name;
        a.digest = MD5String(password);
        a.userId = WORD(id);
        a.userType = 1;
        m_server.AddAccount(a);
    }
    m_server.ConfInfo().bConfigInfo[16] = 1;
    LogIn("bob", "Borealis-3986");
    OpenFrame();
    m = g_pMainFrm;
    PlatformTest_AdvanceAndRun(250);
    // bob has cameras on channels 1 and 2 of three.
    m->m_pUserList->Lock();
    m->m_pUserList->FindUser(16)->device.bHasVideo = 0x06;
    m->m_pUserList->FindUser(16)->device.bVideoDevicesCount = 3;
    m->m_pUserList->Unlock();

    struct Peer {
        IConfManager* mgr = Zel_CreateConfManager();
        ~Peer() { Zel_DestroyConfManager(mgr); }
    } chair, carol;
    char ver[12];
    ASSERT_GE(chair.mgr->Connect("127.0.0.1", m_server.Port(), "1.0", ver, nullptr), 0);
    ASSERT_EQ(0, chair.mgr->Login(101, "alice", std::string(MD5String("Aurora-7421")).c_str(), 0));
    ASSERT_GE(carol.mgr->Connect("127.0.0.1", m_server.Port(), "1.0", ver, nullptr), 0);
    ASSERT_EQ(0, carol.mgr->Login(101, "carol", std::string(MD5String("Cirrus-5510")).c_str(), 0));
    std::vector<std::string> calls;
    std::string log;
    auto until = [&](const std::string& call) {
        return veltest::WaitUntil([&] {
            chair.mgr->Poll();
            carol.mgr->Poll();
            PlatformTest_AdvanceAndRun(50);
            log += PlatformTest_TakeConsoleOutput();
            for (std::string& c : Calls())
                calls.push_back(std::move(c));
            return std::find(calls.begin(), calls.end(), call) != calls.end() || log.find(call) != std::string::npos;
        });
    };
    Calls();
    PlatformTest_TakeConsoleOutput();

    // The floor: local audio goes to the recorder, the text is shown.
    ASSERT_TRUE(chair.mgr->AwardSpeak(16, 2));
    ASSERT_TRUE(until("Notice(You have the floor.)")) << Join(calls);
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "Media.SetRecordLocalAudio(1)")) << Join(calls);
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "CDlgChat.AddSystemMessage(You have the floor.)"));
    calls.clear();

    // Presenter: only the first channel with a camera is requested.
    ASSERT_TRUE(chair.mgr->AwardLeading(16, 2));
    ASSERT_TRUE(until("CDlgControlPanel.SetLeadState(2, 1)")) << Join(calls);
    std::vector<std::string> received;
    for (const std::string& c : calls)
        if (c.rfind("CDlgUserList.SetUserRecvVideo(", 0) == 0)
            received.push_back(c);
    EXPECT_EQ(std::vector<std::string>{"CDlgUserList.SetUserRecvVideo(17, 1)"}, received) << Join(calls);
    calls.clear();

    // The device parameters: from the attendee dropped, from the chair
    // taken to the device page.
    ASSERT_TRUE(carol.mgr->TransmitData(16, 259, nullptr, 0));
    ASSERT_TRUE(until("type 259 from 20, 0 bytes: sender without the device right, dropped")) << log;
    ASSERT_TRUE(chair.mgr->TransmitData(16, 259, nullptr, 0));
    ASSERT_TRUE(until("CDlgDevice.OnHandleGetParam(12)")) << Join(calls);
    EXPECT_EQ(1, CountOf(Join(calls), "OnHandleGetParam"));
}

// Pictures of what changes on screen: a participant with a 20-character
// Chinese name joins (a system line in the chat panel, the participant
// list and the online count), the own floor (its notice sliding in), and
// the removal box with a long reason; at 1280 x 1024 in both languages,
// saved to $VELMORA_ROOM_SHOTS when set. With a graphical session (Xvfb)
// the same pictures come from the SDL2 screen too, at 1280 x 1024 and
// 1024 x 768 (names with "_sdl").
TEST_F(RemovalTest, PicturesOfAJoinTheFloorAndTheRemovalBox)
{
    const char* dir = getenv("VELMORA_ROOM_SHOTS");
    // 20 characters, in the program's code page as the server sends names.
    const char* longName = velmora::AcpLiteral("欧阳慕容司马上官诸葛东方西门南宫北堂令狐");
    ASSERT_EQ(20, ::MultiByteToWideChar(CP_ACP, 0, longName, -1, nullptr, 0) - 1);
    for (const PicturePass& pass : PicturePasses(dir)) {
        SCOPED_TRACE(pass.tag);
        if (!EnterPicturePass(pass))
            continue;
        Prompts().clear();
        Open();
        if (CWnd* frame = m->GetParent())
            frame->MoveWindow(0, 0, pass.cx, pass.cy);
        if (!m->IsChatVisible())
            m->ToggleChatArea();
        PlatformTest_RunUntilIdle();
        EXPECT_TRUE(m->IsChatVisible());
        auto shot = [&](const std::string& name) {
            SavePassPicture(pass, dir, std::string(dir ? dir : "") + "/room_" + name + "_" + pass.tag + ".png");
        };
        // The join and the own floor, through the double.
        ST_USER_INFO u{};
        u.wUserID = 216;
        strcpy(u.szUserName, longName);
        u.bUserType = 1;
        u.device.bHasAudio = 1;
        m_server.JoinRosterUser(u);
        m->AwardSpeek(12, 2);
        // Until the floor's notice has slid in and holds.
        const std::string floor(LoadLangText("CTRLS_GETSPEAK"));
        ASSERT_TRUE(veltest::WaitUntil([&] {
            PlatformTest_AdvanceAndRun(20);
            CNoticeDlg* n = m->m_noticePopup.GetNotice();
            return n && std::string(n->GetText()) == floor && n->GetState() == CNoticeDlg::STATE_HOLD;
        }));
        auto* chat = dynamic_cast<CStandInChat*>(m->m_pChat->GetWnd());
        ASSERT_GE(chat->m_systemLines.size(), 2u);
        EXPECT_NE(std::string::npos, chat->m_systemLines[chat->m_systemLines.size() - 2].find(longName));
        EXPECT_NE(std::string::npos, chat->m_systemLines.back().find(floor));
        shot("join_and_floor");

        // The removal box, the real one, over the frame.
        SetPromptBoxRunner([&](const CString& title, const CString& message, int seconds, int mode, CWnd* parent) {
            Prompts().push_back({std::string(title), std::string(message), seconds, mode});
            auto* box = new CPromptDlg(title, message, seconds, mode, parent);
            EXPECT_TRUE(box->Create(IDD_PROMPT, parent));
            box->SetModal(FALSE);
            box->CenterWindow();
            PlatformTest_AdvanceAndRun(20);
            shot("removal_box");
            box->DestroyWindow();
            PlatformTest_RunUntilIdle();
            return IDOK;
        });
        m_server.LeaveRosterUser(216);  // a newcomer again in the next round
        Remove("Repeatedly talking over the speaker, again and again, all day", 15);
        ASSERT_EQ(1u, Prompts().size());
        LeavePicturePass(pass);
    }
}

// As a user meets it: bob's program, in its own process and headless, is
// removed by the chair's client; it shows the reason, ends by itself, and
// the server hears nothing more from it.
// bob's program in its own process, headless, logged in to the double.
class BobsProgramTest : public RoomEventTest {
protected:
    ChildProcess p;
    fs::path log;
    std::string Trace() { return veltest::ReadText(log.string()); }
    bool Logged(const char* text) { return Trace().find(text) != std::string::npos; }
    void StartBob()
    {
        confdouble::Account bob;
        bob.name = "bob";
        bob.digest = MD5String("Borealis-3986");
        bob.userId = 16;
        m_server.AddAccount(bob);
        std::ofstream(m_home / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << m_server.Port()
            << "\nPromptSeconds=1\nClientTitle=Velmora\n";
        fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", m_home / "skins");
        setenv("VELMORA_DISPLAY", "headless", 1);
        log = m_home / "log" / "Velmora.log";
        ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "bob", "-", "101"}));
        p.Send("Borealis-3986");
    }
    // alice, the chair, in a conference client of the test's own.
    IConfManager* Chair()
    {
        IConfManager* chair = Zel_CreateConfManager();
        char ver[12];
        EXPECT_GE(chair->Connect("127.0.0.1", m_server.Port(), "1.0", ver, nullptr), 0);
        EXPECT_EQ(0, chair->Login(101, "alice", std::string(MD5String("Aurora-7421")).c_str(), 0));
        return chair;
    }
};

TEST_F(BobsProgramTest, BobsProgramRemovedByTheChairEndsByItself)
{
    ASSERT_NO_FATAL_FAILURE(StartBob());
    ASSERT_TRUE(veltest::WaitUntil([&] { return Logged("OrvAp::IntIntnce 7"); }, 30000)) << Trace();
    ASSERT_TRUE(m_server.WaitForLoggedIn(1, 10000));

    IConfManager* chair = Chair();
    ASSERT_TRUE(chair->KickUser(16, 5, "Off-topic, again"));
    // bob's connection closes; the chair's stays.
    EXPECT_TRUE(veltest::WaitUntil(
        [&] {
            chair->Poll();
            return m_server.OpenConnections() == 1;
        },
        30000));
    EXPECT_TRUE(
        veltest::WaitUntil([&] { return Logged("XMainFrame::OnDestroy") || Logged("GMnFram::Release 18,"); }, 30000))
        << Trace();
    const int requests = m_server.RequestCount(CMD_REQ_HEARTBEAT) + m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    int st = p.Finish();
    Zel_DestroyConfManager(chair);
    ASSERT_TRUE(WIFEXITED(st)) << p.Output() << Trace();
    EXPECT_EQ(0, WEXITSTATUS(st)) << p.Output() << Trace();
    const std::string out = Trace();
    size_t at = out.find("GMnFrm::OnKicked 5");
    ASSERT_NE(std::string::npos, at) << out;
    at = out.find("GMnFram::Release 16,", at);
    ASSERT_NE(std::string::npos, at) << out;
    EXPECT_NE(std::string::npos, out.find("Removed from the room: Off-topic, again (back in 5 min).", at)) << out;
    EXPECT_EQ(1, CountOf(out, "GMnFram::Release 4,"));
    EXPECT_EQ(requests, m_server.RequestCount(CMD_REQ_HEARTBEAT) + m_server.RequestCount(CMD_REQ_TRANSMIT_DATA));
}

// The chair removes bob while his start-up shows the box of a microphone
// that would not open: the box's message loop runs the removal, which
// releases and closes his window. When the box ends, the start-up stops
// there: no whiteboard or stream server is logged in to for a program that
// has left the room, and nothing more is made for the closed window.
TEST_F(BobsProgramTest, RemovedWhileTheStartUpShowsADeviceBox)
{
    // No sound driver: the microphone does not open, and the start-up says
    // so in a box that closes itself after 5 s.
    const char* driver = getenv("SDL_AUDIODRIVER");
    const std::string kept = driver ? driver : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    StartBob();
    if (driver)
        setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_FALSE(HasFatalFailure());
    IConfManager* chair = Chair();
    ASSERT_TRUE(m_server.WaitForLoggedIn(2, 30000));
    // The capture has been asked for: the box comes next on bob's window
    // thread, which runs no message before it, so the removal is handled
    // inside the box.
    ASSERT_TRUE(veltest::WaitUntil([&] { return Logged("GCDlgDevice::GStartAVCapture 3"); }, 30000)) << Trace();
    ASSERT_TRUE(chair->KickUser(16, 5, "Off-topic, again"));
    const int st = p.FinishWithin(30000);
    Zel_DestroyConfManager(chair);
    const std::string out = Trace();
    ASSERT_TRUE(WIFEXITED(st)) << p.Output() << out;
    EXPECT_EQ(0, WEXITSTATUS(st)) << p.Output() << out;
    const size_t kicked = out.find("GMnFrm::OnKicked 5");
    ASSERT_NE(std::string::npos, kicked) << out;
    // The removal came while the box was up, before the media start returned.
    const size_t mediaDone = out.find("OrvMinFrm::InitEx MdaInit End");
    ASSERT_NE(std::string::npos, mediaDone) << out;
    EXPECT_LT(kicked, mediaDone) << out;
    EXPECT_EQ(std::string::npos, out.find("InitEx WBLogin Begin")) << out;
    EXPECT_EQ(std::string::npos, out.find("InitEx StreamLogin Begin")) << out;
    EXPECT_EQ(std::string::npos, out.find("Focus wnd Name:")) << out;
    EXPECT_EQ(1, CountOf(out, "GMnFram::Release 4,"));
}

// The room's notifications as the double sends them, through the
// conference client (libconfcore.so) to the handlers: each row the calls
// in order.
struct WireCase {
    const char* name;
    WORD cmd;
    WORD result;
    std::vector<BYTE> payload;
    std::vector<std::string> calls;
};

// What a room setting without recording brings: private chat, recording and
// file sending off, every video window's local recording stopped, and the
// control panel's rights redrawn when they changed.
std::vector<std::string> LocalRecordingOff(bool rightsChanged)
{
    std::vector<std::string> calls = {"CDlgChat.EnableRecipient(0)", "CDlgControlPanel.EnableRecordButton(0)",
                                      "CDlgFileTransfer.EnableSendButton(0)", "CDlgControlPanel.SetRecordState(0)"};
    for (int i = 0; i < 17; i++)
        calls.push_back("XDlgBase#" + std::to_string(i) + ".StopLocalRecord()");
    if (rightsChanged)
        calls.push_back("CDlgControlPanel.UpdateRights()");
    return calls;
}

TEST_F(RoomEventTest, RoomNotificationsReachTheHandlersThroughTheConferenceClient)
{
    Open();
    Entry(204)->bHasVideo = 0x03;
    const WireCase cases[] = {
        {"lock",
         CMD_NTF_LOCK_CONF,
         0,
         Bytes({1}),
         {"CDlgChat.AddSystemMessage(The room is locked: nobody else can join.)"}},
        {"chair mode",
         CMD_NTF_CONF_MODE,
         0,
         Bytes({1}),
         {"CDlgChat.AddSystemMessage(The room is now in chair mode.)", "CDlgControlPanel.UpdateRights()",
          "CDlgStatusBar.SetConfMode(1)"}},
        {"free mode",
         CMD_NTF_CONF_MODE,
         0,
         Bytes({0}),
         {"CDlgChat.AddSystemMessage(The room is now in free mode.)", "CDlgControlPanel.UpdateRights()",
          "CDlgStatusBar.SetConfMode(0)"}},
        {"another gets the floor",
         CMD_NTF_SPEAK_STATUS,
         0,
         Bytes({204, 0, 2, 77, 0, 0, 0, 1}),
         {"CDlgUserList.SetUserSpeakStatus(204, 2)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) has the floor.)", "Media.StartRecvAudio(204, 77)"}},
        {"another loses the floor",
         CMD_NTF_SPEAK_STATUS,
         0,
         Bytes({204, 0, 0, 0, 0, 0, 0, 2}),
         {"CDlgUserList.SetUserSpeakStatus(204, 0)",
          "CDlgChat.AddSystemMessage(Participant Emil (demo)(204) no longer has the floor.)",
          "Media.StopRecvAudio(204)"}},
        {"another becomes chair",
         CMD_NTF_USER_TYPE,
         0,
         Bytes({204, 0, 0}),
         {"CDlgChat.AddSystemMessage(Participant Emil (demo)(204) became the chair.)",
          "CDlgUserList.SetUserType(204, 0)"}},
        {"a camera broadcast",
         CMD_NTF_VIDEO_STATUS,
         0,
         Bytes({200, 0, 55, 0, 0, 0, 1}),
         {"CDlgUserList.SetUserBroadcastVideo(200, 1)", "XDlgBase#1.SetMediaID(200)", "XDlgBase#1.SetRecvParam(***)",
          "Media.StartRecvVideo(200, 55)",
          "CDlgChat.AddSystemMessage(The chair broadcasts the video of Dana (demo)(200) to everybody.)",
          "CDlgUserList.SetUserRecvVideo(200, 1)"}},
        {"a refused broadcast",
         CMD_NTF_VIDEO_STATUS,
         1,
         Bytes({200, 0, 0, 0, 0, 0, 1}),
         {"CDlgChat.AddSystemMessage(Broadcast of the video of Dana (demo)(200) - failed)"}},
        {"a video received",
         CMD_RSP_RECV_VIDEO,
         0,
         Bytes({201, 0, 9, 0, 0, 0}),
         {"XDlgBase#2.SetMediaID(201)", "XDlgBase#2.SetRecvParam(***)", "Media.StartRecvVideo(201, 9)",
          "CDlgChat.AddSystemMessage(Receive the video of Dana (demo)(201) - done.)",
          "CDlgUserList.SetUserRecvVideo(201, 1)"}},
        {"a video without source",
         CMD_RSP_RECV_VIDEO,
         4108,
         Bytes({202, 0, 0, 0, 0, 0}),
         {"CDlgChat.AddSystemMessage(Receive the video of Dana (demo)(202) - failed:no camera sends on this channel)"}},
        {"the chair refused",
         CMD_RSP_OBTAIN_CHAIR,
         1,
         {},
         {"CDlgChat.AddSystemMessage(Your request to become the chair was refused.)",
          "Notice(Your request to become the chair was refused.)"}},
        {"setting 1 changed", CMD_NTF_CONF_CONFIGINFO, 0, Bytes({1, 1, 0, 0, 1, 0, 1}), LocalRecordingOff(true)},
        {"setting 1 the same", CMD_NTF_CONF_CONFIGINFO, 0, Bytes({1, 1, 0, 0, 1, 0, 1}), LocalRecordingOff(false)},
        {"a camera gone",
         CMD_NTF_UPDATE_DEVICE,
         0,
         Bytes({204, 0, 1, 1, 2, 0, 1, 0}),
         {"Media.StopRecvVideo(205)", "CDlgUserList.SetUserBroadcastVideo(205, 0)",
          "CDlgUserList.SetUserRecvVideo(205, 0)", "CDlgUserList.UpdateUser(204)"}},
        {"a participant leaves",
         CMD_NTF_USER_LEAVE,
         0,
         Bytes({208, 0, 0}),
         {"CDlgChat.RemoveUser(208)", "CDlgUserList.RemoveUser(208)", "Media.StopRecvVideo(208)",
          "Media.StopRecvVideo(209)", "Media.StopRecvVideo(210)", "Media.StopRecvVideo(211)",
          "CDlgFileTransfer.OnUserLeave(208)", "CDlgStatusBar.SetOnlineCount(3)",
          "CDlgChat.AddSystemMessage(Participant(208) left the room.)"}},
    };
    const int transmits = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    for (const WireCase& c : cases) {
        Calls();
        ASSERT_TRUE(m_server.SendPacket(12, c.cmd, c.result, c.payload)) << c.name;
        EXPECT_EQ(Join(c.calls), Join(PollUntilMarker().calls)) << c.name;
    }
    // alice is not the presenter: no layout state went out.
    EXPECT_EQ(transmits, m_server.RequestCount(CMD_REQ_TRANSMIT_DATA));
}

// A rotation swap, posted by the rotation's thread, runs on the
// user-interface thread: the window is emptied and the old receipt stopped
// before the new one starts with the rotation's parameter, the layout state
// carries the new id, the panel marks both ids and the old id goes back to
// the rotation.
TEST_F(RoomEventTest, ARotationSwapPostedFromItsThreadRunsOnTheWindowsThreadInOrder)
{
    Open();
    m->OnRecvVideoResult(209, 0, 77);
    int index = -1;
    for (int i = 0; i < 17 && index < 0; i++)
        if (m->m_pVideoWnd[i] && m->m_pVideoWnd[i]->GetMediaID() == 209)
            index = i;
    ASSERT_GE(index, 0);
    IVideoWindow* w = m->m_pVideoWnd[index];
    const std::string name = "XDlgBase#" + std::to_string(index);
    Calls();
    ASSERT_TRUE(PostRotationSwap(m, w, 206));
    EXPECT_TRUE(Calls().empty()) << "nothing before the window's thread takes the post";
    PlatformTest_RunUntilIdle();
    // The clock moved on: the timers' calls are not looked at here.
    std::vector<std::string> calls;
    for (std::string& c : Calls())
        if (c.rfind("XDlgBase", 0) == 0 || c.rfind("Media.", 0) == 0 || c.find("SetUserRecvVideo") != std::string::npos)
            calls.push_back(std::move(c));
    const std::vector<std::string> want = {name + ".SetMediaID(0)",
                                           "Media.StopRecvVideo(209)",
                                           "Media.StartRecvVideo(206, 1129923328)",
                                           name + ".SetMediaID(206)",
                                           name + ".SetRecvParam(***)",
                                           "CDlgUserList.SetUserRecvVideo(209, 0)",
                                           "CDlgUserList.SetUserRecvVideo(206, 1)"};
    EXPECT_EQ(want, calls) << Join(calls);
    EXPECT_EQ(206, w->GetMediaID());
    EXPECT_EQ(206, m->m_LayoutState.wMediaID[index]);
    EXPECT_EQ(std::vector<WORD>{209}, m->GetVideoCycle()->GetQueue());
    // A swap the rotation no longer waits for: nothing happens.
    Calls();
    ::PostMessage(m->m_hWnd, WM_CYCLE_SWAP, WPARAM(0x5A5A), LPARAM(208));
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(Calls().empty());
}

// The video windows' media ids belong to the window's thread and take no
// lock: a call from another thread ends the program instead of racing.
TEST_F(RoomEventTest, VideoWindowIdsChangedFromAnotherThreadEndTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Open();
    EXPECT_DEATH(
        {
            std::thread other([&] { m->AttachVideo(206, 1); });
            other.join();
        },
        "");
    EXPECT_EQ(-1, m->FindVideoIndex(0, 206));
}

// ---- a rotation swap still queued when the room goes ----------------------------------------

// Calls that reached a video window after it was deleted.
std::vector<std::string>& CallsOnDeleted()
{
    static std::vector<std::string> calls;
    return calls;
}

// A video window whose storage outlives its deletion: the deleted window is
// rebuilt in place as a marked one, so that a call through a stale pointer
// is recorded instead of reading freed memory. Bury frees them all.
class KeptVideoWindow final : public CStandInVideoWindow {
public:
    KeptVideoWindow() = default;
    static void operator delete(void* p)
    {
        Graves().push_back(p);
        new (p) KeptVideoWindow(true);
    }
    static void Bury()
    {
        for (void* p : Graves()) {
            static_cast<KeptVideoWindow*>(p)->~KeptVideoWindow();
            ::operator delete(p);
        }
        Graves().clear();
    }
    CWnd* GetWnd() override { return Reached("GetWnd") ? this : nullptr; }
    int GetIndex() override { return Reached("GetIndex") ? CStandInVideoWindow::GetIndex() : -1; }
    WORD GetMediaID() override { return Reached("GetMediaID") ? CStandInVideoWindow::GetMediaID() : 0; }
    void SetMediaID(WORD id) override
    {
        if (Reached("SetMediaID"))
            CStandInVideoWindow::SetMediaID(id);
    }

private:
    explicit KeptVideoWindow(bool deleted) : m_bDeleted(deleted) {}
    static std::vector<void*>& Graves()
    {
        static std::vector<void*> graves;
        return graves;
    }
    // False, and the call recorded, when the window was deleted.
    bool Reached(const char* what)
    {
        if (m_bDeleted)
            CallsOnDeleted().push_back(what);
        return !m_bDeleted;
    }
    bool m_bDeleted = false;
};

class KeptWindowFactory : public CStandInFactory {
public:
    IVideoWindow* CreateVideoWindow(CWnd* pMainDlg) override
    {
        auto* w = new KeptVideoWindow;
        if (w->CreatePanel(pMainDlg, FALSE))
            return w;
        delete w;
        return nullptr;
    }
};

class ReleasedSwapTest : public RoomEventTest {
protected:
    void SetUp() override
    {
        RoomEventTest::SetUp();
        CallsOnDeleted().clear();
        SetPanelFactory(&m_factory);
    }
    void TearDown() override
    {
        RoomEventTest::TearDown();
        SetPanelFactory(nullptr);
        KeptVideoWindow::Bury();
    }
    KeptWindowFactory m_factory;
};

// The rotation has posted a swap when the link breaks: the failed poll
// releases the room, deleting the video windows, and the "disconnected" box
// runs a message loop that takes the post. It finds no window to swap.
TEST_F(ReleasedSwapTest, ASwapQueuedWhenALostLinkReleasesTheRoomNeverReachesADeletedWindow)
{
    Open();
    IVideoWindow* w = m->m_pVideoWnd[5];
    bool posted = false;
    // Inside the poll that fails: the rotation posts, then the link is gone.
    Polls().during = [&] { posted = PostRotationSwap(m, w, 206); };
    Polls().forced.push_back(-1);
    bool deletedAtBox = false;
    PromptAnswer() = [&](const PromptCall&) {
        deletedAtBox = m->m_pVideoWnd[5] == nullptr;
        MSG msg;
        while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessage(&msg);
        return IDOK;
    };
    HWND frame = m_frame;
    ASSERT_TRUE(veltest::WaitUntil([&] {
        PlatformTest_AdvanceAndRun(50);
        return !::IsWindow(frame);
    }));
    m_frame = nullptr;
    EXPECT_TRUE(posted);
    ASSERT_EQ(1u, Prompts().size());
    EXPECT_EQ(std::string(LoadLangText("CTRLS_DISCONNECT")), Prompts()[0].message);
    EXPECT_TRUE(deletedAtBox);
    EXPECT_EQ(std::vector<std::string>{}, CallsOnDeleted());
}

}  // namespace
}  // namespace maintest
