// The library's image button: colour slots and offsets, where a bitmap
// right of the caption goes, the 3D focus look, double clicks, and which
// web addresses a click opens (a recording launcher stands in).
#include "ImageButton.h"
#include "UrlLaunch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform_test.h"

namespace {

const COLORREF kGround = RGB(200, 210, 220);

class CParent : public CWnd {
public:
    int clicks = 0;
    BOOL Make()
    {
        static HBRUSH ground = ::CreateSolidBrush(kGround);
        return CreateEx(0, AfxRegisterWndClass(0, NULL, ground), "parent", WS_POPUP | WS_VISIBLE, 100, 100, 240, 120,
                        NULL, NULL);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == BN_CLICKED)
            ++clicks;
        return CWnd::OnCommand(wParam, lParam);
    }
};

HBITMAP Columns(int w, int h)
{
    HDC screen = ::GetDC(NULL);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
    ::ReleaseDC(NULL, screen);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ::SetPixel(mem, x, y, RGB(x, 100, 50));  // columns name themselves
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return bmp;
}

class ImageButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_MouseMove(1000, 900);
        ASSERT_TRUE(parent.Make());
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    void Make(CImageButton& b, const char* caption, CRect rc, UINT id, DWORD style = BS_PUSHBUTTON)
    {
        HWND h = ::CreateWindow("Button", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, rc.left, rc.top,
                                rc.Width(), rc.Height(), parent.m_hWnd, (HMENU)(UINT_PTR)id, NULL, NULL);
        ASSERT_TRUE(h);
        ASSERT_TRUE(b.SubclassWindow(h));
    }
    CParent parent;
};

TEST_F(ImageButtonTest, ColourSlotsAndOffsets)
{
    CImageButton b;
    Make(b, "x", CRect(10, 10, 70, 40), 77);
    struct Case {
        BYTE slot;
        COLORREF start;
        short offset;
        DWORD result;
        COLORREF expect;
    } cases[] = {
        {2, RGB(250, 10, 10), 50, 0, RGB(255, 15, 15)},
        {0, RGB(100, 150, 250), -120, 0, RGB(0, 50, 150)},
        {3, RGB(10, 20, 30), 5, 0, RGB(15, 25, 35)},
        {2, RGB(1, 2, 3), 256, 5, RGB(1, 2, 3)},
        {2, RGB(1, 2, 3), -256, 5, RGB(1, 2, 3)},
        {6, 0, 5, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        if (c.slot < 6) {
            EXPECT_EQ(0u, b.SetColor(c.slot, c.start, FALSE));
        }
        EXPECT_EQ(c.result, b.OffsetColor(c.slot, c.offset, FALSE));
        COLORREF got = 0;
        if (c.slot < 6) {
            EXPECT_EQ(0u, b.GetColor(c.slot, &got));
            EXPECT_EQ(c.expect, got);
        }
    }
    EXPECT_EQ(3u, b.SetColor(6, RGB(9, 9, 9), FALSE));
    COLORREF unchanged = 0;
    EXPECT_EQ(3u, b.GetColor(6, &unchanged));
    EXPECT_EQ(4u, b.SetAlign(3, FALSE));
}

TEST_F(ImageButtonTest, BitmapRightOfTheCaptionKeepsThreePixels)
{
    struct Case {
        int width, firstColumnAtZero;  // bitmap column shown at x 0; -1: the face
        int startX;
    } cases[] = {{60, -1, 2}, {55, 3, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CImageButton b;
        Make(b, "a", CRect(10, 10, 10 + c.width, 40), 78);
        ASSERT_EQ(0u, b.SetBitmaps(Columns(55, 21), RGB(255, 0, 0)));
        b.UpdateWindow();
        const int y = (30 - 21) / 2 + 5;
        if (c.startX > 0) {
            EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PlatformTest_ClientPixel(b.m_hWnd, c.startX - 1, y));
            EXPECT_EQ(RGB(0, 100, 50), PlatformTest_ClientPixel(b.m_hWnd, c.startX, y));
        } else {
            EXPECT_EQ(RGB(c.firstColumnAtZero, 100, 50), PlatformTest_ClientPixel(b.m_hWnd, 0, y));
        }
        EXPECT_EQ(RGB(54, 100, 50), PlatformTest_ClientPixel(b.m_hWnd, c.startX + 54, y));
        b.DestroyWindow();
    }
}

TEST_F(ImageButtonTest, ThreeDFocusFrameAndFocusRectangle)
{
    CImageButton b;
    Make(b, "", CRect(10, 10, 70, 40), 79);
    b.SetFlat(FALSE, TRUE);
    b.SetFocus();
    b.UpdateWindow();
    const HWND w = b.m_hWnd;
    EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(w, 0, 0));
    EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(w, 59, 29));
    // The focus rectangle: dotted, 3 pixels inside the black frame.
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    int dots = 0;
    for (int x = 4; x < 56; ++x)
        dots += PlatformTest_ClientPixel(w, x, 4) != face;
    EXPECT_GT(dots, 10);
    EXPECT_LT(dots, 52);
    for (int x = 6; x < 54; ++x)
        ASSERT_EQ(face, PlatformTest_ClientPixel(w, x, 8)) << x;
    // Without the focus: the 3D border, no black frame.
    parent.SetFocus();
    b.UpdateWindow();
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), PlatformTest_ClientPixel(w, 0, 10));
}

