// Remote assistance between three programs, each the real main window in a
// process of its own on the headless screen, through the conference double
// (the 268/269 records) and the screen-server double (the screen library's
// logins, sends and views): request, refusal, consent, stop by either side,
// and answers from a participant nobody asked, which change nothing. The
// test process runs both doubles and steps the clients
// (tests/support/SteppedClient.h), each on its own manual clock.
//
// With two X servers, as two machines would have: alice's program shows on
// one, bob's program on the other, where a small Xlib window takes what
// alice clicks and types in her view until bob's native stop button ends it.
#include "MainTestSupport.h"
#include "ColourBox.h"
#include "DlgAppShare.h"
#include "DlgRemoteControl.h"
#include "DlgRemoteStop.h"
#include "PromptDlg.h"
#include "ScreenServerDouble.h"
#include "SteppedClient.h"
#include "TestWait.h"
#include "XTestInput.h"
#include "deskshare.h"
#include "test_util.h"

#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <sstream>

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace maintest {
namespace {

constexpr WORD kAlice = 12, kBob = 16, kCarol = 20;

// ---- a client process ----------------------------------------------------------------------

IRemoteControl* CreateScreenLibrary() { return Zel_CreateRemoteControl(); }
void DestroyScreenLibrary(IRemoteControl* p) { Zel_DestroyRemoteControl(p); }
constexpr DeskShareCalls kScreenLibrary = {CreateScreenLibrary, DestroyScreenLibrary};

// The widest run of pure green in the view and the rows under its middle:
// the test window on bob's screen as alice sees it, in screen coordinates.
bool FindGreen(HWND view, RECT& box)
{
    constexpr uint32_t kGreen = 0x00FF00;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    if (!view || !PlatformTest_WindowPixels(view, px, w, h))
        return false;
    veltest::ColourBox b;
    if (!veltest::FindColourBox(px, w, h, kGreen, b))
        return false;
    POINT pt{b.left, b.top};
    ::ClientToScreen(view, &pt);
    box = RECT{pt.x, pt.y, pt.x + (b.right - b.left), pt.y + (b.bottom - b.top)};
    return true;
}

// display: the X server the program shows on (SDL screen), else headless.
int RunClient(const std::string& user, const std::string& password, const std::string& home, const char* display)
{
    if (display) {
        setenv("DISPLAY", display, 1);
        unsetenv("WAYLAND_DISPLAY");
        std::string why;
        if (!PlatformTest_UseSdlDisplay(&why)) {
            fprintf(stderr, "no SDL screen on %s: %s\n", display, why.c_str());
            return 7;
        }
    } else {
        PlatformTest_UseHeadlessDisplay();
    }
    PlatformTest_UseManualClock();
    PlatformTest_CaptureOutput(TRUE);
    setenv("VELMORA_HOME", home.c_str(), 1);
    ::SetCurrentDirectory(VELMORA_TEST_BIN_DIR);
    ResetAppGlobals();
    g_strAppDir = ProgramDrivePath();
    UseLanguageFile(fs::path(home) / "Lng" / "English.ini");
    SetMediaControlFactory(&CreateFakeMedia, &DestroyFakeMedia);
    SetPromptBoxRunner([](const CString&, const CString&, int, int, CWnd*) { return IDOK; });
    SetDeskCalls(&kScreenLibrary);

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
        } else if (cmd == "find") {  // the green test window in the view: "x y w h" on this screen
            // Only once the view is maximised without its caption: its place is final.
            RECT box{};
            if (!dlg->IsZoomed() || (dlg->GetStyle() & WS_CAPTION) ||
                !FindGreen(::FindWindowExA(dlg->m_hWnd, nullptr, "DeskShareView", nullptr), box))
                return "none";
            return std::to_string(box.left) + " " + std::to_string(box.top) + " " +
                   std::to_string(box.right - box.left) + " " + std::to_string(box.bottom - box.top);
        } else if (cmd == "shot") {  // the whole screen as a PNG, to look at
            std::string path;
            in >> path;
            return PlatformTest_SaveDesktopPng(path.c_str()) ? "ok" : "no picture";
        } else if (cmd == "click") {  // real input at a screen point
            int x = 0, y = 0, button = 0;
            in >> x >> y >> button;
            PlatformTest_Click(x, y, button);
            PlatformTest_RunUntilIdle();
        } else if (cmd == "type") {
            std::string text;
            in >> text;
            PlatformTest_TypeText(text.c_str());
            PlatformTest_RunUntilIdle();
        } else if (cmd == "sendkey") {  // straight to the screen library, no message loop
            int vk = 0;
            in >> vk;
            dlg->m_pRemoteControl->SendKey(WM_KEYDOWN, WPARAM(vk), 0);
        } else if (cmd == "logtail") {  // the log's last lines, on one line, for a failure's message
            log += PlatformTest_TakeConsoleOutput() + PlatformTest_TakeDebugOutput();
            std::string t = log.substr(log.size() > 30000 ? log.size() - 30000 : 0);
            std::replace(t.begin(), t.end(), '\n', '|');
            return t;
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
    bool Start(SteppedClient& c, const char* user, const char* password, const fs::path& home,
               const std::string& display = "")
    {
        std::vector<std::string> args{"--client", user, password, home.string()};
        if (!display.empty())
            args.push_back(display);
        if (!c.Start(args) || c.Read() != "ready\n")
            return false;
        m_running.push_back(&c);
        return true;
    }
    // Every client knows its screen server (the room's start-up tells it):
    // a consent before that has no session to start.
    bool ServersKnown()
    {
        for (SteppedClient* c : m_running)
            if (std::atoi(c->Ask("log GMnFrm::RCLogin").c_str()) == 0)
                return false;
        return true;
    }
    // Steps every client until pred holds, their clocks no faster than the
    // real time (the screen library's login waits 10 s of its clock for the
    // server's answer), within a real-time deadline.
    template <class F> bool StepUntil(F pred, int timeoutMs = 30000)
    {
        return steppedclient::StepUntil(m_running, pred, timeoutMs);
    }

    confdouble::ConfServerDouble m_server;
    screendouble::ScreenServerDouble m_screen;
    std::vector<fs::path> m_homes;
    SteppedClient a, b, c;
    std::vector<SteppedClient*> m_running;
};

TEST_F(RemoteAssist, RequestRefusalConsentAndStopBetweenThreePrograms)
{
    ASSERT_TRUE(Start(a, "alice", "Aurora-7421", m_homes[0]));
    ASSERT_TRUE(Start(b, "bob", "Borealis-3", m_homes[1]));
    ASSERT_TRUE(Start(c, "carol", "Cassini-55", m_homes[2]));
    ASSERT_TRUE(StepUntil([&] { return a.Ask("users") == "3\n" && b.Ask("users") == "3\n" && c.Ask("users") == "3\n"; }));
    ASSERT_TRUE(StepUntil([&] { return ServersKnown(); }));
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
        if (s.bob == controlled) {
            EXPECT_TRUE(m_screen.WaitFor([&] { return m_screen.ClientOf(kAlice) && m_screen.ClientOf(kBob); }));
        }
    }
    EXPECT_EQ(seen[notPeer], 3);
    EXPECT_EQ(0, a.Finish());
    EXPECT_EQ(0, b.Finish());
    EXPECT_EQ(0, c.Finish());
}


// ---- two X servers ---------------------------------------------------------------------------


// An Xvfb of its own on a free display number, ended by its process id.
struct XServer {
    XServer() { display = usertest::StartXvfb(pid, why, "1280x1024x24"); }
    ~XServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string Name() const { return ":" + std::to_string(display); }
    pid_t pid = -1;
    int display = -1;
    std::string why;
};


// alice's program on one X server, bob's on another. alice asks, bob
// consents; alice's clicks and typing in her view reach an Xlib window on
// bob's X screen at their places; a click on bob's native stop button turns
// his input off at once: alice's next key is dropped at bob's, both dialogs
// go idle and alice's chat says bob ended it.
TEST_F(RemoteAssist, AliceOnOneXServerWorksBobsScreenOnAnother)
{
    if (!veltest::HaveXvfb())
        GTEST_SKIP() << "no Xvfb binary on PATH: this run needs two X servers";
    XServer xa, xb;
    ASSERT_GE(xa.display, 0) << xa.why;
    ASSERT_GE(xb.display, 0) << xb.why;
    ASSERT_NE(xa.display, xb.display);
    std::unique_ptr<Display, int (*)(Display*)> own(XOpenDisplay(xb.Name().c_str()), XCloseDisplay);
    Display* d = own.get();
    ASSERT_TRUE(d) << xb.Name();

    ASSERT_TRUE(Start(a, "alice", "Aurora-7421", m_homes[0], xa.Name()));
    ASSERT_TRUE(Start(b, "bob", "Borealis-3", m_homes[1], xb.Name()));
    ASSERT_TRUE(StepUntil([&] { return a.Ask("users") == "2\n" && b.Ask("users") == "2\n"; }));
    ASSERT_TRUE(StepUntil([&] { return ServersKnown(); }));

    // The window alice works through, over bob's program on bob's X screen.
    constexpr unsigned long kGreen = 0x00FF00;
    XSetWindowAttributes wa{};
    wa.override_redirect = True;
    wa.background_pixel = kGreen;
    wa.event_mask = ButtonPressMask | KeyPressMask | StructureNotifyMask;
    const Window target = XCreateWindow(d, DefaultRootWindow(d), 200, 100, 120, 90, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &wa);
    XMapRaised(d, target);
    for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
    }
    XSync(d, False);

    ASSERT_EQ("ok\n", a.Ask("ask 16"));
    ASSERT_TRUE(StepUntil([&] { return b.Ask("answer 12 yes") == "ok\n"; })) << b.Ask("state");
    ASSERT_TRUE(StepUntil([&] { return a.Ask("state") == "2 16\n" && b.Ask("state") == "1 12\n"; }))
        << "alice " << a.Ask("state") << a.Ask("logtail") << "\nbob " << b.Ask("state") << b.Ask("logtail");
    // bob's program may raise its own window (a topmost window shown on his
    // desktop): the test window goes back on top while the test waits.
    auto onTop = [&] {
        XRaiseWindow(d, target);
        XSync(d, False);
    };

    // The whole window, as wide to high as on bob's screen (the picture comes
    // in pieces under the send budget), at the same place twice running.
    int left = 0, top = 0, w = 0, h = 0;
    std::string seen;
    ASSERT_TRUE(StepUntil(
        [&] {
            onTop();
            const std::string now = a.Ask("find");
            const bool same = now == seen;
            seen = now;
            return same && sscanf(now.c_str(), "%d %d %d %d", &left, &top, &w, &h) == 4 &&
                std::abs(w * 90 - h * 120) <= 240;
        },
        60000))
        << "bob's screen in alice's view: " << seen
        << a.Ask("shot " + ::testing::TempDir() + "/alice_view_" + std::to_string(getpid()) + ".png");
    // Polls the test window while the clients run (what carries a click
    // there runs in real time).
    auto next = [&](std::string& got) {
        return StepUntil([&] {
            onTop();
            return !(got = veltest::NextXInput(d)).empty();
        });
    };

    // Clicks at a quarter and at three quarters of the window, as alice sees it.
    const struct {
        int fx, fy, button;  // in quarters of the window
        int wantX, wantY, wantButton;
    } clicks[] = {{1, 1, 0, 30, 22, 1}, {3, 3, 1, 90, 67, 3}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.fx);
        ASSERT_EQ("ok\n", a.Ask("click " + std::to_string(left + w * c.fx / 4) + " " +
                                 std::to_string(top + h * c.fy / 4) + " " + std::to_string(c.button)));
        std::string got;
        ASSERT_TRUE(next(got));
        unsigned button = 0;
        int x = -1, y = -1;
        ASSERT_EQ(sscanf(got.c_str(), "press %u %d %d", &button, &x, &y), 3) << got;
        EXPECT_EQ(int(button), c.wantButton);
        EXPECT_NEAR(x, c.wantX, 3) << got;
        EXPECT_NEAR(y, c.wantY, 3) << got << " box " << seen
                                   << a.Ask("shot " + ::testing::TempDir() + "/alice_view_" + std::to_string(getpid()) + ".png");
    }
    // Typing, to the test window, which has the focus on bob's screen.
    XSetInputFocus(d, target, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_EQ("ok\n", a.Ask("type hi"));
    for (const char* want : {"key h", "key i"}) {
        std::string got;
        ASSERT_TRUE(next(got)) << want;
        EXPECT_EQ(got, want);
    }

    // bob's native stop button: the screen library's, over every window of
    // his X screen, beside his program's window.
    int stopX = 0, stopY = 0;
    ASSERT_TRUE(veltest::WaitUntil([&] { return veltest::FindStopButton(d, &stopX, &stopY); }))
        << "bob's stop button on the X screen";
    XTestFakeMotionEvent(d, -1, stopX + 15, stopY + 15, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    // Neither program runs its windows until the key has been refused.
    auto said = [](SteppedClient& who, const std::string& text) {
        return veltest::WaitUntil([&] { return std::atoi(who.Ask("log " + text).c_str()) > 0; });
    };
    ASSERT_TRUE(said(b, "stop button pressed: input off"));
    ASSERT_EQ("ok\n", a.Ask("sendkey " + std::to_string('W')));
    EXPECT_TRUE(said(b, "input of user 12 dropped: not allowed"));
    XSync(d, False);
    EXPECT_EQ(veltest::NextXInput(d), "") << "nothing injected after the stop";

    ASSERT_TRUE(StepUntil([&] { return a.Ask("state") == "0 0\n" && b.Ask("state") == "0 0\n"; }))
        << "alice " << a.Ask("state") << "bob " << b.Ask("state");
    EXPECT_TRUE(StepUntil([&] { return std::atoi(a.Ask("log bob ended remote assistance.").c_str()) > 0; }));
    XSync(d, False);
    EXPECT_EQ(veltest::NextXInput(d), "");
    EXPECT_EQ(0, a.Finish());
    EXPECT_EQ(0, b.Finish());
    m_running.clear();
}

}  // namespace
}  // namespace maintest

int main(int argc, char** argv)
{
    if (argc >= 5 && strcmp(argv[1], "--client") == 0)
        return maintest::RunClient(argv[2], argv[3], argv[4], argc >= 6 ? argv[5] : nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
