// The libraries' reports reach the main window as posted (code, value)
// messages from their own threads; the handler acts on the user-interface
// thread. The media control records the receives it is asked for.
#include "MainTestSupport.h"
#include "RelayRecords.h"

#include <thread>
#include <tuple>

namespace maintest {
namespace {

class ReceivingMedia : public FakeMediaControl {
public:
    BOOL StartRecvAudio(WORD id, DWORD key) override
    {
        Note("StartRecvAudio(" + std::to_string(id) + ", " + std::to_string(key) + ")");
        return TRUE;
    }
    BOOL StartRecvVideo(ST_RECV_VIDEO_PARAM p) override
    {
        Note("StartRecvVideo(" + std::to_string(p.wMediaID) + ", " + std::to_string(p.dwValue) + ")");
        return TRUE;
    }
};
IMediaControl* CreateReceiving(int)
{
    MediaCalls().push_back("create");
    return new ReceivingMedia;
}

class ServerEventTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
        SetMediaControlFactory(&CreateReceiving, &DestroyFakeMedia);
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        PlatformTest_RunUntilIdle();
        Chat()->m_systemLines.clear();
        MediaCalls().clear();
        StandInTakeCalls();
    }
    // Runs the observer on a thread of its own, as the libraries do, then
    // lets the user-interface thread handle what it posted.
    void FromForeignThread(const std::function<void()>& report)
    {
        std::thread t(report);
        t.join();
        PlatformTest_RunUntilIdle();
    }
    CStandInChat* Chat() { return dynamic_cast<CStandInChat*>(g_pMainFrm->m_pChat->GetWnd()); }
    std::vector<std::string> Lines() { return std::exchange(Chat()->m_systemLines, {}); }
    // The stand-ins' calls other than the chat's system lines (Lines has them).
    static std::vector<std::string> Acts()
    {
        std::vector<std::string> out;
        for (std::string& c : StandInTakeCalls())
            if (c.rfind("CDlgChat.AddSystemMessage(", 0) != 0)
                out.push_back(std::move(c));
        return out;
    }
    GMnFrm* m = nullptr;
};

