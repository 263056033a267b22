// Skinned list header: fill, band, column edges, text alignment.
#include "SkinListCtrl.h"
#include "SkinTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace skintest;

namespace {

class SkinListTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    ::InitCommonControls();
    ASSERT_TRUE(parent.Make(0, 0, 400, 200));
  }
  void TearDown() override {
    parent.DestroyWindow();
    SkinTest::TearDown();
  }
  HWND Header() { return list.m_header.m_hWnd; }
  // Dark (text) columns of the header between x0 and x1.
  std::pair<int, int> Ink(int x0, int x1) {
    int lo = -1, hi = -1;
    for (int x = x0; x < x1; ++x)
      for (int y = 3; y < 20; ++y) {
        COLORREF c = PlatformTest_ClientPixel(Header(), x, y);
        if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 200) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
      }
    return {lo, hi};
  }
  CTestParent parent;
  CSkinListCtrl list;
};

TEST_F(SkinListTest, SubclassedListPaintsItsHeaderFromTheSkin) {
  HWND h = ChildControl(parent, WC_LISTVIEW, LVS_REPORT, CRect(10, 10, 390, 190), 500);
  ASSERT_TRUE(list.SubclassWindow(h));
  ASSERT_NE(nullptr, Header());
  PlatformTest_RunUntilIdle();
  // No columns: fill colour left of the band, the band from x 2.
  EXPECT_EQ(RGB(76, 85, 118), PlatformTest_ClientPixel(Header(), 0, 10));
  COLORREF band = PlatformTest_ClientPixel(Header(), 50, 10);
  EXPECT_GT(GetRValue(band), 180);

  list.InsertColumn(0, "Room", LVCFMT_LEFT, 150);
  list.InsertColumn(1, "Users", LVCFMT_LEFT, 120);
  list.InsertColumn(2, "A column title far too long to fit", LVCFMT_LEFT, 80);
  ::InvalidateRect(Header(), NULL, TRUE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(255, 255, 255), PlatformTest_ClientPixel(Header(), 150, 10));  // left edge of column 1
  auto first = Ink(0, 150), second = Ink(150, 270), third = Ink(270, 350);
  EXPECT_GE(first.first, 2);
  EXPECT_LT(first.first, 8);  // left-aligned
  int centre = (second.first + second.second) / 2;
  EXPECT_NEAR(210, centre, 4);  // centred
  EXPECT_GT(third.second, 330);  // ends in an ellipsis near the right edge
  EXPECT_LT(third.second, 350);
}

// Whole rows fill the list below the header, so the last visible row is
// never cut, for list heights and fonts of several sizes; heights move by a
// few pixels at most and the band is painted down to the header's bottom.
TEST_F(SkinListTest, RowsFitTheListExactly) {
  struct Case { int height, font; };
  const Case cases[] = {{233, 15}, {231, 15}, {180, 12}, {150, 20}, {120, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " px, font " << c.font);
    CSkinListCtrl fit;
    HWND h = ChildControl(parent, WC_LISTVIEW, LVS_REPORT | WS_BORDER, CRect(0, 0, 380, c.height), 503);
    ASSERT_TRUE(fit.SubclassWindow(h));
    CFont font;
    LOGFONT lf = {};
    lf.lfHeight = c.font;
    strcpy(lf.lfFaceName, "Tahoma");
    font.CreateFontIndirect(&lf);
    fit.SetFont(&font);
    fit.InsertColumn(0, "Room", LVCFMT_LEFT, 200);
    for (int i = 0; i < 30; ++i) fit.InsertItem(i, "Row");
    CRect header0, row0;
    fit.m_header.GetWindowRect(header0);
    fit.GetItemRect(0, row0, LVIR_BOUNDS);
    fit.FitRowsToHeight();
    PlatformTest_RunUntilIdle();
    CRect client, header, row;
    fit.GetClientRect(client);
    fit.m_header.GetWindowRect(header);
    fit.GetItemRect(0, row, LVIR_BOUNDS);
    EXPECT_EQ(header.Height(), row.top);
    EXPECT_EQ(0, (client.Height() - header.Height()) % row.Height());
    EXPECT_EQ(client.Height(), header.Height() + fit.GetCountPerPage() * row.Height());
    EXPECT_GE(row.Height(), row0.Height());
    EXPECT_LE(row.Height(), row0.Height() + 4);
    EXPECT_LE(std::abs(header.Height() - header0.Height()), 4);
    EXPECT_GT(GetRValue(PlatformTest_ClientPixel(fit.m_header.m_hWnd, 300, header.Height() - 1)), 150);
    fit.DestroyWindow();
  }
}

TEST_F(SkinListTest, ListCreatedByTheClassKeepsTheSystemHeader) {
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 390, 190), &parent, 501));
  EXPECT_EQ(nullptr, Header());
}

TEST_F(SkinListTest, MissingSkinsLeaveTheFill) {
  char tmp[1024];
  ::GetCurrentDirectory(sizeof tmp, tmp);
  auto empty = std::filesystem::path(::testing::TempDir()) / "velskin_noskins";
  std::filesystem::create_directories(empty);
  ::SetCurrentDirectory(empty.string().c_str());
  HWND h = ChildControl(parent, WC_LISTVIEW, LVS_REPORT, CRect(10, 10, 390, 190), 502);
  ASSERT_TRUE(list.SubclassWindow(h));
  list.InsertColumn(0, "Room", LVCFMT_LEFT, 150);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(RGB(76, 85, 118), PlatformTest_ClientPixel(Header(), 100, 10));
  ::SetCurrentDirectory(tmp);
}

}  // namespace
