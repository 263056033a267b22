// The program's keyboard and mouse hooks: one posted message per key press
// or mouse message to the window that installed them, nothing once removed;
// on the SDL screen under Xvfb the Ctrl keys of the main window reach it
// while another X client has the focus, with Ctrl seen down, and a key
// another client holds is reported as a refused installation, said once
// on standard error, and taken when that client lets it go.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "ChildProcess.h"
#include "PictureCompare.h"
#include "ScopeExit.h"
#include "afxwin.h"
#include "KeyTrap.h"
#include "platform_test.h"
#include "test_util.h"
#include "velweb.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A page's wait: the engine's sandboxed web process may take half a minute
// and more to start on a machine at a load of 40 and above.
constexpr int kPageMs = 120000;

class KeyTrapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        static LPCTSTR cls = AfxRegisterWndClass(0);
        ASSERT_TRUE(target.CreateEx(0, cls, "target", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
        PlatformTest_RunUntilIdle();
        PlatformTest_RecordMessages(target.m_hWnd, TRUE);
    }
    void TearDown() override
    {
        PlatformTest_RecordMessages(target.m_hWnd, FALSE);
        KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
        KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
        target.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    std::vector<PlatformTest_Msg> Posted(UINT message)
    {
        PlatformTest_RunUntilIdle();
        std::vector<PlatformTest_Msg> out;
        for (const PlatformTest_Msg& m : PlatformTest_TakeMessages())
            if (m.message == message)
                out.push_back(m);
        return out;
    }
    CWnd target;
};

TEST_F(KeyTrapTest, KeyPressesArriveAsTwoAndTheKeyUntilRemoved)
{
    ASSERT_TRUE(KeyTrap_SetKeyboardHook(target.m_hWnd, TRUE, WM_USER + 9818, 0));
    PlatformTest_Key(VK_CONTROL, TRUE);
    PlatformTest_Key(VK_F2, TRUE);
    PlatformTest_Key(VK_F2, FALSE);
    PlatformTest_Key(VK_CONTROL, FALSE);
    auto got = Posted(WM_USER + 9818);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(2u, got[0].wParam);
    EXPECT_EQ(VK_CONTROL, got[0].lParam);
    EXPECT_EQ(VK_F2, got[1].lParam);
    ASSERT_TRUE(KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0));
    PlatformTest_Key(VK_F3, TRUE);
    PlatformTest_Key(VK_F3, FALSE);
    EXPECT_TRUE(Posted(WM_USER + 9818).empty());
}

TEST_F(KeyTrapTest, MouseMessagesArriveWithTheScreenPosition)
{
    ASSERT_TRUE(KeyTrap_SetMouseHook(target.m_hWnd, TRUE, 0x9C1A, 0));
    PlatformTest_MouseMove(300, 240);
    auto got = Posted(0x9C1A);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(WPARAM(WM_MOUSEMOVE), got[0].wParam);
    EXPECT_EQ(MAKELPARAM(300, 240), got[0].lParam);
    // A new installation replaces the old one: one message per move.
    ASSERT_TRUE(KeyTrap_SetMouseHook(target.m_hWnd, TRUE, 0x9C1A, 0));
    PlatformTest_MouseMove(310, 250);
    EXPECT_EQ(1u, Posted(0x9C1A).size());
    KeyTrap_SetMouseHook(nullptr, FALSE, 0, 0);
    PlatformTest_MouseMove(320, 260);
    EXPECT_TRUE(Posted(0x9C1A).empty());
}

// The hook's window: each key message with whether Ctrl was down when it
// was handled.
class CKeyTarget : public CWnd {
public:
    std::vector<std::pair<LPARAM, bool>> keys;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 9818 && wParam == 2)
            keys.emplace_back(lParam, ::GetKeyState(VK_CONTROL) < 0);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Another X client with a window of its own that has the focus.
struct FocusedClient {
    Display* d = nullptr;
    ::Window w = 0;
    FocusedClient()
    {
        d = XOpenDisplay(nullptr);
        if (!d)
            return;
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 900, 700, 200, 150, 0, 0, 0xFFFFFF);
        XSelectInput(d, w, KeyPressMask);
        XMapRaised(d, w);
        XSync(d, False);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    ~FocusedClient()
    {
        if (d)
            XCloseDisplay(d);
    }
    void PressCtrl(KeySym sym)
    {
        const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), key = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, ctrl, True, 0);
        XTestFakeKeyEvent(d, key, True, 0);
        XTestFakeKeyEvent(d, key, False, 0);
        XTestFakeKeyEvent(d, ctrl, False, 0);
        XSync(d, False);
    }
};