TEST_F(ServerEventTest, SendingResultsShowTheirTextsAndOtherCodesChangeNothing)
{
    Open();
    struct Case {
        std::function<void(GMnFrm*)> report;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {[](GMnFrm* f) { f->OnStartSendAudio(TRUE); }, {"Starting to send audio...succeeded"}},
        {[](GMnFrm* f) { f->OnStartSendAudio(FALSE); }, {"Starting to send audio...failed"}},
        {[](GMnFrm* f) { f->OnStartSendVideo(13, TRUE); }, {"Starting to send video...succeeded"}},
        {[](GMnFrm* f) { f->OnStartSendVideo(13, FALSE); }, {"Starting to send video...failed"}},
        {[](GMnFrm* f) { f->OnStopSendAudio(TRUE); }, {"Stopping audio sending...succeeded"}},
        {[](GMnFrm* f) { f->OnStopSendAudio(FALSE); }, {"Stopping audio sending...failed"}},
        {[](GMnFrm* f) { f->OnStopSendVideo(12, TRUE); }, {"Stopping video sending...succeeded"}},
        {[](GMnFrm* f) { f->OnStopSendVideo(12, FALSE); }, {"Stopping video sending...failed"}},
        {[](GMnFrm* f) { f->OnDocTreeNotify(3, 0); }, {"The document could not be renamed."}},
        {[](GMnFrm* f) { f->OnDocTreeNotify(9, 0); }, {}},
        {[](GMnFrm* f) { f->OnRCNotify(1); }, {}},
        {[](GMnFrm* f) { f->OnRCState(7, 0); }, {}},
        {[](GMnFrm* f) { f->OnRCPeerState(1, 0); }, {}},
        {[](GMnFrm* f) { f->OnWBEvent(1, 0); }, {}},
        {[](GMnFrm* f) { f->OnRCConnect(0); }, {}},  // nobody broadcasts
        {[](GMnFrm* f) { f->OnServerEvent(0x4711, 1); }, {}},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        FromForeignThread([&] { cases[i].report(m); });
        EXPECT_EQ(cases[i].lines, Lines()) << "case " << i;
        if (!cases[i].lines.empty()) {
            EXPECT_EQ(cases[i].lines.back(), std::string(m->m_strMessage)) << "case " << i;
        }
        EXPECT_EQ(std::vector<std::string>{}, Acts()) << "case " << i;
    }
    EXPECT_EQ(0, m->m_bScreenBroadcast);
    FromForeignThread([&] { m->OnLoginResult(TRUE); });
    EXPECT_EQ(1, m->m_nMediaLoginResult);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(ServerEventTest, WhiteboardAndRemoteControlEvents)
{
    Open();
    // Only the whiteboard's login event refreshes the document panel.
    FromForeignThread([&] { m->OnWBEvent(2, 1); });
    EXPECT_EQ(std::vector<std::string>{"CDlgDocPanel.RefreshLists()"}, Acts());
    EXPECT_TRUE(Lines().empty());

    // A sender named in the private data is viewed, not the own id.
    const WORD own = m->m_pConfInfo->wUserID;
    auto announce = [&](WORD sender, DWORD key) {
        memcpy(m->m_pConfPrivateData, &sender, 2);
        memcpy(m->m_pConfPrivateData + 2, &key, 4);
    };
    announce(own, 77);
    FromForeignThread([&] { m->OnRCConnect(0); });
    EXPECT_TRUE(Acts().empty());
    announce(204, 0);
    FromForeignThread([&] { m->OnRCConnect(0); });
    EXPECT_TRUE(Acts().empty());
    announce(999, 77);  // not in the room
    FromForeignThread([&] { m->OnRCConnect(0); });
    EXPECT_TRUE(Acts().empty());
    announce(204, 77);
    FromForeignThread([&] { m->OnRCConnect(1); });
    EXPECT_TRUE(Acts().empty());
    FromForeignThread([&] { m->OnRCConnect(0); });
    EXPECT_EQ(std::vector<std::string>{"CDlgAppShare.StartView(204, key)"}, Acts());
    EXPECT_EQ(2, m->m_bScreenBroadcast);
    EXPECT_TRUE(Lines().empty());

    FromForeignThread([&] { m->OnRCState(1, 0); });
    EXPECT_EQ(std::vector<std::string>{"CDlgAppShare.Reconnect()"}, Acts());
    EXPECT_EQ(std::vector<std::string>{"Receiving a screen broadcast"}, Lines());
    FromForeignThread([&] { m->OnRCState(2, 0); });
    EXPECT_EQ(std::vector<std::string>{"CDlgAppShare.SetReconnect(0)"}, Acts());
    EXPECT_EQ(std::vector<std::string>{"The screen broadcast has ended"}, Lines());

    // The peer state 3: the own broadcast is announced to everybody.
    const int sent = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    m->m_pConfInfo->GwScrnPwd = 0xC0FFEE;
    FromForeignThread([&] { m->OnRCPeerState(3, 0); });
    ASSERT_TRUE(m_server.WaitForRequests(CMD_REQ_TRANSMIT_DATA, sent + 1, 5000));
    std::vector<BYTE> req = m_server.LastRequest(CMD_REQ_TRANSMIT_DATA);
    ASSERT_GE(req.size(), sizeof(ST_SCREEN_BROADCAST));
    ST_SCREEN_BROADCAST r;
    memcpy(&r, req.data() + req.size() - sizeof r, sizeof r);
    EXPECT_EQ(1, r.bOn);
    EXPECT_EQ(own, r.wUserID);
    EXPECT_EQ(0xC0FFEEu, r.dwKey);
    EXPECT_EQ(1, m->m_bScreenBroadcast);
    EXPECT_EQ(std::vector<std::string>{"Screen broadcast started"}, Lines());
}

// A broadcast announced before the screen server's link is in (the deferred
// start logs in to it after the room's first records; longer on a busy
// machine) is viewed once the link is in, and only while it still runs.
TEST_F(ServerEventTest, ABroadcastAnnouncedBeforeTheScreenLinkIsViewedOnceTheLinkIsIn)
{
    Open();
    auto* share = dynamic_cast<CStandInAppShare*>(m->m_pAppShare);
    ASSERT_TRUE(share);
    const struct {
        const char* name;
        BOOL linkIn;     // what the view's start answers when the record comes
        bool endsFirst;  // the broadcast ends before the link is in
        LPARAM login;    // the link's login result
        std::vector<std::string> atLogin;
    } cases[] = {
        {"no link yet", FALSE, false, 0, {"CDlgAppShare.StartView(204, key)"}},
        {"the link already in", TRUE, false, 0, {}},
        {"ended before the link", FALSE, true, 0, {}},
        {"the link's login failed", FALSE, false, 1, {}},
    };
    const BYTE on[] = {1, 0, 204, 0, 1, 2, 3, 4}, off[8] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        share->m_bViewOk = c.linkIn;
        m->OnTransmitData(204, 0, RECORD_SCREEN_BROADCAST, on, sizeof on);
        if (c.endsFirst)
            m->OnTransmitData(204, 0, RECORD_SCREEN_BROADCAST, off, sizeof off);
        EXPECT_EQ("CDlgAppShare.StartView(204, key)", Acts().at(0));
        FromForeignThread([&] { m->OnRCConnect(c.login); });
        EXPECT_EQ(c.atLogin, Acts());
        // Ended, for the next case.
        m->OnTransmitData(204, 0, RECORD_SCREEN_BROADCAST, off, sizeof off);
        Acts();
        Lines();
    }
}

