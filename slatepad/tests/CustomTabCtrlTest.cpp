// The board strip: the notifications a click or double click sends (as
// message sequences to a recording parent that answers as the whiteboard
// frame does), the keyed layer, layout with the fixed test face, hit tests,
// held scroll buttons on the manual clock, and the painted pixels.
#include "CustomTabCtrl.h"
#include "commctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform_test.h"

namespace {

const int kStripId = 50000;

// Answers the strip as the whiteboard frame does: -1 to everything while
// logged out; a close request removes the current board and answers 0.
class CRecordingParent : public CWnd {
public:
    CCustomTabCtrl* strip = nullptr;
    std::vector<int> codes;
    std::vector<int> items;  // item of each NMTABSTRIPITEM notification, else -100
    std::vector<int> curIdAtSelChange;
    std::function<void()> onApp;  // run when WM_APP is dispatched (inside a rename loop)
    LRESULT refuseTextEdited = 0;
    bool loggedOut = false;
    LRESULT vetoClose = 0;
    int refuseSelChanging = 0;

    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, NULL, NULL);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APP) {
            if (onApp)
                onApp();
            return 0;
        }
        if (message != WM_NOTIFY)
            return CWnd::WindowProc(message, wParam, lParam);
        const NMHDR* hdr = (const NMHDR*)lParam;
        const int code = (int)hdr->code;
        codes.push_back(code);
        const bool full = code == TSN_SELECTED || code == TSN_MARKED || code == TSN_MOVED || code == TSN_COPIED || code == (int)NM_CLICK ||
                          code == (int)NM_DBLCLK || code == (int)NM_RCLICK || code == (int)NM_RDBLCLK;
        items.push_back(full ? ((const NMTABSTRIPITEM*)lParam)->item : -100);
        if (loggedOut)
            return -1;
        if (code == TSN_CLOSE) {
            if (vetoClose)
                return vetoClose;
            strip->RemoveTab(strip->GetCurSelId());
            return 0;
        }
        if (code == (int)TCN_SELCHANGING && refuseSelChanging > 0) {
            --refuseSelChanging;
            return 1;
        }
        if (code == TSN_TEXT_EDITED && refuseTextEdited > 0) {
            --refuseTextEdited;
            return 1;
        }
        if (code == (int)TCN_SELCHANGE)
            curIdAtSelChange.push_back(strip->GetCurSelId());
        return 0;
    }
};

LOGFONT TestFace()
{
    LOGFONT lf = {};
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "VelmoraTestFixed");
    return lf;
}

class CustomTabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ASSERT_TRUE(parent.Make());
        strip = std::make_unique<CCustomTabCtrl>();
        parent.strip = strip.get();
        ASSERT_TRUE(strip->Create(WS_CHILD, CRect(0, 0, 300, 23), &parent, kStripId));
        strip->ShowWindow(SW_HIDE);
        LOGFONT lf = TestFace();
        strip->SetStripFont(&lf, TRUE);
    }
    void TearDown() override
    {
        strip.reset();
        parent.DestroyWindow();
        PlatformTest_UseRealClock();
    }
    // n boards "B1".."Bn" with keys 10, 20, ...; selects the first as the frame does.
    void AddBoards(int n, const char* stem = "B")
    {
        for (int i = 1; i <= n; ++i) {
            std::string text = stem + std::to_string(i);
            ASSERT_TRUE(strip->AddTab(text.c_str(), i * 10));
            strip->SelectTabById(i * 10);
        }
        parent.codes.clear();
        parent.items.clear();
    }
    CPoint TabPoint(int index)
    {
        RECT r;
        EXPECT_EQ(0, strip->GetTabRect(index, &r));
        return CPoint((r.left + r.right) / 2, 11);
    }
    void Click(CPoint p, UINT flags = 0)
    {
        strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | flags, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
    }
    void DoubleClick(CPoint p)
    {
        Click(p);
        parent.codes.clear();
        parent.items.clear();
        strip->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    CRecordingParent parent;
    std::unique_ptr<CCustomTabCtrl> strip;
};

const int kChanging = (int)TCN_SELCHANGING, kChange = (int)TCN_SELCHANGE, kClick = (int)NM_CLICK,
          kDbl = (int)NM_DBLCLK;

