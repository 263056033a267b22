// Remote assistance between three programs, each the real main window in a
// process of its own on the headless screen, through the conference double
// (the 268/269 records) and the screen-server double (the screen library's
// logins, sends and views): request, refusal, consent, stop by either side,
// and answers from a participant nobody asked, which change nothing. The
// test process runs both doubles and steps the clients
// (tests/support/SteppedClient.h), each on its own manual clock.
#include "MainTestSupport.h"
#include "DlgAppShare.h"
#include "DlgRemoteControl.h"
#include "DlgRemoteStop.h"
#include "PromptDlg.h"
#include "RoomViewFactory.h"
#include "ScreenServerDouble.h"
#include "SteppedClient.h"
#include "deskshare.h"

#include <map>
#include <sstream>

namespace maintest {
namespace {

constexpr WORD kAlice = 12, kBob = 16, kCarol = 20;

// ---- a client process ----------------------------------------------------------------------

IRemoteControl* CreateScreenLibrary() { return Zel_CreateRemoteControl(); }
void DestroyScreenLibrary(IRemoteControl* p) { Zel_DestroyRemoteControl(p); }
constexpr DeskShareCalls kScreenLibrary = {CreateScreenLibrary, DestroyScreenLibrary};

int RunClient(const std::string& user, const std::string& password, const std::string& home)
{
    PlatformTest_UseHeadlessDisplay();
    PlatformTest_UseManualClock();
    PlatformTest_CaptureOutput(TRUE);
    setenv("VELMORA_HOME", home.c_str(), 1);
    ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
    ResetAppGlobals();
    g_strAppDir = ProgramDrivePath();
    UseLanguageFile(fs::path(home) / "Lng" / "English.ini");
    SetMediaControlFactory(&CreateFakeMedia, &DestroyFakeMedia);
    SetMainPrompt([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    SetDeskCalls(&kScreenLibrary);
    InstallRoomViews();

    if (int failed = LogInToRoom(user.c_str(), password.c_str()))
        return failed;
    GMnFrm* m = g_pMainFrm;
    if (!ShowMainFrame("Velmora"))
        return 5;
    PlatformTest_RunUntilIdle();
    if (!m->IsChatVisible())
        m->ToggleChatArea();
    PlatformTest_RunUntilIdle();
    printf("ready\n");
    fflush(stdout);
    std::string log;

    steppedclient::Serve([&](const std::string& line) -> std::string {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        auto* dlg = dynamic_cast<CDlgRemoteControl*>(m->m_pRemoteControl);
        if (cmd == "step") {
            PlatformTest_AdvanceAndRun(50);
        } else if (cmd == "users") {
            return std::to_string(m->m_pUserList->GetUserCount());
        } else if (!dlg) {
            return "no remote-control dialog";
        } else if (cmd == "ask") {  // the participant tree's "remote control"
            WORD id = 0;
            in >> id;
            m->SendRequestControl(id, 1);
        } else if (cmd == "reply") {  // an answer nobody asked for
            int id = 0, v = 0;
            in >> id >> v;
            m->SendControlReply(WORD(id), BYTE(v));
        } else if (cmd == "answer") {
            WORD id = 0;
            std::string yes;
            in >> id >> yes;
            CPromptDlg* p = dlg->PromptOf(id);
            if (!p)
                return "no prompt";
            p->SendMessage(WM_COMMAND, yes == "yes" ? IDOK : IDCANCEL);
        } else if (cmd == "state") {  // state, whom it waits for or works with
            return std::to_string(dlg->m_nState) + " " + std::to_string(dlg->GetPeerID());
        } else if (cmd == "stop") {  // the stop window's button
            dlg->m_pStopDlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RS_STOP, BN_CLICKED),
                                         LPARAM(dlg->m_pStopDlg->m_btnStop.m_hWnd));
        } else if (cmd == "close") {  // the controller closes its view
            dlg->SendMessage(WM_CLOSE);
        } else if (cmd == "log") {  // how often a text is in the log so far
            std::string text;
            std::getline(in >> std::ws, text);
            log += PlatformTest_TakeConsoleOutput() + PlatformTest_TakeDebugOutput();
            return std::to_string(CountOf(log, text));
        }
        return "ok";
    });
    EndClientWindows();
    return 0;
}

// ---- the test process ------------------------------------------------------------------------

class RemoteAssist : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [name, id, pw] : {std::tuple{"alice", kAlice, "Aurora-7421"}, std::tuple{"bob", kBob, "Borealis-3"},
                                    std::tuple{"carol", kCarol, "Cassini-55"}}) {
            confdouble::Account a;
            a.name = name;
            a.digest = MD5String(pw);
            a.userId = id;
            m_server.AddAccount(a);
        }
        m_server.AddRoom(101, "Project Aurora", 20, 3);
        ASSERT_NE(0, m_screen.Start());
        ASSERT_NE(0, m_screen.AssistPort());
        m_server.ConfInfo().OrvSrnSrvPT = m_screen.Port();
        ASSERT_NE(0, m_server.Start());
        for (const char* who : {"a", "b", "c"}) {
            fs::path home = fs::path(::testing::TempDir()) / ("remoteassist_" + std::to_string(getpid()) + "_" + who);
            fs::remove_all(home);
            fs::create_directories(home / "Lng");
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / "English.ini",
                          home / "Lng" / "English.ini");
            std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport="
                                                << m_server.Port() << "\nClientTitle=Velmora\n";
            m_homes.push_back(home);
        }
    }
    void TearDown() override
    {
        m_server.Stop();
        m_screen.Stop();
        for (const fs::path& h : m_homes)
            fs::remove_all(h);
    }
    bool Start(SteppedClient& c, const char* user, const char* password, const fs::path& home)
    {
        return c.Start({"--client", user, password, home.string()}) && c.Read() == "ready\n";
    }
    // Steps every client until pred holds (at most 400 ticks).
    template <class F> bool StepUntil(F pred)
    {
        for (int i = 0; i < 400; i++) {
            if (pred())
                return true;
            for (SteppedClient* c : {&a, &b, &c})
                if (c->Ask("step") != "ok\n")
                    return false;
        }
        return pred();
    }

    confdouble::ConfServerDouble m_server;
    screendouble::ScreenServerDouble m_screen;
    std::vector<fs::path> m_homes;
    SteppedClient a, b, c;
};

