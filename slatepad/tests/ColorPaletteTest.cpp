// The colour palette button: the cube and grey colours, where the palette
// opens, the eyedropper over the program's own window (press, drag and
// release; a release without movement keeps it open), the more-colours
// button, the palette that cannot be made, and the swatch; and, on the SDL
// screen, the pick cursor as the X server shows it and a colour another X
// program shows picked from the screen.
#include "ColorPaletteButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "PictureCompare.h"
#include "platform_test.h"
#include "xwindows.h"

// Xlib last: its macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace colourpalette;

const COLORREF kGround = RGB(12, 140, 90);

class CParent : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;  // WM_COMMAND and WM_COLORPICKED
    BOOL Make()
    {
        static HBRUSH ground = ::CreateSolidBrush(kGround);
        return CreateEx(0, AfxRegisterWndClass(0, NULL, ground), "tools", WS_POPUP | WS_VISIBLE, 100, 100, 400, 400,
                        NULL, NULL);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message == WM_COLORPICKED)
            got.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class CTestPaletteButton : public CColorPaletteButton {
public:
    bool refuseWindow = false;
    INT_PTR dialogAnswer = IDCANCEL;
    COLORREF dialogColour = 0;
    DWORD dialogFlags = 0;
    int dialogs = 0;

protected:
    INT_PTR RunColourDialog(CColorDialog& dlg) override
    {
        ++dialogs;
        dialogFlags = dlg.m_cc.Flags;
        if (dialogAnswer == IDOK)
            dlg.SetCurrentColor(dialogColour);
        return dialogAnswer;
    }
    HWND MakePaletteWindow(const CRect& at) override
    {
        return refuseWindow ? NULL : CColorPaletteButton::MakePaletteWindow(at);
    }
};

class ColorPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_MouseMove(1200, 1000);
        ASSERT_TRUE(parent.Make());
        ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 45, 31), &parent, 2069));
        PlatformTest_RunUntilIdle();
        parent.got.clear();
    }
    void TearDown() override
    {
        button.DestroyWindow();
        parent.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    CPoint OnButton()
    {
        CPoint p(15, 10);
        button.ClientToScreen(&p);
        return p;
    }
    enum Act { Down, Up, Move };
    static void Step(Act a, CPoint p)
    {
        if (a == Down)
            PlatformTest_MouseDown(p.x, p.y);
        else if (a == Up)
            PlatformTest_MouseUp(p.x, p.y);
        else
            PlatformTest_MouseMove(p.x, p.y);
        PlatformTest_RunUntilIdle();
    }
    CParent parent;
    CTestPaletteButton button;
};

TEST(ColourPalette, CubeGreysCellsAndPlacement)
{
    struct Cell {
        int c, r;
        COLORREF colour;
    } cells[] = {{0, 0, RGB(255, 255, 255)}, {0, 9, RGB(48, 48, 48)}, {0, 10, RGB(23, 23, 23)},
                 {0, 11, RGB(0, 0, 0)},       {1, 0, RGB(0, 0, 0)},    {2, 0, RGB(0, 51, 0)},
                 {1, 1, RGB(0, 0, 51)},       {7, 0, RGB(51, 0, 0)},   {1, 6, RGB(153, 0, 0)},
                 {18, 5, RGB(102, 255, 255)}, {18, 11, RGB(255, 255, 255)}};
    for (const Cell& c : cells)
        EXPECT_EQ(c.colour, CellColour(c.c, c.r)) << c.c << "," << c.r;
    struct Hit {
        int x, y, cell;
    } hits[] = {{5, 5, 0}, {10, 5, -1}, {5, 20, -1}, {15, 25, 2 * 19 + 1}, {189, 119, 11 * 19 + 18}, {5, 121, -1}};
    for (const Hit& h : hits)
        EXPECT_EQ(h.cell, CellAt(h.x, h.y)) << h.x << "," << h.y;
    // Shifted left at the right edge, opened upwards at the bottom.
    EXPECT_EQ(CRect(100, 114, 291, 264), Placement(CRect(100, 100, 135, 115), 1280, 1024));
    EXPECT_EQ(CRect(1089, 114, 1280, 264), Placement(CRect(1250, 100, 1275, 115), 1280, 1024));
    EXPECT_EQ(CRect(0, 114, 191, 264), Placement(CRect(-20, 100, 5, 115), 1280, 1024));
    EXPECT_EQ(CRect(100, 864, 291, 1014), Placement(CRect(100, 1000, 135, 1015), 1280, 1024));
}

