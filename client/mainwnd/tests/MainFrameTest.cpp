// The frame: its minimum size, the whole program ending in order when asked
// to stop, and pictures of the main window (English and Chinese, headless
// and on the SDL2 screen under Xvfb) with a notice and a tooltip.
#include "MainTestSupport.h"

#include <sys/wait.h>

#include <sstream>

#include "ChildProcess.h"
#include "FakeTrayWatcher.h"
#include "LateWindowManager.h"
#include "LogText.h"
#include "NoticeTip.h"
#include "PictureCompare.h"
#include "PrivateBus.h"
#include "RelayRecords.h"
#include "ScopeExit.h"
#include "SkinToolTip.h"
#include "TestWait.h"
#include "TrayHost.h"
#include "WebServerDouble.h"
#include "WindowManagerDesktop.h"
#include "XDisplayProxy.h"
#include "framing_desktop.h"
#include "shellapi.h"
#include "xwindows.h"

using namespace maintest;

namespace {

// A page's first request: the engine's sandboxed web process may take
// half a minute and more to start on a machine at a load of 40 and above.
constexpr int kPageStartMs = 120000;
// A program's start on a fresh X desktop, up to its login: the program
// gives the window manager 120 s to show its window, and at a load of 40
// and above a start can take more than half a minute; the test gives it
// as long as the program does.
constexpr int kDesktopStartMs = 120000;

class MainFrameTest : public MainWindowFixture {
protected:
    // The settings of a program in English that logs in at the test's
    // server, with the installed skins; gives where its log goes.
    fs::path WriteSettings()
    {
        std::ofstream(m_home / "Velmora.ini")
            << "[ClientInfo]\nLanguage=English\nclientversion=1.0.0.1\nport=" << m_server.Port()
            << "\nPromptSeconds=1\nClientTitle=Velmora\n";
        fs::create_directory_symlink(fs::path(VELMORA_BIN_DIR) / "skins", m_home / "skins");
        return m_home / "log" / "Velmora.log";
    }
};

// The X desktops the program's window lives on in the tests of its life: a
// bare X server, one with the tests' own window manager (it frames windows:
// user_framing_wm), and a user's, with openbox and a tray.
enum class Desk { Bare, TestsManager, Openbox };
const Desk kDesks[] = {Desk::Bare, Desk::TestsManager, Desk::Openbox};

const char* DeskName(Desk desk)
{
    switch (desk) {
    case Desk::Bare:
        return "no window manager";
    case Desk::TestsManager:
        return "the tests' window manager";
    case Desk::Openbox:
        return "openbox";
    }
    return "";
}

class TriedDesktop {
public:
    ~TriedDesktop()
    {
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGKILL);
            waitpid(m_xvfb, nullptr, 0);
        }
    }
    // Its X server's display number; -1 with why, `missing` set when what is
    // missing is a program the machine lacks (Xvfb, openbox), for a skip. An
    // X server that is there but does not start is no skip, on any desktop.
    int Start(Desk desk, std::string* why, bool* missing)
    {
        *missing = false;
        switch (desk) {
        case Desk::Bare: {
            const int n = usertest::StartXvfb(m_xvfb, *why);
            *missing = n < 0 && !usertest::XvfbInstalled();
            return n;
        }
        case Desk::TestsManager:
            m_framing = std::make_unique<usertest::FramingDesktop>("1280x1024x24",
                                                                   usertest::FramingDesktop::Extents{3, 5, 20, 4});
            if (m_framing->Up())
                return m_framing->Number();
            *why = m_framing->why;
            *missing = m_framing->NoXServer() && !usertest::XvfbInstalled();
            return -1;
        case Desk::Openbox:
            m_openbox = std::make_unique<WindowManagerDesktop>();
            if (m_openbox->Start(why))
                return m_openbox->Number();
            *missing = access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/trayer", X_OK) != 0;
            return -1;
        }
        return -1;
    }

private:
    pid_t m_xvfb = -1;
    std::unique_ptr<usertest::FramingDesktop> m_framing;
    std::unique_ptr<WindowManagerDesktop> m_openbox;
};

TEST_F(MainFrameTest, MinimumTrackingSizeIs800By600)
{
    PlatformTest_UseManualClock();
    LogIn();
    OpenFrame();
    MINMAXINFO mmi = {};
    ::SendMessage(m_frame, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    EXPECT_EQ(800, mmi.ptMinTrackSize.x);
    EXPECT_EQ(600, mmi.ptMinTrackSize.y);
    // Maximised on the 1280 x 1024 screen, the main dialog fills the client area.
    CRect frameClient, dlg;
    ::GetClientRect(m_frame, &frameClient);
    g_pMainFrm->GetWindowRect(&dlg);
    EXPECT_EQ(frameClient.Size(), dlg.Size());
    EXPECT_TRUE(::IsZoomed(m_frame));
}

TEST_F(MainFrameTest, TheProgramShowsTheMainWindowAndEndsInOrderOnSigterm)
{
    // The program's own folder: its settings and language files.
    WriteSettings();
    setenv("VELMORA_DISPLAY", "headless", 1);
    int before = m_server.AcceptedConnections();
    // The restart form: the event named last lives from the login until
    // the program ends.
    std::string event = "E" + std::to_string(getpid());
    ChildProcess p;
    ASSERT_TRUE(p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", {"127.0.0.1", "alice", "-", "101", "0", event}));
    p.Send("Aurora-7421");
    const fs::path log = m_home / "log" / "Velmora.log";
    auto trace = [&] { return veltest::ReadText(log.string()); };
    ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find("OrvAp::IntIntnce 7") != std::string::npos; }, 30000))
        << trace();
    auto eventExists = [&] {
        HANDLE h = ::OpenEvent(SYNCHRONIZE, FALSE, event.c_str());
        if (h)
            ::CloseHandle(h);
        return h != nullptr;
    };
    EXPECT_TRUE(eventExists());
    EXPECT_TRUE(m_server.WaitForLoggedIn(1, 10000));
    EXPECT_EQ(before + 1, m_server.AcceptedConnections());
    p.Signal(SIGTERM);
    int st = p.Finish();
    ASSERT_TRUE(WIFEXITED(st)) << p.Output();
    EXPECT_EQ(0, WEXITSTATUS(st)) << p.Output();
    EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    EXPECT_FALSE(eventExists());
    const std::string out = trace();
    EXPECT_NE(std::string::npos, out.find("GCMainFrame::OnCreate 6"));
    EXPECT_NE(std::string::npos, out.find("GMnFram::Release 18,"));
    EXPECT_EQ(std::string::npos, out.find("Aurora-7421"));
}

// The program started on display :display (its SDL screen there), with
// `env` set for it alone.
bool StartOnDisplay(ChildProcess& p, int display, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env = {})
{
    setenv("VELMORA_DISPLAY", "sdl", 1);
    std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    for (const auto& [name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    p.TakeErrorsToo();
    bool started = p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", args);
    for (const auto& [name, value] : env)
        unsetenv(name.c_str());
    setenv("VELMORA_DISPLAY", "headless", 1);
    if (oldDisplay.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", oldDisplay.c_str(), 1);
    return started;
}

TEST_F(MainFrameTest, OnTheSdlScreenSigtermStillEndsInOrder)
{
    const fs::path log = WriteSettings();
    auto trace = [&] { return veltest::ReadText(log.string()); };
    for (Desk desk : kDesks) {
        SCOPED_TRACE(DeskName(desk));
        fs::remove(log);
        TriedDesktop desktop;
        std::string why;
        bool missing = false;
        const int display = desktop.Start(desk, &why, &missing);
        if (display < 0 && missing)
            GTEST_SKIP() << DeskName(desk) << ": " << why;
        ASSERT_GE(display, 0) << why;
        ChildProcess p;
        ASSERT_TRUE(StartOnDisplay(p, display, {"127.0.0.1", "alice", "-", "101"}));
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find("OrvAp::IntIntnce 7") != std::string::npos; },
                                       kDesktopStartMs))
            << trace() << p.Output();
        // The SDL screen does not take the signal over: the frame ends in order.
        p.Signal(SIGTERM);
        bool hung = false;
        int st = p.FinishWithin(30000, &hung);
        ASSERT_FALSE(hung) << "the program did not end\n" << trace() << p.Output();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace() << p.Output();
        EXPECT_EQ(0, WEXITSTATUS(st)) << trace() << p.Output();
        EXPECT_NE(std::string::npos, trace().find("GMnFram::Release 18,")) << trace();
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    }
}

