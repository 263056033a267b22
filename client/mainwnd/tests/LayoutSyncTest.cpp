// Two clients, each the real main window in a process of its own on the
// headless screen, through the conference double: the presenter's layout
// reaches the follower; a layout state from a participant who does not
// present changes nothing; a follower that stops following keeps the last
// state and applies it when it follows again. The test process runs the
// double and steps both clients (tests/support/SteppedClient.h), each on
// its own manual clock.
#include "MainTestSupport.h"
#include "DlgChat.h"
#include "RelayRecords.h"
#include "SteppedClient.h"

#include <sstream>

namespace maintest {
namespace {

constexpr WORD kAlice = 12, kBob = 16;
constexpr WORD kVideos[] = {200, 204, 208, 212, 216, 220, 224, 228, 232};

// ---- a client process ----------------------------------------------------------------------

std::string Describe(const ST_LAYOUT_STATE& s)
{
    std::ostringstream o;
    o << "mode " << int(s.bLayoutMode) << " full " << s.wFullVideoID << " ids";
    for (WORD id : s.wMediaID)
        o << " " << id;
    return o.str();
}

// The chat panel's pane, lines joined by " | ".
std::string ChatPane(GMnFrm* m)
{
    auto* chat = m->m_pChat ? dynamic_cast<CDlgChat*>(m->m_pChat->GetWnd()) : nullptr;
    if (!chat)
        return "no chat panel";
    CString text;
    chat->m_chatPane.GetWindowText(text);
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c == '\n')
            out += " | ";
        else if (*c != '\r')
            out += *c;
    return out;
}

// Messages as the program's own loop handles them: the windows' key
// handling first.
void Pump()
{
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (CWnd::WalkPreTranslateTree(nullptr, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
    }
}

// What a user does at the keyboard: a click into the chat panel's input,
// the text typed key by key, Enter.
std::string TypeIntoChat(GMnFrm* m, const std::string& text)
{
    auto* chat = m->m_pChat ? dynamic_cast<CDlgChat*>(m->m_pChat->GetWnd()) : nullptr;
    if (!chat || !chat->m_input.IsWindowVisible())
        return "no chat input";
    CRect rc;
    chat->m_input.GetWindowRect(&rc);
    PlatformTest_Click(rc.CenterPoint().x, rc.CenterPoint().y);
    Pump();
    if (::GetFocus() != chat->m_input.m_hWnd) {
        HWND at = ::WindowFromPoint(rc.CenterPoint());
        return std::string("the click did not reach the input but ") +
            (at == chat->m_hWnd ? "the chat panel" : "another window");
    }
    PlatformTest_TypeText(text.c_str());
    Pump();
    PlatformTest_TypeText("\n");
    Pump();
    return "typed";
}

int RunClient(const std::string& user, const std::string& password, WORD port, const std::string& home,
              bool roomViews)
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
    SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    // The program's panels (the real chat), or the stand-ins.
    SetPanelFactory(roomViews ? nullptr : &StandInFactory());

    if (int failed = LogInToRoom(user.c_str(), password.c_str()))
        return failed;
    GMnFrm* m = g_pMainFrm;
    if (!ShowMainFrame("Velmora"))
        return 5;
    PlatformTest_RunUntilIdle();
    // No media server here: the transport counts as ready, so that the
    // presenter's layout is followed.
    m->m_bMediaConnected = 1;
    if (roomViews && !m->IsChatVisible())
        m->ToggleChatArea();
    PlatformTest_RunUntilIdle();
    printf("ready\n");
    fflush(stdout);

    steppedclient::Serve([&](const std::string& line) -> std::string {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "step") {
            // One poll tick; the deferred start's timer runs within the first.
            PlatformTest_AdvanceAndRun(50);
        } else if (cmd == "users") {
            return std::to_string(m->m_pUserList->GetUserCount());
        } else if (cmd == "presenter") {  // is the participant a presenter here
            WORD id = 0;
            in >> id;
            return m->IsPresenterUser(id) ? "yes" : "no";
        } else if (cmd == "present") {
            m->ObtainLeading();
        } else if (cmd == "sync") {
            int v = 0;
            in >> v;
            m->SetLayoutSyncMode(BYTE(v));
        } else if (cmd == "setting") {
            return std::to_string(m->GetConfSetting(SETTING_LAYOUT_SYNC));
        } else if (cmd == "videos") {
            for (WORD id : kVideos)
                m->AttachVideo(id, 1);
        } else if (cmd == "command") {
            int id = 0;
            in >> id;
            m->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        } else if (cmd == "swap") {
            int a = 0, b = 0;
            in >> a >> b;
            m->SwapVideoWindows(m->m_pVideoWnd[a], m->m_pVideoWnd[b]);
            m->SendLayoutState(FALSE);
        } else if (cmd == "full") {
            WORD id = 0;
            in >> id;
            m->ApplyVideoFullScreenState(id, TRUE);
            m->SendLayoutState(FALSE);
        } else if (cmd == "forge") {
            // A layout state sent as the presenter would, by whoever this is.
            ST_LAYOUT_STATE s = m->m_LayoutState;
            s.bLayoutMode = LAYOUT_SIXTEEN;
            m->TransmitData(0, RECORD_LAYOUT_STATE, &s, sizeof s);
        } else if (cmd == "follow") {
            m->ToggleFollowing();
            return m->IsNotFollowing() ? "not following" : "following";
        } else if (cmd == "state") {
            return Describe(m->m_LayoutState);
        } else if (cmd == "cobrowse") {
            // The control panel's "Co-browse web pages" button: the document
            // area shows the shared browser, the main area documents.
            m->SetDocAreaMode(2);
            m->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MAIN_DOC, 0), 0);
        } else if (cmd == "documents") {
            return "panel " + std::to_string(m->m_LayoutState.bDocPanel) + " area " +
                std::to_string(m->m_LayoutState.bMainArea);
        } else if (cmd == "type") {
            std::string text;
            std::getline(in >> std::ws, text);
            return TypeIntoChat(m, text);
        } else if (cmd == "chat") {
            return "chat " + ChatPane(m);
        }
        return "ok";
    });
    // On this thread, which owns the windows (no engine threads run here:
    // the media controls are fakes).
    EndClientWindows();
    return 0;
}

