// The library's skinned push button (faces cut at 6 and 10, the key colour,
// check and radio-like behaviour, tips), the skinned tab strip (buttons
// enabling, the close handshake, ellipsis) and the background toolbar.
#include "BitmapToolBar.h"
#include "DrawObj.h"
#include "SkinPushButton.h"
#include "SkinToolTip.h"
#include "SlateModule.h"
#include "TarnixTabCtrl.h"
#include "commctrl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform_test.h"

namespace {

const COLORREF kGround = RGB(12, 34, 56);
const COLORREF kKey = RGB(74, 139, 173);

// A 24-bit BMP file of w x h from fill(x, y) -> COLORREF.
void WriteBmp(const std::string& path, int w, int h, const std::function<COLORREF(int, int)>& fill)
{
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> f(54 + (size_t)stride * h);
    auto put = [&](size_t o, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            f[o + i] = (v >> (8 * i)) & 255;
    };
    f[0] = 'B', f[1] = 'M';
    put(2, (uint32_t)f.size(), 4), put(10, 54, 4), put(14, 40, 4), put(18, w, 4), put(22, h, 4);
    put(26, 1, 2), put(28, 24, 2), put(34, (uint32_t)stride * h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = fill(x, y);
            const size_t o = 54 + (size_t)(h - 1 - y) * stride + x * 3;
            f[o] = GetBValue(c), f[o + 1] = GetGValue(c), f[o + 2] = GetRValue(c);
        }
    std::ofstream(path, std::ios::binary).write((const char*)f.data(), (std::streamsize)f.size());
}

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TEST_TMPDIR");
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path().string();
    return (base / (std::to_string(::getpid()) + "_" + name)).string();
}

class CParent : public CWnd {
public:
    std::vector<int> codes;     // WM_NOTIFY codes
    std::vector<int> clicks;    // control ids of BN_CLICKED
    LRESULT vetoClose = 0;
    TarnixTabCtrl* strip = nullptr;
    BOOL Make(int w = 400, int h = 120)
    {
        static HBRUSH ground = ::CreateSolidBrush(kGround);
        return CreateEx(0, AfxRegisterWndClass(0, NULL, ground), "parent", WS_POPUP | WS_VISIBLE, 20, 20, w, h, NULL,
                        NULL);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            clicks.push_back(LOWORD(wParam));
            return 0;
        }
        if (message != WM_NOTIFY)
            return CWnd::WindowProc(message, wParam, lParam);
        const int code = (int)((NMHDR*)lParam)->code;
        codes.push_back(code);
        if (code == TARNIX_CLOSE_REQUEST) {
            if (vetoClose)
                return vetoClose;
            if (strip)
                strip->RemoveTab(strip->GetCurSelId());
        }
        return 0;
    }
};

class SkinControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ::InitCommonControls();
        PlatformTest_MouseMove(1000, 900);
        ASSERT_TRUE(parent.Make());
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        PlatformTest_RunUntilIdle();
    }
    static CPoint ScreenOf(CWnd& w, CPoint p)
    {
        w.ClientToScreen(&p);
        return p;
    }
    CParent parent;
};

// ---- the push button -----------------------------------------------------

class SkinPushButtonTest : public SkinControlsTest {
protected:
    void SetUp() override
    {
        SkinControlsTest::SetUp();
        strip = TempPath("pushstrip.bmp");
        // Columns name themselves: RGB(column, 40, 7); column 2 of every face
        // and row 3 are the key colour.
        WriteBmp(strip, 120, 17, [](int x, int y) { return x % 30 == 2 || y == 3 ? kKey : RGB(x, 40, 7); });
    }
    void TearDown() override
    {
        for (auto& b : buttons)
            if (b->m_hWnd)
                b->DestroyWindow();
        std::filesystem::remove(strip);
        SkinControlsTest::TearDown();
    }
    CSkinPushButton& Make(const char* caption, DWORD style, CRect rc, UINT id, int mode = 1)
    {
        buttons.push_back(std::make_unique<CSkinPushButton>());
        CSkinPushButton& b = *buttons.back();
        b.LoadStripFile(strip.c_str(), mode);
        EXPECT_TRUE(b.Create(caption, WS_CHILD | WS_VISIBLE | style, rc, &parent, id));
        PlatformTest_RunUntilIdle();
        return b;
    }
    std::string strip;
    std::vector<std::unique_ptr<CSkinPushButton>> buttons;
};

