// The whiteboard's skin scroll frame around a list box and a multi-line
// edit, on the manual clock: the frame takes the control's place, the
// control's scroll state is copied into the bars (at its erase, every
// 500 ms, not while a thumb is tracked), the bars' codes reach the control,
// destroying the control gives it back to its parent, and a frame window
// that cannot be made leaves the control as it was.
#include "SkinScrollBarFrame.h"
#include "SlateResources.h"

#include <gtest/gtest.h>

#include <string>

#include "platform_test.h"

namespace {

class CGround : public CWnd {
public:
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), "ground", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, NULL, NULL);
    }
};

// Where the control was when it went.
HWND g_parentAtDestroy = NULL;
CRect g_rectAtDestroy;
WNDPROC g_listProc = NULL;
LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_DESTROY) {
        g_parentAtDestroy = ::GetParent(h);
        ::GetWindowRect(h, &g_rectAtDestroy);
        ::MapWindowPoints(NULL, g_parentAtDestroy, (POINT*)&g_rectAtDestroy, 2);
    }
    return ::CallWindowProc(g_listProc, h, m, w, l);
}

// Refuses the n-th window made while it is installed (0: none) and counts them.
HHOOK g_refuser = NULL;
int g_made = 0, g_refuse = 0;
LRESULT CALLBACK RefuseNth(int code, WPARAM w, LPARAM l)
{
    if (code == HCBT_CREATEWND && ++g_made == g_refuse)
        return 1;
    return ::CallNextHookEx(g_refuser, code, w, l);
}

class SkinScrollFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_UseManualClock();
        ASSERT_TRUE(ground.Make());
        RegisterSlateResources();
        skin = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDB_SKIN_SCROLL));
        ASSERT_TRUE(skin);
    }
    void TearDown() override
    {
        if (ground.m_hWnd)
            ground.DestroyWindow();
        ::DeleteObject(skin);
        PlatformTest_UseRealClock();
    }
    HWND MakeList(int n)
    {
        HWND list = ::CreateWindow("ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT,
                                   10, 10, 200, 200, ground.m_hWnd, (HMENU)800, NULL, NULL);
        for (int i = 0; i < n; ++i)
            ::SendMessage(list, LB_ADDSTRING, 0, (LPARAM)("row " + std::to_string(i)).c_str());
        return list;
    }
    static SCROLLINFO Info(HWND h, int bar)
    {
        SCROLLINFO si = {sizeof si, SIF_ALL};
        ::GetScrollInfo(h, bar, &si);
        return si;
    }
    CGround ground;
    HBITMAP skin = NULL;
};

TEST_F(SkinScrollFrameTest, FrameTakesThePlaceAndThePartsComeFromBitmap1018)
{
    HWND list = MakeList(100);
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    ASSERT_TRUE(frame);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(frame, AttachSkinScrollBars(CWnd::FromHandle(list), skin));  // once only
    EXPECT_EQ(15, frame->GetPartSize());
    CRect fr;
    frame->GetWindowRect(&fr);
    ground.ScreenToClient(&fr);
    EXPECT_EQ(CRect(10, 10, 210, 210), fr);
    EXPECT_EQ(800, frame->GetDlgCtrlID());
    char text[32] = {};
    ::GetWindowText(::GetParent(list), text, sizeof text);
    EXPECT_STREQ("LIMIT", text);
    EXPECT_TRUE(frame->m_barVert.IsWindowVisible());
    EXPECT_FALSE(frame->m_barHorz.IsWindowVisible());
    // The up arrow is the square at (0, 0) of the skin.
    frame->m_barVert.UpdateWindow();
    HDC mem = ::CreateCompatibleDC(NULL);
    HGDIOBJ old = ::SelectObject(mem, skin);
    for (CPoint p : {CPoint(7, 7), CPoint(3, 10), CPoint(1, 1)})
        EXPECT_EQ(::GetPixel(mem, p.x, p.y), PlatformTest_ClientPixel(frame->m_barVert.m_hWnd, p.x, p.y)) << p.x;
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    // A window that keeps its own data in GWLP_USERDATA counts as wrapped.
    HWND other = MakeList(3);
    ::SetWindowLongPtr(other, GWLP_USERDATA, (LONG_PTR)0x1234);
    EXPECT_EQ((CSkinScrollBarFrame*)0x1234, AttachSkinScrollBars(CWnd::FromHandle(other), skin));
    EXPECT_EQ(ground.m_hWnd, ::GetParent(other));
    EXPECT_EQ(0, ShowSkinScrollFrame(CWnd::FromHandle(other), SW_HIDE));  // nothing to show
    ::SetWindowLongPtr(other, GWLP_USERDATA, 0);
}

