// A media file shared to the room, seen in another participant's main
// window: two clients, each the real main window in a process of its own
// on the headless screen with the real streaming library, against the
// conference, media and media-share doubles of the demo room. alice (the
// chair, who may share media files) plays a numbered clip to the room; bob
// receives it. bob's main area shows the clip once he picks "Main area:
// shared media" from his control panel's Layout popup, or once he follows
// alice presenting with the layout synchronised: the pictures read back
// from his main area rise, and his speaker plays the clip's clicks.
#include "MainTestSupport.h"
#include "ControlPanel.h"
#include "ChildProcess.h"
#include "DemoScenario.h"
#include "DialogScript.h"
#include "MediaFixture.h"
#include "MediaServerDouble.h"
#include "ShareServerDouble.h"
#include "commdlg.h"
#include "SteppedClient.h"

#include <sstream>

namespace maintest {
namespace {

constexpr WORD kAlice = 8, kBob = 12;
constexpr int kClipW = 352, kClipH = 288;
// How long the clip may take to show ten pictures or three clicks at the
// other end: a thread-sanitizer build on a loaded machine plays it several
// times slower than real time (every picture is scaled at both ends).
constexpr int kPlayMs = 60000;

// ---- a client process ----------------------------------------------------------------------

// The number of the clip's picture shown in w (stretched over its client
// area), or -1; only two equal reads in a row count, as the library draws
// while the pixels are read.
int ShownNumber(HWND w)
{
    RECT rc;
    ::GetClientRect(w, &rc);
    if (rc.right <= 0 || rc.bottom <= 0)
        return -1;
    auto read = [&] {
        return mediafixture::ReadNumber([&](int x, int y) {
            const COLORREF c = PlatformTest_ClientPixel(w, x * rc.right / kClipW, y * rc.bottom / kClipH);
            return int(0.257 * GetRValue(c) + 0.504 * GetGValue(c) + 0.098 * GetBValue(c) + 16.5);
        });
    };
    const int first = read();
    return first == read() ? first : -1;
}

int RunClient(const std::string& user, const std::string& password, const std::string& home)
{
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_CaptureOutput(TRUE);
    PlatformTest_MediaUseVirtualDevices(1, 1);
    PlatformTest_MediaCaptureSilence(0);
    setenv("VELMORA_CAMERA", "none", 1);
    setenv("VELMORA_HOME", home.c_str(), 1);
    ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
    ResetAppGlobals();
    g_strAppDir = ProgramDrivePath();
    UseLanguageFile(fs::path(home) / "Lng" / "English.ini");
    SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    if (int failed = LogInToRoom(user.c_str(), password.c_str()))
        return failed;
    GMnFrm* m = g_pMainFrm;
    if (!ShowMainFrame("Velmora"))
        return 5;
    PlatformTest_RunUntilIdle();
    printf("ready\n");
    fflush(stdout);
    auto media = [&] { return m->m_pMediaShare ? m->m_pMediaShare->GetWnd() : nullptr; };
    std::string log;  // the program's log so far
    auto takeLog = [&] {
        log += PlatformTest_TakeConsoleOutput() + PlatformTest_TakeDebugOutput();
        return log;
    };
    steppedclient::Serve([&](const std::string& line) -> std::string {
        PlatformTest_RunUntilIdle();
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "idle")
            return "ok";
        if (cmd == "streaming")  // logged in to the stream server (after the room's login, from a timer)
            return std::string("streaming ") +
                (takeLog().find("Logged in to the stream server") != std::string::npos ? "yes" : "no");
        if (cmd == "share") {  // the control panel's Media button, then the file in the file choice
            std::string file;
            in >> file;
            sharingtest::DialogScript script({[&](HWND dlg) {
                ::SetDlgItemText(dlg, edt1, file.c_str());
                sharingtest::PostClick(dlg, IDOK);
            }});
            m->SendMessage(WM_COMMAND, 32866);
            PlatformTest_RunUntilIdle();
            return "sharing " + std::to_string(m->m_bMediaShare);
        }
        if (cmd == "state")  // media share state, sharer, main area
            return "state " + std::to_string(m->m_bMediaShare) + " " + std::to_string(m->m_wMediaSharerID) + " " +
                std::to_string(m->m_LayoutState.bMainArea);
        if (cmd == "offered") {  // whether the Layout popup offers "Main area: shared media"
            auto* panel = m->m_pControlPanel ? dynamic_cast<CDlgControlPanel*>(m->m_pControlPanel->GetWnd()) : nullptr;
            if (!panel)
                return "offered none";
            panel->BuildMenus();
            panel->PreparePopup(CDlgControlPanel::POPUP_LAYOUT);
            const UINT s = ::GetMenuState(panel->GetPopup(CDlgControlPanel::POPUP_LAYOUT)->m_hMenu, 32845, MF_BYCOMMAND);
            return std::string("offered ") + (s == UINT(-1) ? "none" : (s & (MF_GRAYED | MF_DISABLED)) ? "no" : "yes");
        }
        if (cmd == "command") {  // a command of the main dialog, as a menu entry sends it
            UINT id = 0;
            in >> id;
            m->SendMessage(WM_COMMAND, id);
            PlatformTest_RunUntilIdle();
            return "command";
        }
        if (cmd == "shown") {
            // The main area's window: the media window, shown where the layout puts the main area.
            CWnd* w = media();
            if (!w || m->m_pMainAreaWnd != w || !w->IsWindowVisible())
                return "shown elsewhere";
            CRect rc, area = m->m_rcLayout[4];
            w->GetWindowRect(&rc);
            m->ScreenToClient(&rc);
            // The main area's place (its upper part when the chat shares it).
            if (rc.TopLeft() != area.TopLeft() || rc.Width() != area.Width() || rc.Height() < area.Height() / 2)
                return "shown misplaced";
            return "shown " + std::to_string(ShownNumber(w->m_hWnd));
        }
        if (cmd == "heard") {
            // The clip's clicks on the virtual speaker (samples of 20000 or
            // more; a new one after a quarter second without any) and the
            // gaps between them in ms of the samples played.
            const std::vector<short> played = PlatformTest_MediaPlayed(0, false);
            const int rate = PlatformTest_MediaPlayedRate(0);
            std::string gaps;
            int clicks = 0;
            long onset = -1, loud = -1;
            for (size_t i = 0; rate > 0 && i < played.size(); ++i) {
                if (std::abs(int(played[i])) < 20000)
                    continue;
                if (loud < 0 || long(i) - loud > rate / 4) {
                    if (onset >= 0)
                        gaps += " " + std::to_string((long(i) - onset) * 1000 / rate);
                    onset = long(i);
                    clicks++;
                }
                loud = long(i);
            }
            return "heard " + std::to_string(clicks) + gaps;
        }
        if (cmd == "log") {
            std::string out = takeLog();
            for (char& c : out)
                if (c == '\n')
                    c = '|';
            return out.empty() ? "-" : out;
        }
        return "?";
    });
    EndClientWindows();
    return 0;
}

// ---- the test process ------------------------------------------------------------------------

class MediaArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string demo = std::string(VELMORA_SOURCE_DIR) + "/resources/demo/scenario.ini";
        ASSERT_TRUE(fs::exists(demo)) << demo;
        demoscenario::Scenario sc = demoscenario::Read(demo.c_str());
        sc.erase("Script");  // nobody scripted joins, presents or moves anyone
        std::string error;
        ASSERT_TRUE(demoscenario::Apply(sc, m_server, &error)) << error;
        ASSERT_TRUE(m_media.Start(m_server.ConfInfo().GwAVPwd));
        m_server.ConfInfo().OrvAVSrvPort = m_media.control.Port();
        const uint16_t sharePort = m_shares.Start();
        ASSERT_NE(0, sharePort);
        m_server.ConfInfo().GwMdaSrvPort = sharePort;
        ASSERT_NE(0, m_server.Start());
        m_root = fs::path(::testing::TempDir()) / ("mediaarea_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        for (const char* who : {"alice", "bob"}) {
            const fs::path home = m_root / who;
            fs::create_directories(home / "Lng");
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini",
                          home / "Lng" / "English.ini");
            std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=6.0.0.1\nport="
                                               << m_server.Port() << "\nClientTitle=Velmora\n";
        }
        m_clip = (m_root / "numbers.avi").string();
        mediafixture::Clip c;
        c.kind = mediafixture::Kind::AviMpeg4Pcm;
        c.width = kClipW;
        c.height = kClipH;
        c.seconds = 30;
        ASSERT_TRUE(mediafixture::Write(m_clip, c, &error)) << error;
    }
    void TearDown() override
    {
        for (SteppedClient* c : {&m_alice, &m_bob})
            c->Finish();
        m_server.Stop();
        m_shares.Stop();
        fs::remove_all(m_root);
    }
    bool Start(SteppedClient& c, const char* user, const char* password)
    {
        return c.Start({"--client", user, password, (m_root / user).string()}) && c.Read() == "ready\n";
    }
    // Asks until the answer satisfies want or ms pass (longer in a
    // sanitizer build); the last answer.
    template <class F>
    static std::string AskUntil(SteppedClient& c, const std::string& cmd, F want, int ms = 30000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(ms));
        std::string answer;
        do {
            answer = c.Ask(cmd);
            if (want(answer))
                break;
        } while (!answer.empty() && std::chrono::steady_clock::now() < deadline);
        return answer;
    }
    static auto Is(const std::string& s)
    {
        return [s](const std::string& a) { return a == s + "\n"; };
    }
    // Ten different pictures in bob's main area, each later than the one before.
    void ExpectRisingPictures()
    {
        std::vector<int> seen;
        std::string last;
        AskUntil(m_bob, "shown", [&](const std::string& a) {
            m_alice.Ask("idle");  // alice's window runs its messages too
            last = a;
            const int n = a.rfind("shown ", 0) == 0 ? std::atoi(a.c_str() + 6) : -1;
            if (n > 0 && n < 30 * 25 && (seen.empty() || n != seen.back()))
                seen.push_back(n);
            return seen.size() >= 10;
        }, kPlayMs);
        std::string list;
        for (int n : seen)
            list += std::to_string(n) + " ";
        ASSERT_GE(seen.size(), 10u) << list << "; last answer " << last << "bob's log: " << m_bob.Ask("log");
        for (size_t k = 1; k < seen.size(); ++k)
            EXPECT_LT(seen[k - 1], seen[k]) << list;
    }

    confdouble::ConfServerDouble m_server;
    mediadouble::MediaServers m_media;
    sharedouble::ShareServerDouble m_shares;
    fs::path m_root;
    std::string m_clip;
    SteppedClient m_alice, m_bob;
};

