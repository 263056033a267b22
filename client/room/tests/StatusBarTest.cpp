// The status bar on the manual clock, its formats, its background, the
// banner window's steps and the banner dialog.
#include <algorithm>
#include <functional>

#include "DlgMarquee.h"
#include "DlgStatusBar.h"
#include "RoomTestSupport.h"

using namespace roomtest;

namespace {

TEST(StatusBarText, ElapsedTime) {
  struct Case {
    DWORD ms;
    const char* text;
  } cases[] = {{0, "00:00"},
               {59 * 60000 + 55000, "00:59"},
               {61 * 60000, "01:01"},
               {125u * 3600000u, "125:00"},
               {24u * 3600000u + 60000, "24:01"}};
  for (const Case& c : cases) EXPECT_STREQ(c.text, CDlgStatusBar::ElapsedText(c.ms)) << c.ms;
}

TEST(StatusBarText, FormatsOnlyWithTheirOneConversion) {
  struct Case {
    const char* format;
    const char* conv;
    const char* shown;
  } cases[] = {{"Conference: %s", "s", "Conference: X"}, {"Online: %d", "d", "Online: 7"},
               {"Online: %s", "d", "Online: %s"},       {"%s %s", "s", "%s %s"},
               {"no conversion", "s", "no conversion"},  {"100%% %d", "d", "100% 7"}};
  for (const Case& c : cases) EXPECT_STREQ(c.shown, CDlgStatusBar::FormatStatus(c.format, c.conv, "X", 7)) << c.format;
}

class StatusBarTest : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    PlatformTest_UseManualClock(50000);
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 60, NULL, NULL));
    bar = new CDlgStatusBar(&parent);
    ASSERT_TRUE(bar->CreatePanel(&parent));
    bar->MoveWindow(0, 0, 1080, 30);
    bar->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
  }
  void TearDown() override {
    bar->KillTimers();
    bar->DestroyWindow();
    delete bar;
    parent.DestroyWindow();
    PlatformTest_UseRealClock();
    RoomTest::TearDown();
  }
  CString Text(int id) {
    CString s;
    bar->GetDlgItemText(id, s);
    return s;
  }
  void After(DWORD ms) {
    PlatformTest_AdvanceClock(ms);
    bar->SendMessage(WM_TIMER, STATUS_TIMER);
  }
  CWnd parent;
  CDlgStatusBar* bar = nullptr;
};

TEST_F(StatusBarTest, SettersFillTheTexts) {
  bar->SetConfName("Project Aurora");
  bar->SetConfMode(1);
  bar->SetLocalUserName("alice");
  bar->SetOnlineCount(3);
  EXPECT_STREQ("Conference: Project Aurora", Text(IDC_STATUS_CONFNAME));
  EXPECT_STREQ("Mode: chaired", Text(IDC_STATUS_MODE));
  EXPECT_STREQ("Me: alice", Text(IDC_STATUS_USER));
  EXPECT_STREQ("Online: 3", Text(IDC_STATUS_COUNT));
  EXPECT_STREQ("Time: 00:00", Text(IDC_STATUS_TIME));
  bar->SetConfMode(2);
  EXPECT_STREQ("Mode: ", Text(IDC_STATUS_MODE));
}

TEST_F(StatusBarTest, TimeOnTheManualClock) {
  bar->ReloadTexts();
  After(50000);
  EXPECT_STREQ("Time: 00:00", Text(IDC_STATUS_TIME));
  After(59 * 60000 + 5000);  // 59:55
  EXPECT_STREQ("Time: 00:59", Text(IDC_STATUS_TIME));
  After(65000);  // 61:00
  EXPECT_STREQ("Time: 01:01", Text(IDC_STATUS_TIME));
  After(125u * 3600000u - 61 * 60000);
  EXPECT_STREQ("Time: 125:00", Text(IDC_STATUS_TIME));
}

TEST_F(StatusBarTest, MissingStripLeavesTheBackgroundUnpainted) {
  HDC dc = ::GetDC(bar->m_hWnd);
  EXPECT_TRUE(bar->SendMessage(WM_ERASEBKGND, (WPARAM)dc));
  ::DeleteObject(bar->m_hStrip);
  bar->m_hStrip = nullptr;
  EXPECT_FALSE(bar->SendMessage(WM_ERASEBKGND, (WPARAM)dc));
  ::ReleaseDC(bar->m_hWnd, dc);
}

TEST_F(StatusBarTest, IconsAndTextsArePlaced) {
  CRect rc;
  bar->GetDlgItem(1111)->GetWindowRect(&rc);
  bar->ScreenToClient(&rc);
  EXPECT_EQ(CRect(660, 10, 669, 19), rc);
  bar->GetDlgItem(IDC_STATUS_TIME)->GetWindowRect(&rc);
  bar->ScreenToClient(&rc);
  EXPECT_EQ(CRect(812, 7, 952, 29), rc);
}

// The bar's pixels inside the rectangle of one of its controls.
std::vector<uint32_t> PixelsOver(CDlgStatusBar* bar, int id) {
  bar->UpdateWindow();
  std::vector<uint32_t> px, out;
  int w = 0, h = 0;
  if (!PlatformTest_WindowPixels(bar->m_hWnd, px, w, h)) return out;
  CRect rc;
  bar->GetDlgItem(id)->GetWindowRect(&rc);
  bar->ScreenToClient(&rc);
  for (int y = std::max(0, (int)rc.top); y < std::min(h, (int)rc.bottom); ++y)
    for (int x = std::max(0, (int)rc.left); x < std::min(w, (int)rc.right); ++x) out.push_back(px[y * w + x] & 0xFFFFFF);
  return out;
}

