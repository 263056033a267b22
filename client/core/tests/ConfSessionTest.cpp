// The conference wrapper against the conference-server double (through
// libconfcore.so) and, where the call itself matters, a recording manager.
#include "ConfServerDouble.h"
#include "ConfSession.h"
#include "Md5Base64.h"
#include "NullConfSession.h"
#include "platform_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using confdouble::Account;
using confdouble::ConfServerDouble;
using confdouble::Fault;

namespace {

// The main window's part of the wrapper: records the video results.
class TestSession : public NullConfSession {
public:
    void OnRecvVideoResult(WORD id, WORD result, DWORD value) override { videoResults.push_back({id, result, value}); }
    struct VideoResult {
        WORD id, result;
        DWORD value;
        bool operator==(const VideoResult&) const = default;
    };
    std::vector<VideoResult> videoResults;
};

// A program folder of its own with the main ini and the English texts.
class SessionHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = fs::path(::testing::TempDir()) / ("velapp_session_" + std::to_string(getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home / "Lng");
        setenv("VELMORA_HOME", m_home.c_str(), 1);
        fs::path english = fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini";
        ASSERT_TRUE(fs::exists(english)) << english;
        fs::copy_file(english, m_home / "Lng" / "English.ini");
        g_strLangFile = (m_home / "Lng" / "English.ini").c_str();
        PlatformTest_CaptureOutput(TRUE);
        PlatformTest_TakeConsoleOutput();
    }
    void TearDown() override
    {
        PlatformTest_CaptureOutput(FALSE);
        ResetAppGlobals();
        unsetenv("VELMORA_HOME");
        fs::remove_all(m_home);
    }
    void WriteIni(const std::string& text) { std::ofstream(m_home / "Velmora.ini") << text; }
    static std::string Text(const char* key) { return std::string(LoadLangText(key)); }
    fs::path m_home;
};

// ---- a recording conference manager --------------------------------------

struct RecordingManager final : IConfManager {
    std::vector<std::string> calls;
    std::vector<ST_SERVER_ADDR> servers;
    std::string addr;
    WORD port = 0;
    int connectResult = 0;
    char serverVersion[12] = {'2', '.', '1'};
    CONFERENCE_INFO info{};
    std::vector<std::vector<BYTE>> privateData, configInfo;
    std::vector<BYTE> chairPassword;

    void SetObserver(IConfManagerSink*) override {}
    IConfUserList* GetUserList() override { return nullptr; }
    CONFERENCE_INFO* GetConfInfo() override { return &info; }
    int ConnectServers(const ST_SERVER_ADDR* p, int n, const char*, char* v) override
    {
        calls.push_back("ConnectServers");
        servers.assign(p, p + n);
        memcpy(v, serverVersion, 12);
        return connectResult;
    }
    int Connect(const char* a, WORD w, const char*, char* v, ST_SERVER_ADDR** list) override
    {
        calls.push_back("Connect");
        addr = a;
        port = w;
        memcpy(v, serverVersion, 12);
        *list = nullptr;
        return connectResult;
    }
    int GetUpdateServerAddr(DWORD, DWORD, DWORD, DWORD, const char*, DWORD, ST_UPDATE_SERVER**) override { return -1; }
    int GetConfList(const char*, const char*, ST_CONF_LIST_ITEM**, int*) override { return -1; }
    void FreeConfList() override {}
    ST_MCU_INFO* GetMCUList(int*) override { return nullptr; }
    int Login(DWORD, const char*, const char*, BYTE) override { return -1; }
    WORD GetKickLeftTime() override { return 0; }
    int GetCachedData(BYTE*, int) override { return 0; }
    BOOL UpdateDevice(BYTE a, BYTE v, BYTE, BYTE, BYTE, BYTE) override
    {
        calls.push_back("UpdateDevice " + std::to_string(a) + " " + std::to_string(v));
        return TRUE;
    }
    BOOL ObtainLeading() override { return TRUE; }
    BOOL AbandonLeading() override { return TRUE; }
    BOOL AwardLeading(WORD, BYTE) override { return TRUE; }
    BOOL ObtainChair(const BYTE* p) override
    {
        calls.push_back("ObtainChair");
        chairPassword.assign(p, p + 32);
        return TRUE;
    }
    BOOL AbandonChair() override { return TRUE; }
    BOOL LockConf(bool) override { return TRUE; }
    BOOL KickUser(WORD, WORD, const char*) override { return TRUE; }
    BOOL TransmitData(WORD, WORD, const void*, WORD) override { return TRUE; }
    BOOL RecvVideo(WORD id) override
    {
        calls.push_back("RecvVideo " + std::to_string(id));
        return TRUE;
    }
    BOOL BroadcastVideo(WORD, BYTE) override { return TRUE; }
    BOOL RequestSpeak(bool) override { return TRUE; }
    BOOL AwardSpeak(WORD, BYTE) override { return TRUE; }
    BOOL SetConfMode(BYTE) override { return TRUE; }
    BOOL SendCommand356() override { return TRUE; }
    BOOL GetConfPrivateData(WORD, WORD) override { return TRUE; }
    BOOL SetConfPrivateData(WORD off, WORD len, const void* d, BYTE) override
    {
        std::vector<BYTE> v{BYTE(off), BYTE(len), BYTE(len >> 8)};
        v.insert(v.end(), (const BYTE*)d, (const BYTE*)d + len);
        privateData.push_back(v);
        return TRUE;
    }
    BOOL GetUserPrivateData(WORD, WORD, WORD) override { return TRUE; }
    BOOL SetUserPrivateData(WORD, WORD, WORD, const void*, BYTE) override { return TRUE; }
    BOOL SetConfConfigInfo(WORD off, WORD len, const void* d, BYTE, BYTE) override
    {
        std::vector<BYTE> v{BYTE(off)};
        v.insert(v.end(), (const BYTE*)d, (const BYTE*)d + len);
        configInfo.push_back(v);
        return TRUE;
    }
    void Close() override {}
    int Poll() override { return 0; }
};