TEST_F(MediaArea, AReceiverShowsTheSharedFileInItsMainArea)
{
    ASSERT_TRUE(Start(m_alice, "alice", "Aurora-7421"));
    ASSERT_TRUE(Start(m_bob, "bob", "Borealis-3986"));
    for (SteppedClient* c : {&m_alice, &m_bob})
        ASSERT_EQ("streaming yes\n", AskUntil(*c, "streaming", Is("streaming yes"))) << c->Ask("log");
    // Nothing shared: bob is not offered the shared media.
    EXPECT_EQ("offered no\n", m_bob.Ask("offered"));
    ASSERT_EQ("sharing 1\n", m_alice.Ask("share " + m_clip));
    // alice's own main area shows her file; bob receives it (state 2 from
    // alice) and keeps his main area until he chooses.
    EXPECT_EQ("state 1 0 8\n", m_alice.Ask("state"));
    const std::string receiving = "state 2 " + std::to_string(kAlice) + " 2";
    EXPECT_EQ(receiving + "\n", AskUntil(m_bob, "state", Is(receiving))) << m_bob.Ask("log");
    EXPECT_EQ("shown elsewhere\n", m_bob.Ask("shown"));
    // bob's Layout popup offers the shared media; he picks it.
    EXPECT_EQ("offered yes\n", m_bob.Ask("offered"));
    ASSERT_EQ("command\n", m_bob.Ask("command 32845"));
    EXPECT_EQ("state 2 " + std::to_string(kAlice) + " 8\n", m_bob.Ask("state"));
    ExpectRisingPictures();
    // And bob hears it: the clip's clicks reach his speaker. (Their spacing
    // is not read here: the virtual speaker keeps what the engine plays at
    // 16 kHz and what the file's player plays at the file's rate as one
    // recording; room_peer's test times them with the file's player alone.)
    const std::string heard = AskUntil(m_bob, "heard", [&](const std::string& a) {
        m_alice.Ask("idle");
        return std::atoi(a.c_str() + 6) >= 3;
    }, kPlayMs);
    EXPECT_GE(std::atoi(heard.c_str() + 6), 3) << heard;
}