// A number that changes is drawn on a clean background: after each update
// the text's pixels are those of the whole bar drawn afresh, never the new
// digits over the old ones.
TEST_F(StatusBarTest, ChangedNumbersAreDrawnOnACleanBackground) {
  bar->ReloadTexts();
  struct Step {
    const char* name;
    int id;
    std::function<void()> change;
  } steps[] = {{"online 3", IDC_STATUS_COUNT, [&] { bar->SetOnlineCount(3); }},
               {"online 18", IDC_STATUS_COUNT, [&] { bar->SetOnlineCount(18); }},
               {"online 7", IDC_STATUS_COUNT, [&] { bar->SetOnlineCount(7); }},
               // Laid out again (moved down, then back) with a new number.
               {"moved, online 5", IDC_STATUS_COUNT, [&] {
                  bar->MoveWindow(0, 6, 1080, 30, TRUE);
                  bar->SetOnlineCount(5);
                }},
               {"moved back, online 3", IDC_STATUS_COUNT, [&] {
                  bar->SetOnlineCount(3);
                  bar->MoveWindow(0, 0, 1080, 30, TRUE);
                }},
               {"time 00:01", IDC_STATUS_TIME, [&] { After(61000); }},
               {"time 00:48", IDC_STATUS_TIME, [&] { After(47 * 60000); }},
               {"time 01:09", IDC_STATUS_TIME, [&] { After(21 * 60000); }}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    PlatformTest_RunUntilIdle();
    std::vector<uint32_t> updated = PixelsOver(bar, s.id);
    bar->RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PlatformTest_RunUntilIdle();
    std::vector<uint32_t> fresh = PixelsOver(bar, s.id);
    ASSERT_FALSE(fresh.empty());
    size_t differ = 0;
    for (size_t i = 0; i < fresh.size(); ++i) differ += updated[i] != fresh[i];
    EXPECT_EQ(0u, differ);
  }
}

TEST(MarqueeText, StepsOfBothPhases) {
  PlatformTest_UseHeadlessDisplay();
  CMarqueeText t;
  CMarqueeWnd host;  // no window: SetText stores nothing without a host
  t.SetText("x");
  EXPECT_STREQ("", t.m_szText);
  t.SetHost(&host);
  t.SetArea(CRect(0, 0, 100, 20));
  t.SetText("banner");
  EXPECT_EQ(CRect(100, 0, 100, 20), t.m_rcCurrent);
  t.m_nTextWidth = 40;
  t.Step();
  EXPECT_EQ(CRect(95, 0, 100, 20), t.m_rcCurrent);
  for (int i = 0; i < 19; ++i) t.Step();
  EXPECT_EQ(CRect(0, 0, 40, 20), t.m_rcCurrent);  // reached the left edge
  EXPECT_EQ(1, t.m_nPhase);
  t.Step();
  EXPECT_EQ(CRect(0, 0, 35, 20), t.m_rcCurrent);
  for (int i = 0; i < 7; ++i) t.Step();
  EXPECT_EQ(CRect(100, 0, 100, 20), t.m_rcCurrent);  // gone: in again from the right
  EXPECT_EQ(0, t.m_nPhase);
  // Longer than 259 bytes: cut on a whole character.
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += "会";
  t.SetText(longText.c_str());
  EXPECT_EQ(258u, std::strlen(t.m_szText));
}

TEST(MarqueeWindow, EmptyTextStopsTheTimer) {
  PlatformTest_UseHeadlessDisplay();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP | WS_VISIBLE, 0, 0, 300, 40, NULL, NULL));
  CMarqueeWnd m;
  ASSERT_TRUE(m.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 20), &parent, 1163));
  m.SetText("hello");
  EXPECT_TRUE(m.KillTimer(MARQUEE_TIMER));  // it ran
  m.SetText("hello");
  m.SetText("");
  EXPECT_FALSE(m.KillTimer(MARQUEE_TIMER));
  m.DestroyWindow();
  parent.DestroyWindow();
}

TEST_F(StatusBarTest, BannerDialogClearGivesOkWithEmptyText) {
  CDlgMarquee dlg;
  dlg.m_strText = "old";
  ASSERT_TRUE(dlg.Create(IDD_DLG_MARQUEE, &parent));
  dlg.UpdateData(FALSE);
  CWnd* edit = dlg.GetDlgItem(IDC_MARQUEE_EDIT);
  ASSERT_NE(nullptr, edit);
  // The edit takes 256 characters and refuses the 257th.
  edit->SetWindowText("");
  for (int i = 0; i < 257; ++i) edit->SendMessage(WM_CHAR, 'a');
  EXPECT_EQ(256, edit->GetWindowTextLength());
  CRect rc;
  dlg.GetWindowRect(&rc);
  EXPECT_EQ(344, rc.Width());
  dlg.SendMessage(WM_COMMAND, IDC_MARQUEE_CLEAR);
  EXPECT_TRUE(dlg.m_strText.IsEmpty());
  dlg.DestroyWindow();
}

}  // namespace