TEST_F(CustomTabCtrlTest, ClickSequences)
{
    struct Case {
        const char* name;
        int refuse;     // TCN_SELCHANGING answers to refuse
        int target;     // tab clicked (tab 2 is current)
        std::vector<int> codes;
        int curId;      // GetCurSelId afterwards
        int selected;   // highlighted tab afterwards
    } cases[] = {
        {"another tab", 0, 0, {kChanging, kChange, kClick, TSN_SELECTED}, 10, 0},
        {"refused change", 1, 1, {kChanging, kClick}, 30, 2},
        {"current tab", 0, 2, {kClick}, 30, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        strip->RemoveAllTabs();
        AddBoards(3);
        parent.refuseSelChanging = c.refuse;
        Click(TabPoint(c.target));
        EXPECT_EQ(c.codes, parent.codes);
        EXPECT_EQ(c.curId, strip->GetCurSelId());
        EXPECT_EQ(c.selected, strip->GetSelectedIndex());
    }
    // A press beside the tabs is a click on nothing.
    parent.codes.clear();
    parent.items.clear();
    Click(CPoint(295, 11));
    EXPECT_EQ(std::vector<int>({kClick}), parent.codes);
    EXPECT_EQ(std::vector<int>({-6}), parent.items);
    // Logged out, the frame refuses every change.
    parent.loggedOut = true;
    parent.codes.clear();
    Click(TabPoint(0));
    EXPECT_EQ(std::vector<int>({kChanging, kClick}), parent.codes);
    EXPECT_EQ(30, strip->GetCurSelId());
    EXPECT_EQ(2, strip->GetSelectedIndex());
}

TEST_F(CustomTabCtrlTest, DoubleClickClosesTheBoard)
{
    AddBoards(3);
    // Closing the last board moves the current key to the new last tab.
    DoubleClick(TabPoint(2));
    EXPECT_EQ(std::vector<int>({TSN_CLOSE, kChanging, kChange, kDbl}), parent.codes);
    EXPECT_EQ(std::vector<int>({20}), parent.curIdAtSelChange);
    EXPECT_EQ(2, strip->GetTabCount());
    EXPECT_EQ(20, strip->GetCurSelId());
    // A vetoed close stops the rest.
    parent.vetoClose = 1;
    DoubleClick(TabPoint(0));
    EXPECT_EQ(std::vector<int>({TSN_CLOSE, kDbl}), parent.codes);
    EXPECT_EQ(2, strip->GetTabCount());
    // A refused change after the close sends no TCN_SELCHANGE.
    parent.vetoClose = 0;
    parent.refuseSelChanging = 1;
    parent.curIdAtSelChange.clear();
    DoubleClick(TabPoint(0));
    EXPECT_EQ(std::vector<int>({TSN_CLOSE, kChanging, kDbl}), parent.codes);
    EXPECT_EQ(1, strip->GetTabCount());
    EXPECT_TRUE(parent.curIdAtSelChange.empty());
    // Closing the last board hides the strip; no board is current.
    ASSERT_TRUE(strip->IsWindowVisible());
    DoubleClick(TabPoint(0));
    EXPECT_EQ(std::vector<int>({TSN_CLOSE, kChanging, kChange, kDbl}), parent.codes);
    EXPECT_EQ(std::vector<int>({0}), parent.curIdAtSelChange);
    EXPECT_EQ(0, strip->GetTabCount());
    EXPECT_FALSE(strip->IsWindowVisible());
}

TEST_F(CustomTabCtrlTest, KeyedLayer)
{
    EXPECT_EQ(0, strip->GetCurSelId());
    EXPECT_EQ(23, strip->GetDefaultHeight());
    EXPECT_FALSE(strip->IsWindowVisible());
    ASSERT_TRUE(strip->AddTab("Board", 7));
    EXPECT_TRUE(strip->IsWindowVisible());  // the first tab shows the strip
    EXPECT_EQ(0, strip->GetCurSelId());     // added, not yet selected
    strip->SelectTabById(7);
    EXPECT_EQ(7, strip->GetCurSelId());
    EXPECT_TRUE(parent.codes.empty());      // selecting by key notifies nobody

    // A text of 600 characters is refused and leaves no key behind.
    std::string longText(600, 'x');
    EXPECT_FALSE(strip->AddTab(longText.c_str(), 8));
    EXPECT_EQ(1, strip->GetTabCount());
    EXPECT_EQ(1, strip->GetItemCount());
    ASSERT_TRUE(strip->AddTab(std::string(599, 'y').c_str(), 9));
    strip->RemoveTab(9);  // removes the tab of key 9, not board 7's
    CString text;
    ASSERT_EQ(0, strip->GetTabText(0, text));
    EXPECT_STREQ("Board", text);

    // RemoveTab keeps the current key position; the last removal hides the strip.
    ASSERT_TRUE(strip->AddTab("Other", 11));
    strip->RemoveTab(7);
    EXPECT_EQ(11, strip->GetCurSelId());
    strip->RemoveTab(11);
    EXPECT_EQ(0, strip->GetCurSelId());
    EXPECT_FALSE(strip->IsWindowVisible());
    ASSERT_TRUE(strip->AddTab("Again", 12));
    EXPECT_TRUE(strip->IsWindowVisible());
    strip->RemoveAllTabs();
    EXPECT_EQ(0, strip->GetTabCount());
    EXPECT_FALSE(strip->IsWindowVisible());

    // Widths: the UI font's text plus 20, at least 50; 30 without a window.
    CCustomTabCtrl loose;
    EXPECT_EQ(30, loose.CalcTabWidth("anything"));
    EXPECT_EQ(50, strip->CalcTabWidth(""));
}

TEST_F(CustomTabCtrlTest, TabListOperationsAndDeleteSelection)
{
    AddBoards(2);
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->InsertTab(3, "x", 0));
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->InsertTab(-1, "x", 0));
    EXPECT_EQ(CCustomTabCtrl::ErrTextTooLong, strip->InsertTab(0, CString(std::string(600, 'z').c_str()), 0));
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->DeleteTab(2));
    EXPECT_EQ(CCustomTabCtrl::ErrNoMultiMark, strip->MarkTab(0, TRUE));
    // Inserting before the selected tab moves the selection with it.
    EXPECT_EQ(1, strip->GetSelectedIndex());
    EXPECT_EQ(0, strip->InsertTab(0, "A", 5));
    EXPECT_EQ(2, strip->GetSelectedIndex());
    DWORD data = 0;
    EXPECT_EQ(0, strip->GetTabData(0, &data));
    EXPECT_EQ(5u, data);

    struct Case {
        int selected, deleted, after;
    } cases[] = {
        {1, 1, 1},  // the next tab takes the place of the deleted selected one
        {3, 3, 2},  // the last one: the one before it
        {2, 0, 1},  // a tab before the selection: it moves back
        {1, 3, 1},  // a tab after it: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        strip->DeleteAllTabs();
        for (int i = 0; i < 4; ++i)
            strip->InsertTab(i, "T", i);
        strip->SelectTab(c.selected);
        EXPECT_EQ(0, strip->DeleteTab(c.deleted));
        EXPECT_EQ(c.after, strip->GetSelectedIndex());
        EXPECT_TRUE(strip->GetItem(c.after)->selected);
    }
    strip->DeleteAllTabs();
    strip->InsertTab(0, "T", 0);
    strip->SelectTab(0);
    strip->DeleteTab(0);
    EXPECT_EQ(-1, strip->GetSelectedIndex());
}

