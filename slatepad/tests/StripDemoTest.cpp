// The strip demo (slatepad-controls) as pixels: headless against the
// reference pictures kept beside this file (English and Chinese board
// names), and on the SDL screen under Xvfb; and its buttons at work.
// VELMORA_UPDATE_REFERENCE=1 rewrites the references.
#include "PictureCompare.h"
#include "DialogDemo.h"
#include "SlateModule.h"
#include "StripDemo.h"

#include <gtest/gtest.h>

#include <memory>

using picturetest::MatchesReference;

namespace {

const std::string kDataDir = std::string(VELMORA_SOURCE_DIR) + "/slatepad/tests/data/";

std::unique_ptr<slatedemo::CStripDemoWnd> Open(const slatedemo::DemoTexts& t)
{
    auto wnd = std::make_unique<slatedemo::CStripDemoWnd>(t);
    if (!wnd->Make(40, 30))
        return nullptr;
    PlatformTest_RunUntilIdle();
    return wnd;
}

class StripDemoTest : public ::testing::Test {
protected:
    // The demo runs from the program folder, where its skins are.
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        char cwd[MAX_PATH];
        ::GetCurrentDirectory(sizeof cwd, cwd);
        m_oldDir = cwd;
        ASSERT_TRUE(::SetCurrentDirectory(VELMORA_TEST_BIN_DIR)) << VELMORA_TEST_BIN_DIR;
    }
    void TearDown() override
    {
        SlateSetUIFont(nullptr);  // the demo's UI font goes with it
        ::SetCurrentDirectory(m_oldDir.c_str());
    }
    std::string m_oldDir;
};

TEST_F(StripDemoTest, HeadlessPicturesMatchTheReferences)
{
    for (const slatedemo::DemoTexts* t : {&slatedemo::kEnglish, &slatedemo::kChinese}) {
        const std::string name = t == &slatedemo::kEnglish ? "strip_demo_en" : "strip_demo_zh";
        SCOPED_TRACE(name);
        auto wnd = Open(*t);
        ASSERT_TRUE(wnd);
        EXPECT_EQ(4, wnd->m_plain.GetTabCount());
        EXPECT_TRUE(wnd->m_plain.IsWindowVisible());
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(PlatformTest_WindowPixels(wnd->m_hWnd, px, w, h));
        const std::string ref = kDataDir + name + ".png";
        if (getenv("VELMORA_UPDATE_REFERENCE")) {
            ASSERT_TRUE(PlatformTest_SaveWindowPng(wnd->m_hWnd, ref.c_str()));
        }
        auto same = MatchesReference(px, w, h, ref, 0.01);
        if (!same)
            PlatformTest_SaveWindowPng(wnd->m_hWnd, (name + "_actual.png").c_str());
        EXPECT_TRUE(same) << "see " << name << "_actual.png";
        wnd->DestroyWindow();
    }
}

TEST_F(StripDemoTest, ButtonsAddRemoveSelectAndRename)
{
    auto wnd = Open(slatedemo::kEnglish);
    ASSERT_TRUE(wnd);
    CCustomTabCtrl& plain = wnd->m_plain;
    EXPECT_EQ(2, plain.GetCurSelId());
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_NEXT, BN_CLICKED));
    EXPECT_EQ(3, plain.GetCurSelId());
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_ADD, BN_CLICKED));
    EXPECT_EQ(5, plain.GetTabCount());
    EXPECT_EQ(9, plain.GetCurSelId());
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_REMOVE, BN_CLICKED));
    EXPECT_EQ(4, plain.GetTabCount());
    for (int i = 0; i < 4; ++i)
        wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_REMOVE, BN_CLICKED));
    EXPECT_EQ(0, plain.GetTabCount());
    EXPECT_FALSE(plain.IsWindowVisible());
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_ADD, BN_CLICKED));
    EXPECT_TRUE(plain.IsWindowVisible());
    // The skinned strip closes its selected board; the radio-like tools keep
    // one checked.
    TarnixTabCtrl& skinned = wnd->m_skinned;
    ASSERT_EQ(6, skinned.GetTabCount());
    wnd->m_skinned.SendMessage(WM_COMMAND, IDC_TARNIX_CLOSE);
    EXPECT_EQ(5, skinned.GetTabCount());
    EXPECT_EQ(3, skinned.GetCurSelId());
    EXPECT_EQ(1, wnd->m_tools[0].SendMessage(BM_GETCHECK));
    wnd->m_tools[2].SendMessage(BM_SETCHECK, 1);
    EXPECT_EQ(0, wnd->m_tools[0].SendMessage(BM_GETCHECK));
    wnd->m_pushes[2].UpdateWindow();
    EXPECT_TRUE(wnd->m_pushes[2].IsCaptionTruncated());
    // A double click on a board closes it, as the whiteboard answers.
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_ADD, BN_CLICKED));
    ASSERT_EQ(2, plain.GetTabCount());
    RECT r;
    plain.GetTabRect(1, &r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, 11);
    plain.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    plain.SendMessage(WM_LBUTTONUP, 0, at);
    plain.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    plain.SendMessage(WM_LBUTTONUP, 0, at);
    EXPECT_EQ(1, plain.GetTabCount());
    wnd->DestroyWindow();
}