TEST_F(ColorPaletteTest, PickCursorIsTheEyedropper)
{
    ASSERT_TRUE(button.GetPickCursor());
    ICONINFO ii{};
    ASSERT_TRUE(::GetIconInfo(button.GetPickCursor(), &ii));
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(0u, ii.xHotspot);
    EXPECT_EQ(15u, ii.yHotspot);
    ::DeleteObject(ii.hbmMask);
    EXPECT_EQ("#0C8C5A", std::string(CString([] {
                  CColorPaletteButton b;
                  b.SetColor(kGround);
                  return b.GetColorText();
              }())));
}

TEST_F(ColorPaletteTest, PressDragReleasePicksThePixelUnderThePointer)
{
    const CPoint press = OnButton();
    Step(Down, press);
    ASSERT_TRUE(button.IsPaletteOpen());
    HWND palette = button.GetPaletteWnd();
    ASSERT_TRUE(::IsWindowVisible(palette));
    EXPECT_EQ(palette, ::GetCapture());
    // Dragged onto the tool window's own ground, below the palette.
    CRect pr;
    ::GetWindowRect(palette, &pr);
    const CPoint ground(pr.left + 20, pr.bottom + 40);
    Step(Move, ground);
    Step(Up, ground);
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_FALSE(::IsWindow(palette));
    EXPECT_EQ(kGround, button.GetColor());
    ASSERT_EQ(1u, parent.got.size());
    EXPECT_EQ(std::make_pair((UINT)WM_COMMAND, (WPARAM)MAKEWPARAM(2069, BN_CLICKED)), parent.got[0]);
}

TEST_F(ColorPaletteTest, AReleaseWithoutMovementKeepsItOpenTheNextClickChooses)
{
    const CPoint press = OnButton();
    Step(Down, press);
    Step(Up, press);
    ASSERT_TRUE(button.IsPaletteOpen());
    HWND palette = button.GetPaletteWnd();
    // A cell of the grid: the grey of row 2 (209).
    CRect pr;
    ::GetWindowRect(palette, &pr);
    const CPoint cell(pr.left + 5, pr.top + 25);
    Step(Move, cell);
    Step(Down, cell);
    Step(Up, cell);
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(RGB(209, 209, 209), button.GetColor());
    // The same colour again: a repaint, no WM_COMMAND.
    parent.got.clear();
    button.SendMessage(WM_PALETTE_PICKED, RGB(209, 209, 209), 0);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(parent.got.empty());
    // A new palette losing the activation before its own press chooses
    // nothing, whatever the last palette's pointer did.
    ASSERT_TRUE(button.ShowPalette());
    // (Its lParam where the last press was: no press of this palette.)
    CPoint last = cell;
    ::ScreenToClient(button.GetPaletteWnd(), &last);
    ::SendMessage(button.GetPaletteWnd(), WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(last.x, last.y));
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(button.IsPaletteOpen());
    EXPECT_TRUE(parent.got.empty());
    button.ClosePalette();
}

TEST_F(ColorPaletteTest, MoreColoursReleasesTheCaptureAndOpensTheDialogFull)
{
    button.SetColor(RGB(1, 2, 3));
    PlatformTest_RunUntilIdle();
    parent.got.clear();
    Step(Down, OnButton());
    Step(Up, OnButton());
    HWND palette = button.GetPaletteWnd();
    HWND more = ::GetDlgItem(palette, kMoreButton);
    ASSERT_TRUE(more);
    CRect mr;
    ::GetWindowRect(more, &mr);
    Step(Move, mr.CenterPoint());
    EXPECT_NE(palette, ::GetCapture());
    // Cancel: nothing changes.
    Step(Down, mr.CenterPoint());
    Step(Up, mr.CenterPoint());
    EXPECT_EQ(1, button.dialogs);
    EXPECT_TRUE(button.dialogFlags & CC_FULLOPEN);
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(RGB(1, 2, 3), button.GetColor());
    EXPECT_TRUE(parent.got.empty());
    // OK: the dialog's colour.
    button.dialogAnswer = IDOK;
    button.dialogColour = RGB(200, 100, 50);
    button.SendMessage(WM_PALETTE_MORE);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(RGB(200, 100, 50), button.GetColor());
    EXPECT_EQ(1u, parent.got.size());
}