// Tabs of the fixed face: each letter 8 pixels; a tab is text + 27 wide and
// overlaps its neighbour by 11. Buttons are 20 pixels (B = 23 - 3).
TEST_F(CustomTabCtrlTest, LayoutScrollButtonsAndPullBack)
{
    ASSERT_TRUE(strip->AddTab(std::string(80, 'W').c_str(), 1));
    EXPECT_EQ(0, strip->GetButtonState(CCustomTabCtrl::HitLeft));  // one tab never scrolls
    ASSERT_TRUE(strip->AddTab("Second", 2));
    EXPECT_EQ(1, strip->GetButtonState(CCustomTabCtrl::HitLeft));
    EXPECT_EQ(1, strip->GetButtonState(CCustomTabCtrl::HitRight));
    EXPECT_EQ(0, strip->GetButtonState(CCustomTabCtrl::HitFirst));
    strip->RemoveTab(1);
    EXPECT_EQ(0, strip->GetButtonState(CCustomTabCtrl::HitRight));

    // Eight tabs of 51 pixels (stepping 40) need 331 pixels: they overflow.
    strip->RemoveAllTabs();
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(strip->AddTab("abc", i + 1));
    const CTabStripItem* first = strip->GetItem(0);
    EXPECT_EQ(51, first->tabRect.Width());
    EXPECT_EQ(43, first->tabRect.left);  // after the 2 x 20 + 3 button area
    EXPECT_EQ(0, strip->GetFirstVisible());
    const CPoint right(35, 11), left(15, 11);
    ASSERT_EQ(CCustomTabCtrl::HitRight, strip->HitTest(right));
    ASSERT_EQ(CCustomTabCtrl::HitLeft, strip->HitTest(left));
    // Scrolling right stops when the last tab ends inside the strip.
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        Click(right);
        seen.push_back(strip->GetFirstVisible());
    }
    EXPECT_EQ(std::vector<int>({1, 2, 2, 2, 2}), seen);
    EXPECT_EQ(CCustomTabCtrl::ShapeStub, strip->GetTabShape(1));
    EXPECT_EQ(CCustomTabCtrl::ShapeHidden, strip->GetTabShape(0));
    EXPECT_LE(strip->GetItem(7)->tabRect.right, 300);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        Click(left);
        seen.push_back(strip->GetFirstVisible());
    }
    EXPECT_EQ(std::vector<int>({1, 0, 0}), seen);
    // Scrolled to the end, a wider strip pulls the first visible tab back.
    Click(right);
    Click(right);
    strip->MoveWindow(0, 0, 360, 23);
    EXPECT_EQ(0, strip->GetButtonState(CCustomTabCtrl::HitRight));
    EXPECT_EQ(0, strip->GetFirstVisible());
    EXPECT_EQ(0, strip->GetItem(0)->tabRect.left);
}

TEST_F(CustomTabCtrlTest, HeldScrollButtonRepeats)
{
    PlatformTest_UseManualClock();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(strip->AddTab("abc", i + 1));
    const CPoint right(35, 11);
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(right.x, right.y));
    EXPECT_EQ(1, strip->GetFirstVisible());  // at once
    EXPECT_EQ(3, strip->GetButtonState(CCustomTabCtrl::HitRight));
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        PlatformTest_AdvanceAndRun(100);
        seen.push_back(strip->GetFirstVisible());
    }
    EXPECT_EQ(std::vector<int>({1, 1, 2, 2, 2, 3, 3, 3, 4}), seen);
    // Off the button it shows normal and stops stepping.
    strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 11));
    EXPECT_EQ(1, strip->GetButtonState(CCustomTabCtrl::HitRight));
    PlatformTest_AdvanceAndRun(600);
    EXPECT_EQ(4, strip->GetFirstVisible());
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 11));
    PlatformTest_AdvanceAndRun(600);
    EXPECT_EQ(4, strip->GetFirstVisible());
}

TEST_F(CustomTabCtrlTest, ButtonTilingLeftAndRight)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(strip->AddTab("abc", i + 1));
    using C = CCustomTabCtrl;
    struct Case {
        DWORD style;
        std::vector<std::pair<int, int>> spans;  // hit code, first x it covers
        int areaEnd;                             // first x past the buttons
    } cases[] = {
        {0, {{C::HitLeft, 0}, {C::HitRight, 21}}, 43},
        {TSS_CLOSE_BUTTON, {{C::HitClose, 0}, {C::HitLeft, 21}, {C::HitRight, 41}}, 63},
        {TSS_FIRST_LAST_BUTTONS, {{C::HitFirst, 0}, {C::HitLeft, 21}, {C::HitRight, 41}, {C::HitLast, 62}}, 83},
        {TSS_BUTTONS_RIGHT | TSS_CLOSE_BUTTON,
         {{C::HitLeft, 237}, {C::HitRight, 259}, {C::HitClose, 279}}, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        strip->ModifyStripStyle(TSS_CLOSE_BUTTON | TSS_FIRST_LAST_BUTTONS | TSS_BUTTONS_RIGHT, c.style);
        for (size_t i = 0; i < c.spans.size(); ++i) {
            int from = c.spans[i].second;
            int to = i + 1 < c.spans.size() ? c.spans[i + 1].second : c.areaEnd;
            for (int x = from; x < to; ++x)
                ASSERT_EQ(c.spans[i].first, strip->HitTest(CPoint(x, 11))) << x;
        }
    }
}

TEST_F(CustomTabCtrlTest, TabRegions)
{
    AddBoards(3);
    // Each tab's middle hits it; the gap at the base between neighbours
    // belongs to the tab on the right only near its slant.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, strip->HitTest(TabPoint(i)));
    const CRect t1 = strip->GetItem(1)->tabRect;
    EXPECT_EQ(1, strip->HitTest(CPoint(t1.left + 1, t1.bottom)));    // foot of its slant
    EXPECT_EQ(0, strip->HitTest(CPoint(t1.left + 1, t1.top + 1)));   // under tab 0's top edge
    EXPECT_EQ(-6, strip->HitTest(CPoint(299, 11)));
    // A vertical strip turns points: strip x = height - y, strip y = x.
    strip->ModifyStripStyle(0, TSS_VERTICAL);
    strip->MoveWindow(0, 0, 23, 300);
    const CRect t0 = strip->GetItem(0)->textRect;
    EXPECT_EQ(0, strip->HitTest(CPoint(11, 300 - t0.CenterPoint().x)));
}

