// Page-hosting tab control: pages under the tab row, shown and hidden by
// the selection, and message 0x6A to the located device page.
#include "SkinTabCtrl.h"
#include "SkinTestSupport.h"

using namespace skintest;

namespace {

// A page that notes each 0x6A and the tab index it reads then.
class CPage : public CWnd {
 public:
  BOOL Make(CWnd* parent, CSkinTabCtrl* tab) {
    m_tab = tab;
    static LPCTSTR cls = AfxRegisterWndClass(0, NULL, ::CreateSolidBrush(RGB(250, 250, 250)));
    return CreateEx(0, cls, "page", WS_CHILD, CRect(0, 0, 200, 100), parent, 0);
  }
  std::vector<int> seen;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SKINTAB_PAGECHANGED) seen.push_back(m_tab->GetCurIndex());
    return CWnd::WindowProc(message, wParam, lParam);
  }
  CSkinTabCtrl* m_tab = nullptr;
};

HWND g_device = NULL;
HWND LocateDevice() { return g_device; }

class SkinTabTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ::InitCommonControls();
    ASSERT_TRUE(parent.Make(0, 0, 400, 300));
    HWND h = ChildControl(parent, WC_TABCONTROL, WS_CLIPSIBLINGS, CRect(10, 10, 330, 200), 500);
    ASSERT_TRUE(tab.SubclassWindow(h));
  }
  void TearDown() override {
    SetDevicePageLocator(nullptr);
    g_device = NULL;
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  void Pick(int item) {
    CRect r;
    ASSERT_TRUE(tab.GetItemRect(item, &r));
    CPoint p = r.CenterPoint();
    tab.ClientToScreen(&p);
    PlatformTest_Click(p.x, p.y);
    PlatformTest_RunUntilIdle();
  }
  CRect PlaceOf(CWnd& page) {
    CRect r;
    page.GetWindowRect(&r);
    tab.ScreenToClient(&r);
    return r;
  }
  CTestParent parent;
  CSkinTabCtrl tab;
};

TEST_F(SkinTabTest, TwoTabsOnOnePageKeepItShownAndThePageReadsTheIndex) {
  CPage page;
  ASSERT_TRUE(page.Make(&tab, &tab));
  g_device = page.m_hWnd;
  SetDevicePageLocator(LocateDevice);
  tab.AddPage(&page, "Audio");
  tab.AddPage(&page, "Video");
  EXPECT_EQ(2, tab.GetItemCount());
  EXPECT_EQ(2, tab.GetPageCount());
  EXPECT_EQ(&page, tab.GetCurPage());
  EXPECT_EQ(CPoint(4, 28), PlaceOf(page).TopLeft());
  EXPECT_TRUE(page.IsWindowVisible());
  Pick(1);
  EXPECT_TRUE(page.IsWindowVisible());
  Pick(0);
  EXPECT_TRUE(page.IsWindowVisible());
  EXPECT_EQ((std::vector<int>{1, 0}), page.seen);
}

TEST_F(SkinTabTest, EachChangeShowsItsPageAndTellsTheDevicePage) {
  CPage a, b, device;
  ASSERT_TRUE(a.Make(&tab, &tab));
  ASSERT_TRUE(b.Make(&tab, &tab));
  ASSERT_TRUE(device.Make(&parent, &tab));  // not one of the tabs' pages
  g_device = device.m_hWnd;
  SetDevicePageLocator(LocateDevice);
  tab.AddPage(&a, "General");
  tab.AddPage(&b, "Folders");
  EXPECT_EQ(&a, tab.GetCurPage());
  EXPECT_TRUE(a.IsWindowVisible() && b.IsWindowVisible());  // every page added is shown
  Pick(1);
  EXPECT_FALSE(a.IsWindowVisible());
  EXPECT_TRUE(b.IsWindowVisible());
  EXPECT_EQ(&b, tab.GetCurPage());
  Pick(0);
  EXPECT_TRUE(a.IsWindowVisible());
  EXPECT_FALSE(b.IsWindowVisible());
  EXPECT_EQ((std::vector<int>{1, 0}), device.seen);
  EXPECT_TRUE(a.seen.empty() && b.seen.empty());
}

TEST_F(SkinTabTest, WithoutALocatorOrAPageNothingIsSent) {
  CPage a, b, device;
  ASSERT_TRUE(a.Make(&tab, &tab));
  ASSERT_TRUE(b.Make(&tab, &tab));
  ASSERT_TRUE(device.Make(&parent, &tab));
  tab.AddPage(&a, "General");
  tab.AddPage(&b, "Folders");
  Pick(1);  // no locator installed
  EXPECT_EQ(1, tab.GetCurIndex());
  SetDevicePageLocator(LocateDevice);  // installed, but it finds no page
  Pick(0);
  EXPECT_EQ(0, tab.GetCurIndex());
  EXPECT_TRUE(device.seen.empty());
  g_device = device.m_hWnd;
  Pick(1);
  EXPECT_EQ((std::vector<int>{1}), device.seen);
  EXPECT_TRUE(a.seen.empty() && b.seen.empty());
}

}  // namespace