// ---- the test process ------------------------------------------------------------------------

class LayoutSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto [name, id, pw] : {std::tuple{"alice", kAlice, "Aurora-7421"}, std::tuple{"bob", kBob, "Borealis-3"}}) {
            confdouble::Account a;
            a.name = name;
            a.digest = MD5String(pw);
            a.userId = id;
            m_server.AddAccount(a);
        }
        m_server.AddRoom(101, "Project Aurora", 20, 2);
        ASSERT_NE(0, m_server.Start());
        for (const char* who : {"a", "b"}) {
            fs::path home = fs::path(::testing::TempDir()) / ("layoutsync_" + std::to_string(getpid()) + "_" + who);
            fs::remove_all(home);
            fs::create_directories(home / "Lng");
            for (const char* lang : {"English.ini", "SimplifiedChinese.ini"})
                fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "Lng" / lang, home / "Lng" / lang);
            std::ofstream(home / "Velmora.ini") << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport="
                                                << m_server.Port() << "\nClientTitle=Velmora\n";
            m_homes.push_back(home);
        }
    }
    void TearDown() override
    {
        m_server.Stop();
        for (const fs::path& h : m_homes)
            fs::remove_all(h);
    }
    bool Start(SteppedClient& c, const char* user, const char* password, const fs::path& home,
               bool roomViews = false)
    {
        std::vector<std::string> args = {"--client", user, password, std::to_string(m_server.Port()), home.string()};
        if (roomViews)
            args.push_back("room-views");
        return c.Start(args) && c.Read() == "ready\n";
    }
    // Steps both clients until pred holds, their clocks no faster than the
    // real time that carries the records between them, within a real-time
    // deadline.
    template <class F> bool StepUntil(SteppedClient& a, SteppedClient& b, F pred)
    {
        return steppedclient::StepUntil({&a, &b}, pred);
    }

    confdouble::ConfServerDouble m_server;
    std::vector<fs::path> m_homes;
};