TEST_F(CustomTabCtrlTest, SizeParentTakesABand)
{
    struct Case {
        DWORD style;
        CRect band, rest;
    } cases[] = {
        {TSS_TOP, CRect(0, 0, 400, 23), CRect(0, 23, 400, 100)},
        {0, CRect(0, 77, 400, 100), CRect(0, 0, 400, 77)},
    };
    for (const Case& c : cases) {
        strip->ModifyStripStyle(TSS_TOP, c.style);
        strip->MoveWindow(0, 0, 300, 23);
        AFX_SIZEPARENTPARAMS p = {};
        p.rect = CRect(0, 0, 400, 100);
        EXPECT_EQ(0, strip->SendMessage(WM_SIZEPARENT, 0, (LPARAM)&p));
        CRect win;
        strip->GetWindowRect(&win);
        parent.ScreenToClient(&win);
        EXPECT_EQ(c.band, win);
        EXPECT_EQ(c.rest, CRect(p.rect));
    }
}

TEST_F(CustomTabCtrlTest, Pixels)
{
    AddBoards(3);
    strip->SelectTabById(20);
    strip->UpdateWindow();
    const HWND w = strip->m_hWnd;
    const COLORREF dark = ::GetSysColor(COLOR_BTNTEXT), window = ::GetSysColor(COLOR_WINDOW);
    const CTabStripItem* sel = strip->GetItem(1);
    const CTabStripItem* other = strip->GetItem(0);
    // The base line runs under the others and breaks under the selected tab.
    EXPECT_EQ(dark, PlatformTest_ClientPixel(w, other->tabRect.left + 15, 21));
    EXPECT_EQ(window, PlatformTest_ClientPixel(w, sel->tabRect.CenterPoint().x, 21));
    // The selected tab is drawn last: it covers its left neighbour's slant.
    EXPECT_EQ(window, PlatformTest_ClientPixel(w, sel->tabRect.left + 8, 19));
    // Its cross near the right end.
    const int h = sel->tabRect.Height(), m = h / 2;
    const int cx = sel->tabRect.right - m, cy = (sel->tabRect.top + sel->tabRect.bottom) / 2 + 1;
    EXPECT_EQ(dark, PlatformTest_ClientPixel(w, cx, cy));
    EXPECT_EQ(dark, PlatformTest_ClientPixel(w, cx - 2, cy - 2));
    // Beyond the tabs: the strip grey.
    EXPECT_EQ(RGB(245, 245, 245), PlatformTest_ClientPixel(w, 295, 8));
}

TEST_F(CustomTabCtrlTest, ClassicButtonFacesAndGlyphs)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(strip->AddTab("abc", i + 1));
    strip->UpdateWindow();
    const HWND w = strip->m_hWnd;
    const COLORREF dark = ::GetSysColor(COLOR_BTNTEXT), face = ::GetSysColor(COLOR_BTNFACE);
    // Scroll-left face from x 1 to 21, rows 1 to 21; its glyph at
    // (1 + (20 - 8) / 2, 1 + (20 - 7) / 2) = (7, 7).
    const int gx = 7, gy = 7;
    // The rows of the left-triangle cell: ink where bits are clear.
    const BYTE rows[7] = {0xfb, 0xf3, 0xe3, 0xc7, 0xe3, 0xf3, 0xfb};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = !(rows[y] & (0x80 >> x));
            EXPECT_EQ(ink ? dark : face, PlatformTest_ClientPixel(w, gx + x, gy + y)) << x << "," << y;
        }
}

std::vector<std::string> Texts(CCustomTabCtrl& strip)
{
    std::vector<std::string> out;
    for (int i = 0; i < strip.GetItemCount(); ++i)
        out.push_back((const char*)strip.GetItem(i)->text);
    return out;
}

TEST_F(CustomTabCtrlTest, DuplicateNamesAndMoves)
{
    struct Case {
        std::vector<const char*> tabs;
        int from;
        const char* copy;
    } cases[] = {
        {{"Board"}, 0, "Board (2)"},
        {{"Board", "Board (2)"}, 1, "Board (3)"},
        {{"Board", "Board (2)", "Board (3)"}, 0, "Board (4)"},  // numbers in use skipped
        {{"Page(12)"}, 0, "Page(2)"},
        {{"(5)"}, 0, "(5) (2)"},                                // too short to be numbered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        strip->DeleteAllTabs();
        for (const char* t : c.tabs)
            strip->InsertTab(strip->GetItemCount(), t, 7);
        const int at = strip->GetItemCount();
        EXPECT_EQ(at, strip->DuplicateTab(c.from, at, TRUE));
        EXPECT_STREQ(c.copy, strip->GetItem(at)->text);
        EXPECT_EQ(at, strip->GetSelectedIndex());
        DWORD data = 0;
        strip->GetTabData(at, &data);
        EXPECT_EQ(7u, data);
    }
    EXPECT_EQ(TSN_COPIED, parent.codes.back());

    strip->DeleteAllTabs();
    for (const char* t : {"A", "B", "C", "D"})
        strip->InsertTab(strip->GetItemCount(), t, 0);
    strip->SelectTab(1);
    for (int to : {1, 2}) {
        EXPECT_EQ(1, strip->MoveTab(1, to, TRUE));  // onto itself: nothing changes
        EXPECT_EQ(std::vector<std::string>({"A", "B", "C", "D"}), Texts(*strip));
    }
    parent.codes.clear();
    parent.items.clear();
    EXPECT_EQ(2, strip->MoveTab(0, 3, TRUE));
    EXPECT_EQ(std::vector<std::string>({"B", "C", "A", "D"}), Texts(*strip));
    EXPECT_EQ(2, strip->GetSelectedIndex());
    EXPECT_EQ(std::vector<int>({TSN_MOVED}), parent.codes);
    EXPECT_EQ(std::vector<int>({2}), parent.items);
    EXPECT_EQ(0, strip->MoveTab(3, 0));
    EXPECT_EQ(std::vector<std::string>({"D", "B", "C", "A"}), Texts(*strip));
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->MoveTab(4, 0));
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->MoveTab(0, 5));
}