TEST_F(SkinPushButtonTest, StripOf120GivesFacesOf30DrawnAsCapsAndTiledMiddle)
{
    CSkinPushButton& b = Make("", 0, CRect(10, 10, 90, 30), 77);
    for (int face = 0; face < 4; ++face) {
        EXPECT_EQ(30, b.Face(face).GetWidth()) << face;
        EXPECT_EQ(17, b.Face(face).GetHeight()) << face;
    }
    CRect rc;
    b.GetWindowRect(&rc);
    EXPECT_EQ(CSize(80, 17), rc.Size());  // size mode 1: width kept, face height
    // Normal face on an 80-pixel button: columns 0-5 kept, 6-9 repeated,
    // the last 20 (10-29) at the right end.
    for (int x = 0; x < 80; ++x) {
        const int col = x < 6 ? x : x >= 60 ? 10 + (x - 60) : 6 + (x - 6) % 4;
        const COLORREF want = col == 2 ? kGround : RGB(col, 40, 7);
        ASSERT_EQ(want, PlatformTest_ClientPixel(b.m_hWnd, x, 8)) << "x " << x;
    }
    // Size mode 0 takes the face's width too.
    CSkinPushButton& c = Make("", 0, CRect(10, 40, 90, 60), 78, 0);
    c.GetWindowRect(&rc);
    EXPECT_EQ(CSize(30, 17), rc.Size());
}

TEST_F(SkinPushButtonTest, KeyColourLeftOutInPushFacesDrawnInCheckFaces)
{
    CSkinPushButton& push = Make("", 0, CRect(10, 10, 90, 30), 77);
    CSkinPushButton& check = Make("", 0, CRect(10, 40, 90, 60), 78);
    check.SetCheckMode(0);
    check.Invalidate();
    check.UpdateWindow();
    EXPECT_EQ(kGround, PlatformTest_ClientPixel(push.m_hWnd, 40, 3));  // the window keeps what it showed
    EXPECT_EQ(kGround, PlatformTest_ClientPixel(push.m_hWnd, 2, 8));
    EXPECT_EQ(kKey, PlatformTest_ClientPixel(check.m_hWnd, 40, 3));
    EXPECT_EQ(kKey, PlatformTest_ClientPixel(check.m_hWnd, 2, 8));
    // The checked face is the pressed one (columns 30 on).
    check.SendMessage(BM_SETCHECK, 1);
    check.UpdateWindow();
    EXPECT_EQ(RGB(30, 40, 7), PlatformTest_ClientPixel(check.m_hWnd, 0, 8));
}