RecordingManager* g_fake = nullptr;
IConfManager* CreateFake()
{
    return g_fake = new RecordingManager;
}
void DestroyFake(IConfManager* m)
{
    delete static_cast<RecordingManager*>(m);
    g_fake = nullptr;
}

class FakeSessionTest : public SessionHome {
protected:
    void SetUp() override
    {
        SessionHome::SetUp();
        WriteIni("[ClientInfo]\nclientversion=2.1\nport=7123\n");
        SetConfManagerFactory(&CreateFake, &DestroyFake);
    }
};

TEST_F(FakeSessionTest, ServerTextsChooseTheConnect)
{
    struct {
        const char* servers;
        int result;
        const char* call;  // "" none
        std::vector<std::string> addrs;
    } cases[] = {
        {"10.1.2.3", 0, "Connect", {"10.1.2.3"}},
        {"10.1.2.3;", 0, "Connect", {"10.1.2.3"}},
        {"localhost;LOCALHOST", 0, "ConnectServers", {"127.0.0.1", "127.0.0.1"}},
        {"10.0.0.1;no-such-host-name.invalid;10.0.0.2", 0, "ConnectServers", {"10.0.0.1", "10.0.0.2"}},
        {"no-such-host-name.invalid;another-missing-host.invalid", -1, "", {}},
        {"", -1, "", {}},
    };
    for (auto& c : cases) {
        TestSession s;
        char err[256] = {};
        EXPECT_EQ(s.Connect(c.servers, err), c.result) << c.servers;
        ASSERT_NE(g_fake, nullptr);
        if (!*c.call) {
            EXPECT_TRUE(g_fake->calls.empty()) << c.servers;
            EXPECT_EQ(std::string(err), Text("CTRLS_MES56"));
            continue;
        }
        ASSERT_EQ(g_fake->calls, std::vector<std::string>{c.call}) << c.servers;
        if (std::string(c.call) == "Connect") {
            EXPECT_EQ(g_fake->addr, c.addrs[0]);
            EXPECT_EQ(g_fake->port, 7123);
        } else {
            ASSERT_EQ(g_fake->servers.size(), c.addrs.size()) << c.servers;
            for (size_t i = 0; i < c.addrs.size(); i++) {
                EXPECT_EQ(std::string(g_fake->servers[i].szIP), c.addrs[i]);
                EXPECT_EQ(g_fake->servers[i].wPort, 7123);
            }
        }
    }
}