TEST(KeyTrapOnTheXDesktop, CtrlKeysReachTheWindowWhileAnotherClientHasTheFocus)
{
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    CKeyTarget target;
    static LPCTSTR cls = AfxRegisterWndClass(0);
    ASSERT_TRUE(target.CreateEx(0, cls, "target", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    FocusedClient other;
    ASSERT_TRUE(other.d);
    ASSERT_TRUE(KeyTrap_SetKeyboardHook(target.m_hWnd, TRUE, WM_USER + 9818, 0));
    other.PressCtrl(XK_F2);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (target.keys.empty() && std::chrono::steady_clock::now() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PlatformTest_RunUntilIdle();
    }
    ASSERT_EQ(1u, target.keys.size());
    EXPECT_EQ(VK_F2, target.keys[0].first);
    EXPECT_TRUE(target.keys[0].second) << "Ctrl is down while the key is handled";
    EXPECT_FALSE(::GetKeyState(VK_CONTROL) < 0) << "and up again after";

    // Removed: the other client can have the keys.
    ASSERT_TRUE(KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0));
    XGrabKey(other.d, XKeysymToKeycode(other.d, XK_F8), ControlMask, DefaultRootWindow(other.d), True, GrabModeAsync,
             GrabModeAsync);
    XSync(other.d, False);
    // Held by it now: installing again reports the refusal (the hook works all the same).
    EXPECT_FALSE(KeyTrap_SetKeyboardHook(target.m_hWnd, TRUE, WM_USER + 9818, 0));
    KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
    target.DestroyWindow();
    PlatformTest_RunUntilIdle();
}

// Whether a key with Ctrl is grabbed by another client than `d`'s: tried
// and let go at once.
bool s_refused = false;
int NoteRefusal(Display*, XErrorEvent* e)
{
    s_refused = s_refused || e->error_code == BadAccess;
    return 0;
}
bool HeldByAnother(Display* d, KeySym sym)
{
    s_refused = false;
    XErrorHandler before = XSetErrorHandler(NoteRefusal);
    const KeyCode code = XKeysymToKeycode(d, sym);
    XGrabKey(d, code, ControlMask, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    if (!s_refused)
        XUngrabKey(d, code, ControlMask, DefaultRootWindow(d));
    XSync(d, False);
    XSetErrorHandler(before);
    return s_refused;
}

// A key another program holds (another Velmora on the same desktop) is
// said once, and taken when that program ends and lets it go.
TEST(KeyTrapOnTheXDesktop, AKeyAnotherProgramHoldsIsSaidOnceAndTakenWhenFree)
{
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    CKeyTarget target;
    static LPCTSTR cls = AfxRegisterWndClass(0);
    ASSERT_TRUE(target.CreateEx(0, cls, "target", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    FocusedClient other;
    ASSERT_TRUE(other.d);
    Display* first = XOpenDisplay(nullptr);  // the program that holds Ctrl+F8
    ASSERT_TRUE(first);
    XGrabKey(first, XKeysymToKeycode(first, XK_F8), ControlMask, DefaultRootWindow(first), True, GrabModeAsync,
             GrabModeAsync);
    XSync(first, False);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(KeyTrap_SetKeyboardHook(target.m_hWnd, TRUE, WM_USER + 9818, 0));
    XCloseDisplay(first);  // it ends: its grabs go with it
    auto pump = [] {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        PlatformTest_RunUntilIdle();
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool taken = false;
    while (!(taken = HeldByAnother(other.d, XK_F8)) && std::chrono::steady_clock::now() < deadline)
        pump();
    EXPECT_TRUE(taken) << "Ctrl+F8 is ours once free";
    other.PressCtrl(XK_F8);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (target.keys.empty() && std::chrono::steady_clock::now() < deadline)
        pump();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(1u, target.keys.size());
    EXPECT_EQ(VK_F8, target.keys[0].first);
    EXPECT_TRUE(target.keys[0].second) << "Ctrl is down while the key is handled";
    EXPECT_NE(std::string::npos, said.find("keytrap: Ctrl+F8 held by another program")) << said;
    EXPECT_EQ(said.find("keytrap:"), said.rfind("keytrap:")) << "said once: " << said;

    KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
    target.DestroyWindow();
    PlatformTest_RunUntilIdle();
}

// The second program of the test below, run as a child of the test
// (VELMORA_KEYTRAP_CHILD set): on the SDL screen of the X server it is
// given, it installs the hook (refused: Ctrl+F8 is held), starts the web
// engine on the same X server when asked, says it is ready, and keeps
// handling its messages until its input ends.
TEST(KeyTrapOnTheXDesktop, DISABLED_SecondProgram)
{
    const char* mode = getenv("VELMORA_KEYTRAP_CHILD");
    if (!mode)
        GTEST_SKIP() << "run by AKeyHeldWhileTheProgramStartsIsTakenOnceFreeAlsoAfterAWebPage";
    std::string why;
    ASSERT_TRUE(PlatformTest_UseSdlDisplay(&why)) << why;
    CKeyTarget target;
    static LPCTSTR cls = AfxRegisterWndClass(0);
    ASSERT_TRUE(target.CreateEx(0, cls, "second", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100, nullptr, nullptr));
    const BOOL all = KeyTrap_SetKeyboardHook(target.m_hWnd, TRUE, WM_USER + 9818, 0);
    std::unique_ptr<velweb::Browser> page;
    if (std::string(mode) == "web") {
        std::string engine;
        if (!velweb::Browser::EngineAvailable(&engine)) {
            printf("keytrap-child: no web engine: %s\n", engine.c_str());
            fflush(stdout);
            return;
        }
        // A page opened and shown whole, as a user's would be.
        velweb::Browser::UseEngine(true);
        page = std::make_unique<velweb::Browser>();
        bool done = false;
        page->On().documentComplete = [&](const std::string&) { done = true; };
        page->SetSize(320, 200);
        ASSERT_TRUE(page->Navigate("about:blank"));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(veltest::Stretched(kPageMs));
        while (!done && std::chrono::steady_clock::now() < deadline) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            page->Pump();
            PlatformTest_RunUntilIdle();
        }
        ASSERT_TRUE(done) << "the page did not load";
    }
    printf("keytrap-child: ready, %s\n", all ? "every key held" : "a key refused");
    fflush(stdout);
    for (;;) {
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 0) > 0)
            break;  // the test ended our input: done
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        if (page)
            page->Pump();
        PlatformTest_RunUntilIdle();
    }
    KeyTrap_SetKeyboardHook(nullptr, FALSE, 0, 0);
    target.DestroyWindow();
}

// Two programs on one X desktop: the second starts while the first holds
// Ctrl+F8, and takes it once the first ends, also when it had started the
// web engine meanwhile (whose toolkit puts its own X error handler in
// place, which drops the errors of connections it did not open: the
// refusal of a retry was lost with it, the retry taken for done, and the
// key held by nobody).
TEST(KeyTrapOnTheXDesktop, AKeyHeldWhileTheProgramStartsIsTakenOnceFreeAlsoAfterAWebPage)
{
    for (const char* mode : {"plain", "web"}) {
        SCOPED_TRACE(mode);
        pid_t xvfb = -1;
        std::string why;
        const int display = usertest::StartXvfb(xvfb, why);
        if (display < 0)
            GTEST_SKIP() << "no Xvfb: " << why;
        veltest::ScopeExit stopX([&] {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        });
        const std::string name = ":" + std::to_string(display);
        Display* first = XOpenDisplay(name.c_str());  // the program that holds Ctrl+F8
        ASSERT_TRUE(first);
        XGrabKey(first, XKeysymToKeycode(first, XK_F8), ControlMask, DefaultRootWindow(first), True, GrabModeAsync,
                 GrabModeAsync);
        XSync(first, False);
        Display* other = XOpenDisplay(name.c_str());  // a third client that asks who holds it
        ASSERT_TRUE(other);

        const std::string oldDisplay = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        setenv("DISPLAY", name.c_str(), 1);
        setenv("VELMORA_KEYTRAP_CHILD", mode, 1);
        ChildProcess second;
        second.TakeErrorsToo();
        const bool started = second.Start(
            "/proc/self/exe",
            {"--gtest_also_run_disabled_tests", "--gtest_filter=KeyTrapOnTheXDesktop.DISABLED_SecondProgram"});
        unsetenv("VELMORA_KEYTRAP_CHILD");
        if (oldDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", oldDisplay.c_str(), 1);
        ASSERT_TRUE(started);
        // Its start, then its page's.
        const std::string ready = second.WaitLine("keytrap-child:", 30000 + kPageMs);
        if (ready.find("no web engine") != std::string::npos) {
            second.Kill();
            XCloseDisplay(other);
            XCloseDisplay(first);
            GTEST_SKIP() << ready;
        }
        ASSERT_EQ("keytrap-child: ready, a key refused", ready) << second.Output();

        XCloseDisplay(first);  // the first program ends: its grabs go with it
        bool taken = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(taken = HeldByAnother(other, XK_F8)) && std::chrono::steady_clock::now() < deadline) {
            pollfd none{-1, 0, 0};
            poll(&none, 1, 20);
        }
        EXPECT_TRUE(taken) << "Ctrl+F8 is the second program's once free";
        bool hung = false;
        second.FinishWithin(20000, &hung);
        EXPECT_FALSE(hung) << second.Output();
        const std::string said = second.Output();
        EXPECT_NE(std::string::npos, said.find("keytrap: Ctrl+F8 held by another program")) << said;
        EXPECT_EQ(said.find("keytrap:"), said.rfind("keytrap:")) << "said once: " << said;
        XCloseDisplay(other);
    }
}

}  // namespace
