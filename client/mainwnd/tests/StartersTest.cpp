// The deferred start's logins, and what the local user switches on and off:
// screen broadcast, recording, media sharing; the banner in the private
// data. Real main window on the headless screen, stand-in panels, a fake
// media control, the conference double; the manual clock.
#include "ConfPrivateData.h"
#include "MainTestSupport.h"
#include "RelayRecords.h"

#include "../../../tape/RecFormat.h"
#include "deskshare.h"

#include <regex>
#include <thread>

#include "TestWait.h"
#include "platform_internal.h"

namespace maintest {
namespace {

// What the recorder under test was asked, shared by every recorder made.
struct RecorderLog {
    bool openOk = true;
    std::string path;
    std::vector<BYTE> info;
    std::vector<std::pair<int, std::string>> streams;
    std::vector<std::vector<BYTE>> commands;
    int closes = 0;
    // The screen recorder's calls in order ("start L,T,R,B", "rect ...", "stop", "destroy", "close").
    std::vector<std::string> screen;
    bool screenOk = true;
};
RecorderLog& Rec()
{
    static RecorderLog r;
    return r;
}

class TestRecorder : public IConfRecorder {
public:
    int Open(const char* szPath) override
    {
        Rec().path = szPath ? szPath : "";
        return Rec().openOk ? 1 : 0;
    }
    void SetFileInfo(const void* p, int n) override
    {
        Rec().info.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    }
    void AddStreamType(int id, const char* text) override { Rec().streams.emplace_back(id, text ? text : ""); }
    void Close() override
    {
        ++Rec().closes;
        Rec().screen.push_back("close");
    }
    void WriteCommand(DWORD dwFlags, const void* p, WORD n) override
    {
        EXPECT_EQ(1u, dwFlags);
        Rec().commands.emplace_back(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
    }
    IMediaRecordSink* GetRecordSink() override { return nullptr; }
    IXEStreamDataSink* GetStreamDataSink() override { return nullptr; }
    IScreenDataSink* GetScreenDataSink() override { return &m_screen; }

private:
    struct Sink : IScreenDataSink {
        void OnScreenData(DWORD, const BYTE*, int) override {}
    } m_screen;
};

std::string RectText(const char* what, const RECT* rc)
{
    return std::string(what) + " " + std::to_string(rc->left) + "," + std::to_string(rc->top) + "," +
           std::to_string(rc->right) + "," + std::to_string(rc->bottom);
}

// A screen recorder that, like the library's, refuses to start on an empty area.
class TestScreenRecorder final : public IScreenRecorder {
public:
    BOOL Start(const RECT* rc, IScreenDataSink* sink) override
    {
        Rec().screen.push_back(RectText("start", rc));
        return sink && rc->right > rc->left && rc->bottom > rc->top;
    }
    void SetRect(const RECT* rc) override { Rec().screen.push_back(RectText("rect", rc)); }
    void Stop() override { Rec().screen.push_back("stop"); }
};

class RecordingFactory : public CStandInFactory {
public:
    IConfRecorder* CreateConfRecorder() override { return new TestRecorder; }
    IScreenRecorder* CreateScreenRecorder() override
    {
        return Rec().screenOk ? new TestScreenRecorder : nullptr;
    }
    void DestroyScreenRecorder(IScreenRecorder* p) override
    {
        Rec().screen.push_back("destroy");
        delete static_cast<TestScreenRecorder*>(p);
    }
};

int s_cameras = 0;
int Cameras()
{
    return s_cameras;
}

class StartersTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        PlatformTest_UseManualClock();
        Rec() = RecorderLog{};
        SetPanelFactory(&m_factory);
        s_cameras = 0;
        SetVideoDeviceCounter(&Cameras);
        // Access values no log line may carry.
        CONFERENCE_INFO& ci = m_server.ConfInfo();
        ci.GwAVPwd = 0x6E5D4C3B;
        ci.GwDTPwd = 0x6E5D4C3C;
        ci.GwMdaPwd = 0x6E5D4C3D;
        ci.GwScrnPwd = 0x6E5D4C3E;
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        SetPanelFactory(nullptr);
        SetVideoDeviceCounter(nullptr);
        g_bModeTCP = 0;
    }
    void Open()
    {
        LogIn();
        OpenFrame();
        m = g_pMainFrm;
        ASSERT_NE(nullptr, m);
        PlatformTest_RunUntilIdle();
        Chat()->m_systemLines.clear();
        MediaCalls().clear();
        Devices().calls.clear();
        StandInTakeCalls();
    }
    CStandInChat* Chat() { return dynamic_cast<CStandInChat*>(g_pMainFrm->m_pChat->GetWnd()); }
    std::vector<std::string> Lines() { return std::exchange(Chat()->m_systemLines, {}); }
    // The last relayed record the double got: type and payload.
    std::pair<WORD, std::vector<BYTE>> LastRelayed()
    {
        std::vector<BYTE> p = m_server.LastRequest(CMD_REQ_TRANSMIT_DATA);
        if (p.size() < 18)
            return {};
        WORD len = WORD(p[16] | p[17] << 8);
        return {WORD(p[14] | p[15] << 8),
                std::vector<BYTE>(p.begin() + 18, p.begin() + 18 + std::min<size_t>(len, p.size() - 18))};
    }
    // Waits until the double has n more requests of cmd than at the mark.
    bool Wait(WORD cmd, int& mark, int n = 1)
    {
        bool ok = m_server.WaitForRequests(cmd, mark + n, 5000);
        mark = m_server.RequestCount(cmd);
        return ok;
    }
    std::vector<BYTE> Private(size_t from, size_t n)
    {
        const BYTE* p = m_server.ConfInfo().bPrivateData;
        return std::vector<BYTE>(p + from, p + from + n);
    }
    static std::vector<BYTE> Bytes(WORD id, DWORD key)
    {
        std::vector<BYTE> b(6);
        memcpy(b.data(), &id, 2);
        memcpy(b.data() + 2, &key, 4);
        return b;
    }
    static std::vector<BYTE> Record(BYTE first, WORD id, DWORD key)
    {
        std::vector<BYTE> b = {first, 0};
        std::vector<BYTE> rest = Bytes(id, key);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    }

