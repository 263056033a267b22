// A dialog made of every skinned control, as pixels: headless against the
// reference pictures kept beside this file (English and Chinese), and on the
// SDL screen under Xvfb. VELMORA_UPDATE_REFERENCE=1 rewrites the references.
#include "NonProgressBar.h"
#include "PictureCompare.h"
#include "PromptDlg.h"
#include "SkinComboBox.h"
#include "SkinDialog.h"
#include "SkinListCtrl.h"
#include "SkinTestSupport.h"
#include "platform_internal.h"
#include "restable.h"

using namespace skintest;
using picturetest::MatchesReference;

namespace {

const int kDemoDlg = 9200;
const DLGITEMDEF kDemoItems[] = {
    {"Static", "", 10, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", 11, BS_PUSHBUTTON, 0, 0, 0, 10, 10},
    {"Static", "", 12, SS_LEFT, 0, 0, 0, 10, 10},
    {"Edit", "", 13, ES_AUTOHSCROLL | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Static", "", 14, SS_LEFT, 0, 0, 0, 10, 10},
    {"ComboBox", "", 15, CBS_DROPDOWNLIST | WS_TABSTOP, 0, 0, 0, 10, 10},
    {WC_LISTVIEW, "", 16, LVS_REPORT | WS_BORDER, 0, 0, 0, 10, 10},
    {NONPROGRESSBAR_CLASS, "", 17, 0, 0, 0, 0, 10, 10},
    {"Static", "", 18, SS_LEFT, 0, 0, 0, 10, 10},
    {"Button", "", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, 0, 10, 10},
    {"Button", "", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 0, 10, 10},
};
const DLGDEF kDemo = {WS_POPUP | DS_SETFONT, 0, 0, 0, 300, 200, "", "Tahoma", 9, kDemoItems,
                      (int)(sizeof kDemoItems / sizeof kDemoItems[0]), NULL};

struct DemoTexts {
  const char* lang;
  const char* server;
  const char* room;
  const char* columns[3];
  const char* rows[3][3];
  const char* items[3];
};
const DemoTexts kEnglish = {"English.ini", "Server", "Room",
                            {"Conference", "Users", "Topic"},
                            {{"Weekly review", "12", "Plans for the quarter"},
                             {"Design studio", "4", "Skins and colours"},
                             {"Support desk", "27", "Open questions"}},
                            {"conf.example.org", "backup.example.org", "10.0.0.8"}};
const DemoTexts kChinese = {"SimplifiedChinese.ini", "服务器", "会议室",
                            {"会议", "人数", "主题"},
                            {{"每周例会", "12", "本季度计划"}, {"设计工作室", "4", "界面与配色"}, {"客服中心", "27", "待解答的问题"}},
                            {"conf.example.org", "backup.example.org", "10.0.0.8"}};

class CSkinDemoDlg : public CSkinDialog {
 public:
  CSkinDemoDlg(const DemoTexts& t) : CSkinDialog(kDemoDlg), m_t(t) {}
  CTransparentStatic m_title, m_lblServer, m_lblRoom, m_message;
  CImageButton m_close, m_ok, m_cancel;
  CFlatEdit m_edit;
  CSkinComboBox m_combo;
  CSkinListCtrl m_list;

 protected:
  BOOL OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    SetBitmapFile("skins\\ZelBG\\Zel_CG.bmp");
    struct { int id; int x, y, w, h; } place[] = {
        {10, 18, 9, 400, 22},   {11, 488, 8, 20, 20},    {12, 30, 60, 100, 20},  {13, 140, 58, 240, 22},
        {14, 30, 94, 100, 20},  {15, 140, 92, 240, 20},  {16, 30, 128, 460, 120}, {17, 30, 260, 460, 16},
        {18, 30, 282, 460, 20}, {IDOK, 330, 308, 55, 22}, {IDCANCEL, 400, 308, 55, 22}};
    for (auto& p : place) ::MoveWindow(::GetDlgItem(m_hWnd, p.id), p.x, p.y, p.w, p.h, FALSE);
    ::SetWindowPos(::GetDlgItem(m_hWnd, 11), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    m_title.SubclassDlgItem(10, this);
    m_title.SetFontBold();
    m_title.SetAlignLeft();
    m_title.SetTextColor(RGB(0, 0, 0));
    m_title.SetWindowText(SkinText("CTRLS_Zel"));
    for (auto [ctl, id, text] : {std::tuple{&m_lblServer, 12, velmora::AcpLiteral(m_t.server)}, std::tuple{&m_lblRoom, 14, velmora::AcpLiteral(m_t.room)}}) {
      ctl->SubclassDlgItem(id, this);
      ctl->SetTextColor(RGB(40, 52, 72));
      ctl->SetWindowText(text);
    }
    m_message.SubclassDlgItem(18, this);
    m_message.SetWrapCentered();
    m_message.SetTextColor(RGB(40, 52, 72));
    m_message.SetWindowText(SkinText("CTRLS_MES56"));

    m_edit.SubclassDlgItem(13, this);
    m_edit.SetWindowText(m_t.items[0]);
    m_combo.SubclassDlgItem(15, this);
    for (const char* s : m_t.items) m_combo.AddString(velmora::AcpLiteral(s));
    m_combo.SetCurSel(1);
    m_combo.MoveWindow(140, 92, 240, 20);
    m_list.SubclassDlgItem(16, this);
    int widths[3] = {170, 70, 216};
    for (int c = 0; c < 3; ++c) m_list.InsertColumn(c, velmora::AcpLiteral(m_t.columns[c]), LVCFMT_LEFT, widths[c]);
    for (int r = 0; r < 3; ++r) {
      m_list.InsertItem(r, velmora::AcpLiteral(m_t.rows[r][0]));
      for (int c = 1; c < 3; ++c) m_list.SetItemText(r, c, velmora::AcpLiteral(m_t.rows[r][c]));
    }

    const COLORREF red = RGB(255, 0, 0);
    auto skin = [](const char* p) {
      return (HBITMAP)::LoadImage(NULL, p, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    };
    m_close.SubclassDlgItem(11, this);
    m_close.SetBitmaps(skin("skins\\ZelBG\\closeOn.bmp"), red, skin("skins\\ZelBG\\close.bmp"), red);
    m_ok.SubclassDlgItem(IDOK, this);
    m_ok.SetBitmaps(skin("skins\\ZelBG\\Zel_MO.bmp"), red, skin("skins\\ZelBG\\Zel_NOM.bmp"), red);
    m_ok.SetWindowText(SkinText("CTRLS_POPOK"));
    m_cancel.SubclassDlgItem(IDCANCEL, this);
    m_cancel.SetBitmaps(skin("skins\\ZelBG\\Zel_MO.bmp"), red, skin("skins\\ZelBG\\Zel_NOM.bmp"), red);
    m_cancel.SetWindowText(SkinText("CTRLS_POPCANCEL"));
    for (CImageButton* b : {&m_close, &m_ok, &m_cancel}) b->SetTransparent(TRUE);
    return TRUE;
  }
  const DemoTexts& m_t;
};

const std::string kDataDir = std::string(VELMORA_SOURCE_DIR) + "/skin/tests/data/";

// The window's pixels (w x h) against the reference <name>.png, which
// VELMORA_UPDATE_REFERENCE=1 rewrites; a mismatch leaves <name>_actual.png.
testing::AssertionResult WindowMatchesReference(HWND wnd, const std::string& name, int& w, int& h) {
  std::vector<uint32_t> px;
  if (!PlatformTest_WindowPixels(wnd, px, w, h)) return testing::AssertionFailure() << "no pixels of the window";
  std::string ref = kDataDir + name + ".png";
  if (getenv("VELMORA_UPDATE_REFERENCE") && !PlatformTest_SaveWindowPng(wnd, ref.c_str()))
    return testing::AssertionFailure() << "cannot write " << ref;
  testing::AssertionResult same = MatchesReference(px, w, h, ref, 0.01);
  if (!same) {
    PlatformTest_SaveWindowPng(wnd, (name + "_actual.png").c_str());
    same << "; see " << name << "_actual.png";
  }
  return same;
}

class SkinDemoTest : public SkinTest {
 protected:
  void SetUp() override {
    SkinTest::SetUp();
    PlatformTest_UseManualClock();
    ::InitCommonControls();
    RegisterNonProgressBarClass();
    static ResourceTable* table = new ResourceTable;  // lives until exit
    static bool once = (table->Dialog(kDemoDlg, kDemo), true);
    (void)once;
  }
  void TearDown() override {
    SkinTest::TearDown();
    UnregisterNonProgressBarClass();
    PlatformTest_UseRealClock();
  }
  // Opens the demo over a plain desktop, runs the bar for 40 ticks.
  CSkinDemoDlg* Open(const DemoTexts& t) {
    UseLanguage(LangFile(t.lang));
    auto* dlg = new CSkinDemoDlg(t);
    if (!dlg->Create(kDemoDlg)) return nullptr;
    dlg->SetWindowPos(NULL, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg->ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    for (int i = 0; i < 40; ++i) PlatformTest_AdvanceAndRun(30);
    return dlg;
  }
};

TEST_F(SkinDemoTest, HeadlessPicturesMatchTheReferences) {
  for (const DemoTexts* t : {&kEnglish, &kChinese}) {
    std::string name = t == &kEnglish ? "skin_demo_en" : "skin_demo_zh";
    SCOPED_TRACE(name);
    std::unique_ptr<CSkinDemoDlg> dlg(Open(*t));
    ASSERT_TRUE(dlg);
    int w = 0, h = 0;
    EXPECT_TRUE(WindowMatchesReference(dlg->m_hWnd, name, w, h));
    EXPECT_EQ(524, w);
    EXPECT_EQ(345, h);
    // The rounded corners are cut out: the desktop shows through.
    EXPECT_NE(dlg->m_hWnd, ::WindowFromPoint(CPoint(40, 30)));
    dlg->DestroyWindow();
  }
}

// The prompt box in both languages (modeless, two buttons, over a plain owner).
TEST_F(SkinDemoTest, PromptBoxPicturesMatchTheReferences) {
  for (const char* lang : {"English.ini", "SimplifiedChinese.ini"}) {
    std::string name = std::string("prompt_") + (lang[0] == 'E' ? "en" : "zh");
    SCOPED_TRACE(name);
    UseLanguage(LangFile(lang));
    CTestParent owner;
    ASSERT_TRUE(owner.Make(0, 0, 400, 300));
    auto* box = new CPromptDlg(SkinText("CTRLS_Zel"), SkinText("CTRLS_MES56"), 0, 1, &owner);
    ASSERT_TRUE(box->Create(IDD_PROMPT, &owner));
    box->SetModal(FALSE);
    box->CenterWindow();
    PlatformTest_AdvanceAndRun(20);
    int w = 0, h = 0;
    EXPECT_TRUE(WindowMatchesReference(box->m_hWnd, name, w, h));
    owner.DestroyWindow();  // takes the box with it; it deletes itself
    PlatformTest_RunUntilIdle();
  }
}

TEST_F(SkinDemoTest, SdlScreenUnderXvfbShowsTheSamePicture) {
  std::vector<uint32_t> screen;
  int sw = 0, sh = 0;
  bool shot = false;
  RECT wr{};
  {
    picturetest::SdlOnXvfb sdl;
    if (!sdl.ok) GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
    std::unique_ptr<CSkinDemoDlg> dlg(Open(kChinese));
    shot = dlg && PlatformTest_PresentAndScreenshot(screen, sw, sh);
    if (dlg) ::GetWindowRect(dlg->m_hWnd, &wr);
    if (dlg) dlg->DestroyWindow();
  }
  ASSERT_TRUE(shot);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  ASSERT_TRUE(wr.left >= 0 && wr.top >= 0 && wr.right <= sw && wr.bottom <= sh);
  std::vector<uint32_t> crop = picturetest::Crop(screen, sw, wr.left, wr.top, w, h);
  const std::filesystem::path saved = std::filesystem::path(VELMORA_BIN_DIR).parent_path() / "shots" / "skin_demo_sdl.png";
  std::filesystem::create_directories(saved.parent_path());
  picturetest::SavePng(crop, w, h, saved.c_str());
  EXPECT_TRUE(MatchesReference(crop, w, h, kDataDir + "skin_demo_zh.png", 0.02)) << "see " << saved;
}

}  // namespace