TEST_F(FakeSessionTest, ConnectFailuresAndAnUnterminatedVersion)
{
    struct {
        int clientResult;
        int result;
        const char* key;
    } cases[] = {{-1, -1, "CTRLS_MES56"}, {-2, -2, "CTRLS_MES57"}, {-3, -3, "CTRLS_MES58"}};
    for (auto& c : cases) {
        TestSession s;
        g_fake->connectResult = c.clientResult;
        char err[256] = {};
        EXPECT_EQ(s.Connect("10.1.2.3", err), c.result);
        EXPECT_EQ(std::string(err), Text(c.key));
    }
    // Twelve version bytes without a terminator: compared and kept as 12.
    TestSession s;
    memcpy(g_fake->serverVersion, "123456789012", 12);
    char err[256] = {};
    EXPECT_EQ(s.Connect("10.1.2.3", err), -4);
    EXPECT_STREQ(s.m_szServerVersion, "123456789012");
}

TEST_F(FakeSessionTest, OwnVideoBannerChairAndDevices)
{
    TestSession s;
    // What a login leaves: the record in place.
    g_fake->info.wUserID = 40;
    s.m_pConfInfo = &g_fake->info;
    s.m_pConfPrivateData = reinterpret_cast<BYTE*>(&g_fake->info) + 410;
    s.m_pConfConfig = reinterpret_cast<BYTE*>(&g_fake->info) + 80;

    s.RecvVideo(42, TRUE);
    s.RecvVideo(44, TRUE);
    s.RecvVideo(43, FALSE);
    s.RecvVideo(0, TRUE);
    EXPECT_EQ(s.videoResults, (std::vector<TestSession::VideoResult>{{42, 0, 123}, {43, 0, 0}}));
    EXPECT_EQ(g_fake->calls, std::vector<std::string>{"RecvVideo 44"});

    std::string banner(300, 'b');
    s.SetMarqueeText(banner.c_str(), TRUE);
    ASSERT_EQ(g_fake->privateData.size(), 1u);
    auto& p = g_fake->privateData[0];
    EXPECT_EQ(p[0], 13);
    EXPECT_EQ(p[1] | p[2] << 8, 256);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(std::string(p.begin() + 4, p.begin() + 4 + 255), banner.substr(0, 255));
    char back[300];
    EXPECT_EQ(s.GetMarqueeText(back, 300), 255);
    EXPECT_EQ(s.GetMarqueeText(back, 10), 10);
    s.SetMarqueeText(nullptr, TRUE);
    s.SetMarqueeText("x", FALSE);
    ASSERT_EQ(g_fake->privateData.size(), 2u);
    EXPECT_EQ(g_fake->privateData[1], (std::vector<BYTE>{13, 1, 0, 0}));
    EXPECT_EQ(s.GetMarqueeText(back, 300), 0);

    g_fake->calls.clear();
    s.ObtainChair(std::string(33, 'c').c_str());
    EXPECT_TRUE(g_fake->calls.empty());
    s.ObtainChair("chair-pass");
    ASSERT_EQ(g_fake->chairPassword.size(), 32u);
    EXPECT_EQ(std::string((char*)g_fake->chairPassword.data()), "chair-pass");
    EXPECT_EQ(g_fake->chairPassword[31], 0);
    s.ObtainChair(std::string(32, 'c').c_str());
    EXPECT_EQ(std::string(g_fake->chairPassword.begin(), g_fake->chairPassword.end()), std::string(32, 'c'));

    g_fake->calls.clear();
    s.UpdateDevice(1, 0, 1, 0, 1, 0);  // video first here, audio first to the client
    EXPECT_EQ(g_fake->calls, std::vector<std::string>{"UpdateDevice 0 1"});
    std::string out = PlatformTest_TakeConsoleOutput();
    EXPECT_EQ(out.find("chair-pass"), std::string::npos) << out;
}