    RecordingFactory m_factory;
    GMnFrm* m = nullptr;
};

// ---- the deferred start ---------------------------------------------------------------------

struct StartCase {
    const char* name;
    int cameras;
    BYTE tcp;
    bool videoOk;
    int controls;                     // media controls logged in
    std::vector<std::string> lines;   // system lines of the start
    std::vector<std::string> boxes;   // prompt boxes (each closing after 5 s)
};

class DeferredStartTest : public StartersTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(DeferredStartTest, LogsInOnceInOrderWithOneControlPerCamera)
{
    const StartCase& c = GetParam();
    s_cameras = c.cameras;
    Devices().videoOk = c.videoOk;
    Open();
    g_bModeTCP = c.tcp;
    PlatformTest_TakeConsoleOutput();
    int devices = m_server.RequestCount(CMD_REQ_UPDATE_DEVICE);
    PlatformTest_AdvanceAndRun(200);
    PlatformTest_AdvanceAndRun(1000);
    std::string log = PlatformTest_TakeConsoleOutput();

    // The four logins, in order, each once between its log lines.
    size_t at = 0;
    for (const char* step : {"RCLogin", "MdaInit", "WBLogin", "StreamLogin"}) {
        for (const char* edge : {" Begin ", " End "}) {
            std::string line = std::string("OrvMinFrm::InitEx ") + step + edge;
            EXPECT_EQ(1, CountOf(log, line)) << line;
            size_t p = log.find(line, at);
            ASSERT_NE(std::string::npos, p) << line << " out of order";
            at = p;
        }
    }
    const CONFERENCE_INFO& ci = *m->m_pConfInfo;
    const WORD own = ci.wUserID;
    std::vector<std::string> media;
    for (int i = 1; i < c.controls; i++)
        media.insert(media.end(), {"create", "SetNotify(sink)"});
    for (int i = 0; i < c.controls; i++) {
        media.push_back("Login(" + std::to_string(own + i) + ", 127.0.0.1:" + std::to_string(ci.OrvAVSrvPort) + ", " +
                        std::to_string(ci.GwAVPwd) + ")");
        media.push_back("SetForceTcp(" + std::to_string(c.tcp) + ")");
    }
    EXPECT_EQ(media, MediaCalls());
    std::vector<std::string> devicesAsked = {"audio.StartCapture(0)", "audio.StartPlay(0)"};
    if (c.cameras > 0)
        devicesAsked.push_back("video.StartCapture(0, 2, 15, 640x480)");
    EXPECT_EQ(devicesAsked, Devices().calls);
    std::vector<std::string> boxes;
    for (const PromptCall& p : Prompts()) {
        EXPECT_EQ("Error", p.title);
        EXPECT_EQ(5, p.seconds);
        boxes.push_back(p.message);
    }
    EXPECT_EQ(c.boxes, boxes);
    EXPECT_EQ(c.lines, Lines());