TEST_F(SkinScrollFrameTest, StateCopiedAtEraseAndOnTheTimerNotWhileTracking)
{
    HWND list = MakeList(100);
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    ASSERT_TRUE(frame);
    PlatformTest_RunUntilIdle();
    CSkinScrollBar& bar = frame->m_barVert;
    EXPECT_EQ(Info(list, SB_VERT).nMax, bar.GetState().nMax);
    // A bar code reaches the control and the bar follows at once.
    frame->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), (LPARAM)bar.m_hWnd);
    EXPECT_EQ(1, (int)::SendMessage(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_EQ(1, bar.GetState().nPos);
    // SB_THUMBTRACK: the control moves, the bar is left as the drag has it.
    frame->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 40), (LPARAM)bar.m_hWnd);
    EXPECT_EQ(40, Info(list, SB_VERT).nPos);
    EXPECT_EQ(1, bar.GetState().nPos);
    frame->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), (LPARAM)bar.m_hWnd);
    EXPECT_EQ(40, bar.GetState().nPos);
    // The control scrolls itself: the next 500 ms tick copies the state.
    ::SendMessage(list, LB_SETTOPINDEX, 60, 0);
    PlatformTest_RunUntilIdle();
    ::SendMessage(list, LB_SETTOPINDEX, 70, 0);
    EXPECT_NE(70, bar.GetState().nPos);
    PlatformTest_AdvanceAndRun(500);
    EXPECT_EQ(70, bar.GetState().nPos);
}

TEST_F(SkinScrollFrameTest, ABarWhoseMaxFallsBelowItsPageIsDisabled)
{
    HWND list = MakeList(100);
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    ASSERT_TRUE(frame);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(frame->m_barVert.IsWindowEnabled());
    // Set from outside so the list keeps its bar: nMax 3 below nPage 10.
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 3, 10, 0, 0};
    ::SetScrollInfo(list, SB_VERT, &si, TRUE);
    ::InvalidateRect(list, NULL, TRUE);
    ::UpdateWindow(list);
    EXPECT_FALSE(frame->m_barVert.IsWindowEnabled());
    SCROLLINFO back = {sizeof back, SIF_RANGE | SIF_PAGE, 0, 30, 10, 0, 0};
    ::SetScrollInfo(list, SB_VERT, &back, TRUE);
    ::InvalidateRect(list, NULL, TRUE);
    ::UpdateWindow(list);
    EXPECT_TRUE(frame->m_barVert.IsWindowEnabled());
}

TEST_F(SkinScrollFrameTest, AMultiLineEditGetsBothBarsAndItsCorner)
{
    HWND edit = ::CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "",
                                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOHSCROLL, 20,
                                 220, 240, 120, ground.m_hWnd, (HMENU)801, NULL, NULL);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line " + std::to_string(i) + " of a text wider than its edit box, so it scrolls\r\n";
    ::SetWindowText(edit, text.c_str());
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(edit), skin);
    ASSERT_TRUE(frame);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(frame->GetExStyle() & WS_EX_CLIENTEDGE);  // the edge moved to the frame
    EXPECT_FALSE(::GetWindowLong(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(frame->m_barVert.IsWindowVisible());
    EXPECT_TRUE(frame->m_barHorz.IsWindowVisible());
    EXPECT_EQ(2, frame->GetCornerMode());
    frame->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), (LPARAM)frame->m_barVert.m_hWnd);
    EXPECT_GT(Info(edit, SB_VERT).nPos, 0);
    EXPECT_EQ(Info(edit, SB_VERT).nPos, frame->m_barVert.GetState().nPos);
}