TEST_F(ColorPaletteTest, APaletteThatCannotBeMadeChangesNoColour)
{
    button.refuseWindow = true;
    const COLORREF before = button.GetColor();
    Step(Down, OnButton());
    Step(Up, OnButton());
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(before, button.GetColor());
    EXPECT_TRUE(parent.got.empty());
    EXPECT_EQ(nullptr, ::GetCapture());
    // The class stays usable: the next palette opens (pressed elsewhere on the
    // button, so that it is no double click).
    button.refuseWindow = false;
    const CPoint again = OnButton() + CPoint(10, 4);
    Step(Down, again);
    EXPECT_TRUE(button.IsPaletteOpen());
    Step(Up, again);
    button.ClosePalette();
}

class CTestSwatch : public CColorPickCtrl {
protected:
    INT_PTR RunColourDialog(CColorDialog& dlg) override
    {
        dlg.SetCurrentColor(RGB(7, 8, 9));
        return IDOK;
    }
};

TEST_F(ColorPaletteTest, SwatchPostsTheChosenColour)
{
    CTestSwatch swatch;
    ASSERT_TRUE(swatch.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(100, 10, 130, 30), &parent, 7));
    swatch.m_pOwner = &parent;
    swatch.SetColor(RGB(250, 0, 0));
    swatch.UpdateWindow();
    EXPECT_EQ(RGB(250, 0, 0), PlatformTest_ClientPixel(swatch.m_hWnd, 5, 5));
    swatch.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PlatformTest_RunUntilIdle();
    ASSERT_EQ(1u, parent.got.size());
    EXPECT_EQ(std::make_pair((UINT)WM_COLORPICKED, (WPARAM)RGB(7, 8, 9)), parent.got[0]);
    EXPECT_EQ(RGB(7, 8, 9), swatch.GetColor());
    swatch.DestroyWindow();
}

// The X screen shows the program's picture a little after it is painted (the
// SDL screen presents from its own thread, later on a loaded machine): wait
// until it shows c at the screen point (x, y) before the pointer moves there
// (the eyedropper reads the X screen when the pointer moves).
bool ShownOnX(COLORREF c, int x, int y)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const unsigned long want = (unsigned long)GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    bool there = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!there && std::chrono::steady_clock::now() < deadline) {
        PlatformTest_RunUntilIdle();
        XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
        there = img && (XGetPixel(img, 0, 0) & 0xFFFFFF) == want;
        if (img)
            XDestroyImage(img);
    }
    XCloseDisplay(d);
    return there;
}

// Where the program's screen (the SDL window named "Velmora") lies on the X
// screen: the X point of its top-left corner. False when it is not there.
bool ScreenOnX(Display* d, int* sx, int* sy)
{
    ::Window screen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!screen && std::chrono::steady_clock::now() < deadline) {
        ::Window root, parent, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !screen; ++i) {
                char* name = nullptr;
                if (XFetchName(d, children[i], &name) && name) {
                    if (std::string(name) == "Velmora")
                        screen = children[i];
                    XFree(name);
                }
            }
            if (children)
                XFree(children);
        }
    }
    ::Window child;
    return screen && XTranslateCoordinates(d, screen, DefaultRootWindow(d), 0, 0, sx, sy, &child);
}

// The X server's own pointer reaches the program too, as moves the SDL
// screen passes on: the first when the screen's window appears under it,
// which on a busy machine can come late, in the middle of a drag the test
// makes through the platform (the pick then takes the colour under the X
// pointer). Puts the X pointer on the desktop point p and waits until the
// program has had that move, and so every earlier one; it stays there.
bool XPointerRestsAt(CPoint p)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    int sx = 0, sy = 0;
    bool there = false;
    if (ScreenOnX(d, &sx, &sy)) {
        XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, sx + p.x, sy + p.y);
        XSync(d, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!there && std::chrono::steady_clock::now() < deadline) {
            PlatformTest_RunUntilIdle();
            POINT at;
            there = ::GetCursorPos(&at) && at.x == p.x && at.y == p.y;
        }
    }
    XCloseDisplay(d);
    return there;
}