    // The panels, in the order of the logins; the own preview.
    std::vector<std::string> calls = StandInTakeCalls();
    const std::string port = [&](WORD p) { return std::to_string(p); }(ci.OrvSrnSrvPT);
    std::vector<std::string> want = {
        "CDlgAppShare.Login(127.0.0.1, " + port + ", " + std::to_string(own) + ", key, sink)",
        "CDlgRemoteControl.SetServer(127.0.0.1, " + port + ", " + std::to_string(own) + ", key)",
        "CDlgDevice.SetMediaControls(" + std::to_string(c.controls) + ")",
        "CDlgAudio.SetMediaControl(audio)",
        "CDlgWhiteBoard.Login(127.0.0.1, " + std::to_string(ci.GDATASrvPort) + ", " + std::to_string(ci.dwConfeID) +
            ", " + std::to_string(ci.dwUserNumber) + ", key)",
        "CDlgMediaShare.Login(127.0.0.1, " + std::to_string(ci.GwMdaSrvPort) + ", " + std::to_string(own) +
            ", key, sink)"};
    at = 0;
    for (const std::string& w : want) {
        auto it = std::find(calls.begin() + at, calls.end(), w);
        EXPECT_NE(calls.end(), it) << w << " missing or out of order";
        if (it != calls.end())
            at = size_t(it - calls.begin());
    }
    EXPECT_EQ(own, m->m_pVideoWnd[0]->GetMediaID());

    // The device state went to the room once.
    EXPECT_TRUE(m_server.WaitForRequests(CMD_REQ_UPDATE_DEVICE, devices + 1, 5000));
    EXPECT_EQ(c.videoOk && c.cameras > 0 ? 1 : 0, m->m_bHasVideo);
    EXPECT_EQ(c.cameras, m->m_bVideoDevicesCount);

    // No access value in the log, in any form.
    for (DWORD key : {ci.GwAVPwd, ci.GwDTPwd, ci.GwMdaPwd, ci.GwScrnPwd}) {
        char dec[16], hex[16], HEX[16];
        snprintf(dec, sizeof dec, "%u", (unsigned)key);
        snprintf(hex, sizeof hex, "%x", (unsigned)key);
        snprintf(HEX, sizeof HEX, "%X", (unsigned)key);
        for (const char* form : {dec, hex, HEX})
            EXPECT_EQ(std::string::npos, log.find(form))
                << form << " in: " << log.substr(log.rfind('\n', log.find(form)) + 1, 160);
    }
    EXPECT_NE(std::string::npos, log.find("key ***"));
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, DeferredStartTest,
    ::testing::Values(StartCase{"none", 0, 0, true, 1, {"No camera was found."}, {}},
                      StartCase{"one", 1, 1, true, 1, {}, {}},
                      StartCase{"five", 5, 1, true, 4, {}, {}},
                      StartCase{"one_failing", 1, 0, false, 1, {}, {"The camera could not be opened."}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(StartersTest, NoMainControlSkipsTheMediaStartOnly)
{
    Open();
    IMediaControl* control = m->m_pMediaCtrl[0];
    m->m_pMediaCtrl[0] = nullptr;
    m->m_pMainMediaCtrl = nullptr;
    PlatformTest_AdvanceAndRun(200);
    m->m_pMediaCtrl[0] = control;
    EXPECT_EQ(std::vector<std::string>{"The media engine could not be started: no sound or video."}, Lines());
    EXPECT_TRUE(Prompts().empty());
    std::vector<std::string> calls = StandInTakeCalls();
    auto has = [&](const std::string& prefix) {
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("CDlgWhiteBoard.Login("));
    EXPECT_TRUE(has("CDlgMediaShare.Login("));
    EXPECT_FALSE(has("CDlgDevice.SetMediaControls("));
}

// ---- screen broadcast and media sharing -------------------------------------------------------

TEST_F(StartersTest, BroadcastAndShareAnnounceThemselvesAndClearThePrivateData)
{
    Open();
    const WORD own = m->m_pConfInfo->wUserID;
    const DWORD screenKey = m->m_pConfInfo->GwScrnPwd, streamKey = m->m_pConfInfo->GwMdaPwd;
    int relayed = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    int priv = m_server.RequestCount(CMD_REQ_SET_CONF_PRIVATEDATA);

    // A refused start sends nothing.
    auto* share = dynamic_cast<CStandInAppShare*>(m->m_pAppShare->GetWnd());
    share->m_bStartOk = FALSE;
    EXPECT_EQ(0, m->StartScreenBroadcast());
    EXPECT_EQ(0, m->m_bScreenBroadcast);
    EXPECT_TRUE(Lines().empty());
    // ... and a session whose screen cannot be captured, or a user who said
    // no in the desktop's dialog, is told so.
    const struct {
        DWORD error;
        const char* text;
    } refusals[] = {{ERROR_NOT_SUPPORTED, "screen sharing needs an X11 session or the screen-cast portal"},
                    {ERROR_CANCELLED, "screen sharing was not allowed"}};
    for (const auto& r : refusals) {
        share->m_dwStartError = r.error;
        EXPECT_EQ(0, m->StartScreenBroadcast());
        EXPECT_EQ(0, m->m_bScreenBroadcast);
        EXPECT_EQ(std::vector<std::string>{r.text}, Lines());
    }
    share->m_dwStartError = 0;
    share->m_bStartOk = TRUE;

    EXPECT_EQ(1, m->StartScreenBroadcast());
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_SCREEN_BROADCAST), Record(1, own, screenKey)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    EXPECT_EQ(Bytes(own, screenKey), Private(0, 6));
    EXPECT_EQ(1, m->m_bScreenBroadcast);
    EXPECT_EQ(std::vector<std::string>{"Screen broadcast started"}, Lines());

    m->StopScreenBroadcast();
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_SCREEN_BROADCAST), Record(0, 0, 0)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    EXPECT_EQ(std::vector<BYTE>(6, 0), Private(0, 6));
    EXPECT_EQ(0, m->m_bScreenBroadcast);

    // Started by the remote-control library's peer state, which writes no
    // private data: the stop still zeroes it.
    memset(m_server.ConfInfo().bPrivateData, 0x5A, 6);
    m->OnRCPeerState(3, 0);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(1, m->m_bScreenBroadcast);
    m->StopScreenBroadcast();
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_SCREEN_BROADCAST), Record(0, 0, 0)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    EXPECT_EQ(std::vector<BYTE>(6, 0), Private(0, 6));
    Lines();