TEST_F(LayoutSync, TheFollowerShowsThePresentersLayoutAndNobodyElses)
{
    SteppedClient a, b;
    ASSERT_TRUE(Start(a, "alice", "Aurora-7421", m_homes[0]));
    ASSERT_TRUE(Start(b, "bob", "Borealis-3", m_homes[1]));
    ASSERT_TRUE(StepUntil(a, b, [&] { return a.Ask("users") == "2\n" && b.Ask("users") == "2\n"; }));
    // Past the deferred start (the own preview takes a window).
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ("ok\n", a.Ask("step"));
        ASSERT_EQ("ok\n", b.Ask("step"));
    }
    const std::string initial = b.Ask("state");

    // Alice does not present yet: her layout state changes nothing at Bob.
    ASSERT_EQ("ok\n", a.Ask("forge"));
    ASSERT_TRUE(m_server.WaitForRequests(CMD_REQ_TRANSMIT_DATA, 1, 5000));
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ("ok\n", a.Ask("step"));
        ASSERT_EQ("ok\n", b.Ask("step"));
    }
    EXPECT_EQ(initial, b.Ask("state"));

    // Alice presents and keeps the ids of her windows in what she sends.
    ASSERT_EQ("ok\n", a.Ask("present"));
    ASSERT_TRUE(StepUntil(a, b, [&] { return b.Ask("presenter 12") == "yes\n"; }));
    ASSERT_EQ("ok\n", a.Ask("sync 2"));
    ASSERT_TRUE(StepUntil(a, b, [&] { return a.Ask("setting") == "2\n"; }));
    ASSERT_EQ("ok\n", a.Ask("videos"));
    ASSERT_EQ("ok\n", a.Ask("command 32908"));  // nine videos
    ASSERT_EQ("ok\n", a.Ask("swap 1 2"));
    ASSERT_EQ("ok\n", a.Ask("full 204"));
    const std::string shown = a.Ask("state");
    EXPECT_NE(std::string::npos, shown.find("mode 8 full 204")) << shown;
    ASSERT_TRUE(StepUntil(a, b, [&] { return b.Ask("state") == shown; })) << b.Ask("state") << " vs " << shown;

    // Bob stops following: Alice's next layout waits; following again applies it.
    EXPECT_EQ("not following\n", b.Ask("follow"));
    ASSERT_EQ("ok\n", a.Ask("command 32909"));  // sixteen videos
    const std::string later = a.Ask("state");
    ASSERT_NE(shown, later);
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ("ok\n", a.Ask("step"));
        ASSERT_EQ("ok\n", b.Ask("step"));
    }
    EXPECT_EQ(shown, b.Ask("state"));
    EXPECT_EQ("following\n", b.Ask("follow"));
    ASSERT_TRUE(StepUntil(a, b, [&] { return b.Ask("state") == later; })) << b.Ask("state") << " vs " << later;

    // Her "Co-browse web pages" puts the shared browser in his main area too.
    EXPECT_EQ("panel 0 area 2\n", b.Ask("documents"));
    ASSERT_EQ("ok\n", a.Ask("cobrowse"));
    EXPECT_EQ("panel 2 area 4\n", a.Ask("documents"));
    ASSERT_TRUE(StepUntil(a, b, [&] { return b.Ask("documents") == "panel 2 area 4\n"; })) << b.Ask("documents");

    EXPECT_EQ(0, a.Finish());
    EXPECT_EQ(0, b.Finish());
}

// Chat as users meet it: typed into one program's window with the keyboard,
// shown in the other's chat pane with the sender first and "Everyone"
// second, and the reply back the same way.
using ChatSync = LayoutSync;

TEST_F(ChatSync, ALineTypedInOneWindowShowsInTheOther)
{
    SteppedClient a, b;
    ASSERT_TRUE(Start(a, "alice", "Aurora-7421", m_homes[0], true));
    ASSERT_TRUE(Start(b, "bob", "Borealis-3", m_homes[1], true));
    ASSERT_TRUE(StepUntil(a, b, [&] { return a.Ask("users") == "2\n" && b.Ask("users") == "2\n"; }));
    // Past the deferred start: bob is in alice's recipient list.
    for (int i = 0; i < 10; i++) {
        ASSERT_EQ("ok\n", a.Ask("step"));
        ASSERT_EQ("ok\n", b.Ask("step"));
    }
    auto has = [](const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; };

    ASSERT_EQ("typed\n", a.Ask("type Good morning, Bob!"));
    EXPECT_TRUE(has(a.Ask("chat"), "alice says to Everyone: | Good morning, Bob!"));
    ASSERT_TRUE(StepUntil(a, b, [&] { return has(b.Ask("chat"), "Good morning, Bob!"); })) << b.Ask("chat");
    EXPECT_TRUE(has(b.Ask("chat"), "alice says to Everyone: | Good morning, Bob!")) << b.Ask("chat");

    ASSERT_EQ("typed\n", b.Ask("type Morning Alice (typed at 9:30)"));
    ASSERT_TRUE(StepUntil(a, b, [&] { return has(a.Ask("chat"), "typed at 9:30"); })) << a.Ask("chat");
    const std::string atAlice = a.Ask("chat");
    EXPECT_TRUE(has(atAlice, "bob says to Everyone: | Morning Alice (typed at 9:30)")) << atAlice;
    // Each line once, in the order they were said.
    EXPECT_EQ(1, CountOf(atAlice, "Good morning, Bob!"));
    EXPECT_LT(atAlice.find("Good morning"), atAlice.find("Morning Alice"));

    EXPECT_EQ(0, a.Finish());
    EXPECT_EQ(0, b.Finish());
}

}  // namespace
}  // namespace maintest

int main(int argc, char** argv)
{
    if (argc >= 6 && strcmp(argv[1], "--client") == 0)
        return maintest::RunClient(argv[2], argv[3], WORD(atoi(argv[4])), argv[5],
                                   argc >= 7 && strcmp(argv[6], "room-views") == 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
