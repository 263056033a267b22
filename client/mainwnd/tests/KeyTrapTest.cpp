// The program's keyboard and mouse hooks: one posted message per key press
// or mouse message to the window that installed them, nothing once removed;
// on the SDL screen under Xvfb the Ctrl keys of the main window reach it
// while another X client has the focus, with Ctrl seen down, and a key
// another client holds is reported as a refused installation, said once
// on standard error, and taken when that client lets it go.
#include <gtest/gtest.h>

#include <chrono>

#include "PictureCompare.h"
#include "afxwin.h"
#include "KeyTrap.h"
#include "platform_test.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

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

}  // namespace