    // The desktop ends the screen's stream (send state 4): the broadcast
    // stops as if the presenter had stopped it.
    EXPECT_EQ(1, m->StartScreenBroadcast());
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    Lines();
    m->OnRCPeerState(4, 0);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_SCREEN_BROADCAST), Record(0, 0, 0)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    EXPECT_EQ(std::vector<BYTE>(6, 0), Private(0, 6));
    EXPECT_EQ(0, m->m_bScreenBroadcast);
    Lines();

    // Media sharing: 266 and bytes 6 to 12.
    EXPECT_EQ(1, m->StartMediaShare());
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_MEDIA_SHARE), Record(1, own, streamKey)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    std::vector<BYTE> on = Bytes(own, streamKey);
    on.push_back(1);
    EXPECT_EQ(on, Private(6, 7));
    EXPECT_EQ(1, m->m_bMediaShare);
    EXPECT_EQ(std::vector<std::string>{"Media sharing started"}, Lines());

    m->StopMediaShare();
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_MEDIA_SHARE), Record(0, 0, 0)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    EXPECT_EQ(std::vector<BYTE>(7, 0), Private(6, 7));
    EXPECT_EQ(0, m->m_bMediaShare);
    EXPECT_EQ(std::vector<std::string>{"Media sharing stopped"}, Lines());

    // Stops with nothing running send nothing.
    m->StopMediaShare();
    m->StopScreenBroadcast();
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(relayed, m_server.RequestCount(CMD_REQ_TRANSMIT_DATA));
    EXPECT_TRUE(Lines().empty());
}