TEST_F(SkinScrollFrameTest, DestroyingTheControlGivesItBackToItsParentAtTheFramesPlace)
{
    HWND list = MakeList(50);
    g_listProc = (WNDPROC)::SetWindowLongPtr(list, GWLP_WNDPROC, (LONG_PTR)RecordingProc);
    CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
    ASSERT_TRUE(frame);
    PlatformTest_RunUntilIdle();
    MoveSkinScrollFrame(CWnd::FromHandle(list), 20, 10, 30, 40);
    HWND frameWnd = frame->m_hWnd;
    CRect fr;
    ::GetWindowRect(frameWnd, &fr);
    ground.ScreenToClient(&fr);
    EXPECT_EQ(CRect(30, 40, 250, 250), fr);
    g_parentAtDestroy = NULL;
    ::DestroyWindow(list);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(ground.m_hWnd, g_parentAtDestroy);
    EXPECT_EQ(fr, g_rectAtDestroy);
    EXPECT_FALSE(::IsWindow(frameWnd));
}

TEST_F(SkinScrollFrameTest, AFrameWindowThatCannotBeMadeLeavesTheControlAsItWas)
{
    struct Refuser {
        Refuser() { g_refuser = ::SetWindowsHookEx(WH_CBT, RefuseNth, NULL, ::GetCurrentThreadId()); }
        ~Refuser()
        {
            ::UnhookWindowsHookEx(g_refuser);
            g_refuser = NULL;
            g_refuse = 0;
        }
    } refuser;
    ASSERT_TRUE(g_refuser);
    // How many windows a wrapping makes: the frame, "LIMIT" and the two bars.
    HWND probe = MakeList(3);
    g_made = 0;
    g_refuse = 0;
    ASSERT_TRUE(AttachSkinScrollBars(CWnd::FromHandle(probe), skin));
    const int windows = g_made;
    EXPECT_EQ(4, windows);
    ::DestroyWindow(probe);
    PlatformTest_RunUntilIdle();

    for (int refused = 1; refused <= windows; ++refused) {
        SCOPED_TRACE("window " + std::to_string(refused) + " refused");
        HWND list = MakeList(30);
        CRect before;
        ::GetWindowRect(list, &before);
        const LONG style = ::GetWindowLong(list, GWL_STYLE), exStyle = ::GetWindowLong(list, GWL_EXSTYLE);
        const LONG_PTR proc = ::GetWindowLongPtr(list, GWLP_WNDPROC);
        const HWND firstChild = ::GetWindow(ground.m_hWnd, GW_CHILD);
        g_made = 0;
        g_refuse = refused;
        EXPECT_EQ(nullptr, AttachSkinScrollBars(CWnd::FromHandle(list), skin));
        g_refuse = 0;
        PlatformTest_RunUntilIdle();
        EXPECT_EQ(ground.m_hWnd, ::GetParent(list));
        CRect after;
        ::GetWindowRect(list, &after);
        EXPECT_EQ(before, after);
        EXPECT_EQ(style, ::GetWindowLong(list, GWL_STYLE));  // the border stays the control's
        EXPECT_EQ(exStyle, ::GetWindowLong(list, GWL_EXSTYLE));
        EXPECT_EQ(proc, ::GetWindowLongPtr(list, GWLP_WNDPROC));
        EXPECT_EQ(0, ::GetWindowLongPtr(list, GWLP_USERDATA));
        EXPECT_EQ(nullptr, SkinScrollFrameOf(list));
        // No frame left behind among the parent's children.
        EXPECT_EQ(firstChild, ::GetWindow(ground.m_hWnd, GW_CHILD));
        for (HWND c = ::GetWindow(ground.m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            char text[32] = {};
            ::GetWindowText(c, text, sizeof text);
            EXPECT_STRNE("SkinScrollBarFrame", text);
        }
        // The control still works, and wrapping it later succeeds.
        ::SendMessage(list, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
        EXPECT_EQ(1, (int)::SendMessage(list, LB_GETTOPINDEX, 0, 0));
        CSkinScrollBarFrame* frame = AttachSkinScrollBars(CWnd::FromHandle(list), skin);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame, SkinScrollFrameOf(list));
        ::DestroyWindow(list);
        PlatformTest_RunUntilIdle();
    }
}

}  // namespace