TEST_F(CustomTabCtrlTest, TooltipsKeepTheirTabs)
{
    AddBoards(3);
    EXPECT_EQ(CCustomTabCtrl::ErrNoTooltips, strip->SetTabTip(0, "x"));
    strip->ModifyStripStyle(0, TSS_TOOLTIPS);
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->SetTabTip(3, "x"));
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->SetTabTip(-6, "x"));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, strip->SetTabTip(i, CString(("tip " + std::to_string(i)).c_str())));
    ASSERT_EQ(0, strip->SetTabTip(CCustomTabCtrl::HitClose, "Close"));
    auto tips = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < strip->GetItemCount(); ++i)
            out.push_back((const char*)strip->GetTabTip(i));
        return out;
    };
    strip->InsertTab(0, "new", 0);
    EXPECT_EQ(std::vector<std::string>({"", "tip 0", "tip 1", "tip 2"}), tips());
    strip->DeleteTab(2);
    EXPECT_EQ(std::vector<std::string>({"", "tip 0", "tip 2"}), tips());
    strip->MoveTab(2, 0);
    EXPECT_EQ(std::vector<std::string>({"tip 2", "", "tip 0"}), tips());
    EXPECT_STREQ("Close", strip->GetTabTip(CCustomTabCtrl::HitClose));
    // The tools cover the text rectangles the layout gave.
    strip->ModifyStripStyle(TSS_TOOLTIPS, 0);
    EXPECT_EQ(nullptr, strip->ToolTip().GetSafeHwnd());
}

class CustomTabRenameTest : public CustomTabCtrlTest {
protected:
    void SetUp() override
    {
        CustomTabCtrlTest::SetUp();
        strip->ModifyStripStyle(0, TSS_RENAME);
        AddBoards(2);
    }
    HWND Edit() { return ::GetDlgItem(strip->m_hWnd, 1); }
    // Types into the open edit, then presses a key on it.
    void TypeThenKey(const char* text, UINT key)
    {
        parent.onApp = [this, text, key] {
            ASSERT_TRUE(Edit());
            ::SetWindowText(Edit(), text);
            ::PostMessage(Edit(), WM_KEYDOWN, key, 0);
        };
        parent.PostMessage(WM_APP);
    }
};

TEST_F(CustomTabRenameTest, RefusalsEscapeAndEnter)
{
    EXPECT_EQ(CCustomTabCtrl::ErrNotSelected, strip->RenameTab(0));
    EXPECT_EQ(nullptr, Edit());
    EXPECT_EQ(CCustomTabCtrl::ErrIndex, strip->RenameTab(2));
    strip->ModifyStripStyle(TSS_RENAME, 0);
    EXPECT_EQ(CCustomTabCtrl::ErrNoRename, strip->RenameTab(1));
    strip->ModifyStripStyle(0, TSS_RENAME | TSS_VERTICAL);
    EXPECT_EQ(CCustomTabCtrl::ErrVertical, strip->RenameTab(1));
    strip->ModifyStripStyle(TSS_VERTICAL, 0);

    // Escape puts the old text back, though the tab followed the typing.
    std::string seen;
    TypeThenKey("Typed", VK_ESCAPE);
    parent.onApp = [this, &seen, old = parent.onApp] {
        old();
        seen = (const char*)strip->GetItem(1)->text;
    };
    EXPECT_EQ(0, strip->RenameTab(1));
    EXPECT_EQ("Typed", seen);
    EXPECT_STREQ("B2", strip->GetItem(1)->text);
    EXPECT_EQ(nullptr, Edit());

    // Enter asks the parent; a refusal keeps editing, a 0 takes the text.
    parent.refuseTextEdited = 1;
    parent.codes.clear();
    parent.onApp = [this] {
        ::SetWindowText(Edit(), "Plan");
        ::PostMessage(Edit(), WM_KEYDOWN, VK_RETURN, 0);
        ::PostMessage(Edit(), WM_KEYDOWN, VK_RETURN, 0);
    };
    parent.PostMessage(WM_APP);
    EXPECT_EQ(0, strip->RenameTab(1));
    EXPECT_STREQ("Plan", strip->GetItem(1)->text);
    EXPECT_EQ(std::vector<int>({TSN_TEXT_EDITED, TSN_TEXT_EDITED}), parent.codes);
    EXPECT_EQ(nullptr, Edit());
}

TEST_F(CustomTabRenameTest, LoopEndsWhenTheStripGoesAndKeepsQuit)
{
    // The strip destroyed while renaming (its board closed from the network).
    parent.onApp = [this] { strip->DestroyWindow(); };
    parent.PostMessage(WM_APP);
    EXPECT_EQ(0, strip->RenameTab(1));
    EXPECT_EQ(nullptr, strip->m_hWnd);
    strip.reset();

    // Its edit destroyed alone.
    strip = std::make_unique<CCustomTabCtrl>();
    parent.strip = strip.get();
    ASSERT_TRUE(strip->Create(WS_CHILD | TSS_RENAME, CRect(0, 0, 300, 23), &parent, kStripId));
    AddBoards(1);
    parent.onApp = [this] { ::DestroyWindow(Edit()); };
    parent.PostMessage(WM_APP);
    EXPECT_EQ(0, strip->RenameTab(0));
    EXPECT_STREQ("B1", strip->GetItem(0)->text);

    // A quit request ends the loop and stays for the loop that owns it.
    ::PostQuitMessage(3);
    EXPECT_EQ(0, strip->RenameTab(0));
    EXPECT_EQ(nullptr, Edit());
    MSG msg;
    ASSERT_TRUE(::PeekMessage(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3, (int)msg.wParam);
}

TEST_F(CustomTabCtrlTest, DragToTheRightEndInsertsAfterTheLast)
{
    PlatformTest_UseManualClock();
    strip->ModifyStripStyle(0, TSS_DRAG_MOVE);
    AddBoards(3);
    HCURSOR move = ::LoadCursor(NULL, IDC_SIZEALL), copy = ::LoadCursor(NULL, IDC_CROSS);
    strip->SetDragCursorPair(move, copy);
    const CPoint p = TabPoint(0);
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(0, strip->GetPressedTarget());
    EXPECT_EQ(-6, strip->GetDropPosition());
    PlatformTest_AdvanceAndRun(300);
    EXPECT_EQ(0, strip->GetDropPosition());
    for (int i = 0; i < 5; ++i)
        strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, p.y));
    EXPECT_EQ(3, strip->GetDropPosition());
    // The drop marker stands after the last tab's text.
    strip->UpdateWindow();
    const int x = std::min(strip->GetItem(2)->textRect.right + 23 / 4 - 3, 300 - 7);
    EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), PlatformTest_ClientPixel(strip->m_hWnd, x + 3, 4));
    parent.codes.clear();
    parent.items.clear();
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, p.y));
    EXPECT_EQ(std::vector<std::string>({"B2", "B3", "B1"}), Texts(*strip));
    EXPECT_EQ(std::vector<int>({TSN_MOVED}), parent.codes);
    EXPECT_EQ(std::vector<int>({2}), parent.items);
    EXPECT_EQ(-6, strip->GetPressedTarget());
    // Without a cursor pair a press arms nothing.
    strip->SetDragCursorPair(NULL, NULL);
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(-6, strip->GetPressedTarget());
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