// A presenter who steps down while sharing a media file ends the share for
// the room as the Media button does: the stop record, the private data no
// longer announcing it (a later arrival would start receiving it), the text.
TEST_F(StartersTest, SteppingDownWhileSharingAMediaFileStopsTheShareForTheRoom)
{
    Open();
    const WORD own = m->m_pConfInfo->wUserID;
    int relayed = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    int priv = m_server.RequestCount(CMD_REQ_SET_CONF_PRIVATEDATA);
    m->m_pConfInfo->bLeadingStatus = 2;
    m->OnLeadingStatus(own, 2, 0);
    ASSERT_EQ(1, m->StartMediaShare());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    ASSERT_EQ(own, WORD(Private(6, 2)[0] | Private(6, 2)[1] << 8));
    relayed = m_server.RequestCount(CMD_REQ_TRANSMIT_DATA);
    Lines();
    StandInTakeCalls();

    m->m_pConfInfo->bLeadingStatus = 0;
    m->OnLeadingStatus(own, 0, 2);
    ASSERT_TRUE(Wait(CMD_REQ_TRANSMIT_DATA, relayed));
    EXPECT_EQ(std::make_pair(WORD(RECORD_MEDIA_SHARE), Record(0, 0, 0)), LastRelayed());
    ASSERT_TRUE(Wait(CMD_REQ_SET_CONF_PRIVATEDATA, priv));
    EXPECT_EQ(std::vector<BYTE>(7, 0), Private(6, 7));
    EXPECT_EQ(0, m->m_bMediaShare);
    const std::vector<std::string> calls = StandInTakeCalls();
    EXPECT_EQ(1, std::count(calls.begin(), calls.end(), "CDlgMediaShare.StopShare()"));
    // The Media button no longer shows the share pressed.
    const auto stop = std::find(calls.begin(), calls.end(), "CDlgMediaShare.StopShare()");
    EXPECT_NE(calls.end(),
              std::find_if(stop, calls.end(),
                           [](const std::string& c) { return c.find("UpdateMediaButton()") != std::string::npos; }))
        << "the Media button is not updated after the share stopped";
    const std::vector<std::string> lines = Lines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Media sharing stopped"));

    // Stepping down with nothing shared stops nothing.
    m->m_pConfInfo->bLeadingStatus = 2;
    m->OnLeadingStatus(own, 2, 0);
    m->m_pConfInfo->bLeadingStatus = 0;
    m->OnLeadingStatus(own, 0, 2);
    const std::vector<std::string> again = StandInTakeCalls();
    EXPECT_EQ(0, std::count(again.begin(), again.end(), "CDlgMediaShare.StopShare()"));
    for (const std::string& line : Lines())
        EXPECT_NE("Media sharing stopped", line);
}

// ---- recording ----------------------------------------------------------------------------------

TEST_F(StartersTest, RecordingDeclaresItsStreamsWritesTheStateAndStopsEverywhere)
{
    Open();
    const fs::path folder = m_home / "records";
    g_strRecordPath = folder.c_str();
    char cwdBefore[1024] = {}, cwdAfter[1024] = {};
    ::GetCurrentDirectory(sizeof cwdBefore, cwdBefore);
    ASSERT_EQ(1, m->StartRecordConf());
    ::GetCurrentDirectory(sizeof cwdAfter, cwdAfter);
    EXPECT_STREQ(cwdBefore, cwdAfter);
    EXPECT_TRUE(fs::is_directory(folder));

    // "<absolute folder>\Project Aurora_YYYYMMDDhhmmss.zelv"
    char full[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetFullPathName(folder.c_str(), sizeof full, full, nullptr));
    const std::string prefix = std::string(full) + "\\";
    ASSERT_EQ(0u, Rec().path.rfind(prefix, 0)) << Rec().path;
    EXPECT_TRUE(std::regex_match(Rec().path.substr(prefix.size()), std::regex("Project Aurora_[0-9]{14}\\.zelv")))
        << Rec().path;

    ASSERT_EQ(332u, Rec().info.size());
    REC_FILE_INFO info;
    memcpy(&info, Rec().info.data(), sizeof info);
    EXPECT_EQ(1u, info.dwWord0);
    EXPECT_EQ(m->m_pConfInfo->dwConfeID, info.ConfID);
    EXPECT_STREQ("Project Aurora", info.ConfName);
    EXPECT_EQ(std::vector<BYTE>(256, 0), std::vector<BYTE>(Rec().info.begin() + 4, Rec().info.begin() + 260));
    using velmora::Utf8ToAcp;
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{2, Utf8ToAcp("音频流")},
                                                         {3, Utf8ToAcp("视频流")},
                                                         {5, Utf8ToAcp("数据流")},
                                                         {6, Utf8ToAcp("命令流")},
                                                         {7, Utf8ToAcp("媒体流")}}),
              Rec().streams);
    ASSERT_GE(Rec().commands.size(), 1u);
    ASSERT_EQ(sizeof(ST_LAYOUT_STATE), Rec().commands.back().size());
    ST_LAYOUT_STATE state;
    memcpy(&state, Rec().commands.back().data(), sizeof state);
    CRect client;
    m->GetClientRect(&client);
    EXPECT_EQ(::GetSystemMetrics(SM_CYSCREEN), state.wScreenHeight);
    EXPECT_EQ(client.Width() - 204, state.wVideoWidth);
    EXPECT_EQ(client.Height() - 63 - 30, state.wVideoHeight);
    EXPECT_EQ(std::vector<std::string>{"SetRecorder(1)"}, MediaCalls());
    std::vector<std::string> calls = StandInTakeCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "CDlgMediaShare.SetDataSink(1, NULL)"));
    auto* panel = dynamic_cast<CStandInControlPanel*>(m->m_pControlPanel->GetWnd());
    EXPECT_TRUE(panel->m_bRecording);
    EXPECT_TRUE(m->IsRecording());

    MediaCalls().clear();
    EXPECT_EQ(1, m->StopRecordConf());
    EXPECT_EQ(std::vector<std::string>{"SetRecorder(0)"}, MediaCalls());
    calls = StandInTakeCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "CDlgMediaShare.SetDataSink(0, NULL)"));
    EXPECT_EQ(1, Rec().closes);
    EXPECT_EQ(nullptr, m->m_pConfRecorder);
    EXPECT_FALSE(panel->m_bRecording);

    // A file that cannot be opened: no recording, no message.
    Rec().openOk = false;
    MediaCalls().clear();
    EXPECT_EQ(0, m->StartRecordConf());
    EXPECT_EQ(nullptr, m->m_pConfRecorder);
    EXPECT_TRUE(MediaCalls().empty());
    EXPECT_TRUE(Prompts().empty());
}

