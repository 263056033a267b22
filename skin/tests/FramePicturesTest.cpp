// Pictures of the skinned frame and the tab strip, kept in build/shots:
// the frame active and inactive with its caption buttons in every face, a
// Chinese title in the caption font, and the tab strip overflowing with
// Chinese texts.
#include <filesystem>
#include <memory>

#include "DBFrame.h"
#include "OrvTabCtrl.h"
#include "SkinTestSupport.h"

using namespace skintest;
namespace fs = std::filesystem;

namespace {

const fs::path kShots = fs::path(VELMORA_BIN_DIR).parent_path() / "shots";

class CShotFrame : public CDBFrame {
 public:
  void OnSysClose() override {}
  void PostNcDestroy() override {}
};

class FramePictures : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    fs::create_directories(kShots);
  }
  void TearDown() override {
    PlatformTest_MouseMove(0, 0);
    SkinTest::TearDown();
  }
  void Shot(HWND hwnd, const std::string& name) {
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(PlatformTest_SaveWindowPng(hwnd, (kShots / (name + ".png")).c_str())) << name;
  }
  void Mouse(int x, int y, int what) {  // 0 move, 1 down, 2 up
    if (what == 0) PlatformTest_MouseMove(x, y);
    if (what == 1) PlatformTest_MouseDown(x, y);
    if (what == 2) PlatformTest_MouseUp(x, y);
    PlatformTest_RunUntilIdle();
  }
};

TEST_F(FramePictures, FrameFacesActiveInactiveEnglishAndChinese) {
  for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
    UseLanguage(LangFile(lang));
    const std::string tag = std::string(lang) == "English.ini" ? "en" : "zh";
    CShotFrame frame;
    ASSERT_TRUE(frame.Create(NULL, TestText("CTRLS_EXITTITLE"), WS_OVERLAPPEDWINDOW, CRect(60, 60, 700, 460)));
    frame.ShowWindow(SW_SHOW);
    frame.SetActiveWindow();
    Shot(frame.m_hWnd, "dbframe_active_" + tag);
    CRect r;
    frame.GetWindowRect(&r);
    Mouse(r.right - 17, r.top + 17, 0);  // close: hover
    EXPECT_EQ(2, frame.CloseButton().GetState());
    Shot(frame.m_hWnd, "dbframe_close_hover_" + tag);
    Mouse(r.right - 120, r.top + 17, 0);
    Mouse(r.right - 42, r.top + 17, 0);  // maximise: pressed
    Mouse(r.right - 42, r.top + 17, 1);
    EXPECT_EQ(1, frame.MaxRestoreButton().GetState());
    Shot(frame.m_hWnd, "dbframe_max_pressed_" + tag);
    Mouse(r.right - 120, r.top + 17, 0);
    Mouse(r.right - 120, r.top + 17, 2);
    CTestParent other;
    ASSERT_TRUE(other.Make(0, 800, 40, 40));
    other.SetActiveWindow();
    EXPECT_FALSE(frame.IsCaptionActive());
    Shot(frame.m_hWnd, "dbframe_inactive_" + tag);
    other.DestroyWindow();
    frame.DestroyWindow();
  }
  // The disabled face: a minimise box without a maximise box.
  CShotFrame frame;
  ASSERT_TRUE(frame.Create(NULL, "Velmora", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                           CRect(60, 60, 500, 300)));
  frame.ShowWindow(SW_SHOW);
  EXPECT_EQ(3, frame.MaxRestoreButton().GetState());
  Shot(frame.m_hWnd, "dbframe_max_disabled");
  frame.DestroyWindow();
}

TEST_F(FramePictures, TabStripOverflowingWithChineseTexts) {
  UseLanguage(LangFile("SimplifiedChinese.ini"));
  CFont font;
  font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 134, 0, 0, 0, 0, "\xCB\xCE\xCC\xE5");  // 宋体 (GBK)
  SkinHost host;
  host.text = &TestText;
  host.uiFont = &font;
  SetSkinHost(host);
  CTestParent parent;
  ASSERT_TRUE(parent.Make(50, 50, 420, 60));
  auto strip = std::make_unique<OrvTabCtrl>();
  ASSERT_TRUE(strip->Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 410, 10 + strip->GetDefaultHeight()), &parent, 7));
  int id = 1;
  for (int round = 0; round < 2; ++round)
    for (const char* key : {"CTRLS_USERLIST", "CTRLS_FILELIST", "CTRLS_MENU_OPTION", "CTRLS_MENU_RP", "CTRLS_EXITTITLE"})
      strip->AddTab(TestText(key), id++);
  strip->SetCurSel(1);
  EXPECT_TRUE(strip->IsOverflowing());
  EXPECT_TRUE(strip->NextButton().IsWindowEnabled());
  Shot(parent.m_hWnd, "tabstrip_overflow_zh");
  strip->SendMessage(WM_COMMAND, IDC_ORVTAB_NEXT);
  Shot(parent.m_hWnd, "tabstrip_scrolled_zh");
  strip->DestroyWindow();
  parent.DestroyWindow();
}

}  // namespace