TEST_F(CustomTabCtrlTest, MultiMarkClicks)
{
    AddBoards(3);
    EXPECT_EQ(CCustomTabCtrl::ErrNoMultiMark, strip->MarkTab(0, TRUE));
    strip->ModifyStripStyle(0, TSS_MULTI_MARK);
    EXPECT_EQ(1, strip->IsTabMarked(2));  // the selected tab becomes marked
    parent.loggedOut = true;              // the keyed layer stays where it is
    struct Step {
        int tab;
        UINT flags;
        std::vector<int> codes, items;
        std::vector<int> marked;
    } steps[] = {
        {0, MK_CONTROL, {kChanging, kClick, TSN_MARKED}, {-100, 0, 0}, {1, 0, 1}},
        {0, MK_CONTROL, {kChanging, kClick, TSN_MARKED}, {-100, 0, 0}, {0, 0, 1}},
        {2, MK_CONTROL, {kClick}, {2}, {0, 0, 1}},          // the selected tab keeps its mark
        {1, 0, {kChanging, kClick}, {-100, 1}, {0, 0, 1}},  // a refused selection marks nothing
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tab);
        parent.codes.clear();
        parent.items.clear();
        Click(TabPoint(s.tab), s.flags);
        EXPECT_EQ(s.codes, parent.codes);
        EXPECT_EQ(s.items, parent.items);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(s.marked[i], strip->IsTabMarked(i)) << i;
    }
    // A plain click the parent lets through selects and marks only that tab
    // (the keyed layer's selection moved the marks before the press).
    parent.loggedOut = false;
    parent.codes.clear();
    parent.items.clear();
    Click(TabPoint(1));
    EXPECT_EQ(std::vector<int>({kChanging, kChange, kClick, TSN_SELECTED}), parent.codes);
    EXPECT_EQ(std::vector<int>({-100, -100, 1, 1}), parent.items);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i == 1, strip->IsTabMarked(i)) << i;
    EXPECT_EQ(0, strip->MarkTab(2, TRUE));
    EXPECT_EQ(1, strip->IsTabMarked(2));
    strip->ModifyStripStyle(TSS_MULTI_MARK, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, strip->IsTabMarked(i));
}

TEST_F(CustomTabCtrlTest, TabFromPointWalksTheKeyWidths)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(strip->AddTab("x", i + 1));  // each the narrowest, 50
    struct Case {
        int x, y, tab;
    } cases[] = {{0, 5, 0}, {49, 5, 0}, {50, 0, 1}, {149, 23, 2}, {150, 5, -1}, {10, 24, -1}, {-1, 5, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.tab, strip->TabFromPoint(CPoint(c.x, c.y))) << c.x << "," << c.y;
}

TEST_F(CustomTabCtrlTest, RightToLeftGlyphCells)
{
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(strip->AddTab("abc", i + 1));
    strip->ModifyStripStyleEx(0, WS_EX_LAYOUTRTL);
    strip->UpdateWindow();
    // The scroll-left face now shows cell 3 (a triangle and a bar).
    const BYTE rows[7] = {0xbd, 0x9d, 0x8d, 0xc5, 0x8d, 0x9d, 0xbd};
    const COLORREF dark = ::GetSysColor(COLOR_BTNTEXT), face = ::GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = !(rows[y] & (0x80 >> x));
            EXPECT_EQ(ink ? dark : face, PlatformTest_ClientPixel(strip->m_hWnd, 7 + x, 7 + y)) << x << "," << y;
        }
}

TEST_F(CustomTabCtrlTest, CtrlDragDuplicates)
{
    PlatformTest_UseManualClock();
    strip->ModifyStripStyle(0, TSS_DRAG_COPY);
    AddBoards(2);
    strip->SetDragCursorPair(::LoadCursor(NULL, IDC_SIZEALL), ::LoadCursor(NULL, IDC_CROSS));
    const CPoint p = TabPoint(0);
    PlatformTest_Key(VK_CONTROL, TRUE);
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(p.x, p.y));
    PlatformTest_AdvanceAndRun(300);
    EXPECT_EQ(0, strip->GetDropPosition());
    for (int i = 0; i < 2; ++i)  // one step per move, to one past the last tab
        strip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(300, p.y));
    EXPECT_EQ(2, strip->GetDropPosition());
    parent.codes.clear();
    strip->SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(300, p.y));
    PlatformTest_Key(VK_CONTROL, FALSE);
    PlatformTest_RunUntilIdle();  // the key state follows the queued key messages
    EXPECT_EQ(std::vector<std::string>({"B1", "B2", "B1 (2)"}), Texts(*strip));
    EXPECT_EQ(2, strip->GetSelectedIndex());
    EXPECT_EQ(TSN_COPIED, parent.codes.back());
}

// The whiteboard creates its strip with an empty rectangle and sizes it
// later: boards added meanwhile are laid out once it has a size.
TEST_F(CustomTabCtrlTest, EmptyRectangleUntilSized)
{
    CCustomTabCtrl empty;
    ASSERT_TRUE(empty.Create(WS_CHILD, CRect(0, 0, 0, 0), &parent, kStripId + 1));
    empty.ShowWindow(SW_HIDE);
    LOGFONT lf = TestFace();
    empty.SetStripFont(&lf, TRUE);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(empty.AddTab("abc", i));
        empty.SelectTabById(i);
    }
    EXPECT_EQ(-6, empty.HitTest(CPoint(5, 5)));
    empty.UpdateWindow();
    empty.MoveWindow(0, 40, 300, empty.GetDefaultHeight());
    EXPECT_EQ(0, empty.GetButtonState(CCustomTabCtrl::HitLeft));
    EXPECT_EQ(0, empty.GetItem(0)->tabRect.left);
    EXPECT_EQ(51, empty.GetItem(0)->tabRect.Width());
    EXPECT_EQ(2, empty.HitTest(CPoint(empty.GetItem(2)->textRect.CenterPoint().x, 11)));
    EXPECT_EQ(3, empty.GetCurSelId());
}

