// The close-button tab strip: tab widths, showing and hiding, the close
// handshake with and without a veto (a recording parent that removes the
// tab as an owner would), the own hit test, and the hover face.
#include "ZelETabCtrl.h"

#include "DrawObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform_test.h"

namespace {

class CParent : public CWnd {
public:
    ZelETabCtrl* strip = nullptr;
    std::vector<int> codes;
    LRESULT vetoClose = 0;
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 100, NULL, NULL);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_NOTIFY)
            return CWnd::WindowProc(message, wParam, lParam);
        // The strip's own requests; the tab control's default handling
        // adds the common click and focus notifications.
        const int code = (int)((NMHDR*)lParam)->code;
        if (code == (int)TCN_SELCHANGING || code == (int)TCN_SELCHANGE || code == ZELETAB_CLOSE)
            codes.push_back(code);
        if (code == ZELETAB_CLOSE) {
            if (vetoClose)
                return vetoClose;
            strip->RemoveTab(strip->GetSelectedKey());
        }
        return 0;
    }
};

class ZelETabCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ::InitCommonControls();
        ASSERT_TRUE(parent.Make());
        strip = std::make_unique<ZelETabCtrl>();
        parent.strip = strip.get();
        ASSERT_TRUE(strip->Create(WS_CHILD, CRect(0, 0, 300, 23), &parent, 4200));
    }
    void TearDown() override
    {
        strip.reset();
        parent.DestroyWindow();
    }
    void DoubleClick(CPoint p)
    {
        strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    CParent parent;
    std::unique_ptr<ZelETabCtrl> strip;
};

const int kChanging = (int)TCN_SELCHANGING, kChange = (int)TCN_SELCHANGE;

TEST_F(ZelETabCtrlTest, WidthsShowingAndHiding)
{
    EXPECT_FALSE(strip->IsWindowVisible());
    EXPECT_FALSE(strip->CloseButton().IsWindowVisible());
    ASSERT_TRUE(strip->AddTab("x", 5));
    EXPECT_TRUE(strip->IsWindowVisible());
    EXPECT_FALSE(strip->CloseButton().IsWindowVisible());  // adding shows only the strip
    EXPECT_EQ(50, strip->GetTabWidth(0));                  // a narrow text still gets 50
    ZelETabCtrl loose;
    EXPECT_EQ(30, loose.CalcTabWidth("x"));
    ASSERT_TRUE(strip->AddTab("y", 6));
    EXPECT_EQ(1, strip->RemoveTab(5));
    EXPECT_EQ(6, strip->GetKeyAt(0));
    EXPECT_EQ(0, strip->GetKeyAt(1));
    EXPECT_EQ(0, strip->RemoveTab(6));
    EXPECT_FALSE(strip->IsWindowVisible());
    // The close button sits at the right end; the tab area stops short of it.
    CRect b;
    strip->CloseButton().GetWindowRect(&b);
    strip->ScreenToClient(&b);
    EXPECT_EQ(285, b.right);
    EXPECT_EQ(300 - (3 * 16 + 5), strip->GetTabArea().right);
}

TEST_F(ZelETabCtrlTest, HitTestAndClicks)
{
    for (int key : {1, 2, 3})
        ASSERT_TRUE(strip->AddTab("x", key));
    struct Case {
        int x, tab;
    } cases[] = {{0, 0}, {49, 0}, {50, 1}, {149, 2}, {150, -1}, {260, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.tab, strip->HitTestTab(CPoint(c.x, 5))) << c.x;
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 5));
    strip->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 5));
    EXPECT_EQ(std::vector<int>({kChanging, kChange}), parent.codes);
    EXPECT_EQ(2, strip->GetSelectedKey());
    parent.codes.clear();
    strip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 5));  // the selected one
    EXPECT_TRUE(parent.codes.empty());
}

TEST_F(ZelETabCtrlTest, CloseHandshake)
{
    for (int key : {1, 2, 3})
        ASSERT_TRUE(strip->AddTab("x", key));
    strip->SelectTab(2);
    // A veto keeps the tab selected and unclosed.
    parent.vetoClose = 1;
    DoubleClick(CPoint(120, 5));
    EXPECT_EQ(std::vector<int>({ZELETAB_CLOSE}), parent.codes);
    EXPECT_EQ(3, strip->GetTabCount());
    EXPECT_EQ(3, strip->GetSelectedKey());
    // Allowed: the parent removes the last tab; the selection steps back.
    parent.vetoClose = 0;
    parent.codes.clear();
    DoubleClick(CPoint(120, 5));
    EXPECT_EQ(std::vector<int>({ZELETAB_CLOSE, kChanging, kChange}), parent.codes);
    EXPECT_EQ(2, strip->GetTabCount());
    EXPECT_EQ(2, strip->GetSelectedKey());
    // The button's command asks the same.
    parent.codes.clear();
    strip->SendMessage(WM_COMMAND, IDC_ZELETAB_CLOSE);
    EXPECT_EQ(std::vector<int>({ZELETAB_CLOSE, kChanging, kChange}), parent.codes);
    EXPECT_EQ(1, strip->GetKeyAt(0));
    strip->SendMessage(WM_COMMAND, IDC_ZELETAB_CLOSE);
    EXPECT_EQ(0, strip->GetTabCount());
    EXPECT_EQ(0, strip->GetSelectedKey());
    EXPECT_FALSE(strip->IsWindowVisible());
}

TEST_F(ZelETabCtrlTest, HoverAndBitmaps)
{
    for (int id : {1021, 1022, 1032}) {
        HBITMAP b = SlateLoadBitmap(id);
        ASSERT_TRUE(b) << id;
        BITMAP bm = {};
        ::GetObject(b, sizeof bm, &bm);
        EXPECT_EQ(1, bm.bmWidth);
        EXPECT_EQ(23, bm.bmHeight);
        ::DeleteObject(b);
    }
    EXPECT_EQ(nullptr, SlateLoadBitmap(1));
    ASSERT_TRUE(strip->AddTab("x", 1));
    CRect r;
    strip->GetItemRect(0, &r);
    strip->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 2, r.CenterPoint().y));
    EXPECT_EQ(0, strip->GetHotTab());
    strip->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(r.right + 40, r.CenterPoint().y));
    EXPECT_EQ(-1, strip->GetHotTab());
    strip->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(r.left + 2, r.CenterPoint().y));
    strip->SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(-1, strip->GetHotTab());
}

}  // namespace