// bob follows alice presenting with the layout and videos synchronised:
// her main area, the shared file, becomes his.
TEST_F(MediaArea, AFollowerShowsThePresentersSharedFileInItsMainArea)
{
    ASSERT_TRUE(Start(m_alice, "alice", "Aurora-7421"));
    ASSERT_TRUE(Start(m_bob, "bob", "Borealis-3986"));
    for (SteppedClient* c : {&m_alice, &m_bob})
        ASSERT_EQ("streaming yes\n", AskUntil(*c, "streaming", Is("streaming yes"))) << c->Ask("log");
    ASSERT_EQ("sharing 1\n", m_alice.Ask("share " + m_clip));
    const std::string receiving = "state 2 " + std::to_string(kAlice) + " 2";
    EXPECT_EQ(receiving + "\n", AskUntil(m_bob, "state", Is(receiving))) << m_bob.Ask("log");
    // alice presents, then (as the chair) synchronises the layout and videos.
    ASSERT_EQ("command\n", m_alice.Ask("command 32780"));
    ASSERT_EQ("command\n", m_alice.Ask("command 32943"));
    const std::string following = "state 2 " + std::to_string(kAlice) + " 8";
    EXPECT_EQ(following + "\n", AskUntil(m_bob, "state", [&](const std::string& a) {
                  m_alice.Ask("idle");
                  return a == following + "\n";
              })) << m_bob.Ask("log");
    ExpectRisingPictures();
}

}  // namespace
}  // namespace maintest

int main(int argc, char** argv)
{
    if (argc >= 5 && strcmp(argv[1], "--client") == 0)
        return maintest::RunClient(argv[2], argv[3], argv[4]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