TEST_F(MainFrameTest, SigtermEndsTheProgramInTimeWhileItsDisplayDoesNotAnswer)
{
    // The X server stops answering while the program runs on the user's
    // desktop (openbox, a tray), its hot keys held there: the server is
    // stopped, or another client holds it with a grab. SIGTERM still ends
    // the program in order (the main window's release), within the bound
    // its end gives the display, not once the server answers again. The
    // program used to wait for ever while it let its hot keys go.
    const fs::path log = WriteSettings();
    auto trace = [&] { return veltest::ReadText(log.string()); };
    enum class Silence { Stopped, Grabbed };
    struct Case {
        const char* name;
        Silence how;
    };
    const Case cases[] = {{"the X server stopped", Silence::Stopped},
                          {"the X server grabbed by another client", Silence::Grabbed}};
    // One case; a failed one leaves the others to run.
    auto check = [&](const Case& c) {
        fs::remove(log);
        WindowManagerDesktop desktop;
        std::string why;
        if (!desktop.Start(&why)) {
            if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/trayer", X_OK) != 0)
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        ChildProcess p;
        ASSERT_TRUE(StartOnDisplay(p, desktop.Number(), {"127.0.0.1", "alice", "-", "101"}));
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil(
            [&] { return trace().find("GMnFrm::Create SetkeyboardHook() Success") != std::string::npos; },
            kDesktopStartMs))
            << trace() << p.Output();
        bool silent = true;
        auto answerAgain = [&] {
            if (!silent)
                return;
            silent = false;
            if (c.how == Silence::Stopped)
                kill(desktop.ServerPid(), SIGCONT);
            else
                desktop.HoldServer(false);
        };
        veltest::ScopeExit atLast(answerAgain);
        if (c.how == Silence::Stopped)
            ASSERT_EQ(0, kill(desktop.ServerPid(), SIGSTOP));
        else
            desktop.HoldServer(true);
        p.Signal(SIGTERM);
        bool hung = false;
        const int st = p.FinishWithin(30000, &hung);
        answerAgain();
        ASSERT_FALSE(hung) << "the program did not end while its display did not answer\n" << trace() << p.Output();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace() << p.Output();
        EXPECT_EQ(0, WEXITSTATUS(st)) << trace() << p.Output();
        EXPECT_NE(std::string::npos, trace().find("GMnFram::Release 18,")) << trace();
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        if (IsSkipped())
            return;
    }
}

TEST_F(MainFrameTest, AnotherClientsRandomRequestsLeaveTheProgramRunningAndItEndsInOrder)
{
    // Another client on the user's desktop (openbox, a tray) sends random
    // requests at the program's windows (display_random_requests, seeded so
    // that a run repeats): resizes to sizes no program asks for, synthetic
    // configure and other events, unmaps and maps, ClientMessages of the
    // drag-and-drop and other protocols with random data, the selections
    // taken. The program lives through them, then ends in order on SIGTERM.
    // It used to crash on its screen's thread inside SDL, at the first drag
    // entry that named an atom the server does not know.
    const fs::path log = WriteSettings();
    auto trace = [&] { return veltest::ReadText(log.string()); };
    struct Case {
        unsigned seed;
        int requests;
    };
    const Case cases[] = {{1, 20000}, {2, 20000}};
    auto check = [&](const Case& c) {
        fs::remove(log);
        WindowManagerDesktop desktop;
        std::string why;
        if (!desktop.Start(&why)) {
            if (access("/usr/bin/openbox", X_OK) != 0 || access("/usr/bin/trayer", X_OK) != 0)
                GTEST_SKIP() << why;
            FAIL() << why;
        }
        const int number = desktop.Number();
        ChildProcess p;
        ASSERT_TRUE(StartOnDisplay(p, number, {"127.0.0.1", "alice", "-", "101"}));
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find("OrvAp::IntIntnce 7") != std::string::npos; },
                                       kDesktopStartMs))
            << trace() << p.Output();
        ASSERT_TRUE(usertest::WaitForXWindow(number, "Velmora", veltest::Stretched(30000), p.Pid()))
            << trace() << p.Output();
        ChildProcess other;
        other.TakeErrorsToo();
        ASSERT_TRUE(other.Start(std::string(VELMORA_TEST_BIN_DIR) + "/display_random_requests",
                                {":" + std::to_string(number), std::to_string(c.seed), std::to_string(c.requests),
                                 std::to_string(p.Pid())}));
        bool hung = false;
        int st = other.FinishWithin(120000, &hung);
        ASSERT_FALSE(hung) << "the other client did not finish its requests\n" << other.Output();
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st << ": " << other.Output();
        // Alive: it ends when asked to, in order.
        p.Signal(SIGTERM);
        st = p.FinishWithin(30000, &hung);
        ASSERT_FALSE(hung) << "the program did not end\n" << trace() << p.Output();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace() << p.Output();
        EXPECT_EQ(0, WEXITSTATUS(st)) << trace() << p.Output();
        EXPECT_NE(std::string::npos, trace().find("GMnFram::Release 18,")) << trace();
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        check(c);
        if (IsSkipped())
            return;
    }
}

TEST_F(MainFrameTest, ALostDisplayEndsTheProgramAsALostLinkDoes)
{
    // The X server goes away under the program: at the login dialog, the
    // road is cancelled; with the main window (its hot keys held on the X
    // desktop), the frame ends in order (the release); either way a line on
    // the console and status 1, within seconds, whichever of the program's
    // connections meets the loss first. The program reaches the server
    // through a display of the test's, which passes the server's own end on
    // (killed: every connection at once; ended: one after the other) or
    // ends the connections itself one after another as a session's end can:
    // the screen's first, each other one when the program next speaks on it
    // (the desktop's when its hot keys are let go on the way out). With a
    // web page open, the web engine's own connections and the lost-server
    // handler its toolkit puts in take the same road.
    const fs::path log = WriteSettings();
    auto trace = [&] { return veltest::ReadText(log.string()); };
    enum class Going { Killed, Ended, OneAfterAnother };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* waitFor;  // trace line after which the display goes
        bool released;
        Going going;
        bool page = false;  // a presenter's web page open first
    };
    const std::vector<std::string> mainWindow = {"127.0.0.1", "alice", "-", "101"};
    const char* keysHeld = "GMnFrm::Create SetkeyboardHook() Success";
    const Case cases[] = {
        {"main window, server killed", mainWindow, keysHeld, true, Going::Killed},
        {"main window, server ended", mainWindow, keysHeld, true, Going::Ended},
        {"main window, connections closed one after another", mainWindow, keysHeld, true, Going::OneAfterAnother},
        {"login dialog, server killed", {}, "OrvAp::IntIntnce 1", false, Going::Killed},
        {"login dialog, connections closed one after another", {}, "OrvAp::IntIntnce 1", false, Going::OneAfterAnother},
        {"main window with a web page, server killed", mainWindow, keysHeld, true, Going::Killed, true},
    };
    // The page a presenter opens, as the conference relays it: a new page,
    // then its address.
    webdouble::WebServerDouble web;
    ASSERT_TRUE(web.Start());
    web.Serve("/lost.htm", "text/html", "<html><head><title>Lost</title></head><body>The page</body></html>");
    const WORD presenter = 200;
    auto openPage = [&](DWORD id, const std::string& url) {
        auto put = [](std::vector<BYTE>& v, uint64_t x, int bytes) {
            for (int i = 0; i < bytes; i++)
                v.push_back(BYTE(x >> 8 * i));
        };
        std::vector<BYTE> r{0x21, 0, 0, 0};  // a new page
        put(r, id, 4);
        r.insert(r.end(), {0x20, 0, 0, 0});  // its address
        put(r, id, 4);
        put(r, DWORD(16 + url.size()), 2);
        put(r, 0, 2);
        put(r, 0, 4);  // no flags
        put(r, DWORD(url.size()), 2);
        put(r, DWORD(url.size()), 2);
        put(r, 0, 8);  // no target, headers or post data
        r.insert(r.end(), url.begin(), url.end());
        return m_server.RelayFrom(presenter, 12, RECORD_WEB_SHARE, r);
    };
    // One case; a failed one leaves the others to run.
    auto check = [&](const Case& c) {
        fs::remove(log);
        for (ST_USER_INFO u : m_server.Roster())
            if (u.wUserID == presenter) {
                u.bLeadingStatus = c.page ? 2 : 0;
                m_server.AddRosterUser(u);
            }
        pid_t xvfb = -1;
        std::string why;
        int display = usertest::StartXvfb(xvfb, why);
        if (display < 0)
            GTEST_SKIP() << "no Xvfb: " << why;
        veltest::ScopeExit stopX([&] {
            if (xvfb > 0) {
                kill(xvfb, SIGKILL);
                waitpid(xvfb, nullptr, 0);
            }
        });
        // A page's processes, in their sandbox, reach the display only
        // through the server's socket on disk: with a page, the program
        // speaks to the server itself.
        veltest::XDisplayProxy proxy;
        if (!c.page) {
            ASSERT_TRUE(proxy.Start(display, &why)) << why;
        }
        setenv("VELMORA_DISPLAY", "sdl", 1);
        std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        setenv("DISPLAY", (":" + std::to_string(c.page ? display : proxy.Display())).c_str(), 1);
        ChildProcess p;
        p.TakeErrorsToo();
        bool started = p.Start(std::string(VELMORA_BIN_DIR) + "/Velmora", c.args);
        setenv("VELMORA_DISPLAY", "headless", 1);
        if (oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        ASSERT_TRUE(started);
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find(c.waitFor) != std::string::npos; }, kDesktopStartMs))
            << trace() << p.Output();
        // The screen is up (it opens with the first window).
        ASSERT_TRUE(usertest::WaitForXWindow(display, "Velmora", veltest::Stretched(30000), p.Pid()))
            << trace() << p.Output();
        // The page is asked for once the web engine is up (its toolkit on
        // the display).
        if (c.page) {
            ASSERT_TRUE(openPage(1, web.Url("/lost.htm")));
            ASSERT_TRUE(web.WaitForRequest("/lost.htm", kPageStartMs)) << "the page was not opened\n"
                                                                       << trace() << p.Output();
        }
        if (c.going == Going::OneAfterAnother) {
            proxy.CloseFirstThenAtUse();
        } else {
            kill(xvfb, c.going == Going::Killed ? SIGKILL : SIGTERM);
            waitpid(xvfb, nullptr, 0);
            xvfb = -1;
        }
        // A few seconds to end in order; more only for a loaded machine.
        bool hung = false;
        int st = p.FinishWithin(30000, &hung);
        ASSERT_FALSE(hung) << "the program did not end once its display was lost\n" << trace() << p.Output();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace() << p.Output();
        EXPECT_EQ(1, WEXITSTATUS(st)) << trace() << p.Output();
        EXPECT_NE(std::string::npos, p.Output().find("The display was lost")) << p.Output();
        EXPECT_EQ(c.released, trace().find("GMnFram::Release 18,") != std::string::npos) << trace();
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        if (IsSkipped())
            return;
    }
}