TEST_F(SkinPushButtonTest, RadioLikeButtonsCheckOnceAndUncheckTheirGroup)
{
    CSkinPushButton& a = Make("A", WS_GROUP, CRect(10, 10, 60, 30), 11);
    CSkinPushButton& b = Make("B", 0, CRect(70, 10, 120, 30), 12);
    CSkinPushButton& c = Make("C", 0, CRect(130, 10, 180, 30), 13);
    CSkinPushButton& other = Make("D", WS_GROUP, CRect(190, 10, 240, 30), 14);  // a group of its own
    for (CSkinPushButton* p : {&a, &b, &c, &other})
        p->SetCheckMode(1);
    other.SendMessage(BM_SETCHECK, 1);
    auto click = [&](CSkinPushButton& btn) {
        const CPoint p = ScreenOf(btn, CPoint(5, 5));
        PlatformTest_Click(p.x, p.y);
        PlatformTest_RunUntilIdle();
        PlatformTest_MouseMove(1000, 900);
        PlatformTest_RunUntilIdle();
    };
    struct Step {
        CSkinPushButton* target;
        std::vector<int> clicks;
        BOOL a, b, c;
    } steps[] = {
        {&a, {11}, 1, 0, 0},  // unchecked: checks, notifies
        {&a, {}, 1, 0, 0},    // checked: nothing, no notification
        {&c, {13}, 0, 0, 1},  // the group's other checked one unchecked
        {&b, {12}, 0, 1, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        parent.clicks.clear();
        click(*steps[i].target);
        EXPECT_EQ(steps[i].clicks, parent.clicks) << "step " << i;
        EXPECT_EQ(steps[i].a, a.SendMessage(BM_GETCHECK)) << "step " << i;
        EXPECT_EQ(steps[i].b, b.SendMessage(BM_GETCHECK)) << "step " << i;
        EXPECT_EQ(steps[i].c, c.SendMessage(BM_GETCHECK)) << "step " << i;
        EXPECT_EQ(1, other.SendMessage(BM_GETCHECK)) << "step " << i;
        EXPECT_EQ(nullptr, ::GetCapture()) << "step " << i;
    }
    // BM_SETCHECK 1 on a radio-like one unchecks the group too; 2 changes nothing.
    EXPECT_EQ(0, a.SendMessage(BM_SETCHECK, 1));
    EXPECT_EQ(0, b.SendMessage(BM_GETCHECK));
    a.SendMessage(BM_SETCHECK, 2);
    EXPECT_EQ(1, a.SendMessage(BM_GETCHECK));
    EXPECT_EQ((DWORD)0x0B, a.GetStyle() & 0x0F);  // stays owner-drawn
}

TEST_F(SkinPushButtonTest, CutCaptionShowsWholeInTheToolTipAndTipsFollowTheCheck)
{
    const char* longText = "A caption far wider than this small button";
    CSkinPushButton& b = Make(longText, 0, CRect(10, 10, 70, 30), 21);
    b.Invalidate();
    b.UpdateWindow();
    EXPECT_TRUE(b.IsCaptionTruncated());
    TOOLINFO ti{};
    ASSERT_EQ(1, b.OnToolHitTest(CPoint(5, 5), &ti));
    EXPECT_STREQ(longText, ti.lpszText);
    EXPECT_EQ(44u, ti.cbSize);
    EXPECT_EQ((UINT)TTF_SUBCLASS, ti.uFlags);
    std::free(ti.lpszText);
    EXPECT_EQ(-1, b.OnToolHitTest(CPoint(200, 5), &ti));
    CSkinPushButton& fits = Make("OK", 0, CRect(100, 10, 200, 30), 22);
    fits.UpdateWindow();
    EXPECT_FALSE(fits.IsCaptionTruncated());
    EXPECT_EQ(-1, fits.OnToolHitTest(CPoint(5, 5), &ti));
    // Resting on the cut button, again and again, through the class library
    // (which frees each heap copy once: no leak, no double free).
    for (int i = 0; i < 5; ++i) {
        const CPoint p = ScreenOf(b, CPoint(5 + i, 5));
        PlatformTest_MouseMove(p.x, p.y);
        PlatformTest_RunUntilIdle();
        PlatformTest_MouseMove(1000, 900);
        PlatformTest_RunUntilIdle();
    }

    // The shared tooltip: the unchecked tip, then the checked one.
    SlateModuleInit();
    ASSERT_TRUE(g_skinToolTip.Create());
    CSkinPushButton& tool = Make("Pen", 0, CRect(210, 10, 290, 30), 23);
    tool.SetCheckMode(1);
    tool.SetTipText("Pen", "Pen (chosen)");
    struct {
        BOOL checked;
        const char* tip;
    } cases[] = {{FALSE, "Pen"}, {TRUE, "Pen (chosen)"}};
    for (auto& c : cases) {
        tool.SendMessage(BM_SETCHECK, c.checked);
        const CPoint p = ScreenOf(tool, CPoint(10, 5));
        PlatformTest_MouseMove(p.x, p.y);
        PlatformTest_RunUntilIdle();
        EXPECT_TRUE(tool.IsHover());
        EXPECT_TRUE(g_skinToolTip.IsVisible()) << c.tip;
        EXPECT_STREQ(c.tip, g_skinToolTip.m_wndText.GetText()) << c.tip;
        CRect rc, tip;
        tool.GetWindowRect(&rc);
        g_skinToolTip.m_wndLeft.GetWindowRect(&tip);
        EXPECT_EQ(CPoint(rc.left + rc.Width() / 2, rc.bottom + 5), tip.TopLeft());
        PlatformTest_MouseMove(1000, 900);
        PlatformTest_RunUntilIdle();
        EXPECT_FALSE(g_skinToolTip.IsVisible());
    }
    // The caps are the library's bitmaps 195 (16 x 20) and 194 (8 x 20).
    CRect l, r;
    g_skinToolTip.m_wndLeft.GetWindowRect(&l);
    g_skinToolTip.m_wndRight.GetWindowRect(&r);
    EXPECT_EQ(CSize(16, 20), l.Size());
    EXPECT_EQ(CSize(8, 20), r.Size());
    g_skinToolTip.Destroy();
}

// ---- the skinned tab strip -----------------------------------------------

class TarnixTabTest : public SkinControlsTest {
protected:
    void SetUp() override
    {
        SkinControlsTest::SetUp();
        // The strip reads its skins from the working folder, as the program's.
        char cwd[MAX_PATH];
        ::GetCurrentDirectory(sizeof cwd, cwd);
        oldDir = cwd;
        ASSERT_TRUE(::SetCurrentDirectory(VELMORA_TEST_BIN_DIR)) << VELMORA_TEST_BIN_DIR;
        strip = std::make_unique<TarnixTabCtrl>();
        parent.strip = strip.get();
        ASSERT_TRUE(strip->Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 24), &parent, 4300));
    }
    void TearDown() override
    {
        strip.reset();
        ::SetCurrentDirectory(oldDir.c_str());
        SkinControlsTest::TearDown();
    }
    void DoubleClick(CPoint p)
    {
        strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    std::string oldDir;
    std::unique_ptr<TarnixTabCtrl> strip;
};