TEST_F(ServerEventTest, TransportReadyReceivesSpeakersAndBroadcastChannelsEachTime)
{
    // 200 speaks and broadcasts channels 0 and 2 of its 3 cameras; 204
    // claims channels 0-7 of 6 cameras (only 4 exist); 208 is silent.
    Open();
    const WORD own = m->m_pConfInfo->wUserID;
    auto set = [&](WORD id, BYTE speak, BYTE video, BYTE cams, DWORD key) {
        ST_USER_INFO* u = m->m_pUserList->FindUser(id);
        ASSERT_NE(nullptr, u) << id;
        u->bSpeakStatus = speak;
        u->bVideoStatus = video;
        u->device.bVideoDevicesCount = cams;
        u->dwMediaKey = key;
    };
    set(200, 2, 0x05, 3, 1000);
    set(204, 0, 0xFF, 6, 2000);
    set(208, 1, 0x00, 0, 3000);
    set(own, 2, 0x01, 1, 4000);  // never received from itself
    for (int round = 0; round < 2; round++) {
        FromForeignThread([&] { m->OnTransportMode(TRUE); });
        std::vector<std::string> want = {
            "StartRecvAudio(200, 1000)", "StartRecvVideo(200, 1000)", "StartRecvVideo(202, 1000)",
            "StartRecvVideo(204, 2000)", "StartRecvVideo(205, 2000)", "StartRecvVideo(206, 2000)",
            "StartRecvVideo(207, 2000)",
        };
        EXPECT_EQ(want, MediaCalls()) << "round " << round;
        MediaCalls().clear();
        EXPECT_EQ(1, m->m_bMediaConnected);
        EXPECT_EQ(std::vector<std::string>{"Connected to the media server."}, Lines());
        std::vector<std::string> calls = Acts();
        for (const char* c : {"CDlgUserList.SetUserRecvVideo(200, 1)", "CDlgUserList.SetUserRecvVideo(207, 1)"})
            EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), c)) << c;
        EXPECT_EQ(17, std::count_if(calls.begin(), calls.end(),
                                    [](const std::string& c) { return c.find(".ReopenVideo(control)") != std::string::npos; }));
    }
}

