// The settings-page controls (group boxes, custom-drawn sliders, spin buttons
// vertical and horizontal, skin pictures) on a skin background, and a
// relabelled message box, as pixels: headless against the reference pictures
// kept beside this file (English and Chinese), and on the SDL screen under
// Xvfb. VELMORA_UPDATE_REFERENCE=1 rewrites the references.
#include <functional>
#include <memory>

#include "CustomDrawSlider.h"
#include "EtchedGroupBox.h"
#include "PictureCompare.h"
#include "SkinDialog.h"
#include "SkinPicture.h"
#include "SkinSpinButton.h"
#include "SkinTestSupport.h"
#include "dMessageBox.h"
#include "dialog_script.h"
#include "platform_internal.h"

using namespace skintest;
using picturetest::MatchesReference;

namespace {

const std::string kDataDir = std::string(VELMORA_SOURCE_DIR) + "/skin/tests/data/";

struct Texts {
  const char* lang;
  const char* title;
  const char* video;
  const char* audio;
  const char* picture;
  const char* question;
};
const Texts kEnglish = {"English.ini", "Device settings",    "Video",
                        "Audio",       "Background picture", "Save the whiteboard before it is closed?"};
const Texts kChinese = {"SimplifiedChinese.ini", "设备设置", "视频", "音频", "背景图片", "关闭前保存白板吗？"};

// A window showing a skin picture, or black when it has none.
class CPictureView : public CWnd {
 public:
  CSkinPicture picture;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_PAINT) {
      CPaintDC dc(this);
      CRect rc;
      GetClientRect(&rc);
      picture.Render(&dc, rc);
      return 0;
    }
    if (message == WM_ERASEBKGND) return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The page: a skin background drawn through CSkinPicture, its title in the
// band at the top, and the controls in three groups.
class CPeripheryPage : public CWnd {
 public:
  explicit CPeripheryPage(const Texts& t) : m_t(t) {}
  BOOL Make() {
    static LPCTSTR cls = AfxRegisterWndClass(0);
    if (!CreateEx(0, cls, velmora::AcpLiteral(m_t.title), WS_POPUP | WS_VISIBLE, 40, 30, 524, 345, NULL, NULL)) return FALSE;
    m_background.Load("ZelBG\\Zel_CG.bmp");
    // The skin's transparent corners cut out of the window, as a skinned dialog does.
    HBITMAP skin = LoadSkinBitmap("skins\\ZelBG\\Zel_CG.bmp");
    SetWindowRgn(BuildAlphaCutRegion(skin), FALSE);
    ::DeleteObject(skin);
    m_font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    m_titleFont.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");

    Group(m_video, velmora::AcpLiteral(m_t.video), 0, CRect(16, 48, 252, 200), 101);
    Group(m_audio, velmora::AcpLiteral(m_t.audio), BS_FLAT, CRect(268, 48, 504, 200), 102);
    Group(m_pictures, velmora::AcpLiteral(m_t.picture), WS_DISABLED, CRect(16, 212, 504, 330), 103);

    Slider(m_brightness, CRect(28, 72, 240, 104), 6, 201);
    Slider(m_volume, CRect(280, 72, 492, 104), 2, 202);

    Spin(m_rate, CRect(28, 124, 98, 146), 1, 30, 25, 301);          // in the middle
    Spin(m_quality, CRect(28, 160, 98, 182), 0, 30, 30, 303);       // at the upper end
    HorizontalSpin(m_balance, CRect(280, 124, 320, 144), 10, 305);  // at the upper end
    HorizontalSpin(m_delay, CRect(334, 124, 374, 144), 5, 306);

    View(m_face, "ZelBG\\Zel_M.bmp", CRect(28, 232, 188, 322), 401);     // stretched into 16:9
    View(m_none, "ZelBG\\missing.bmp", CRect(200, 232, 360, 322), 402);  // no picture: black
    return TRUE;
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_ERASEBKGND) {
      CDC* dc = CDC::FromHandle((HDC)wParam);
      CRect rc;
      GetClientRect(&rc);
      m_background.Render(dc, rc);
      CFont* old = dc->SelectObject(&m_titleFont);
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(RGB(0, 0, 0));
      CRect title(14, 0, 500, 36);
      dc->DrawText(velmora::AcpLiteral(m_t.title), &title, DT_SINGLELINE | DT_VCENTER);
      dc->SelectObject(old);
      return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  void Group(CEtchedGroupBox& box, const char* text, DWORD style, const CRect& rc, int id) {
    HWND h = ChildControl(*this, "Button", BS_GROUPBOX | style, rc, id, text);
    ::SendMessage(h, WM_SETFONT, (WPARAM)m_font.m_hObject, FALSE);
    box.SubclassWindow(h);
  }
  void Slider(CCustomDrawSlider& slider, const CRect& rc, int pos, int id) {
    slider.SubclassWindow(ChildControl(*this, TRACKBAR_CLASS, TBS_AUTOTICKS, rc, id));
    slider.SetRange(0, 10);
    slider.SetPos(pos);
  }
  void Spin(CSkinSpinButton& spin, const CRect& rc, int lower, int upper, int pos, int id) {
    // A sunken edit, as in a dialog: the spin button's joint continues its edge.
    HWND edit = ::CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rc.left, rc.top,
                                 rc.Width(), rc.Height(), m_hWnd, (HMENU)(INT_PTR)id, NULL, NULL);
    ::SendMessage(edit, WM_SETFONT, (WPARAM)m_font.m_hObject, FALSE);
    spin.SubclassWindow(ChildControl(*this, UPDOWN_CLASS, UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS,
                                     CRect(0, 0, 18, rc.Height()), id + 1));
    spin.SetBuddy(CWnd::FromHandle(edit));
    spin.SetRange32(lower, upper);
    spin.SetPos(pos);
    spin.SetRange32(lower, upper);
  }
  void HorizontalSpin(CSkinSpinButton& spin, const CRect& rc, int pos, int id) {
    spin.SubclassWindow(ChildControl(*this, UPDOWN_CLASS, UDS_HORZ, rc, id));
    spin.SetRange32(0, 10);
    spin.SetPos(pos);
    spin.SetRange32(0, 10);
  }
  void View(CPictureView& view, const char* name, const CRect& rc, int id) {
    view.SubclassWindow(ChildControl(*this, "Static", 0, rc, id));
    view.picture.Load(name);
    view.Invalidate();
  }