const int kChanging = (int)TCN_SELCHANGING, kChange = (int)TCN_SELCHANGE;

TEST_F(TarnixTabTest, SkinsButtonsAndWidths)
{
    EXPECT_EQ(24, strip->GetDefaultHeight());
    EXPECT_FALSE(strip->PrevButton().Face(0).IsEmpty());
    // Buttons 22 wide, the face's 16 high, at the right end: prev, next, close.
    CRect close, next, prev;
    strip->CloseButton().GetWindowRect(&close);
    strip->NextButton().GetWindowRect(&next);
    strip->PrevButton().GetWindowRect(&prev);
    for (CRect* r : {&close, &next, &prev})
        strip->ScreenToClient(r);
    EXPECT_EQ(CRect(273, 4, 295, 20), close);
    EXPECT_EQ(close.left, next.right);
    EXPECT_EQ(next.left, prev.right);
    CRect area;
    strip->GetTabAreaRect(&area);
    EXPECT_EQ(300 - (3 * 22 + 5), area.right);
    // A narrow text still gets 50 pixels; without a window 30.
    EXPECT_EQ(50, strip->CalcTabWidth("x"));
    TarnixTabCtrl loose;
    EXPECT_EQ(30, loose.CalcTabWidth("x"));
}

TEST_F(TarnixTabTest, ButtonsEnabledAsTheStripStands)
{
    struct State {
        BOOL prev, next, close;
    };
    auto state = [&] {
        return State{strip->PrevButton().IsWindowEnabled(), strip->NextButton().IsWindowEnabled(),
                     strip->CloseButton().IsWindowEnabled()};
    };
    auto expect = [&](State want, const char* what) {
        State s = state();
        EXPECT_EQ(want.prev, s.prev) << what;
        EXPECT_EQ(want.next, s.next) << what;
        EXPECT_EQ(want.close, s.close) << what;
    };
    expect({FALSE, FALSE, FALSE}, "no tab");
    for (int id = 1; id <= 4; ++id)
        ASSERT_TRUE(strip->AddTab("x", id));  // 4 x 50 = 200 fits in 229
    expect({FALSE, FALSE, TRUE}, "tabs that fit");
    ASSERT_TRUE(strip->AddTab("x", 5));  // 250 does not
    expect({FALSE, TRUE, TRUE}, "overflowing");
    strip->SendMessage(WM_COMMAND, IDC_TARNIX_NEXT);
    EXPECT_EQ(1, strip->GetFirstVisible());
    expect({TRUE, FALSE, TRUE}, "scrolled to the end");
    strip->SendMessage(WM_COMMAND, IDC_TARNIX_NEXT);  // nothing more to show
    EXPECT_EQ(1, strip->GetFirstVisible());
    strip->SendMessage(WM_COMMAND, IDC_TARNIX_PREV);
    expect({FALSE, TRUE, TRUE}, "scrolled back");
    strip->SendMessage(WM_COMMAND, IDC_TARNIX_PREV);
    EXPECT_EQ(0, strip->GetFirstVisible());
    // Removing tabs while scrolled to the end keeps the last one visible.
    strip->SendMessage(WM_COMMAND, IDC_TARNIX_NEXT);
    for (int id : {1, 2, 3, 4})
        strip->RemoveTab(id);
    EXPECT_EQ(0, strip->GetFirstVisible());
    EXPECT_EQ(5, strip->GetTabId(0));
    EXPECT_EQ(0, strip->GetTabId(1));
}