TEST_F(ImageButtonTest, DoubleClickGivesTwoClicks)
{
    CImageButton b;
    Make(b, "x", CRect(10, 10, 70, 40), 80);
    const LPARAM at = MAKELPARAM(20, 10);
    b.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    b.SendMessage(WM_LBUTTONUP, 0, at);
    b.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    b.SendMessage(WM_LBUTTONUP, 0, at);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(2, parent.clicks);
}

std::vector<std::string> g_launched;
bool RecordLaunch(const char* const* argv)
{
    g_launched.clear();
    for (; *argv; ++argv)
        g_launched.push_back(*argv);
    return true;
}

TEST_F(ImageButtonTest, OnlyWebAddressesOpenAndThroughAnArgumentVector)
{
    CImageButton b;
    Make(b, "x", CRect(10, 10, 70, 40), 81);
    const std::string longUrl = "https://example.org/" + std::string(400, 'a');
    b.SetURL(longUrl.c_str());
    EXPECT_EQ(259u, std::strlen(b.GetURL()));
    struct Case {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.org/board?id=3", true}, {"http://example.org", true},
                 {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
                 {"https://x.org/a b", false},           {"--help", false}};
    SetBrowserLauncher(RecordLaunch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        g_launched.clear();
        b.SetURL(c.url);
        b.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
        b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
        PlatformTest_RunUntilIdle();
        if (c.opens)
            EXPECT_EQ((std::vector<std::string>{"xdg-open", c.url}), g_launched);
        else
            EXPECT_TRUE(g_launched.empty());
    }
    SetBrowserLauncher(nullptr);
    EXPECT_EQ((int)std::size(cases), parent.clicks);
}

TEST_F(ImageButtonTest, TooltipTextIsToolOne)
{
    CImageButton b;
    Make(b, "x", CRect(10, 10, 70, 40), 82);
    b.SetTooltipText(nullptr);
    EXPECT_EQ(nullptr, b.GetToolTip());
    b.SetTooltipText("Send the file");
    ASSERT_TRUE(b.GetToolTip());
    EXPECT_EQ(1, ::SendMessage(b.GetToolTip(), TTM_GETTOOLCOUNT, 0, 0));
    b.SetTooltipText("Send it now");
    EXPECT_EQ(1, ::SendMessage(b.GetToolTip(), TTM_GETTOOLCOUNT, 0, 0));
    char text[64] = {};
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = b.m_hWnd;
    ti.uId = 1;
    ti.lpszText = text;
    ::SendMessage(b.GetToolTip(), TTM_GETTEXT, sizeof text, (LPARAM)&ti);
    EXPECT_STREQ("Send it now", text);
}

// A button with a menu shows the pressed look while its menu is open, and
// the command chosen there is posted to the menu's owner.
TEST_F(ImageButtonTest, MenuOpenShowsThePressedLookAndPostsTheChoice)
{
    static const MenuTableItem kMenu[] = {
        {MF_POPUP, 0, "Board"}, {0, 4101, "Save"}, {0, 4102, "Print"}, {MF_END, 0, nullptr}};
    RegisterMenuTable(4100, kMenu, (int)std::size(kMenu));
    CImageButton b;
    Make(b, "", CRect(10, 10, 70, 40), 83);
    b.SetFlat(FALSE, TRUE);
    ASSERT_EQ(0u, b.SetMenu(4100, parent.m_hWnd, FALSE));
    EXPECT_EQ(1u, b.SetMenu(4999, parent.m_hWnd, FALSE));  // no such menu
    ASSERT_EQ(0u, b.SetMenu(4100, parent.m_hWnd, FALSE));
    b.UpdateWindow();
    const HWND w = b.m_hWnd;
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), PlatformTest_ClientPixel(w, 0, 10));  // raised
    // The menu's loop takes the keys already queued: down to "Save", Enter.
    PlatformTest_Key(VK_DOWN, TRUE);
    PlatformTest_Key(VK_DOWN, FALSE);
    PlatformTest_Key(VK_RETURN, TRUE);
    PlatformTest_Key(VK_RETURN, FALSE);
    b.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    b.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
    // Drawn while the menu was open and not yet repainted: the pressed frame,
    // inside the black frame of the focused 3D button.
    EXPECT_EQ(RGB(0, 0, 0), PlatformTest_ClientPixel(w, 0, 10));
    EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), PlatformTest_ClientPixel(w, 1, 10));
    EXPECT_FALSE(b.IsMenuShown());
    MSG m;
    bool chosen = false;
    while (::PeekMessage(&m, parent.m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
        chosen |= m.wParam == 4101 && m.lParam == 0;
    EXPECT_TRUE(chosen);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), PlatformTest_ClientPixel(w, 1, 10));  // raised again
}

}  // namespace