TEST_F(RemoteAssist, RequestRefusalConsentAndStopBetweenThreePrograms)
{
    ASSERT_TRUE(Start(a, "alice", "Aurora-7421", m_homes[0]));
    ASSERT_TRUE(Start(b, "bob", "Borealis-3", m_homes[1]));
    ASSERT_TRUE(Start(c, "carol", "Cassini-55", m_homes[2]));
    ASSERT_TRUE(StepUntil([&] { return a.Ask("users") == "3\n" && b.Ask("users") == "3\n" && c.Ask("users") == "3\n"; }));
    const std::string idle = "0 0\n", waiting = "0 16\n", controller = "2 16\n", controlled = "1 12\n";
    const std::string notPeer = "log not the remote-control peer";
    struct Step {
        const char* name;
        SteppedClient* who;
        std::vector<std::string> cmds;
        std::string alice, bob;  // their dialogs' state afterwards
        std::string witness;     // a line of alice's that shows the record was handled
    } steps[] = {
        {"carol's 269 yes that nobody asked for", &c, {"reply 12 1"}, idle, idle, notPeer},
        {"alice asks bob", &a, {"ask 16"}, waiting, idle, ""},
        {"bob refuses", &b, {"answer 12 no"}, idle, idle, "log bob refused remote assistance."},
        {"alice asks bob again", &a, {"ask 16"}, waiting, idle, ""},
        {"carol answers yes while alice waits for bob", &c, {"reply 12 1"}, waiting, idle, notPeer},
        {"bob consents", &b, {"answer 12 yes"}, controller, controlled, ""},
        {"carol says it has ended", &c, {"reply 12 2"}, controller, controlled, notPeer},
        {"bob's stop window", &b, {"stop"}, idle, idle, "log bob ended remote assistance."},
        {"alice asks, bob consents", &a, {"ask 16"}, waiting, idle, ""},
        {"...", &b, {"answer 12 yes"}, controller, controlled, ""},
        {"alice closes her view", &a, {"close"}, idle, idle, ""},
    };
    std::map<std::string, int> seen;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int before = s.witness.empty() ? 0 : std::atoi(a.Ask(s.witness).c_str());
        for (const std::string& cmd : s.cmds) {
            // An answer needs bob's prompt, which shows itself on a timer tick.
            if (cmd.rfind("answer", 0) == 0)
                ASSERT_TRUE(StepUntil([&] { return b.Ask(cmd) == "ok\n"; })) << b.Ask("state");
            else
                ASSERT_EQ("ok\n", s.who->Ask(cmd));
        }
        if (!s.witness.empty()) {
            ASSERT_TRUE(StepUntil([&] { return std::atoi(a.Ask(s.witness).c_str()) > before; })) << s.witness;
            seen[s.witness]++;
        }
        ASSERT_TRUE(StepUntil([&] { return a.Ask("state") == s.alice && b.Ask("state") == s.bob; }))
            << "alice " << a.Ask("state") << "bob " << b.Ask("state");
        // A consent: both sides on the screen server's assistance port.
        if (s.bob == controlled)
            EXPECT_TRUE(m_screen.WaitFor([&] { return m_screen.ClientOf(kAlice) && m_screen.ClientOf(kBob); }));
    }
    EXPECT_EQ(seen[notPeer], 3);
    EXPECT_EQ(0, a.Finish());
    EXPECT_EQ(0, b.Finish());
    EXPECT_EQ(0, c.Finish());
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