TEST_F(TarnixTabTest, ClicksAndTheCloseHandshake)
{
    for (int id : {1, 2, 3})
        ASSERT_TRUE(strip->AddTab("x", id));
    EXPECT_EQ(0, strip->GetCurSelId());
    struct Case {
        int x, tab;
    } hits[] = {{0, 0}, {50, 0}, {51, 1}, {150, 2}, {151, -1}, {280, -1}};
    for (const Case& c : hits)
        EXPECT_EQ(c.tab, strip->HitTestTab(CPoint(c.x, 5))) << c.x;
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 5));
    EXPECT_EQ(std::vector<int>({kChanging, kChange}), parent.codes);
    EXPECT_EQ(3, strip->GetCurSelId());
    parent.codes.clear();
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 5));  // the selected one
    EXPECT_TRUE(parent.codes.empty());

    // The selected tab's double click asks to close at once; a veto ends it.
    parent.vetoClose = 1;
    DoubleClick(CPoint(120, 5));
    EXPECT_EQ(std::vector<int>({TARNIX_CLOSE_REQUEST}), parent.codes);
    EXPECT_EQ(3, strip->GetTabCount());
    // Allowed: the parent removes the last tab; the one before it becomes selected.
    parent.vetoClose = 0;
    parent.codes.clear();
    DoubleClick(CPoint(120, 5));
    EXPECT_EQ(std::vector<int>({TARNIX_CLOSE_REQUEST, kChanging, kChange}), parent.codes);
    EXPECT_EQ(2, strip->GetTabCount());
    EXPECT_EQ(2, strip->GetCurSelId());
    // Another tab's double click runs the selection handshake first.
    parent.codes.clear();
    DoubleClick(CPoint(10, 5));
    EXPECT_EQ(std::vector<int>({kChanging, kChange, TARNIX_CLOSE_REQUEST, kChanging, kChange}), parent.codes);
    EXPECT_EQ(1, strip->GetTabCount());
    EXPECT_EQ(2, strip->GetCurSelId());
    // The close button asks the same.
    parent.codes.clear();
    strip->SendMessage(WM_COMMAND, IDC_TARNIX_CLOSE);
    EXPECT_EQ(std::vector<int>({TARNIX_CLOSE_REQUEST, kChanging, kChange}), parent.codes);
    EXPECT_EQ(0, strip->GetTabCount());
    EXPECT_EQ(0, strip->GetCurSelId());
    EXPECT_FALSE(strip->CloseButton().IsWindowEnabled());
}