TEST_F(ServerEventTest, OwnChannelsWithoutControlStartNothingAndDeviceStateIsSentOnce)
{
    Open();
    const WORD own = m->m_pConfInfo->wUserID;
    EXPECT_EQ(1, m->MediaVdoRecv(WORD(own + 2), 5));
    EXPECT_TRUE(MediaCalls().empty());
    EXPECT_EQ(1, m->MediaVdoRecv(own, 5));  // camera 0 through control 0: the preview
    EXPECT_EQ(std::vector<std::string>{"StartRecvVideo(" + std::to_string(own) + ", 5)"}, MediaCalls());
    MediaCalls().clear();
    IMediaControl* main = m->m_pMainMediaCtrl;
    m->m_pMainMediaCtrl = nullptr;
    EXPECT_EQ(0, m->MediaVdoRecv(205, 5));
    m->m_pMainMediaCtrl = main;
    EXPECT_TRUE(MediaCalls().empty());

    const int before = m_server.RequestCount(CMD_REQ_UPDATE_DEVICE);
    m->SetDeviceState(1, 1, 2, 0, 1, 0);
    m->SetDeviceState(1, 1, 2, 0, 1, 0);
    ASSERT_TRUE(m_server.WaitForRequests(CMD_REQ_UPDATE_DEVICE, before + 1, 5000));
    // 0xFF keeps a field; the first byte is always taken.
    m->SetDeviceState(1, 0xFF, 0xFF, 1, 0xFF, 0xFF);
    ASSERT_TRUE(m_server.WaitForRequests(CMD_REQ_UPDATE_DEVICE, before + 2, 5000));
    EXPECT_EQ(1, m->m_bHasAudio);
    EXPECT_EQ(2, m->m_bVideoDevicesCount);
    EXPECT_EQ(1, m->m_bVideoDeviceIndex);
    EXPECT_EQ(1, m->m_bAudioDevicesCount);
    m->SetDeviceState(1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(before + 2, m_server.RequestCount(CMD_REQ_UPDATE_DEVICE));
    std::vector<std::string> calls = Acts();
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "CDlgControlPanel.EnableSpeakButton(1)"));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "CDlgUserList.SetLocalDevices(1, 1, 2, 1, 1, 0)"));
}

TEST_F(ServerEventTest, StreamStatusActsOnTheUserInterfaceThread)
{
    Open();
    const WORD own = m->m_pConfInfo->wUserID;
    // Codes 3, 5 and 6 and an unknown one are only logged.
    for (int code : {3, 5, 6, 9})
        FromForeignThread([&] { m->OnStatus(code, 0); });
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(Acts().empty());
    std::string log = PlatformTest_TakeConsoleOutput();
    EXPECT_NE(std::string::npos, log.find("Reconnecting to the stream server failed"));

    FromForeignThread([&] { m->OnStatus(1, 5); });
    EXPECT_EQ(std::vector<std::string>{"Login to the stream server failed"}, Lines());

    // A share announced in the private data: flag at 12, sharer at 6, key at 8.
    auto announce = [&](BYTE on, WORD sharer, DWORD key) {
        memcpy(m->m_pConfPrivateData + 6, &sharer, 2);
        memcpy(m->m_pConfPrivateData + 8, &key, 4);
        m->m_pConfPrivateData[12] = on;
    };
    for (auto [on, sharer, key] : {std::tuple<BYTE, WORD, DWORD>{0, 204, 9}, {1, own, 9}, {1, 204, 0}, {1, 999, 9}}) {
        announce(on, sharer, key);
        FromForeignThread([&] { m->OnStatus(2, 0); });
        EXPECT_EQ(std::vector<std::string>{}, Acts()) << sharer;
    }
    announce(1, 204, 9);
    std::thread::id uiThread = std::this_thread::get_id();
    FromForeignThread([&] {
        EXPECT_NE(uiThread, std::this_thread::get_id());
        m->OnStatus(2, 0);
    });
    std::vector<std::string> calls = Acts();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "CDlgMediaShare.StartRecv(204, key)")) << ::testing::PrintToString(calls);
    EXPECT_EQ(2, m->m_bMediaShare);
    EXPECT_TRUE(Lines().empty());

    // A reconnect while not sharing sends nothing.
    const int sent = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    FromForeignThread([&] { m->OnStatus(4, 0); });
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(sent, m_server.RequestCount(CMD_REQ_TRANSMIT_DATA));
}

}  // namespace
}  // namespace maintest