TEST_F(FakeSessionTest, RightsTable)
{
    TestSession s;
    CONFERENCE_INFO& ci = g_fake->info;
    s.m_pConfInfo = &ci;
    s.m_pConfConfig = ci.bConfigInfo;
    // Role bytes: 1 chair, 2 presenter, 4 attendee.
    BYTE config[18] = {1, 7, 1, 2, 4, 0, 6, 0, 0, 1, 2, 4, 7, 0, 1, 2, 4, 3};
    memcpy(ci.bConfigInfo, config, sizeof config);
    struct Role {
        BYTE type, lead;
        WORD presenter;
        const char* rights;  // types 1..19, '1' allowed
    } roles[] = {
        {0, 0, 0, "1110000011001110010"},  // chair, nobody presents
        {1, 0, 8, "1100101000011000100"},  // attendee while someone presents
        {1, 2, 8, "1101101010111101110"},  // the presenter, an attendee
        {1, 0, 0, "1100101010011100100"},  // attendee, nobody presents
    };
    for (auto& r : roles) {
        ci.bUserType = r.type;
        ci.bLeadingStatus = r.lead;
        s.m_wPresenterID = r.presenter;
        std::string got;
        for (int t = 1; t <= 19; t++)
            got += s.CheckRight(ConfRight(t)) ? '1' : '0';
        EXPECT_EQ(got, r.rights) << int(r.type) << "/" << int(r.lead) << "/" << r.presenter;
    }
    // Settings: types 3..6 masked, 7 not a setting.
    EXPECT_EQ(s.GetConfSetting(SETTING_LAYOUT_SYNC), 1);
    EXPECT_EQ(s.GetConfSetting(SETTING_CHAIR_APPLY), 7);
    EXPECT_EQ(s.GetConfSetting(SETTING_SEND_FILE), 4);
    EXPECT_EQ(s.GetConfSetting(ConfSetting(7)), 0);
    EXPECT_FALSE(s.SetConfSetting(ConfSetting(7), 1));
    EXPECT_TRUE(s.SetConfSetting(SETTING_RECORD, 9));
    EXPECT_EQ(g_fake->configInfo.back(), (std::vector<BYTE>{2, 9}));
}

TEST_F(FakeSessionTest, SettingsFromTheIniAndOneResetForTests)
{
    WriteIni("[ClientInfo]\nClientTitle=Room title\nCycleLVInterval=9\nUseLVCycle=1\n[VideoCFG]\nModeTCP=1\n");
    int prompts = 0;
    SetPromptBoxHook([&](const CString&, const CString&) { ++prompts; });
    g_pConfSession = new TestSession;
    EXPECT_STREQ(g_szClientTitle, "Room title");
    EXPECT_EQ(g_nCycleInterval, 9);
    EXPECT_EQ(g_bModeTCP, 1);
    EXPECT_EQ(g_bUseLVCycle, 1);
    EXPECT_FALSE(g_strRecordPath.IsEmpty());
    ASSERT_TRUE(g_fake);  // made by the test's factory
    g_strAppDir = "C:\\Velmora\\";
    g_bAutoLogin = g_bVerOlympic = 1;
    LOGFONT lf{};
    lf.lfHeight = -11;
    ASSERT_TRUE(g_fontUI.CreateFontIndirect(&lf));

    ResetAppGlobals();
    EXPECT_EQ(g_pConfSession, nullptr);
    EXPECT_EQ(g_fake, nullptr);  // the wrapper's manager went with it
    for (const CString* s : {&g_strAppDir, &g_strMainIni, &g_strLangFile, &g_strRecordPath, &g_strReceivePath})
        EXPECT_TRUE(s->IsEmpty()) << (LPCSTR)*s;
    EXPECT_EQ(g_bAutoLogin, 0);
    EXPECT_EQ(g_bVerOlympic, 0);
    EXPECT_EQ(g_fontUI.m_hObject, nullptr);
    EXPECT_STREQ(g_szClientTitle, "");
    EXPECT_EQ(g_nCycleInterval, 6);
    EXPECT_EQ(g_bModeTCP, 0);
    EXPECT_EQ(g_bUseLVCycle, 0);
    // The library's own manager and no prompt hook: a failed list shows nothing here.
    TestSession s;
    EXPECT_EQ(g_fake, nullptr);
    ST_CONF_LIST_ITEM* list = nullptr;
    int count = 0;
    EXPECT_FALSE(s.GetConfList("bob", "pw", &list, count));
    delete[] list;
    EXPECT_EQ(prompts, 0);
}