TEST_F(MainFrameTest, ASlowWindowManagerDelaysTheWindowAndTheLoginWaitsForIt)
{
    // The window manager of a loaded machine: it shows the program's window
    // 15 s after it was asked to, or never. The login dialog and then the
    // room come once the window is shown, nothing reaching the conference
    // server before; a window never shown (within a bound the test makes
    // short), or a display that goes meanwhile, ends the start with a line
    // on the console and status 1, the server never reached. The program's
    // window stays the screen throughout (not the headless one).
    const fs::path log = WriteSettings();
    auto trace = [&] { return veltest::ReadText(log.string()); };
    enum class Then { LogsIn, Ends, DisplayGoes };
    struct Case {
        const char* name;
        int delayMs;  // < 0: never shown
        Then then;
        const char* told;   // on the console, for an end
        const char* bound;  // seconds the program waits for its window; nullptr: its own bound
    };
    const Case cases[] = {
        {"shown after 15 s", 15000, Then::LogsIn, nullptr, nullptr},
        {"never shown", -1, Then::Ends, "the window manager did not show the window within 3 s", "3"},
        {"the display goes while the window waits", -1, Then::DisplayGoes, "The display was lost", nullptr},
    };
    auto check = [&](const Case& c) {
        fs::remove(log);
        pid_t xvfb = -1;
        std::string why;
        int display = usertest::StartXvfb(xvfb, why);
        if (display < 0)
            GTEST_SKIP() << "no Xvfb: " << why;
        veltest::ScopeExit stopX([&] {
            if (xvfb > 0) {
                kill(xvfb, SIGKILL);
                waitpid(xvfb, nullptr, 0);
            }
        });
        const int before = m_server.AcceptedConnections();
        std::atomic<int> reachedBeforeShown{-1};
        veltest::LateWindowManager wm;
        ASSERT_TRUE(wm.Start(
            display, std::chrono::milliseconds(c.delayMs),
            [&] { reachedBeforeShown = m_server.AcceptedConnections() - before; }, &why))
            << why;
        ChildProcess p;
        // Login dialog filled in from the command line, which connects by itself.
        std::vector<std::pair<std::string, std::string>> env;
        if (c.bound)
            env.push_back({"VELMORA_SCREEN_WAIT", c.bound});
        ASSERT_TRUE(StartOnDisplay(p, display, {"127.0.0.1", "alice", "-"}, env));
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil([&] { return wm.Asked() > 0; }, 30000)) << "the program asked for no window\n"
                                                                               << trace() << p.Output();
        if (c.then == Then::LogsIn) {
            ASSERT_TRUE(
                veltest::WaitUntil([&] { return trace().find("OrvAp::IntIntnce 7") != std::string::npos; }, 60000))
                << trace() << p.Output();
            EXPECT_EQ(0, reachedBeforeShown.load()) << "the conference server was reached before the window was shown";
            EXPECT_TRUE(m_server.WaitForLoggedIn(1, 10000));
            EXPECT_FALSE(wm.MappedGone()) << "the program's window went\n" << p.Output();
            EXPECT_TRUE(usertest::WaitForXWindow(display, "Velmora", veltest::Stretched(1000), p.Pid()));
            p.Signal(SIGTERM);
            int st = p.Finish();
            ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                       << trace() << p.Output();
            EXPECT_EQ(0, WEXITSTATUS(st)) << trace() << p.Output();
            // Nothing of a run without a screen.
            EXPECT_EQ(std::string::npos, p.Output().find("logged in:")) << p.Output();
        } else {
            if (c.then == Then::DisplayGoes) {
                wm.Stop();  // its own connection would end the test with the server
                kill(xvfb, SIGKILL);
                waitpid(xvfb, nullptr, 0);
                xvfb = -1;
            }
            bool hung = false;
            int st = p.FinishWithin(60000, &hung);
            ASSERT_FALSE(hung) << "the program did not end\n" << trace() << p.Output();
            ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                       << trace() << p.Output();
            EXPECT_EQ(1, WEXITSTATUS(st)) << trace() << p.Output();
            EXPECT_NE(std::string::npos, p.Output().find(c.told)) << p.Output();
            EXPECT_EQ(0, wm.Mapped());
            EXPECT_EQ(before, m_server.AcceptedConnections()) << "the conference server was reached";
        }
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
        if (IsSkipped())
            return;
    }
}

TEST_F(MainFrameTest, AWindowAnotherClientDestroysEndsTheProgramInOrder)
{
    // Any X client may destroy any window: the program's window destroyed
    // by another program ends the program as a lost display does, in order
    // (the main window's release; at the login dialog the road cancelled),
    // with its line on the console and status 1, never by a signal, within
    // seconds. With a web page open, the web engine's toolkit has put its
    // own X error handler in, and the end is the same. On every desktop:
    // under openbox, which puts the window in a frame of its own, the
    // program used to release the conference and then wait for ever at its
    // exit, in SDL's teardown of the window that was gone.
    const fs::path log = WriteSettings();
    auto trace = [&] { return veltest::ReadText(log.string()); };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* waitFor;  // trace line after which the window goes
        bool released;
        bool page = false;  // a presenter's web page open first
    };
    const std::vector<std::string> mainWindow = {"127.0.0.1", "alice", "-", "101"};
    const char* keysHeld = "GMnFrm::Create SetkeyboardHook() Success";
    const Case cases[] = {
        {"main window", mainWindow, keysHeld, true},
        {"login dialog", {}, "OrvAp::IntIntnce 1", false},
        {"main window with a web page", mainWindow, keysHeld, true, true},
    };
    webdouble::WebServerDouble web;
    ASSERT_TRUE(web.Start());
    // A page of its own for each desktop: the server keeps every request,
    // and a page asked for on an earlier desktop would pass for this
    // program's own (its end would then come while its web engine was
    // still starting, no page open).
    for (Desk desk : kDesks)
        web.Serve("/gone-" + std::to_string(int(desk)) + ".htm", "text/html",
                  "<html><head><title>Gone</title></head><body>The page</body></html>");
    const WORD presenter = 200;
    auto openPage = [&](DWORD id, const std::string& url) {
        auto put = [](std::vector<BYTE>& v, uint64_t x, int bytes) {
            for (int i = 0; i < bytes; i++)
                v.push_back(BYTE(x >> 8 * i));
        };
        std::vector<BYTE> r{0x21, 0, 0, 0};  // a new page
        put(r, id, 4);
        r.insert(r.end(), {0x20, 0, 0, 0});  // its address
        put(r, id, 4);
        put(r, DWORD(16 + url.size()), 2);
        put(r, 0, 2);
        put(r, 0, 4);  // no flags
        put(r, DWORD(url.size()), 2);
        put(r, DWORD(url.size()), 2);
        put(r, 0, 8);  // no target, headers or post data
        r.insert(r.end(), url.begin(), url.end());
        return m_server.RelayFrom(presenter, 12, RECORD_WEB_SHARE, r);
    };
    auto check = [&](Desk desk, const Case& c) {
        fs::remove(log);
        for (ST_USER_INFO u : m_server.Roster())
            if (u.wUserID == presenter) {
                u.bLeadingStatus = c.page ? 2 : 0;
                m_server.AddRosterUser(u);
            }
        TriedDesktop desktop;
        std::string why;
        bool missing = false;
        const int display = desktop.Start(desk, &why, &missing);
        if (display < 0 && missing)
            GTEST_SKIP() << DeskName(desk) << ": " << why;
        ASSERT_GE(display, 0) << why;
        ChildProcess p;
        ASSERT_TRUE(StartOnDisplay(p, display, c.args));
        p.Send("Aurora-7421");
        ASSERT_TRUE(veltest::WaitUntil([&] { return trace().find(c.waitFor) != std::string::npos; }, kDesktopStartMs))
            << trace() << p.Output();
        ASSERT_TRUE(usertest::WaitForXWindow(display, "Velmora", veltest::Stretched(30000), p.Pid()))
            << trace() << p.Output();
        if (c.page) {
            const std::string page = "/gone-" + std::to_string(int(desk)) + ".htm";
            ASSERT_TRUE(openPage(1, web.Url(page)));
            ASSERT_TRUE(web.WaitForRequest(page, kPageStartMs)) << "the page was not opened\n" << trace() << p.Output();
        }
        ASSERT_TRUE(usertest::DestroyXWindow(display, "Velmora", p.Pid())) << trace() << p.Output();
        bool hung = false;
        int st = p.FinishWithin(30000, &hung);
        ASSERT_FALSE(hung) << "the program did not end once its window was destroyed\n" << trace() << p.Output();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << "\n"
                                   << trace() << p.Output();
        EXPECT_EQ(1, WEXITSTATUS(st)) << trace() << p.Output();
        EXPECT_NE(std::string::npos, p.Output().find("destroyed by another program")) << p.Output();
        EXPECT_NE(std::string::npos, p.Output().find("The display was lost")) << p.Output();
        // Its end closed the screen: it did not leave it behind after a wait.
        EXPECT_EQ(std::string::npos, p.Output().find("did not close")) << p.Output();
        EXPECT_EQ(c.released, trace().find("GMnFram::Release 18,") != std::string::npos) << trace();
        EXPECT_TRUE(m_server.WaitForOpenConnections(0, 10000));
    };
    for (Desk desk : kDesks)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(DeskName(desk)) + ", " + c.name);
            check(desk, c);
            if (IsSkipped())
                return;
        }
}