// On the SDL screen under Xvfb: while the pointer picks outside the palette
// the X server shows the eyedropper (hot spot (0, 15), black, white and
// transparent pixels only), and the arrow again once the colour is chosen.
TEST(ColourPaletteOnScreen, TheXServerShowsThePickCursorWhilePicking)
{
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    const int display = std::atoi(std::getenv("DISPLAY") + 1);
    CParent parent;
    CColorPaletteButton button;
    ASSERT_TRUE(parent.Make());
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 45, 31), &parent, 2069));
    PlatformTest_RunUntilIdle();
    CPoint press(15, 10);
    button.ClientToScreen(&press);
    ASSERT_TRUE(XPointerRestsAt(press));
    PlatformTest_MouseDown(press.x, press.y);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(button.IsPaletteOpen());
    CRect pr;
    ::GetWindowRect(button.GetPaletteWnd(), &pr);
    const CPoint ground(pr.left + 20, pr.bottom + 40);
    // The eyedropper reads the X screen when the pointer moves there.
    ASSERT_TRUE(ShownOnX(kGround, ground.x, ground.y));
    PlatformTest_MouseMove(ground.x, ground.y);
    PlatformTest_RunUntilIdle();

    const int cx = ::GetSystemMetrics(SM_CXCURSOR), cy = ::GetSystemMetrics(SM_CYCURSOR);
    auto isPick = [&](const usertest::XCursorPicture& c) {
        return c.hotX == 0 && c.hotY == 15 && c.width == cx && c.height == cy;
    };
    usertest::XCursorPicture seen;
    EXPECT_TRUE(usertest::WaitForXCursor(display, ground.x, ground.y, isPick, 10000, &seen, [] { PlatformTest_RunUntilIdle(); }))
        << seen.width << "x" << seen.height << " hot spot " << seen.hotX << "," << seen.hotY;
    int black = 0, white = 0, clear = 0, other = 0;
    for (uint32_t p : seen.argb)
        (p == 0xFF000000u ? black : p == 0xFFFFFFFFu ? white : (p >> 24) == 0 ? clear : other)++;
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    EXPECT_GT(clear, black + white);
    EXPECT_EQ(0, other);

    PlatformTest_MouseUp(ground.x, ground.y);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(kGround, button.GetColor());
    // The tool window's class has no cursor of its own; back over the button, the arrow.
    PlatformTest_MouseMove(press.x, press.y);
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(usertest::WaitForXCursor(
        display, press.x, press.y, [&](const usertest::XCursorPicture& c) { return !isPick(c); }, 10000, &seen,
        [] { PlatformTest_RunUntilIdle(); }))
        << seen.width << "x" << seen.height << " hot spot " << seen.hotX << "," << seen.hotY;
    button.DestroyWindow();
    parent.DestroyWindow();
    PlatformTest_RunUntilIdle();
}