// ---- tooltip rectangles --------------------------------------------------

CRect ToolRect(CCustomTabCtrl& strip, UINT_PTR id)
{
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = strip.m_hWnd;
    ti.uId = id;
    if (!strip.ToolTip().SendMessage(TTM_GETTOOLINFOA, 0, (LPARAM)&ti))
        return CRect(-1, -1, -1, -1);
    return CRect(ti.rect);
}

// Tools cover the tabs' text rectangles, cut at the button area when the
// buttons sit at the right, empty past it; the buttons' tools their hit
// rectangles; a vertical strip turns them into window coordinates.
TEST_F(CustomTabCtrlTest, TooltipToolsFollowTheLayout)
{
    strip->ModifyStripStyle(0, TSS_TOOLTIPS | TSS_BUTTONS_RIGHT);
    AddBoards(12);
    strip->SelectTab(0);  // the first boards shown, the later ones run past the buttons
    for (int i = 0; i < 12; ++i)
        ASSERT_EQ(0, strip->SetTabTip(i, "tip"));
    ASSERT_EQ(0, strip->SetTabTip(CCustomTabCtrl::HitLeft, "Left"));
    ASSERT_EQ(0, strip->SetTabTip(CCustomTabCtrl::HitRight, "Right"));
    ASSERT_NE(0, strip->GetButtonState(CCustomTabCtrl::HitLeft));
    const int areaLeft = 300 - (2 * 20 + 3);  // two buttons of B = 20, plus 3
    int seenCut = 0, seenEmpty = 0, seenWhole = 0;
    for (int i = 0; i < 12; ++i) {
        const CTabStripItem* tab = strip->GetItem(i);
        const CRect tool = ToolRect(*strip, (UINT_PTR)(i + 1));
        if (tab->textRect.left >= areaLeft) {
            EXPECT_TRUE(tool.IsRectEmpty()) << i;
            ++seenEmpty;
        } else if (tab->textRect.right > areaLeft) {
            EXPECT_EQ(CRect(tab->textRect.left, tab->textRect.top, areaLeft, tab->textRect.bottom), tool) << i;
            ++seenCut;
        } else {
            EXPECT_EQ(tab->textRect, tool) << i;
            ++seenWhole;
        }
    }
    EXPECT_GT(seenWhole, 0);
    EXPECT_GT(seenCut + seenEmpty, 0);
    const CRect l = ToolRect(*strip, (UINT_PTR)(INT_PTR)CCustomTabCtrl::HitLeft);
    const CRect r = ToolRect(*strip, (UINT_PTR)(INT_PTR)CCustomTabCtrl::HitRight);
    EXPECT_FALSE(l.IsRectEmpty());
    EXPECT_GE(l.left, areaLeft);
    EXPECT_LE(l.right, r.left + 1);
    EXPECT_EQ(CCustomTabCtrl::HitLeft, strip->HitTest(l.CenterPoint()));
    EXPECT_EQ(CCustomTabCtrl::HitRight, strip->HitTest(r.CenterPoint()));
    // Fewer boards: no buttons, their tools empty.
    while (strip->GetItemCount() > 1)
        strip->DeleteTab(strip->GetItemCount() - 1);
    EXPECT_TRUE(ToolRect(*strip, (UINT_PTR)(INT_PTR)CCustomTabCtrl::HitLeft).IsRectEmpty());
    EXPECT_EQ(strip->GetItem(0)->textRect, ToolRect(*strip, 1));

    // Vertical: strip (x, y) is window (y, length - x).
    CCustomTabCtrl vert;
    ASSERT_TRUE(vert.Create(WS_CHILD | TSS_VERTICAL | TSS_TOOLTIPS, CRect(0, 0, 23, 200), &parent, kStripId + 2));
    LOGFONT lf = TestFace();
    vert.SetStripFont(&lf, TRUE);
    ASSERT_TRUE(vert.AddTab("abc", 1));
    ASSERT_EQ(0, vert.SetTabTip(0, "tip"));
    const CRect t = vert.GetItem(0)->textRect;
    EXPECT_EQ(CRect(t.top, 200 - t.right, t.bottom, 200 - t.left), ToolRect(vert, 1));
}

// ---- visual-style faces through a provider the test controls -----------------

struct FaceTheme {
    int bgType = 0, imageCount = 4, glyphType = 2;
    bool blankGlyphBand = false;
};
FaceTheme g_theme;
const COLORREF kFrame[4] = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)};
const COLORREF kFrameEdge = RGB(1, 1, 1);
const COLORREF kFontGlyph[3] = {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)};
const COLORREF kImageGlyph[4] = {RGB(11, 0, 0), RGB(22, 0, 0), RGB(33, 0, 0), RGB(44, 0, 0)};
const COLORREF kMagenta = RGB(255, 0, 255);