// ---- the skinned frame ------------------------------------------------------------------

const fs::path kShotsDir = fs::path(VELMORA_BIN_DIR).parent_path() / "shots";

class SkinnedMainFrame : public MainWindowFixture {
protected:
    void Open(const char* banner = nullptr)
    {
        if (banner)
            m_server.SetRoomBanner(101, banner);
        PlatformTest_UseManualClock();
        LogIn();
        OpenFrame();
        ASSERT_NE(nullptr, Frame());
    }
    CRect Window()
    {
        CRect r;
        ::GetWindowRect(m_frame, &r);
        return r;
    }
    // The leftmost white (or near-white, for smoothed strokes) pixel of the
    // banner, from the banner's left; -1 for none.
    // The caption rows the band covers (not the client area under it).
    static constexpr int kBandRows = 18;
    int BannerTextLeft()
    {
        CMainFrame* f = Frame();
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!PlatformTest_WindowPixels(m_frame, px, w, h))
            return -2;
        const int bw = f->GetBannerWidth(), x0 = (w - bw) / 2;
        for (int x = std::max(x0, 0); x < x0 + bw && x < w; x++)
            for (int y = 8; y < 8 + kBandRows && y < h; y++)
                if (uint32_t p = px[size_t(y) * w + x];
                    (p >> 16 & 255) >= 230 && (p >> 8 & 255) >= 230 && (p & 255) >= 230)
                    return x - x0;
        return -1;
    }
    // The rightmost white pixel of the banner's band, band-relative (-1: none).
    int BannerTextRight()
    {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!PlatformTest_WindowPixels(m_frame, px, w, h))
            return -2;
        const int bw = Frame()->GetBannerWidth(), x0 = (w - bw) / 2;
        for (int x = std::min(x0 + bw, w) - 1; x >= std::max(x0, 0); x--)
            for (int y = 8; y < 8 + kBandRows && y < h; y++)
                if (uint32_t p = px[size_t(y) * w + x]; (p >> 16 & 255) >= 230 && (p >> 8 & 255) >= 230 && (p & 255) >= 230)
                    return x - x0;
        return -1;
    }
};