// The record and receive folders hold what others said and sent: made
// owner-only, and the program's own ones tightened when an earlier run left
// them open; a folder the user chose and made keeps its rights.
TEST_F(FakeSessionTest, RecordAndReceiveFoldersAreTheOwnersAlone)
{
    auto modeOf = [](const fs::path& p) {
        struct stat st{};
        return stat(p.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const fs::path chosen = m_home / "chosen";
    const struct {
        const char* what;
        std::string ini;
        fs::path record, receive;
        int before;  // -1: missing before the session
        int want;
    } cases[] = {
        {"defaults made", "", m_home / "Rec", m_home / "ReceiveFile", -1, 0700},
        {"defaults of an earlier run", "", m_home / "Rec", m_home / "ReceiveFile", 0755, 0700},
        {"chosen and missing", "recordpath=" + (chosen / "r").string() + "\nreceivepath=" + (chosen / "f").string(),
         chosen / "r", chosen / "f", -1, 0700},
        {"chosen and there", "recordpath=" + (chosen / "r").string() + "\nreceivepath=" + (chosen / "f").string(),
         chosen / "r", chosen / "f", 0750, 0750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(c.record);
        fs::remove_all(c.receive);
        fs::create_directories(chosen);
        for (const fs::path& p : {c.record, c.receive})
            if (c.before >= 0) {
                fs::create_directory(p);
                chmod(p.c_str(), mode_t(c.before));
            }
        WriteIni("[ClientInfo]\n" + c.ini + "\n");
        {
            TestSession s;
            EXPECT_EQ(modeOf(c.record), c.want);
            EXPECT_EQ(modeOf(c.receive), c.want);
        }
    }
}

TEST(SplitString, Pieces)
{
    struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a;", {"a"}},
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}},
        {";", {""}},
        {"a;b;;", {"a", "b", ""}},
    };
    for (auto& c : cases) {
        CStringArray out;
        out.Add("stale");
        SplitString(c.text, out, ';');
        std::vector<std::string> got;
        for (INT_PTR i = 0; i < out.GetSize(); i++)
            got.push_back(std::string(out[i]));
        EXPECT_EQ(got, c.pieces) << "'" << c.text << "'";
    }
    EXPECT_TRUE(IsDottedAddress(""));
    EXPECT_TRUE(IsDottedAddress("10.0.0.1"));
    EXPECT_FALSE(IsDottedAddress("10.0.0.1a"));
}

// ---- against the conference-server double ---------------------------------

class DoubleSessionTest : public SessionHome {
protected:
    void SetUp() override
    {
        SessionHome::SetUp();
        ASSERT_NE(m_server.Start(), 0);
        m_server.SetServerVersion("2.1");
        Account bob;
        bob.name = "bob";
        bob.digest = MD5String(kPassword);
        bob.userId = 40;
        m_server.AddAccount(bob);
        Account barred = bob;
        barred.name = "barred";
        barred.userId = 60;
        barred.barredLeftTime = 125;
        m_server.AddAccount(barred);
        WriteIni("[ClientInfo]\nclientversion=2.1\nport=" + std::to_string(m_server.Port()) + "\n");
    }
    void TearDown() override
    {
        m_server.Stop();
        SessionHome::TearDown();
    }
    static constexpr const char* kPassword = "Sup3r-Secret-word";
    ConfServerDouble m_server;
};

TEST_F(DoubleSessionTest, VersionMismatchKeepsTheConnectionForTheUpdateCheck)
{
    m_server.SetServerVersion("2.0");
    ST_UPDATE_SERVER offer{};
    strcpy(offer.szIP, "127.0.0.1");
    m_server.AddUpdateOffer(offer);
    TestSession s;
    char err[256] = {};
    EXPECT_EQ(s.Connect("127.0.0.1", err), -4);
    EXPECT_STREQ(s.m_szServerVersion, "2.0");
    EXPECT_NE(PlatformTest_TakeConsoleOutput().find(Text("CTRLS_MES55")), std::string::npos);
    ST_UPDATE_SERVER* updates = nullptr;
    EXPECT_EQ(s.GetUpdateServerAddr(&updates), 1);
    free(updates);
}