TEST_F(TarnixTabTest, WideTextsEndInAnEllipsisInsideTheirTab)
{
    // One tab cut at the tab area's right edge: the text ends in an ellipsis
    // inside it, so its edges keep the bare face.
    ASSERT_TRUE(strip->AddTab("An extremely long board name that cannot fit in this strip at all", 1));
    strip->SetCurSel(0);
    strip->UpdateWindow();
    CRect area;
    strip->GetTabAreaRect(&area);
    // The text's ink stops short of the area's end, and its last columns
    // are the dots of the ellipsis: ink in no more than three rows there (a letter spans more).
    auto ink = [&](int x, int y) { return PlatformTest_ClientPixel(strip->m_hWnd, x, y) == RGB(0, 0, 0); };
    int last = -1;
    for (int x = area.left; x < area.right; ++x)
        for (int y = 2; y < 22; ++y)
            if (ink(x, y))
                last = x;
    ASSERT_GT(last, area.left + 40);
    EXPECT_LT(last, area.right - 1);
    int rows = 0;
    for (int y = 2; y < 22; ++y)
        for (int x = last - 8; x <= last; ++x)
            if (ink(x, y)) {
                ++rows;
                break;
            }
    EXPECT_LE(rows, 3);
}

// ---- the background toolbar ----------------------------------------------

TEST_F(SkinControlsTest, BitmapToolBarStretchesItsGroundAndFramesItself)
{
    CBitmapToolBar bar;
    ASSERT_TRUE(bar.Background().GetSafeHandle());
    ASSERT_TRUE(bar.Create(&parent));
    bar.MoveWindow(0, 0, 200, 30);
    // The erase into a picture of its own (the toolbar control paints its
    // face over the client area afterwards on this platform).
    CClientDC screen(&bar);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap pic;
    pic.CreateCompatibleBitmap(&screen, 200, 30);
    CBitmap* old = mem.SelectObject(&pic);
    mem.FillSolidRect(0, 0, 200, 30, kGround);
    EXPECT_TRUE(bar.SendMessage(WM_ERASEBKGND, (WPARAM)mem.m_hDC));
    // Bitmap 1032 stretched from column 1 on: light at the top, darker below.
    const COLORREF top = mem.GetPixel(100, 0), bottom = mem.GetPixel(100, 29);
    EXPECT_NEAR(246, GetRValue(top), 2);
    EXPECT_NEAR(208, GetRValue(bottom), 2);
    EXPECT_EQ(top, mem.GetPixel(1, 0));
    EXPECT_EQ(kGround, mem.GetPixel(0, 0));  // the first column is left alone
    mem.SelectObject(old);
    // The frame: 2-pixel lines in (45, 45, 45) at the top and the left.
    bar.ShowWindow(SW_SHOW);
    bar.UpdateWindow();
    bar.SendMessage(WM_NCPAINT, 1);
    EXPECT_EQ(RGB(45, 45, 45), PlatformTest_ClientPixel(bar.m_hWnd, 100, 1));
    EXPECT_EQ(RGB(45, 45, 45), PlatformTest_ClientPixel(bar.m_hWnd, 0, 15));
    bar.DestroyWindow();
}

}  // namespace