// On the SDL screen under Xvfb: a colour that another X client shows, in a
// window of its own above the program's screen, is picked as the program's
// own colours are (the eyedropper reads what the X screen shows).
TEST(ColourPaletteOnScreen, AColourAnotherProgramShowsIsPicked)
{
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    const COLORREF theirs = RGB(201, 33, 147);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    // Where the program's screen shows its desktop background.
    const int x = 700, y = 500;
    ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 120, 90, 0, 0,
                                     (unsigned long)GetRValue(theirs) << 16 | GetGValue(theirs) << 8 | GetBValue(theirs));
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    XMapRaised(d, w);
    XSync(d, False);
    // Shown once the server draws it.
    auto shown = [&] {
        XImage* img = XGetImage(d, DefaultRootWindow(d), x + 60, y + 45, 1, 1, AllPlanes, ZPixmap);
        const bool there = img && (XGetPixel(img, 0, 0) & 0xFFFFFF) == 0xC92193;
        if (img)
            XDestroyImage(img);
        return there;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shown() && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(shown());

    CParent parent;
    CColorPaletteButton button;
    ASSERT_TRUE(parent.Make());
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 45, 31), &parent, 2069));
    PlatformTest_RunUntilIdle();
    CPoint press(15, 10);
    button.ClientToScreen(&press);
    ASSERT_TRUE(XPointerRestsAt(press));
    PlatformTest_MouseDown(press.x, press.y);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(button.IsPaletteOpen());
    // The program's own desktop is under the other window (the SDL screen
    // spans the X screen from its top-left).
    PlatformTest_MouseMove(x + 60, y + 45);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(x + 60, y + 45);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(theirs, button.GetColor());
    // Where nothing covers it, the program's own colour as before (pressed
    // apart from the first press: no double click).
    press.Offset(12, 4);
    PlatformTest_MouseDown(press.x, press.y);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(ShownOnX(kGround, press.x + 30, press.y + 200));
    PlatformTest_MouseMove(press.x + 30, press.y + 200);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(press.x + 30, press.y + 200);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(kGround, button.GetColor());
    button.DestroyWindow();
    parent.DestroyWindow();
    PlatformTest_RunUntilIdle();
    XCloseDisplay(d);
}

// On the SDL screen under Xvfb, the program's window smaller than the X
// screen: a colour that another X client shows outside the program's
// window, where no pixel of the program's desktop is, is picked too.
TEST(ColourPaletteOnScreen, AColourOutsideTheProgramsWindowIsPicked)
{
    const RECT desk = {0, 0, 800, 600};
    PlatformTest_SetMonitors(&desk, 1);
    struct Layout {
        ~Layout() { PlatformTest_SetMonitors(nullptr, 0); }
    } layoutBack;
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok)
        GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    // Where the program's window lies on the X screen.
    int sx = 0, sy = 0;
    ASSERT_TRUE(ScreenOnX(d, &sx, &sy));
    // The other client's window beside the program's, right of and below it.
    const COLORREF theirs = RGB(23, 171, 219);
    const int x = sx + 800 + 40, y = sy + 600 + 30;
    ASSERT_LE(x + 120, WidthOfScreen(DefaultScreenOfDisplay(d)));
    ASSERT_LE(y + 90, HeightOfScreen(DefaultScreenOfDisplay(d)));
    ::Window w =
        XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 120, 90, 0, 0,
                            (unsigned long)GetRValue(theirs) << 16 | GetGValue(theirs) << 8 | GetBValue(theirs));
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
    XMapRaised(d, w);
    XSync(d, False);
    auto shown = [&] {
        XImage* img = XGetImage(d, DefaultRootWindow(d), x + 60, y + 45, 1, 1, AllPlanes, ZPixmap);
        const bool there = img && (XGetPixel(img, 0, 0) & 0xFFFFFF) == 0x17ABDB;
        if (img)
            XDestroyImage(img);
        return there;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shown() && std::chrono::steady_clock::now() < deadline) {}
    ASSERT_TRUE(shown());

    CParent parent;
    CColorPaletteButton button;
    ASSERT_TRUE(parent.Make());
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 45, 31), &parent, 2069));
    PlatformTest_RunUntilIdle();
    CPoint press(15, 10);
    button.ClientToScreen(&press);
    ASSERT_TRUE(XPointerRestsAt(press));
    PlatformTest_MouseDown(press.x, press.y);
    PlatformTest_RunUntilIdle();
    ASSERT_TRUE(button.IsPaletteOpen());
    // Dragged out of the program's window (desktop points past its edges),
    // released over the other window.
    const CPoint there(x - sx + 60, y - sy + 45);
    PlatformTest_MouseMove(there.x, there.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseUp(there.x, there.y);
    PlatformTest_RunUntilIdle();
    EXPECT_FALSE(button.IsPaletteOpen());
    EXPECT_EQ(theirs, button.GetColor());
    button.DestroyWindow();
    parent.DestroyWindow();
    PlatformTest_RunUntilIdle();
    XCloseDisplay(d);
}

}  // namespace