// The screen recorder captures the main area (with the chat strip below it
// when the chat shows), or only the chat strip while video or the shared
// media fill the main area; it follows every layout and stops before the
// file closes.
TEST_F(StartersTest, TheScreenRecorderFollowsTheMainAreaAndStopsBeforeTheFileCloses)
{
    Open();
    g_strRecordPath = (m_home / "records").c_str();
    enum Want { kMainAndChat, kMain, kChat, kNothing };
    // The main area and the chat strip below it (entries 4 and 3), in screen coordinates.
    auto expected = [&](Want w) {
        const CRect main(m->m_rcLayout[4]), chat(m->m_rcLayout[3]);
        CRect rc = w == kChat ? chat : w == kNothing ? CRect(0, 0, 0, 0) : main;
        if (w == kMainAndChat) {
            EXPECT_FALSE(chat.IsRectEmpty());
            rc.bottom = std::max(main.bottom, chat.bottom);
        }
        if (!rc.IsRectEmpty())
            m->ClientToScreen(&rc);
        return rc;
    };
    const struct {
        const char* what;
        BYTE mode, area, chatFlag;
        Want want;
    } rows[] = {
        {"1+5, document, chat split off", LAYOUT_ONE_PLUS_FIVE, AREA_DOCUMENT, 1, kMainAndChat},
        {"1+5, document alone", LAYOUT_ONE_PLUS_FIVE, AREA_DOCUMENT, 0, kMain},
        {"1+5, screen, chat split off", LAYOUT_ONE_PLUS_FIVE, AREA_SCREEN, 1, kMainAndChat},
        {"1+4, document, chat strip", LAYOUT_ONE_PLUS_FOUR, AREA_DOCUMENT, 0, kMainAndChat},
        {"1+4, video, chat strip", LAYOUT_ONE_PLUS_FOUR, AREA_VIDEO, 0, kChat},
        {"1+5, media, chat split off", LAYOUT_ONE_PLUS_FIVE, AREA_MEDIA, 1, kChat},
        {"1+5, video alone", LAYOUT_ONE_PLUS_FIVE, AREA_VIDEO, 0, kNothing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rec().screen.clear();
        m->m_LayoutState.bLayoutMode = row.mode;
        m->m_LayoutState.bMainArea = row.area;
        m->m_LayoutState.bChatShown = row.chatFlag;
        m->m_LayoutState.bChatSaved = row.chatFlag;
        m->Relayout(FALSE);
        ASSERT_EQ(1, m->StartRecordConf());
        const CRect want = expected(row.want), got = m->ScreenRecordArea();
        EXPECT_EQ(RectText("area", &want), RectText("area", &got));
        // The library refuses an empty area: the recorder is not started on one.
        const std::vector<std::string> started = {RectText("start", &want)};
        EXPECT_EQ(row.want == kNothing ? std::vector<std::string>{} : started, Rec().screen);
        EXPECT_EQ(row.want != kNothing, m->m_bScreenRecording != FALSE);
        // A layout change moves the area; a recorder not started yet starts
        // on the first area that is not empty.
        Rec().screen.clear();
        m->m_LayoutState.bLayoutMode = LAYOUT_ONE_PLUS_FIVE;
        m->m_LayoutState.bMainArea = AREA_DOCUMENT;
        m->m_LayoutState.bChatShown = 1;
        m->Relayout(FALSE);
        const CRect doc = expected(kMainAndChat);
        ASSERT_FALSE(Rec().screen.empty());
        EXPECT_EQ(RectText(row.want == kNothing ? "start" : "rect", &doc), Rec().screen.front());
        EXPECT_EQ(RectText("rect", &doc).substr(4), Rec().screen.back().substr(Rec().screen.back().find(' ')));
        EXPECT_TRUE(m->m_bScreenRecording);
        Rec().screen.clear();
        EXPECT_EQ(1, m->StopRecordConf());
        EXPECT_EQ((std::vector<std::string>{"stop", "destroy", "close"}), Rec().screen);
        EXPECT_EQ(nullptr, m->m_pScreenRecorder);
        EXPECT_FALSE(m->m_bScreenRecording);
    }
    // No screen recorder: the recording goes without the screen stream.
    Rec().screenOk = false;
    Rec().screen.clear();
    ASSERT_EQ(1, m->StartRecordConf());
    EXPECT_EQ(nullptr, m->m_pScreenRecorder);
    m->Relayout(FALSE);
    EXPECT_EQ(1, m->StopRecordConf());
    EXPECT_EQ(std::vector<std::string>{"close"}, Rec().screen);
}

TEST_F(StartersTest, AFolderThatCannotBeMadeGivesTheBoxAndNoRecording)
{
    Open();
    std::ofstream(m_home / "plainfile") << "x";
    g_strRecordPath = (m_home / "plainfile" / "records").c_str();
    char path[MAX_PATH] = "untouched";
    EXPECT_EQ(0, m->MakeRecordPath(path));
    EXPECT_STREQ("", path);
    EXPECT_EQ(0, m->StartRecordConf());
    EXPECT_EQ(nullptr, m->m_pConfRecorder);
    EXPECT_TRUE(Rec().path.empty());
    ASSERT_EQ(2u, Prompts().size());
    EXPECT_EQ("Velmora", Prompts()[0].title);
    EXPECT_EQ("The record folder could not be created.", Prompts()[0].message);
    EXPECT_EQ(0, Prompts()[0].seconds);
}

TEST_F(StartersTest, HostileConferenceNamesStayInTheRecordFolder)
{
    Open();
    const fs::path folder = m_home / "records";
    g_strRecordPath = folder.c_str();
    char full[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetFullPathName(folder.c_str(), sizeof full, full, nullptr));
    const std::string prefix = std::string(full) + "\\";
    char longName[64];
    memset(longName, 'n', sizeof longName);
    const struct {
        std::string name;  // up to 64 bytes, not always terminated
        const char* file;  // the file name's pattern, or NULL: refused
    } cases[] = {
        {"../x", "\\.\\._x_[0-9]{14}\\.zelv"},
        {"a/b", "a_b_[0-9]{14}\\.zelv"},
        {"C:\\win\x01\x7f", "C__win___[0-9]{14}\\.zelv"},
        {std::string(longName, 64), "n{64}_[0-9]{14}\\.zelv"},
        {".", nullptr},
        {"..", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memset(m->m_pConfInfo->szConfName, 0, sizeof m->m_pConfInfo->szConfName);
        memcpy(m->m_pConfInfo->szConfName, c.name.data(), c.name.size());
        char path[MAX_PATH] = {};
        int ok = m->MakeRecordPath(path);
        if (!c.file) {
            EXPECT_EQ(0, ok);
            EXPECT_STREQ("", path);
            continue;
        }
        ASSERT_EQ(1, ok);
        std::string p = path;
        ASSERT_EQ(0u, p.rfind(prefix, 0)) << p;
        EXPECT_TRUE(std::regex_match(p.substr(prefix.size()), std::regex(c.file))) << p;
    }
    EXPECT_TRUE(Prompts().empty());
}

TEST(RecordName, FixedClockNamesAndPathLengths)
{
    const SYSTEMTIME t = {2026, 12, 0, 3, 7, 5, 9, 0};
    char name[64] = "Project Aurora";
    char out[MAX_PATH];
    ASSERT_TRUE(MakeRecordFileName(name, t, out, sizeof out));
    EXPECT_STREQ("Project Aurora_20261203070509.zelv", out);
    // A buffer too small for the name is refused, not cut.
    EXPECT_FALSE(MakeRecordFileName(name, t, out, 20));
    EXPECT_STREQ("", out);

    // 259 characters are a path; 260 are refused.
    const std::string file = "f.zelv";
    for (size_t total : {size_t(259), size_t(260), size_t(300)}) {
        SCOPED_TRACE(total);
        std::string folder = "C:\\" + std::string(total - 3 - 1 - file.size(), 'd');
        char path[MAX_PATH] = "untouched";
        BOOL ok = ComposeRecordPath(folder.c_str(), file.c_str(), path, sizeof path);
        EXPECT_EQ(total <= kMaxRecordPath, ok != FALSE);
        EXPECT_EQ(ok ? total : 0u, strlen(path));
    }
}

// ---- the banner -----------------------------------------------------------------------------------

TEST_F(StartersTest, TheBannerTakesAtMostTheBytesSent)
{
    Open();
    CMainFrame* f = Frame();
    ASSERT_NE(nullptr, f);
    auto send = [&](WORD offset, std::vector<BYTE> data, int length = -1) {
        m->OnConfPrivateData(offset, WORD(length < 0 ? data.size() : size_t(length)),
                             data.empty() ? nullptr : data.data());
        return std::string(f->GetBannerText());
    };
    auto text = [](BYTE n, const std::string& s) {
        std::vector<BYTE> v(1 + s.size());
        v[0] = n;
        std::copy(s.begin(), s.end(), v.begin() + 1);
        return v;
    };
    EXPECT_EQ("Welcome", send(13, text(7, "Welcome")));
    EXPECT_TRUE(f->IsBannerShown());
    const struct {
        const char* what;
        WORD offset;
        std::vector<BYTE> data;
        const char* banner;
    } cases[] = {
        {"length 1, another byte", 13, {'x'}, "Welcome"},
        {"another offset", 12, text(3, "abc"), "Welcome"},
        {"no data", 13, {}, "Welcome"},
        {"260 bytes", 13, text(255, std::string(259, 'L')), "Welcome"},
        {"300 bytes", 13, text(255, std::string(299, 'L')), "Welcome"},
        {"length byte above the bytes sent", 13, text(200, "abc"), "abc"},
        {"length byte below them", 13, text(2, "abcdef"), "ab"},
        {"259 bytes", 13, text(255, std::string(258, 'M')), nullptr},
        {"length 1, a zero", 13, {0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string got = send(c.offset, c.data);
        EXPECT_EQ(c.banner ? std::string(c.banner) : std::string(255, 'M'), got);
    }
    EXPECT_FALSE(f->IsBannerShown());
}

}  // namespace
}  // namespace maintest

namespace maintest {
namespace {

// The demo's open floor: the arrival holds the floor, and its camera is
// broadcast once the device page has reported it.
TEST_F(StartersTest, TheDemoFloorGivesTheArrivalTheFloorAndBroadcastsItsCamera)
{
    m_server.SetFloorOpen(true);
    s_cameras = 1;
    Open();
    const WORD own = m->m_pConfInfo->wUserID;
    auto status = [&](BYTE ST_USER_INFO::*field) {
        m->m_pUserList->Lock();
        const ST_USER_INFO* u = m->m_pUserList->FindUser(own);
        BYTE v = u ? u->*field : 0xEE;
        m->m_pUserList->Unlock();
        return v;
    };
    EXPECT_EQ(2, status(&ST_USER_INFO::bSpeakStatus));
    EXPECT_EQ(0, status(&ST_USER_INFO::bVideoStatus));
    PlatformTest_AdvanceAndRun(200);  // the deferred start: the camera is reported
    ASSERT_TRUE(veltest::WaitUntil([&] {
        PlatformTest_AdvanceAndRun(50);
        return status(&ST_USER_INFO::bVideoStatus) == 1;
    }));
    for (const ST_USER_INFO& u : m_server.Roster())
        if (u.wUserID == own) {
            EXPECT_EQ(2, u.bSpeakStatus);
            EXPECT_EQ(1, u.bVideoStatus);
        }
}

}  // namespace
}  // namespace maintest

namespace maintest {
namespace {

// Size requests come on the media engine's threads: each channel keeps its
// last one, applied on the page's thread to that channel's camera.
TEST_F(StartersTest, CaptureSizesFromTheEngineKeepOneSlotPerChannel)
{
    s_cameras = 2;
    Open();
    PlatformTest_AdvanceAndRun(200);
    Devices().calls.clear();
    StandInTakeCalls();
    std::thread engine([&] {
        m->OnChangeVideoSize(13, 2);
        m->OnChangeVideoSize(12, 1);
        m->OnChangeVideoSize(12, 3);
    });
    engine.join();
    PlatformTest_RunUntilIdle();
    std::vector<std::string> applied;
    for (const std::string& c : StandInTakeCalls())
        if (c.rfind("CDlgDevice.SetVideoWidth", 0) == 0)
            applied.push_back(c);
    EXPECT_EQ((std::vector<std::string>{"CDlgDevice.SetVideoWidth(0, 3)", "CDlgDevice.SetVideoWidth(1, 2)"}), applied);
    EXPECT_EQ((std::vector<std::string>{"video.SetVideoWidth(3)", "video.SetVideoWidth(2)"}), Devices().calls);
}

}  // namespace
}  // namespace maintest