TEST_F(SkinnedMainFrame, EdgeDragStopsAt800By600)
{
    Open();
    ::ShowWindow(m_frame, SW_RESTORE);
    ::MoveWindow(m_frame, 100, 100, 900, 700, TRUE);
    PlatformTest_RunUntilIdle();
    ASSERT_FALSE(::IsZoomed(m_frame));
    CRect r = Window();
    ASSERT_EQ(CSize(900, 700), r.Size());
    // The bottom-right corner (inside the rounded region), dragged to make
    // the window 700 x 500.
    CPoint grip(r.right - 8, r.bottom - 2);
    EXPECT_EQ(HTBOTTOMRIGHT, (int)::SendMessage(m_frame, WM_NCHITTEST, 0, MAKELPARAM(grip.x, grip.y)));
    PlatformTest_MouseMove(grip.x, grip.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseDown(grip.x, grip.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseMove(grip.x - 200, grip.y - 200);
    PlatformTest_MouseUp(grip.x - 200, grip.y - 200);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(CRect(100, 100, 900, 700), Window());
    // The left edge, dragged out, grows the window to the left.
    CPoint left(r.left + 1, r.top + 300);
    PlatformTest_MouseMove(left.x, left.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseDown(left.x, left.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseMove(left.x - 50, left.y + 40);
    PlatformTest_MouseUp(left.x - 50, left.y + 40);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(CRect(50, 100, 900, 700), Window());
    // WM_SIZING itself widens and heightens what is proposed.
    RECT proposed = {10, 10, 500, 400};
    ::SendMessage(m_frame, WM_SIZING, 8 /* the bottom-right corner */, (LPARAM)&proposed);
    EXPECT_EQ(CRect(10, 10, 810, 610), CRect(proposed));
    CloseFrame();
}

TEST_F(SkinnedMainFrame, AltAloneOpensNoSystemMenu)
{
    Open();
    ::SetForegroundWindow(m_frame);
    PlatformTest_RecordMessages(m_frame, TRUE);
    PlatformTest_Key(VK_MENU, TRUE);
    PlatformTest_Key(VK_MENU, FALSE);
    PlatformTest_RunUntilIdle();
    PlatformTest_RecordMessages(m_frame, FALSE);
    for (const PlatformTest_Msg& m : PlatformTest_TakeMessages())
        EXPECT_NE((UINT)WM_SYSCOMMAND, m.message);
    CloseFrame();
}

TEST_F(SkinnedMainFrame, TrayIconAddedRestoresAndGoesWithTheFrame)
{
    Open();
    UINT callback = 0;
    HICON icon = nullptr;
    std::string tip;
    ASSERT_TRUE(PlatformTest_TrayIcon(m_frame, 128, &callback, &icon, &tip));
    EXPECT_EQ(UINT(WM_USER + 9819), callback);
    EXPECT_EQ("Velmora Conference", tip);
    for (LPARAM what : {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN}) {
        ::ShowWindow(m_frame, SW_MINIMIZE);
        PlatformTest_RunUntilIdle();
        ASSERT_TRUE(::IsIconic(m_frame));
        // Other mouse values are ignored.
        ::SendMessage(m_frame, WM_USER + 9819, 128, WM_MOUSEMOVE);
        ::SendMessage(m_frame, WM_USER + 9819, 128, WM_LBUTTONUP);
        EXPECT_TRUE(::IsIconic(m_frame)) << what;
        ::SendMessage(m_frame, WM_USER + 9819, 128, what);
        PlatformTest_RunUntilIdle();
        EXPECT_FALSE(::IsIconic(m_frame)) << what;
        EXPECT_TRUE(::IsWindowVisible(g_pMainFrm->m_hWnd)) << what;
        EXPECT_EQ(m_frame, ::GetForegroundWindow()) << what;
    }
    // Closed as when the conference has ended (no question).
    HWND frame = m_frame;
    g_pMainFrm->m_bClosing = 1;
    ::SendMessage(m_frame, WM_CLOSE, 0, 0);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_FALSE(PlatformTest_TrayIcon(frame, 128, nullptr, nullptr, nullptr));
    CloseFrame();
}

TEST_F(SkinnedMainFrame, BannerScrollsEvery400Ms)
{
    Open("Room news");
    CMainFrame* f = Frame();
    // Initialisation handed the room's banner to the frame.
    ASSERT_TRUE(f->IsBannerShown());
    EXPECT_STREQ("Room news", f->GetBannerText());
    const int start = f->GetBannerStep();
    PlatformTest_AdvanceAndRun(400);
    EXPECT_EQ((start + 1) % 101, f->GetBannerStep());
    // Steps 0, 50 and 100: the text's left at W - (W + width) x step / 100.
    for (int want : {0, 50, 100}) {
        while (f->GetBannerStep() != want)
            PlatformTest_AdvanceAndRun(400);
        const int W = f->GetBannerWidth(), tw = f->GetBannerTextWidth();
        ASSERT_GT(tw, 0);
        const int left = W - (W + tw) * want / 100;
        const int seen = BannerTextLeft();
        SCOPED_TRACE(want);
        if (left >= W || left + tw <= 0) {
            EXPECT_EQ(-1, seen);  // beyond one edge or the other
        } else {
            EXPECT_GE(seen, std::max(left, 0));
            EXPECT_LE(seen, std::max(left, 0) + 3);
        }
    }
    // An empty text stops the banner and keeps the step.
    PlatformTest_AdvanceAndRun(400);
    const int kept = f->GetBannerStep();
    f->SetBannerText("");
    EXPECT_FALSE(f->IsBannerShown());
    PlatformTest_AdvanceAndRun(1200);
    EXPECT_EQ(kept, f->GetBannerStep());
    EXPECT_EQ(-1, BannerTextLeft());
    CloseFrame();
}

// The demo room's banner, half-way through its scroll, shows whole: the band
// spans the caption between its title block and buttons, and the text is
// measured in the font it is drawn in.
TEST_F(SkinnedMainFrame, ABannerShorterThanTheCaptionShowsWholeMidway)
{
    Open("Welcome to Project Aurora - the design review starts at 10:00");
    CMainFrame* f = Frame();
    while (f->GetBannerStep() != 50)
        PlatformTest_AdvanceAndRun(400);
    const int W = f->GetBannerWidth(), tw = f->GetBannerTextWidth();
    EXPECT_EQ(Window().Width() - 2 * CMainFrame::kBannerMargin, W);
    ASSERT_LT(tw, W);
    const int left = W - (W + tw) / 2;
    EXPECT_NEAR(left, BannerTextLeft(), 3);
    EXPECT_NEAR(left + tw, BannerTextRight(), 4) << "the text's end is cut";
    CloseFrame();
}

TEST_F(SkinnedMainFrame, BannerPicturesInEnglishAndChinese)
{
    fs::create_directories(kShotsDir);
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        const bool en = std::string(lang) == "English.ini";
        WriteIni(lang);
        UseLanguage(lang);
        // The room's banner in the program's code page (UTF-8 here).
        Open(en ? "Welcome to Project Aurora" : "欢迎参加会议");
        CMainFrame* f = Frame();
        while (f->GetBannerStep() != 40)
            PlatformTest_AdvanceAndRun(400);
        EXPECT_GE(BannerTextLeft(), 0);
        fs::path png = kShotsDir / (std::string("main_window_banner_") + (en ? "en" : "zh") + ".png");
        EXPECT_TRUE(PlatformTest_SaveDesktopPng(png.c_str()));
        DiscardMainWindow();
    }
}

TEST_F(SkinnedMainFrame, MaximisedAtTwoScreenSizesAndOnTheSdlScreen)
{
    fs::create_directories(kShotsDir);
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen on Xvfb: " << sdl.why;
    for (auto [sw, sh] : {std::pair{1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(sw);
        RECT screen = {0, 0, sw, sh};
        PlatformTest_SetMonitors(&screen, 1);
        Open("Welcome to Project Aurora");
        CMainFrame* f = Frame();
        while (f->GetBannerStep() != 40)
            PlatformTest_AdvanceAndRun(400);
        // Maximised over the work area of this screen.
        RECT work;
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_EQ(CRect(work.left - 1, work.top - 1, work.right + 1, work.bottom), Window());
        EXPECT_TRUE(PlatformTest_SaveDesktopPng((kShotsDir / ("main_window_" + std::to_string(sw) + ".png")).c_str()));
        if (sw == 1280) {
            // The SDL window is made at the standard size and shows that desktop.
            std::vector<uint32_t> px;
            int w = 0, h = 0;
            ASSERT_TRUE(PlatformTest_PresentAndScreenshot(px, w, h));
            ASSERT_EQ(sw, w);
            ASSERT_EQ(sh, h);
            HBITMAP b = ::CreateBitmap(w, h, 1, 32, px.data());
            PlatformTest_SaveBitmapPng(b, (kShotsDir / "main_window_sdl_banner.png").c_str());
            ::DeleteObject(b);
        }
        DiscardMainWindow();
    }
    RECT standard = {0, 0, 1280, 1024};
    PlatformTest_SetMonitors(&standard, 1);
}

TEST_F(SkinnedMainFrame, FullScreenAndBack)
{
    // Before any window has been seen, the way back is 800 x 600 in the
    // middle of the work area, never an empty rectangle.
    {
        CMainFrame loose;
        RECT work;
        ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        CRect r = loose.GetRestoreRect();
        EXPECT_EQ(CSize(800, 600), r.Size());
        EXPECT_EQ(CRect(work).CenterPoint(), r.CenterPoint());
    }
    Open();
    CMainFrame* f = Frame();
    ::ShowWindow(m_frame, SW_RESTORE);
    ::MoveWindow(m_frame, 60, 50, 1000, 800, TRUE);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(CRect(60, 50, 1060, 850), f->GetRestoreRect());
    f->SetFullScreen(TRUE);
    PlatformTest_RunUntilIdle();
    CRect client;
    ::GetClientRect(m_frame, &client);
    ::ClientToScreen(m_frame, (POINT*)&client.left);
    ::ClientToScreen(m_frame, (POINT*)&client.right);
    EXPECT_EQ(CRect(0, 0, 1280, 1024), client);
    f->SetFullScreen(FALSE);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(CRect(60, 50, 1060, 850), Window());
    CloseFrame();
}

TEST_F(SkinnedMainFrame, MinimisedWithTheSecondMonitorInUseHides)
{
    Open();
    ASSERT_NE(nullptr, g_pMainFrm->m_pDualScreen);
    g_pMainFrm->m_pDualScreen->ShowVideoLayout(nullptr, 1);
    ::ShowWindow(m_frame, SW_MINIMIZE);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(::IsWindowVisible(m_frame));
    PlatformTest_AdvanceAndRun(499);
    EXPECT_TRUE(::IsWindowVisible(m_frame));
    PlatformTest_AdvanceAndRun(1);
    EXPECT_FALSE(::IsWindowVisible(m_frame));
    g_pMainFrm->m_pDualScreen->RestoreVideoWindows(FALSE);
    CloseFrame();
}

// On an X desktop with a tray (a tray host of the test's own): the icon is
// docked there, the frame minimised while the second monitor shows videos
// is hidden after 500 ms, and a click on the icon (left in English, right in
// Chinese) brings it back. Pictures of the icon in the tray, both languages.
TEST_F(SkinnedMainFrame, OnAnXDesktopTheTrayIconBringsTheHiddenFrameBack)
{
    fs::create_directories(kShotsDir);
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen on Xvfb: " << sdl.why;
    // The XEmbed tray, whatever the session bus of the machine running the
    // test may offer.
    PlatformTest_UseTrayBus("unix:path=/nonexistent/velmora-bus");
    TrayHost tray;
    std::string why;
    ASSERT_TRUE(tray.Start(&why)) << why;
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        const bool en = std::string(lang) == "English.ini";
        WriteIni(lang);
        UseLanguage(lang);
        Open();
        ASSERT_TRUE(veltest::WaitUntil([&] { return tray.TakeDock(); }));
        ASSERT_TRUE(PlatformTest_TrayIcon(m_frame, 128, nullptr, nullptr, nullptr));
        g_pMainFrm->m_pDualScreen->ShowVideoLayout(nullptr, 1);
        ::ShowWindow(m_frame, SW_MINIMIZE);
        PlatformTest_RunUntilIdle();
        PlatformTest_AdvanceAndRun(500);
        ASSERT_FALSE(::IsWindowVisible(m_frame));

        // The icon drawn over the tray's background.
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(veltest::WaitUntil([&] {
            int drawn = 0;
            if (tray.Picture(px, w, h))
                for (uint32_t p : px)
                    drawn += p != 0x3C4650;
            return drawn > 50;
        }));
        HBITMAP b = ::CreateBitmap(w, h, 1, 32, px.data());
        PlatformTest_SaveBitmapPng(b, (kShotsDir / (std::string("tray_icon_") + (en ? "en" : "zh") + ".png")).c_str());
        ::DeleteObject(b);

        tray.Click(en ? 1 : 3);
        EXPECT_TRUE(veltest::WaitUntil([&] { return ::IsWindowVisible(m_frame) && !::IsIconic(m_frame); }, veltest::kWaitMs,
                                       [] { PlatformTest_RunUntilIdle(); }));
        EXPECT_TRUE(::IsWindowVisible(g_pMainFrm->m_hWnd));
        g_pMainFrm->m_pDualScreen->RestoreVideoWindows(FALSE);
        // As the frame's close does.
        Frame()->RemoveTrayIcon(128);
        DiscardMainWindow();
    }
    PlatformTest_UseTrayBus(nullptr);
}

// On an X desktop without a tray the icon cannot be shown: the minimised
// frame is not hidden, so it stays where it can be reached.
TEST_F(SkinnedMainFrame, OnAnXDesktopWithoutATrayTheMinimisedFrameStays)
{
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen on Xvfb: " << sdl.why;
    PlatformTest_UseTrayBus("unix:path=/nonexistent/velmora-bus");  // no tray on the session bus either
    Open();
    // Kept for a tray that may start later, but shown in none now.
    EXPECT_TRUE(PlatformTest_TrayIcon(m_frame, 128, nullptr, nullptr, nullptr));
    g_pMainFrm->m_pDualScreen->ShowVideoLayout(nullptr, 1);
    ::ShowWindow(m_frame, SW_MINIMIZE);
    PlatformTest_RunUntilIdle();
    PlatformTest_AdvanceAndRun(1000);
    EXPECT_TRUE(::IsWindowVisible(m_frame));
    EXPECT_TRUE(::IsIconic(m_frame));
    g_pMainFrm->m_pDualScreen->RestoreVideoWindows(FALSE);
    DiscardMainWindow();
    PlatformTest_UseTrayBus(nullptr);
}

// On a user's X desktop (a window manager, a panel's tray): the frame
// minimised with its own button, or the program's X window made an icon by
// the window manager, takes that window off the screen with the frame; a
// click on the tray icon, or the window manager bringing the window back,
// shows it again with the frame maximised as it was; once the tray has
// gone, the window stays. Pictures of the X screen with the program away
// and back, in English and Chinese.
TEST_F(SkinnedMainFrame, OnADesktopWithATrayTheProgramsWindowGoesAndComesWithTheFrame)
{
    WindowManagerDesktop desktop;
    std::string why;
    if (!desktop.Start(&why))
        GTEST_SKIP() << why;
    // The XEmbed tray, whatever the session bus of the machine may offer.
    PlatformTest_UseTrayBus("unix:path=/nonexistent/velmora-bus");
    veltest::ScopeExit restore([] {
        PlatformTest_UseTrayBus(nullptr);
        PlatformTest_UseHeadlessDisplay();
    });
    ASSERT_TRUE(PlatformTest_UseSdlDisplay(&why)) << why;
    ASSERT_TRUE(desktop.FindScreen());
    fs::create_directories(kShotsDir);
    using State = WindowManagerDesktop::State;
    enum How { kOwnButton, kWindowManager, kTrayIcon };
    const struct {
        How away, back;
        const char* lang;
        const char* tag;
    } cases[] = {
        {kOwnButton, kTrayIcon, "English.ini", "button_tray_en"},
        {kWindowManager, kTrayIcon, "SimplifiedChinese.ini", "wm_tray_zh"},
        {kOwnButton, kWindowManager, "SimplifiedChinese.ini", "button_wm_zh"},
        {kWindowManager, kWindowManager, "English.ini", "wm_wm_en"},
    };
    auto pump = [] { PlatformTest_RunUntilIdle(); };
    int pw = 0, ph = 0;
    auto picture = [&](std::vector<uint32_t>& px) { return desktop.Picture(px, pw, ph); };
    // The X screen once the screen has shown the desktop as it is now.
    auto shown = [&](std::vector<uint32_t>& px) {
        PlatformTest_RunUntilIdle();
        std::vector<uint32_t> own;
        int w = 0, h = 0;
        return PlatformTest_PresentAndScreenshot(own, w, h) && picture(px);
    };
    auto keep = [&](const std::vector<uint32_t>& px, const std::string& name) {
        HBITMAP b = ::CreateBitmap(pw, ph, 1, 32, px.data());
        PlatformTest_SaveBitmapPng(b, (kShotsDir / ("tray_desktop_" + name + ".png")).c_str());
        ::DeleteObject(b);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        WriteIni(c.lang);
        UseLanguage(c.lang);
        Open();
        ASSERT_TRUE(::IsZoomed(m_frame));
        ASSERT_TRUE(veltest::WaitUntil([&] { return desktop.TrayIconShown(); }, veltest::kWaitMs, pump));
        ASSERT_TRUE(veltest::WaitUntil([&] { return desktop.ScreenState() == State::Shown; }, veltest::kWaitMs, pump));
        std::vector<uint32_t> before, now;
        ASSERT_TRUE(shown(before));
        if (c.away == kOwnButton) {
            CRect r = Window();
            desktop.ClickOnScreen(r.right - 67, r.top + 17);  // the skinned minimise button
        } else {
            desktop.Iconify();
        }
        EXPECT_TRUE(veltest::WaitUntil([&] { return desktop.ScreenState() == State::Iconic && ::IsIconic(m_frame); },
                                       veltest::kWaitMs, pump))
            << "the X window " << int(desktop.ScreenState()) << ", the frame iconic " << ::IsIconic(m_frame);
        EXPECT_TRUE(veltest::WaitUntil([&] { return desktop.Bare(); }, veltest::kWaitMs, pump));
        if (picture(now))
            keep(now, std::string(c.tag) + "_away");
        if (c.back == kTrayIcon)
            desktop.ClickTrayIcon();
        else
            desktop.Activate();
        EXPECT_TRUE(veltest::WaitUntil(
            [&] { return desktop.ScreenState() == State::Shown && !::IsIconic(m_frame) && ::IsZoomed(m_frame); },
            veltest::kWaitMs, pump))
            << "the X window " << int(desktop.ScreenState()) << ", the frame iconic " << ::IsIconic(m_frame)
            << ", maximised " << ::IsZoomed(m_frame);
        // As it was (but for a button's hover).
        EXPECT_TRUE(veltest::WaitUntil([&] { return picture(now) && picturetest::DifferentShare(now, before) < 0.02; },
                                       veltest::kWaitMs, pump))
            << picturetest::DifferentShare(now, before) << " of the X screen differs";
        keep(now, std::string(c.tag) + "_back");
        Frame()->RemoveTrayIcon(128);
        DiscardMainWindow();
    }

    // The tray gone (the panel ended) since the icon was added: nothing
    // brings the window back from there, and it stays, the frame a caption
    // on it.
    Open();
    ASSERT_TRUE(veltest::WaitUntil([&] { return desktop.TrayIconShown(); }, veltest::kWaitMs, pump));
    std::vector<uint32_t> before, now;
    ASSERT_TRUE(shown(before));
    ASSERT_TRUE(desktop.StopTray());
    CRect r = Window();
    desktop.ClickOnScreen(r.right - 67, r.top + 17);
    ASSERT_TRUE(veltest::WaitUntil([&] { return ::IsIconic(m_frame) != FALSE; }, veltest::kWaitMs, pump));
    // Shown minimised: what the screen asked of the window manager before
    // it showed that has reached the window manager.
    EXPECT_TRUE(veltest::WaitUntil([&] { return picture(now) && picturetest::DifferentShare(now, before) > 0.5; },
                                   veltest::kWaitMs, pump));
    ASSERT_TRUE(desktop.WindowManagerCaughtUp());
    EXPECT_EQ(int(State::Shown), int(desktop.ScreenState()));
    keep(now, "no_tray_en");
    Frame()->RemoveTrayIcon(128);
    DiscardMainWindow();
}

// A user's desktop started; `missing` tells a machine that lacks one of its
// programs (a skip) from a desktop that did not come up (a failure).
bool StartUsersDesktop(WindowManagerDesktop& desktop, std::string* why, bool* missing)
{
    *missing = false;
    if (desktop.Start(why))
        return true;
    for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/trayer"})
        *missing = *missing || access(program, X_OK) != 0;
    return false;
}

// On a user's X desktop (openbox, a panel's tray), the SDL screen: the tip
// of a control-panel button, and the button's hover look, go when the
// pointer leaves the program's X window for another program's window; a
// notice at a box goes with the frame minimised by its own button,
// which then takes the X window off the screen whole. Pictures of the X
// screen with the tip, after the pointer left and with the frame
// minimised, in English and Chinese.
TEST_F(SkinnedMainFrame, OnAnXDesktopTipsGoWithThePointerLeavingAndWithTheMinimisedFrame)
{
    WindowManagerDesktop desktop;
    std::string why;
    bool missing = false;
    if (!StartUsersDesktop(desktop, &why, &missing)) {
        if (missing)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    PlatformTest_UseTrayBus("unix:path=/nonexistent/velmora-bus");  // the panel's XEmbed tray
    veltest::ScopeExit restore([] {
        PlatformTest_UseTrayBus(nullptr);
        PlatformTest_UseHeadlessDisplay();
    });
    ASSERT_TRUE(PlatformTest_UseSdlDisplay(&why)) << why;
    ASSERT_TRUE(desktop.FindScreen());
    fs::create_directories(kShotsDir);
    using State = WindowManagerDesktop::State;
    auto pump = [] { PlatformTest_RunUntilIdle(); };
    // The X screen once the SDL screen shows the desktop as it is now.
    int pw = 0, ph = 0;
    auto shown = [&](std::vector<uint32_t>& px) {
        PlatformTest_RunUntilIdle();
        std::vector<uint32_t> own;
        int w = 0, h = 0;
        return PlatformTest_PresentAndScreenshot(own, w, h) && desktop.Picture(px, pw, ph);
    };
    auto keep = [&](const std::vector<uint32_t>& px, const std::string& name) {
        HBITMAP b = ::CreateBitmap(pw, ph, 1, 32, px.data());
        PlatformTest_SaveBitmapPng(b, (kShotsDir / ("tips_desktop_" + name + ".png")).c_str());
        ::DeleteObject(b);
    };
    // Whether two pictures of the X screen differ inside a rectangle of it.
    auto differ = [&](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const CRect& r) {
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, ph); y++)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, pw); x++)
                if (a[size_t(y) * pw + x] != b[size_t(y) * pw + x])
                    return true;
        return false;
    };
    // The pointer moved to a point of the desktop, until the program has it
    // there: moved again while the window manager may still move the
    // screen's window under it.
    auto pointAt = [&](CPoint p) {
        auto moved = std::chrono::steady_clock::time_point();
        return veltest::WaitUntil(
            [&] {
                POINT at;
                return ::GetCursorPos(&at) && CPoint(at) == p;
            },
            veltest::kWaitMs,
            [&] {
                if (std::chrono::steady_clock::now() - moved > std::chrono::milliseconds(200)) {
                    desktop.MoveOnScreen(p.x, p.y);
                    moved = std::chrono::steady_clock::now();
                }
                PlatformTest_RunUntilIdle();
            });
    };
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        const std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
        WriteIni(lang);
        UseLanguage(lang);
        Open();
        ASSERT_TRUE(veltest::WaitUntil([&] { return desktop.ScreenState() == State::Shown; }, veltest::kWaitMs, pump));
        // The button in a normal look and a hover look of its own, plain
        // colours that the X screen shows as they are.
        CHoverBitmapButton* mode = g_pMainFrm->m_pControlPanel->GetModeButton();
        mode->SetTipText(LoadLangText("CTRLS_MENU_STOPSCREEN"), LoadLangText("CTRLS_MENU_STOPSCREEN"));
        CBitmap normalLook, hoverLook;
        auto solid = [](CBitmap& b, COLORREF c) {
            CClientDC screen(nullptr);
            CDC dc;
            dc.CreateCompatibleDC(&screen);
            b.CreateCompatibleBitmap(&screen, 60, 22);
            CBitmap* old = dc.SelectObject(&b);
            dc.FillSolidRect(0, 0, 60, 22, c);
            dc.SelectObject(old);
        };
        solid(normalLook, RGB(20, 40, 120));
        solid(hoverLook, RGB(250, 210, 40));
        mode->SetBitmaps(&normalLook, nullptr, &hoverLook, nullptr, nullptr, nullptr, nullptr);
        // The looks go before their bitmaps do (the window goes first at the round's end).
        veltest::ScopeExit plain([&, h = mode->m_hWnd] {
            if (::IsWindow(h))
                mode->SetBitmaps(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        CRect button;
        mode->GetWindowRect(&button);
        // The pointer on the desktop away from the button, once the window
        // manager has put the screen's window where it stays (it may move it
        // as it brings it back from an icon).
        std::vector<uint32_t> away, tip, left;
        ASSERT_TRUE(pointAt(CPoint(button.left - 150, button.bottom + 300)));
        ASSERT_TRUE(shown(away));

        // The pointer rests on the button: its hover look, then its tip.
        const CPoint centre = button.CenterPoint();
        ASSERT_TRUE(pointAt(centre));
        ASSERT_TRUE(veltest::WaitUntil([&] { return mode->IsTracking() != FALSE; }, veltest::kWaitMs, pump));
        PlatformTest_AdvanceAndRun(450);
        ASSERT_TRUE(g_skinToolTip.IsVisible());
        ASSERT_EQ(mode->m_hWnd, g_skinToolTip.GetOwnerWnd());
        CRect tipRect, part;
        g_skinToolTip.m_wndLeft.GetWindowRect(&tipRect);
        g_skinToolTip.m_wndRight.GetWindowRect(&part);
        tipRect.UnionRect(&tipRect, &part);
        // On the X screen, where the window manager put the screen's window.
        CPoint origin;
        desktop.ScreenOrigin(&origin.x, &origin.y);
        tipRect.OffsetRect(origin);
        button.OffsetRect(origin);
        ASSERT_TRUE(shown(tip));
        keep(tip, tag + "_tip");
        EXPECT_TRUE(differ(tip, away, tipRect)) << "the tip is not on the X screen";
        EXPECT_TRUE(differ(tip, away, button)) << "the button's hover look is not on the X screen";

        // The pointer goes to the program beside it.
        desktop.MoveToAnotherWindow();
        EXPECT_TRUE(veltest::WaitUntil([&] { return !g_skinToolTip.IsVisible() && !mode->IsTracking(); },
                                       veltest::kWaitMs, pump))
            << "the tip stayed " << g_skinToolTip.IsVisible() << ", the hover look " << mode->IsTracking();
        ASSERT_TRUE(shown(left));
        keep(left, tag + "_pointer_left");
        EXPECT_FALSE(differ(left, away, tipRect)) << "the tip is left on the X screen";
        EXPECT_FALSE(differ(left, away, button)) << "the button's hover look is left on the X screen";
        desktop.AnotherWindowGoes();

        // A notice at a box of the main window (as at the chat input or the
        // address box); the frame minimised by its own button.
        CEdit box;
        ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(400, 300, 700, 324), g_pMainFrm, 4001));
        CNoticeTip notice;
        ASSERT_TRUE(notice.Show(&box, LoadLangText("CTRLS_CHATLINEFULL")));
        std::vector<uint32_t> told;
        ASSERT_TRUE(shown(told));
        keep(told, tag + "_notice");
        CRect r = Window();
        desktop.ClickOnScreen(r.right - 67, r.top + 17);
        EXPECT_TRUE(veltest::WaitUntil(
            [&] { return ::IsIconic(m_frame) && desktop.ScreenState() == State::Iconic && desktop.Bare(); },
            veltest::kWaitMs, pump))
            << "the frame iconic " << ::IsIconic(m_frame) << ", the X window " << int(desktop.ScreenState())
            << ", the notice shown " << notice.IsShown();
        EXPECT_FALSE(notice.IsShown());
        std::vector<uint32_t> minimised;
        if (desktop.Picture(minimised, pw, ph))
            keep(minimised, tag + "_minimised");
        Frame()->RemoveTrayIcon(128);
        DiscardMainWindow();
    }
}

// The window manager makes the program's X window an icon (the user
// through it) while a notice shows: the frame is minimised as from a task
// bar and the notice goes with it; it is not made a minimised window of
// its own, which would come back with the window and stay one (every
// later notice then shown as a small caption).
TEST_F(SkinnedMainFrame, OnAnXDesktopTheWindowManagersIconTakesANoticeWithTheFrame)
{
    WindowManagerDesktop desktop;
    std::string why;
    bool missing = false;
    if (!StartUsersDesktop(desktop, &why, &missing)) {
        if (missing)
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    PlatformTest_UseTrayBus("unix:path=/nonexistent/velmora-bus");  // the panel's XEmbed tray
    veltest::ScopeExit restore([] {
        PlatformTest_UseTrayBus(nullptr);
        PlatformTest_UseHeadlessDisplay();
    });
    ASSERT_TRUE(PlatformTest_UseSdlDisplay(&why)) << why;
    ASSERT_TRUE(desktop.FindScreen());
    using State = WindowManagerDesktop::State;
    auto pump = [] { PlatformTest_RunUntilIdle(); };
    Open();
    ASSERT_TRUE(veltest::WaitUntil([&] { return desktop.ScreenState() == State::Shown; }, veltest::kWaitMs, pump));
    CEdit box;
    ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(400, 300, 700, 324), g_pMainFrm, 4001));
    CNoticeTip notice;
    ASSERT_TRUE(notice.Show(&box, LoadLangText("CTRLS_CHATLINEFULL")));
    CRect told;
    notice.GetWindowRect(&told);
    desktop.Iconify();
    EXPECT_TRUE(veltest::WaitUntil([&] { return ::IsIconic(m_frame) && desktop.ScreenState() == State::Iconic; },
                                   veltest::kWaitMs, pump));
    EXPECT_FALSE(notice.IsShown());
    EXPECT_FALSE(::IsIconic(notice.m_hWnd)) << "the notice was minimised as a window of its own";
    desktop.Activate();
    EXPECT_TRUE(veltest::WaitUntil([&] { return !::IsIconic(m_frame) && desktop.ScreenState() == State::Shown; },
                                   veltest::kWaitMs, pump));
    EXPECT_FALSE(notice.IsShown()) << "the notice came back with the frame";
    // The next notice is one as before.
    ASSERT_TRUE(notice.Show(&box, LoadLangText("CTRLS_CHATLINEFULL")));
    CRect again;
    notice.GetWindowRect(&again);
    EXPECT_FALSE(::IsIconic(notice.m_hWnd));
    EXPECT_EQ(told, again);
    notice.Hide();
    Frame()->RemoveTrayIcon(128);
    DiscardMainWindow();
}