TEST_F(DoubleSessionTest, RoomListAndItsFailures)
{
    m_server.AddRoom(1, "Alpha", 10, 1);
    m_server.AddRoom(2, "Beta", 20, 2);
    m_server.AddRoom(3, "Gamma", 30, 3);
    std::vector<std::pair<std::string, std::string>> prompts;
    SetPromptBoxHook([&](const CString& t, const CString& m) { prompts.push_back({std::string(t), std::string(m)}); });
    TestSession s;
    char err[256];
    ASSERT_EQ(s.Connect("127.0.0.1", err), 0);
    ST_CONF_LIST_ITEM* list = nullptr;
    int count = 0;
    ASSERT_TRUE(s.GetConfList("bob", kPassword, &list, count));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[2].szConfName, "Gamma");
    delete[] list;
    std::string out = PlatformTest_TakeConsoleOutput();
    EXPECT_NE(out.find("ConfCount = 3"), std::string::npos) << out;
    EXPECT_NE(out.find("3    Gamma\t\t30\t\t3\t\t0 "), std::string::npos) << out;
    EXPECT_TRUE(prompts.empty());

    struct {
        WORD serverResult;
        Fault fault;
        const char* key;
    } cases[] = {
        {0x8003, Fault::None, "CTRLS_MES11"}, {0x8005, Fault::None, "CTRLS_MES12"},
        {0x8007, Fault::None, "CTRLS_MES13"}, {0x8009, Fault::None, "CTRLS_MES14"},
        {0, Fault::Short, "CTRLS_MES9"},
    };
    for (auto& c : cases) {
        prompts.clear();
        m_server.SetRoomListResult(c.serverResult);
        if (c.fault != Fault::None)
            m_server.SetFault(258, c.fault);
        ASSERT_EQ(s.Connect("127.0.0.1", err), 0);
        list = nullptr;
        count = 0;
        EXPECT_FALSE(s.GetConfList("bob", kPassword, &list, count)) << c.key;
        delete[] list;
        ASSERT_EQ(prompts.size(), 1u) << c.key;
        EXPECT_EQ(prompts[0].first, Text("CTRLS_Zel"));
        EXPECT_EQ(prompts[0].second, Text(c.key));
    }
    // The failure closed the connection: the next request is not sent.
    prompts.clear();
    list = nullptr;
    EXPECT_FALSE(s.GetConfList("bob", kPassword, &list, count));
    delete[] list;
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].second, Text("CTRLS_MES8"));
}

