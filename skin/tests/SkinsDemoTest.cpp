// The skinned-controls demo (velmora-skins) as pixels: headless against the
// reference pictures kept beside this file (English and Chinese), and on
// the SDL screen under Xvfb. VELMORA_UPDATE_REFERENCE=1 rewrites the
// references.
#include "PictureCompare.h"
#include "SkinTestSupport.h"
#include "SkinsDemo.h"

using namespace skintest;
using picturetest::MatchesReference;

namespace {

const std::string kDataDir = std::string(VELMORA_SOURCE_DIR) + "/skin/tests/data/";

class SkinsDemoTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ::InitCommonControls();
  }
  void TearDown() override {
    SkinTest::TearDown();
    PlatformTest_UseRealClock();
  }
  // Opens the demo at (40, 30) and lets the stripes run ten steps.
  std::unique_ptr<velskins::CSkinsDemoDlg> Open(const velskins::DemoTexts& t) {
    auto dlg = std::make_unique<velskins::CSkinsDemoDlg>(t);
    if (!dlg->CreateModeless()) return nullptr;
    dlg->SetWindowPos(NULL, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    for (int i = 0; i < 10; ++i) PlatformTest_AdvanceAndRun(25);
    return dlg;
  }
};

TEST_F(SkinsDemoTest, HeadlessPicturesMatchTheReferences) {
  for (const velskins::DemoTexts* t : {&velskins::kEnglish, &velskins::kChinese}) {
    std::string name = t == &velskins::kEnglish ? "skins_demo_en" : "skins_demo_zh";
    SCOPED_TRACE(name);
    auto dlg = Open(*t);
    ASSERT_TRUE(dlg);
    // Every control is there and working.
    EXPECT_TRUE(SkinScrollFrameOf(dlg->m_list.m_hWnd));
    EXPECT_TRUE(SkinScrollFrameOf(dlg->m_tree.m_hWnd));
    EXPECT_EQ(10, dlg->m_connecting.GetPhase());
    EXPECT_EQ(2, dlg->m_tabs.GetPageCount());
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformTest_WindowPixels(dlg->m_hWnd, px, w, h));
    EXPECT_EQ(600, w);
    EXPECT_EQ(420, h);
    std::string ref = kDataDir + name + ".png";
    if (getenv("VELMORA_UPDATE_REFERENCE")) {
      ASSERT_TRUE(PlatformTest_SaveWindowPng(dlg->m_hWnd, ref.c_str()));
    }
    auto same = MatchesReference(px, w, h, ref, 0.01);
    if (!same) PlatformTest_SaveWindowPng(dlg->m_hWnd, (name + "_actual.png").c_str());
    EXPECT_TRUE(same) << "see " << name << "_actual.png";
    dlg->DestroyWindow();
  }
}

// The tree's rooms and people, in each language, are the texts in the code
// page in use (the demo's UTF-8 literals converted), as the list's are.
TEST_F(SkinsDemoTest, TreeLabelsAreInTheCodePage) {
  for (const velskins::DemoTexts* t : {&velskins::kEnglish, &velskins::kChinese}) {
    auto dlg = Open(*t);
    ASSERT_TRUE(dlg);
    int r = 0;
    for (HTREEITEM room = dlg->m_tree.GetRootItem(); room; room = dlg->m_tree.GetNextSiblingItem(room), ++r) {
      ASSERT_LT(r, 3);
      EXPECT_EQ(PlatformTest_AcpLiteralText(t->rooms[r]), std::string(dlg->m_tree.GetItemText(room)));
      int p = 0;
      for (HTREEITEM person = dlg->m_tree.GetChildItem(room); person;
           person = dlg->m_tree.GetNextSiblingItem(person), ++p) {
        ASSERT_LT(p, 5);
        EXPECT_EQ(PlatformTest_AcpLiteralText(t->people[r][p]), std::string(dlg->m_tree.GetItemText(person)));
      }
    }
    EXPECT_EQ(3, r);
    dlg->DestroyWindow();
  }
}

// Clicking through it: the second tab, the thumb of the volume slider, and
// the list's skinned bar, all in one dialog.
TEST_F(SkinsDemoTest, ItsControlsAnswerTheMouse) {
  auto dlg = Open(velskins::kEnglish);
  ASSERT_TRUE(dlg);
  CRect tab;
  dlg->m_tabs.GetItemRect(1, &tab);
  CPoint p = tab.CenterPoint();
  dlg->m_tabs.ClientToScreen(&p);
  PlatformTest_Click(p.x, p.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, dlg->m_tabs.GetCurIndex());
  EXPECT_TRUE(dlg->m_pages[1].IsWindowVisible());
  EXPECT_FALSE(dlg->m_pages[0].IsWindowVisible());

  CSkinScrollBarFrame* frame = SkinScrollFrameOf(dlg->m_list.m_hWnd);
  ASSERT_TRUE(frame);
  CPoint down = frame->m_barVert.GetPartRect(SB_LINEDOWN).CenterPoint();
  frame->m_barVert.ClientToScreen(&down);
  PlatformTest_Click(down.x, down.y);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(1, dlg->m_list.GetTopIndex());
  dlg->DestroyWindow();
}

TEST_F(SkinsDemoTest, SdlScreenUnderXvfbShowsTheSamePicture) {
  std::vector<uint32_t> screen;
  int sw = 0, sh = 0;
  bool shot = false;
  RECT wr{};
  {
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok) GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    auto dlg = Open(velskins::kChinese);
    shot = dlg && PlatformTest_PresentAndScreenshot(screen, sw, sh);
    if (dlg) ::GetWindowRect(dlg->m_hWnd, &wr);
    if (dlg) dlg->DestroyWindow();
  }
  ASSERT_TRUE(shot);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  ASSERT_TRUE(wr.left >= 0 && wr.top >= 0 && wr.right <= sw && wr.bottom <= sh);
  std::vector<uint32_t> crop = picturetest::Crop(screen, sw, wr.left, wr.top, w, h);
  picturetest::SavePng(crop, w, h, "skins_demo_sdl.png");
  // The corners are cut: the desktop shows there on the screen.
  EXPECT_TRUE(MatchesReference(crop, w, h, kDataDir + "skins_demo_zh.png", 0.02)) << "see skins_demo_sdl.png";
}

}  // namespace