// Where the desktop watches for StatusNotifierItems (a watcher of the
// test's own on a private bus): the icon is an item there, the minimised
// frame hides, and the panel's click or context-menu request brings it back.
TEST_F(SkinnedMainFrame, WithAStatusNotifierWatcherTheItemBringsTheHiddenFrameBack)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << bus.why;
    FakeWatcher watcher(bus.address);
    ASSERT_TRUE(watcher.ok);
    Panel panel(bus.address);
    PlatformTest_UseTrayBus(bus.address.c_str());
    for (const char* method : {"Activate", "ContextMenu"}) {
        SCOPED_TRACE(method);
        // The watcher keeps every registration: this round's item is the one after them.
        const size_t before = watcher.Registered().size();
        Open();
        ASSERT_TRUE(veltest::WaitUntil([&] { return watcher.Registered().size() > before; }));
        const std::string item = watcher.Registered().back();
        EXPECT_EQ(panel.Text(item, "Title"), "Velmora Conference");
        g_pMainFrm->m_pDualScreen->ShowVideoLayout(nullptr, 1);
        ::ShowWindow(m_frame, SW_MINIMIZE);
        PlatformTest_RunUntilIdle();
        PlatformTest_AdvanceAndRun(500);
        ASSERT_FALSE(::IsWindowVisible(m_frame));
        ASSERT_TRUE(panel.Call(item, "org.kde.StatusNotifierItem", method, true));
        EXPECT_TRUE(veltest::WaitUntil([&] { return ::IsWindowVisible(m_frame) && !::IsIconic(m_frame); },
                                       veltest::kWaitMs, [] { PlatformTest_RunUntilIdle(); }));
        g_pMainFrm->m_pDualScreen->RestoreVideoWindows(FALSE);
        Frame()->RemoveTrayIcon(128);
        EXPECT_TRUE(veltest::WaitUntil([&] { return !panel.Owned(item); })) << "the item leaves with the icon";
        DiscardMainWindow();
    }
    PlatformTest_UseTrayBus(nullptr);
}