TEST_F(StripDemoTest, SdlScreenUnderXvfbShowsTheSamePicture)
{
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    bool shot = false;
    RECT wr{};
    {
        picturetest::SdlOnXvfb sdl;
        if (!sdl.ok)
            GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
        auto wnd = Open(slatedemo::kChinese);
        shot = wnd && PlatformTest_PresentAndScreenshot(screen, sw, sh);
        if (wnd) {
            ::GetWindowRect(wnd->m_hWnd, &wr);
            wnd->DestroyWindow();
        }
    }
    ASSERT_TRUE(shot);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    ASSERT_TRUE(wr.left >= 0 && wr.top >= 0 && wr.right <= sw && wr.bottom <= sh);
    std::vector<uint32_t> crop = picturetest::Crop(screen, sw, wr.left, wr.top, w, h);
    picturetest::SavePng(crop, w, h, "strip_demo_sdl.png");
    EXPECT_TRUE(MatchesReference(crop, w, h, kDataDir + "strip_demo_zh.png", 0.02)) << "see strip_demo_sdl.png";
}

// ---- the dialog controls -----------------------------------------------------

TEST_F(StripDemoTest, DialogControlsPicturesMatchTheReferences)
{
    for (const slatedemo::DialogTexts* t : {&slatedemo::kDialogEnglish, &slatedemo::kDialogChinese}) {
        const std::string name = t == &slatedemo::kDialogEnglish ? "dialog_demo_en" : "dialog_demo_zh";
        SCOPED_TRACE(name);
        SlateSetLangFile("");
        auto wnd = std::make_unique<slatedemo::CDialogDemoWnd>(*t);
        ASSERT_TRUE(wnd->Make(40, 30));
        PlatformTest_RunUntilIdle();
        const std::string shot = name + "_actual.png";
        ASSERT_TRUE(wnd->SaveShot(shot.c_str(), TRUE));
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(picturetest::LoadPng(shot, px, w, h));
        const std::string ref = kDataDir + name + ".png";
        if (getenv("VELMORA_UPDATE_REFERENCE")) {
            ASSERT_TRUE(picturetest::SavePng(px, w, h, ref));
        }
        EXPECT_TRUE(MatchesReference(px, w, h, ref, 0.01)) << "see " << shot;
        wnd->DestroyWindow();
    }
    SlateSetLangFile("");
}

TEST_F(StripDemoTest, DialogControlsAtWork)
{
    auto wnd = std::make_unique<slatedemo::CDialogDemoWnd>(slatedemo::kDialogEnglish);
    ASSERT_TRUE(wnd->Make(40, 30));
    PlatformTest_RunUntilIdle();
    // The list and the edit sit in their frames, the dot on the board.
    EXPECT_TRUE(SkinScrollFrameOf(wnd->m_list.m_hWnd));
    EXPECT_TRUE(SkinScrollFrameOf(wnd->m_edit.m_hWnd));
    CPoint p(30, 40);
    wnd->m_board.ClientToScreen(&p);
    PlatformTest_MouseMove(p.x, p.y);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(CPoint(30, 40), wnd->m_dot.GetPoint());
    // A colour from the palette reaches the swatch, as the tool palette answers.
    wnd->m_palette.SendMessage(WM_PALETTE_PICKED, RGB(0, 153, 51), 0);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(RGB(0, 153, 51), wnd->m_swatch.GetColor());
    // The icon picker opens under its button.
    wnd->SendMessage(WM_COMMAND, MAKEWPARAM(slatedemo::IDC_ICONS, BN_CLICKED));
    EXPECT_TRUE(::IsWindowVisible(wnd->m_picker.m_hWnd));
    wnd->m_picker.DestroyWindow();
    wnd->DestroyWindow();
    SlateSetLangFile("");
}

// The dialog page on the SDL screen (Xvfb): the palette open and a prompt box
// over the window, as the screen composes them, against the same reference.
TEST_F(StripDemoTest, DialogPageOnTheSdlScreen)
{
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    bool shot = false;
    RECT wr{};
    {
        picturetest::SdlOnXvfb sdl;
        if (!sdl.ok)
            GTEST_SKIP() << "no SDL screen under Xvfb: " << sdl.why;
        SlateSetLangFile("");
        auto wnd = std::make_unique<slatedemo::CDialogDemoWnd>(slatedemo::kDialogChinese);
        ASSERT_TRUE(wnd->Make(40, 30));
        wnd->m_palette.ShowPalette();
        ::ReleaseCapture();
        CPromptDlg* prompt = wnd->OpenPromptForPicture(1);
        ASSERT_TRUE(prompt);
        CRect board;
        wnd->m_board.GetWindowRect(&board);
        prompt->SetWindowPos(NULL, board.left - 10, board.bottom - 96, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        prompt->ShowWindow(SW_SHOW);
        PlatformTest_RunUntilIdle();
        shot = PlatformTest_PresentAndScreenshot(screen, sw, sh);
        ::GetWindowRect(wnd->m_hWnd, &wr);
        prompt->DestroyWindow();
        delete prompt;
        wnd->m_palette.ClosePalette();
        wnd->DestroyWindow();
    }
    SlateSetLangFile("");
    ASSERT_TRUE(shot);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    ASSERT_TRUE(wr.left >= 0 && wr.top >= 0 && wr.right <= sw && wr.bottom <= sh);
    std::vector<uint32_t> crop = picturetest::Crop(screen, sw, wr.left, wr.top, w, h);
    picturetest::SavePng(crop, w, h, "dialog_demo_sdl.png");
    EXPECT_TRUE(MatchesReference(crop, w, h, kDataDir + "dialog_demo_zh.png", 0.02)) << "see dialog_demo_sdl.png";
}

}  // namespace