TEST_F(DoubleSessionTest, LoginKeepsTheRecordAndNoSecretReachesTheLog)
{
    CONFERENCE_INFO& tpl = m_server.ConfInfo();
    tpl.bConfMode = 1;
    tpl.GwAVPwd = 7345001;
    tpl.GwDTPwd = 7345002;
    tpl.GwScrnPwd = 7345003;
    tpl.GwMdaPwd = 7345004;
    strcpy(tpl.OrvFTPPwd, "ftp-Pa55word");
    strcpy(tpl.OrvFTPURName, "ftpuser");
    WORD own = 40;
    memcpy(tpl.bPrivateData, &own, 2);  // a broadcast of ours left over
    ST_USER_INFO p1{}, p2{};
    p1.wUserID = 8;
    p1.bLeadingStatus = 2;
    p1.device.bHasVideo = 5;
    p2.wUserID = 12;
    p2.bLeadingStatus = 2;
    m_server.AddRosterUser(p1);
    m_server.AddRosterUser(p2);
    BYTE chair[32] = "Chair-Secret";
    m_server.SetChairPassword(chair);

    TestSession s;
    // Harmless answers before login.
    ST_USER_INFO* users = nullptr;
    ST_USER_INFO me;
    memset(&me, 0x77, sizeof me);
    char banner[8];
    EXPECT_EQ(s.IsConfLocked(), 0);
    EXPECT_EQ(s.GetMarqueeText(banner, 8), 0);
    EXPECT_EQ(s.GetUsers(&users), 0);
    s.GetMyUserInfo(&me);
    EXPECT_EQ(me.wUserID, 0x7777);
    char err[256];
    ASSERT_EQ(s.Connect("127.0.0.1", err), 0);
    WORD left = 0;
    EXPECT_EQ(s.Login(77, "bob", "wrong", left, 0), confdouble::kWrongAccountLoginResult);
    ASSERT_EQ(s.Login(77, "bob", kPassword, left, 0), 0);
    EXPECT_EQ(s.GetMyUserID(), 40);
    EXPECT_EQ(s.m_wPresenterID, 12);
    EXPECT_EQ(s.m_pConfConfig[0], 2);  // setting 1 follows the chair mode
    EXPECT_EQ(s.GetVideoCycle()->GetQueue(), (std::vector<WORD>{8, 10}));
    EXPECT_TRUE(s.GetVideoCycle()->GetExcludeOwnVideo());
    EXPECT_EQ(s.GetVideoCycle()->GetInterval(), 6000u);
    ASSERT_TRUE(m_server.WaitForRequests(373, 1, 10000));
    auto cfg = m_server.LastRequest(373);
    ASSERT_EQ(cfg.size(), 17u);
    EXPECT_EQ(cfg[12] | cfg[13] << 8, 0);
    EXPECT_EQ(cfg[16], 2);
    ASSERT_TRUE(m_server.WaitForRequests(358, 1, 10000));
    auto pd = m_server.LastRequest(358);
    ASSERT_EQ(pd.size(), 21u);
    EXPECT_EQ(pd[13] | pd[14] << 8, 6);
    EXPECT_EQ(std::vector<BYTE>(pd.begin() + 15, pd.end()), std::vector<BYTE>(6, 0));

    s.ObtainChair("Chair-Secret");
    ASSERT_TRUE(m_server.WaitForRequests(267, 1, 10000));
    std::string out = PlatformTest_TakeConsoleOutput();
    for (std::string secret :
         {std::string(kPassword), std::string(MD5String(kPassword)), std::string("7345001"), std::string("7345002"),
          std::to_string(confdouble::ScreenKeyOf(7345003, 40)), std::string("7345004"), std::string("ftp-Pa55word"), std::string("Chair-Secret")})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret << " in\n" << out;
    EXPECT_NE(out.find("OrvFTPURName=ftpuser , OrvFTPPwd=***"), std::string::npos) << out;

    ASSERT_EQ(s.GetUsers(&users), 3);
    EXPECT_EQ(users[2].wUserID, 40);
    delete[] users;
    s.GetMyUserInfo(&me);
    EXPECT_EQ(me.wUserID, 40);
    s.LogOutConf();
    s.ConfRelease();
    EXPECT_EQ(s.m_pConfManager, nullptr);
    EXPECT_EQ(s.m_pConfInfo, nullptr);
    EXPECT_FALSE(s.TransmitData(0, 257, "x", 1));
}

TEST_F(DoubleSessionTest, BarredLoginGivesTheLeftTime)
{
    TestSession s;
    char err[256];
    ASSERT_EQ(s.Connect("127.0.0.1", err), 0);
    WORD left = 0;
    EXPECT_EQ(s.Login(77, "barred", kPassword, left, 0), 4096);
    EXPECT_EQ(left, 125);
    m_server.SetLoginResult(0x8005);
    EXPECT_EQ(s.Login(77, "bob", kPassword, left, 0), 0x8005);
    EXPECT_NE(PlatformTest_TakeConsoleOutput().find("user Login false nRet = 8005"), std::string::npos);
}

TEST_F(DoubleSessionTest, SettingsDefaultsAndFolders)
{
    WriteIni("");
    TestSession s;
    EXPECT_EQ(s.m_nPort, 7000);
    EXPECT_EQ(s.m_nClientID, 0);
    EXPECT_STREQ(s.m_szClientVersion, "");
    EXPECT_STREQ(g_szClientTitle, "Orv");
    EXPECT_EQ(g_nCycleInterval, 6);
    EXPECT_EQ(g_bModeTCP, 0);
    EXPECT_EQ(g_bUseLVCycle, 0);
    EXPECT_TRUE(fs::is_directory(m_home / "Rec"));
    EXPECT_TRUE(fs::is_directory(m_home / "ReceiveFile"));
    EXPECT_NE(std::string(g_strMainIni).find("Velmora.ini"), std::string::npos);
}

}  // namespace