// A tray that starts after the program (a panel that comes up later than a
// program started with the session), under a window manager: the icon the
// frame added before is shown there once it is, the minimised frame then
// takes the program's window off the screen, the tray's click brings it back
// with the frame maximised, and NIM_DELETE takes the icon away. An XEmbed
// tray and a status-notifier watcher.
TEST_F(SkinnedMainFrame, ATrayThatStartsAfterTheProgramTakesTheMinimisedWindowAndGivesItBack)
{
    usertest::FramingDesktop desktop("1280x1024x24", {1, 1, 20, 4});
    if (desktop.NoXServer())
        GTEST_SKIP() << "no X server: " << desktop.why;
    ASSERT_TRUE(desktop.Up()) << desktop.why;
    PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << bus.why;
    veltest::ScopeExit restore([] {
        PlatformTest_UseTrayBus(nullptr);
        PlatformTest_UseHeadlessDisplay();
    });
    std::string why;
    ASSERT_TRUE(PlatformTest_UseSdlDisplay(&why)) << why;
    ASSERT_TRUE(desktop.FindScreen());
    using State = usertest::FramingDesktop::State;
    auto pump = [] { PlatformTest_RunUntilIdle(); };
    enum Kind { kXEmbed, kWatcher };
    for (Kind kind : {kXEmbed, kWatcher}) {
        SCOPED_TRACE(kind == kXEmbed ? "XEmbed tray" : "status-notifier watcher");
        // No tray of either kind yet.
        PlatformTest_UseTrayBus(kind == kXEmbed ? "unix:path=/nonexistent/velmora-bus" : bus.address.c_str());
        Open();
        ASSERT_TRUE(::IsZoomed(m_frame));
        EXPECT_TRUE(PlatformTest_TrayIcon(m_frame, 128, nullptr, nullptr, nullptr)) << "the icon is kept for a tray";
        ASSERT_TRUE(veltest::WaitUntil([&] { return desktop.ScreenState() == State::Shown; }, veltest::kWaitMs, pump));

        // The tray comes.
        TrayHost tray;
        std::unique_ptr<FakeWatcher> watcher;
        std::unique_ptr<Panel> panel;
        if (kind == kXEmbed) {
            ASSERT_TRUE(tray.Start(&why)) << why;
            ASSERT_TRUE(veltest::WaitUntil([&] { return tray.TakeDock(); }, veltest::kWaitMs, pump));
        } else {
            watcher = std::make_unique<FakeWatcher>(bus.address);
            ASSERT_TRUE(watcher->ok);
            panel = std::make_unique<Panel>(bus.address);
            ASSERT_TRUE(veltest::WaitUntil([&] { return watcher->Registered().size() == 1; }, veltest::kWaitMs, pump));
        }

        ::ShowWindow(m_frame, SW_MINIMIZE);
        EXPECT_TRUE(veltest::WaitUntil([&] { return desktop.ScreenState() == State::Iconic && ::IsIconic(m_frame); },
                                       veltest::kWaitMs, pump))
            << "the X window " << int(desktop.ScreenState()) << ", the frame iconic " << ::IsIconic(m_frame);
        if (kind == kXEmbed)
            tray.Click(1);
        else
            ASSERT_TRUE(panel->Call(watcher->Registered()[0], "org.kde.StatusNotifierItem", "Activate", true));
        EXPECT_TRUE(veltest::WaitUntil(
            [&] { return desktop.ScreenState() == State::Shown && !::IsIconic(m_frame) && ::IsZoomed(m_frame); },
            veltest::kWaitMs, pump))
            << "the X window " << int(desktop.ScreenState()) << ", the frame iconic " << ::IsIconic(m_frame)
            << ", maximised " << ::IsZoomed(m_frame);

        NOTIFYICONDATA nid = {};
        nid.cbSize = 88;
        nid.hWnd = m_frame;
        nid.uID = 128;
        EXPECT_TRUE(::Shell_NotifyIcon(NIM_DELETE, &nid));
        EXPECT_FALSE(PlatformTest_TrayIcon(m_frame, 128, nullptr, nullptr, nullptr));
        if (kind == kWatcher) {
            const std::string item = watcher->Registered()[0];
            EXPECT_TRUE(veltest::WaitUntil([&] { return !panel->Owned(item); })) << "the item leaves the bus";
        }
        DiscardMainWindow();
    }
}