HBITMAP FillBitmap(int w, int h, const std::function<COLORREF(int, int)>& fill)
{
    HDC screen = ::GetDC(NULL);
    HDC mem = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
    ::ReleaseDC(NULL, screen);
    HGDIOBJ old = ::SelectObject(mem, bmp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ::SetPixel(mem, x, y, fill(x, y));
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    return bmp;
}

class FaceProvider : public IThemeProvider {
public:
    void GetVersion(DWORD* major, DWORD* minor) override { *major = 5, *minor = 1; }
    bool LoadLibrary() override { return true; }
    void FreeLibrary() override {}
    bool IsThemeActive(BOOL* r) override { return *r = TRUE, true; }
    bool OpenThemeData(HWND, const WCHAR* cls, HTHEME* r) override
    {
        *r = std::u16string(cls) == u"SPIN" ? (HTHEME)0x55 : nullptr;
        return true;
    }
    bool CloseThemeData(HTHEME) override { return true; }
    bool DrawThemeBackground(HTHEME, HDC, int, int, const RECT*) override { return true; }
    bool GetThemeColor(HTHEME, int part, int state, int prop, COLORREF* out) override
    {
        if (prop == 3820)
            *out = kMagenta;
        else if (prop == 3819 && part == 3 && state >= 1 && state <= 3)
            *out = kFontGlyph[state - 1];
        else
            return false;
        return true;
    }
    bool GetThemeEnumValue(HTHEME, int, int, int prop, int* out) override
    {
        *out = prop == 4001 ? g_theme.bgType : prop == 4011 ? 1 : prop == 4012 ? g_theme.glyphType : -1;
        return true;
    }
    bool GetThemeInt(HTHEME, int, int, int, int* out) override { return *out = g_theme.imageCount, true; }
    bool GetThemeMargins(HTHEME, int, int, int, MARGINS* out) override
    {
        *out = MARGINS{1, 1, 1, 1};
        return true;
    }
    bool GetThemeFilename(HTHEME, int part, int, int prop, WCHAR* buf, int len) override
    {
        std::u16string name = prop == 3008 ? u"Blue\\Glyph.bmp" : part == 4 ? u"Blue\\Spin.Left.bmp" : u"Blue\\Spin.Right.bmp";
        if ((int)name.size() >= len)
            return false;
        std::copy(name.begin(), name.end(), buf);
        buf[name.size()] = 0;
        return true;
    }
    bool GetCurrentThemeName(WCHAR* file, int, WCHAR*, int, WCHAR*, int, HRESULT* hr) override
    {
        file[0] = u'x', file[1] = 0;
        *hr = S_OK;
        return true;
    }
    HMODULE LoadThemeFile(const char*) override { return (HMODULE)0x99; }
    void FreeThemeFile(HMODULE) override {}
    HBITMAP LoadBitmapFrom(HMODULE, const char* name) override
    {
        const std::string n = name;
        if (n == "Blue_Spin_Left_bmp" || n == "Blue_Spin_Right_bmp")
            // Four frames of 10 x 10 side by side, each edged in near-black.
            return FillBitmap(40, 10, [](int x, int y) {
                const int fx = x % 10;
                return fx == 0 || fx == 9 || y == 0 || y == 9 ? kFrameEdge : kFrame[x / 10];
            });
        if (n == "Blue_Glyph_bmp")
            // Four bands of 4 columns; each band's first ink in its third column.
            return FillBitmap(16, 4, [](int x, int y) {
                const int band = x / 4;
                if (g_theme.blankGlyphBand && band == 2)
                    return kMagenta;
                return x % 4 == 2 && y == 1 ? kImageGlyph[band] : kMagenta;
            });
        return nullptr;
    }
};

std::unique_ptr<IThemeProvider> MakeFaceProvider()
{
    return std::make_unique<FaceProvider>();
}

class StripThemeTest : public CustomTabCtrlTest {
protected:
    void SetUp() override
    {
        g_theme = FaceTheme{};
        CCustomTabCtrl::SetThemeProviderFactory(MakeFaceProvider);
        CustomTabCtrlTest::SetUp();
    }
    void TearDown() override
    {
        CustomTabCtrlTest::TearDown();
        CCustomTabCtrl::SetThemeProviderFactory(nullptr);
    }
};

TEST_F(StripThemeTest, FacesAndGlyphColoursOrTheClassicLook)
{
    struct Case {
        const char* what;
        FaceTheme theme;
        bool faces;
        std::vector<COLORREF> glyphs;  // the first three states
    } cases[] = {
        {"font glyphs", {0, 4, 2, false}, true, {kFontGlyph[0], kFontGlyph[1], kFontGlyph[2]}},
        {"image glyphs", {0, 4, 1, false}, true, {kImageGlyph[0], kImageGlyph[1], kImageGlyph[2]}},
        {"not an image background", {1, 4, 2, false}, false, {}},
        {"three images", {0, 3, 2, false}, false, {}},
        {"a band of nothing", {0, 4, 1, true}, false, {}},
        {"no glyph type", {0, 4, 0, false}, false, {}},
    };
    strip->ShowWindow(SW_SHOW);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_theme = c.theme;
        strip->SendMessage(WM_THEMECHANGED);
        EXPECT_EQ(c.faces, strip->GetFaceImage(FALSE) != NULL);
        EXPECT_EQ(c.faces, strip->GetFaceImage(TRUE) != NULL);
        if (c.faces) {
            EXPECT_TRUE(strip->IsFaceHorizontal(FALSE));
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(c.glyphs[s], strip->GetGlyphColour(s)) << s;
        } else {
            strip->UpdateWindow();
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(::GetSysColor(COLOR_BTNTEXT), strip->GetGlyphColour(s)) << s;
        }
    }
    // The library's own provider finds no theme: the classic look.
    CCustomTabCtrl::SetThemeProviderFactory(nullptr);
    strip->SendMessage(WM_THEMECHANGED);
    EXPECT_EQ(nullptr, strip->GetFaceImage(FALSE));
}

TEST_F(StripThemeTest, ButtonsDrawnNineGridFromTheStatesFrame)
{
    ASSERT_TRUE(strip->GetFaceImage(FALSE));  // read while the window was made
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(strip->AddTab("abc", i + 1));
    strip->UpdateWindow();
    const HWND w = strip->m_hWnd;
    // Scroll-left face from x 1 to 21, rows 1 to 21: normal state, frame 0,
    // its edge kept one pixel wide and its inside stretched.
    EXPECT_EQ(kFrameEdge, PlatformTest_ClientPixel(w, 1, 1));
    EXPECT_EQ(kFrameEdge, PlatformTest_ClientPixel(w, 20, 20));
    EXPECT_EQ(kFrame[0], PlatformTest_ClientPixel(w, 3, 3));
    EXPECT_EQ(kFrame[0], PlatformTest_ClientPixel(w, 18, 18));
    // The glyph's ink in the normal state's colour, the rest the face.
    const BYTE rows[7] = {0xfb, 0xf3, 0xe3, 0xc7, 0xe3, 0xf3, 0xfb};
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool ink = !(rows[y] & (0x80 >> x));
            EXPECT_EQ(ink ? kFontGlyph[0] : kFrame[0], PlatformTest_ClientPixel(w, 7 + x, 7 + y)) << x << "," << y;
        }
}

}  // namespace