  const Texts& m_t;
  CSkinPicture m_background;
  CFont m_font, m_titleFont;
  CEtchedGroupBox m_video, m_audio, m_pictures;
  CCustomDrawSlider m_brightness, m_volume;
  CSkinSpinButton m_rate, m_quality, m_balance, m_delay;
  CPictureView m_face, m_none;
};

// The pixels (w x h) against the reference <name>.png, which
// VELMORA_UPDATE_REFERENCE=1 rewrites; a mismatch leaves <name>_actual.png.
testing::AssertionResult MatchesPicture(const std::vector<uint32_t>& px, int w, int h, const std::string& name) {
  std::string ref = kDataDir + name + ".png";
  if (getenv("VELMORA_UPDATE_REFERENCE") && !picturetest::SavePng(px, w, h, ref))
    return testing::AssertionFailure() << "cannot write " << ref;
  testing::AssertionResult same = MatchesReference(px, w, h, ref, 0.01);
  if (!same) {
    picturetest::SavePng(px, w, h, name + "_actual.png");
    same << "; see " << name << "_actual.png";
  }
  return same;
}

class PeripheryPicturesTest : public SkinTest {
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
  std::unique_ptr<CPeripheryPage> Open(const Texts& t) {
    UseLanguage(LangFile(t.lang));
    auto page = std::make_unique<CPeripheryPage>(t);
    if (!page->Make()) return nullptr;
    PlatformTest_RunUntilIdle();
    return page;
  }
};

TEST_F(PeripheryPicturesTest, SettingsControlsMatchTheReferences) {
  for (const Texts* t : {&kEnglish, &kChinese}) {
    std::string name = t == &kEnglish ? "periphery_en" : "periphery_zh";
    SCOPED_TRACE(name);
    auto page = Open(*t);
    ASSERT_TRUE(page);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformTest_WindowPixels(page->m_hWnd, px, w, h));
    EXPECT_EQ(524, w);
    EXPECT_EQ(345, h);
    EXPECT_TRUE(MatchesPicture(px, w, h, name));
    page->DestroyWindow();
  }
}

TEST_F(PeripheryPicturesTest, RelabelledMessageBoxMatchesTheReferences) {
  for (const Texts* t : {&kEnglish, &kChinese}) {
    std::string name = t == &kEnglish ? "message_box_en" : "message_box_zh";
    SCOPED_TRACE(name);
    UseLanguage(LangFile(t->lang));
    static std::function<void(HWND)> inspect;
    static HWND shown;
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    inspect = [&](HWND box) {
      ASSERT_TRUE(PlatformTest_WindowPixels(box, px, w, h));
      char yes[64] = {};
      ::GetDlgItemText(box, IDYES, yes, sizeof yes);
      EXPECT_EQ(std::string(SkinText("CTRLS_POPYES")), yes);
    };
    DialogScript script;
    script.script = [](HWND box) {
      shown = box;
      ::SetTimer(NULL, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(NULL, id);
        // The box is activated hidden and shown when its loop is first idle;
        // on a slow machine the timer is due before that and comes first.
        if (!::IsWindowVisible(shown)) ::ShowWindow(shown, SW_SHOWNORMAL);
        ::UpdateWindow(shown);
        inspect(shown);
        ::PostMessage(shown, WM_COMMAND, IDNO, 0);
      });
    };
    CdMessageBox box(NULL, velmora::AcpLiteral(t->question), velmora::AcpLiteral(t->title), MB_YESNOCANCEL | MB_ICONQUESTION);
    box.SetLanguageButtonTexts();
    PlatformTest_UseRealClock();  // the box's loop waits for the timer
    EXPECT_EQ(IDNO, box.DoModal());
    PlatformTest_UseManualClock();
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(MatchesPicture(px, w, h, name));
  }
}

TEST_F(PeripheryPicturesTest, SdlScreenUnderXvfbShowsTheSamePicture) {
  std::vector<uint32_t> screen;
  int sw = 0, sh = 0;
  bool shot = false;
  RECT wr{};
  {
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok) GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    auto page = Open(kChinese);
    shot = page && PlatformTest_PresentAndScreenshot(screen, sw, sh);
    if (page) {
      ::GetWindowRect(page->m_hWnd, &wr);
      page->DestroyWindow();
    }
  }
  ASSERT_TRUE(shot);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  ASSERT_TRUE(wr.left >= 0 && wr.top >= 0 && wr.right <= sw && wr.bottom <= sh);
  std::vector<uint32_t> crop = picturetest::Crop(screen, sw, wr.left, wr.top, w, h);
  const std::filesystem::path saved = std::filesystem::path(VELMORA_BIN_DIR).parent_path() / "shots" / "periphery_sdl.png";
  std::filesystem::create_directories(saved.parent_path());
  picturetest::SavePng(crop, w, h, saved.c_str());
  EXPECT_TRUE(MatchesReference(crop, w, h, kDataDir + "periphery_zh.png", 0.02)) << "see " << saved;
}

}  // namespace