TEST_F(SkinnedMainFrame, MinimisedFrameIsACaptionOnTheDesktopAndOneClickRestoresIt)
{
    Open("Room news");
    ASSERT_TRUE(::IsZoomed(m_frame));
    // The skinned minimise button.
    CRect r = Window();
    CPoint min(r.right - 67, r.top + 17);
    PlatformTest_MouseMove(min.x, min.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_Click(min.x, min.y);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(::IsIconic(m_frame));
    // A small caption at the bottom left of the work area, drawn on the desktop.
    RECT work;
    ::SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    CRect icon = Window();
    EXPECT_EQ(CRect(work.left, work.bottom - ::GetSystemMetrics(58 /* minimised height */),
                    work.left + ::GetSystemMetrics(57 /* minimised width */), work.bottom),
              icon);
    EXPECT_EQ(m_frame, ::WindowFromPoint(CPoint(icon.left + 40, icon.top + 12)));
    // The banner is not drawn over the small caption: it looks the same
    // with the banner running and without it.
    PlatformTest_AdvanceAndRun(400);
    std::vector<uint32_t> with, without;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformTest_WindowPixels(m_frame, with, w, h));
    Frame()->SetBannerText("");
    ASSERT_TRUE(PlatformTest_WindowPixels(m_frame, without, w, h));
    EXPECT_EQ(with, without);
    Frame()->SetBannerText("Room news");
    // One click on its title brings it back maximised.
    PlatformTest_MouseMove(icon.left + 40, icon.top + 12);
    PlatformTest_RunUntilIdle();  // the minimise button lets the capture go
    PlatformTest_Click(icon.left + 40, icon.top + 12);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(::IsIconic(m_frame));
    EXPECT_TRUE(::IsZoomed(m_frame));
    CloseFrame();
}

// ---- pictures ---------------------------------------------------------------------------

const fs::path kShots = fs::path(VELMORA_BIN_DIR).parent_path() / "shots";

class MainWindowPictures : public MainWindowFixture {
protected:
    // The room open, a notice holding and the tooltip of the control
    // panel's mode button shown.
    void Open(const char* lang)
    {
        // The room's banner in the caption, in the program's code page (UTF-8 here).
        m_server.SetRoomBanner(101, std::string(lang) == "English.ini" ? "Welcome to Project Aurora"
                                                                       : "欢迎参加会议");
        WriteIni(lang);
        UseLanguage(lang);
        PlatformTest_UseManualClock();
        LogIn();
        OpenFrame();
        PlatformTest_AdvanceAndRun(500);
        GMnFrm* m = g_pMainFrm;
        m->m_noticePopup.ShowNotice(LoadLangText("CTRLS_TOOLTIP_RECORD"));
        for (int i = 0; i < 6; i++)
            PlatformTest_AdvanceAndRun(10);
        CHoverBitmapButton* mode = m->m_pControlPanel->GetModeButton();
        mode->SetTipText(LoadLangText("CTRLS_USERLIST"), LoadLangText("CTRLS_FILELIST"));
        CRect rc;
        mode->GetWindowRect(&rc);
        PlatformTest_MouseMove(rc.CenterPoint().x, rc.CenterPoint().y);
        PlatformTest_AdvanceAndRun(450);
        PlatformTest_RunUntilIdle();
    }
};

TEST_F(MainWindowPictures, HeadlessInEnglishAndChinese)
{
    fs::create_directories(kShots);
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        Open(lang);
        EXPECT_TRUE(g_skinToolTip.IsVisible());
        ASSERT_NE(nullptr, g_pMainFrm->m_noticePopup.GetNotice());
        std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
        fs::path png = kShots / ("main_window_" + tag + ".png");
        EXPECT_TRUE(PlatformTest_SaveDesktopPng(png.c_str()));
        // The room's colour shows between the panels; the control panel's
        // band across the top.
        CRect client;
        g_pMainFrm->GetClientRect(&client);
        EXPECT_EQ(RGB(52, 78, 120), PlatformTest_ClientPixel(g_pMainFrm->m_pControlPanel->GetWnd()->m_hWnd, 2, 40));
        DiscardMainWindow();
        g_skinToolTip.Hide();
    }
}

TEST_F(MainWindowPictures, OnTheSdlScreenUnderXvfb)
{
    fs::create_directories(kShots);
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen on Xvfb: " << sdl.why;
    for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
        SCOPED_TRACE(lang);
        Open(lang);
        std::vector<uint32_t> screen;
        int w = 0, h = 0;
        ASSERT_TRUE(PlatformTest_PresentAndScreenshot(screen, w, h));
        EXPECT_EQ(1280, w);
        EXPECT_EQ(1024, h);
        HBITMAP b = ::CreateBitmap(w, h, 1, 32, screen.data());
        std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
        PlatformTest_SaveBitmapPng(b, (kShots / ("main_window_sdl_" + tag + ".png")).c_str());
        ::DeleteObject(b);
        // What the SDL screen shows is the composed desktop.
        std::vector<uint32_t> desktop;
        int dw = 0, dh = 0;
        ASSERT_TRUE(PlatformTest_DesktopPixels(desktop, dw, dh));
        for (auto& px : screen)
            px &= 0xFFFFFF;
        for (auto& px : desktop)
            px &= 0xFFFFFF;
        EXPECT_LT(picturetest::DifferentShare(screen, desktop), 0.01);
        DiscardMainWindow();
        g_skinToolTip.Hide();
    }
}

}  // namespace
