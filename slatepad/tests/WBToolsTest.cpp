// The tool palette, the page bar and the style pickers: the page bar's zoom
// steps, the typed page number, each button's command, the pickers' items
// and samples, what disabling leaves usable; and pictures of the whole
// frame in both languages.
#include "DlgWBTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SlateModule.h"
#include "WBFrame.h"
#include "CmdMgr.h"
#include "platform_test.h"

namespace {

class CRecParent : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, (HBRUSH)GetStockObject(WHITE_BRUSH)), "parent",
                        WS_POPUP | WS_VISIBLE, 0, 0, 700, 500, nullptr, nullptr);
    }
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override
    {
        if (m == WM_COMMAND || m == WM_WB_GOTOPAGE || m == WM_WB_ZOOMLIST || m == WM_WB_SETCOLOR)
            got.emplace_back(m, m == WM_COMMAND ? LOWORD(wp) : wp);
        return CWnd::WindowProc(m, wp, lp);
    }
};

class WBToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        PlatformTest_UseManualClock();
        ASSERT_TRUE(::SetCurrentDirectory(VELMORA_BIN_DIR)) << VELMORA_BIN_DIR;
        SlateSetLangFile((std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/English.ini").c_str());
        ASSERT_TRUE(parent.Make());
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        PlatformTest_RunUntilIdle();
        PlatformTest_UseRealClock();
    }
    // A move onto the button first (a skinned button keeps the mouse while
    // it is over it), and clicks 600 ms apart: never a double click.
    void Click(CWnd& w)
    {
        CRect r;
        w.GetWindowRect(&r);
        PlatformTest_AdvanceClock(600);
        PlatformTest_MouseMove(r.CenterPoint().x, r.CenterPoint().y);
        PlatformTest_RunUntilIdle();
        PlatformTest_Click(r.CenterPoint().x, r.CenterPoint().y);
        PlatformTest_RunUntilIdle();
    }
    CRecParent parent;
};

TEST_F(WBToolsTest, ZoomStepsOfThePageBar)
{
    // From 100 %: six steps in reach 175 %, two more 200 % and 300 %, then 400 % stays.
    std::vector<int> in;
    for (int id = 5900, i = 0; i < 10; ++i)
        in.push_back((id = CDlgPageBar::ZoomInFrom(id)) - 5800);
    EXPECT_EQ((std::vector<int>{125, 150, 175, 200, 300, 400, 400, 400, 400, 400}), in);
    EXPECT_EQ(6100, CDlgPageBar::ZoomInFrom(6000));
    EXPECT_EQ(6000, CDlgPageBar::ZoomOutFrom(6100));
    EXPECT_EQ(5975, CDlgPageBar::ZoomOutFrom(6000));
    EXPECT_EQ(5825, CDlgPageBar::ZoomOutFrom(5825));
    EXPECT_EQ(5825, CDlgPageBar::ZoomOutFrom(5850));

    CDlgPageBar bar;
    ASSERT_TRUE(bar.Create(&parent));
    bar.MoveWindow(65, 0, 600, 27);
    bar.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    for (int i = 0; i < 6; ++i)
        Click(bar.m_btnZoomIn);
    EXPECT_EQ(6200, bar.GetZoomId());
    Click(bar.m_btnZoomOut);
    Click(bar.m_btnZoomOut);
    EXPECT_EQ(6000, bar.GetZoomId());
    std::vector<WPARAM> ids;
    for (auto& g : parent.got)
        if (g.first == WM_COMMAND)
            ids.push_back(g.second);
    EXPECT_EQ((std::vector<WPARAM>{5925, 5950, 5975, 6000, 6100, 6200, 6100, 6000}), ids);
    bar.DestroyWindow();
}

TEST_F(WBToolsTest, PageNumberWithBlanksAndButtonsCommands)
{
    CDlgPageBar bar;
    ASSERT_TRUE(bar.Create(&parent));
    bar.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    const std::pair<const char*, WPARAM> typed[] = {{"  3  ", 3}, {"", 0}, {"x", 0}, {"\t12", 12}};
    for (const auto& t : typed) {
        parent.got.clear();
        bar.m_edPage.SetWindowText(t.first);
        bar.SendMessage(WM_COMMAND, MAKEWPARAM(2065, BN_CLICKED), LPARAM(bar.m_btnGoto.m_hWnd));
        ASSERT_EQ(1u, parent.got.size()) << t.first;
        EXPECT_EQ(UINT(WM_WB_GOTOPAGE), parent.got[0].first);
        EXPECT_EQ(t.second, parent.got[0].second) << '"' << t.first << '"';
    }
    parent.got.clear();
    for (CSkinPushButton* b : {&bar.m_btnNew, &bar.m_btnSave, &bar.m_btnPrev, &bar.m_btnNext}) {
        Click(*b);
    }
    std::vector<WPARAM> ids;
    for (auto& g : parent.got)
        ids.push_back(g.second);
    EXPECT_EQ((std::vector<WPARAM>{ID_WB_NEWBOARD, ID_WB_SAVE, ID_WB_PREVPAGE, ID_WB_NEXTPAGE}), ids);
    bar.DestroyWindow();
}

TEST_F(WBToolsTest, PaletteButtonsPickersAndDisabling)
{
    CDlgWBTools tools;
    ASSERT_TRUE(tools.Create(&parent));
    tools.MoveWindow(0, 0, 65, 500);
    tools.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    // The colour button announced pure blue (0xFF0000) once the messages ran.
    bool colour = false;
    for (auto& g : parent.got)
        colour |= g.first == WM_WB_SETCOLOR && g.second == 0xFF0000;
    EXPECT_TRUE(colour);
    // Items: widths, styles, fills, with the pencil checked.
    ASSERT_EQ(7, tools.m_cbWidth.GetCount());
    EXPECT_EQ(3u, tools.m_cbWidth.GetItemData(tools.m_cbWidth.GetCurSel()));
    EXPECT_EQ(10u, tools.m_cbWidth.GetItemData(6));
    EXPECT_EQ(5, tools.m_cbStyle.GetCount());
    EXPECT_EQ(7, tools.m_cbFill.GetCount());
    EXPECT_TRUE(tools.m_tools[WB_TOOL_BUTTONS - 1].IsChecked());
    // Every tool button sends its command.
    parent.got.clear();
    for (int i = 0; i < WB_TOOL_BUTTONS; ++i)
        Click(tools.m_tools[i]);
    std::vector<WPARAM> ids;
    for (auto& g : parent.got)
        if (g.first == WM_COMMAND)
            ids.push_back(g.second);
    ASSERT_EQ(size_t(WB_TOOL_BUTTONS), ids.size());
    for (int i = 0; i < WB_TOOL_BUTTONS; ++i)
        EXPECT_EQ(g_wbToolButtons[i].cmd, ids[size_t(i)]);
    // Radio-like: only the last one clicked stays checked.
    int checked = 0;
    for (CSkinPushButton& b : tools.m_tools)
        checked += b.IsChecked();
    EXPECT_EQ(1, checked);
    // The pen width picker shows a 3-pixel line sample in the middle.
    CRect rc;
    tools.m_cbWidth.GetClientRect(&rc);
    int dark = 0;
    for (int y = 4; y < rc.Height() - 4; ++y)  // inside the field's edges
        dark += GetRValue(PlatformTest_ClientPixel(tools.m_cbWidth.m_hWnd, 20, y)) < 80;
    EXPECT_EQ(3, dark);
    // Disabled: tools, font, zoom, colour, capture; not the pickers nor the grid box.
    tools.EnableTools(FALSE);
    EXPECT_FALSE(tools.m_tools[0].IsWindowEnabled());
    EXPECT_FALSE(tools.m_btnFont.IsWindowEnabled());
    EXPECT_FALSE(tools.m_btnColor.IsWindowEnabled());
    EXPECT_TRUE(tools.m_cbWidth.IsWindowEnabled());
    EXPECT_TRUE(tools.m_cbStyle.IsWindowEnabled());
    EXPECT_TRUE(tools.m_cbFill.IsWindowEnabled());
    EXPECT_TRUE(tools.m_btnGrid.IsWindowEnabled());
    tools.DestroyWindow();
}

// Every control the palette shows has a rectangle of its own (a hidden one
// under another does not count), and a press on the colour button opens its
// palette instead of reaching a button beneath it.
TEST_F(WBToolsTest, EachShownToolHasItsOwnCellAndTheColourOpensThePalette)
{
    CDlgWBTools tools;
    ASSERT_TRUE(tools.Create(&parent));
    tools.MoveWindow(0, 0, 65, 500);
    tools.ShowWindow(SW_SHOW);
    PlatformTest_RunUntilIdle();
    std::vector<std::pair<int, CRect>> shown;
    for (CWnd* w = tools.GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT))
        if (w->IsWindowVisible()) {
            CRect r;
            w->GetWindowRect(&r);
            shown.emplace_back(w->GetDlgCtrlID(), r);
        }
    ASSERT_GE(shown.size(), size_t(WB_TOOL_BUTTONS + 6));
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CRect both;
            EXPECT_FALSE(both.IntersectRect(&shown[i].second, &shown[j].second))
                << shown[i].first << " and " << shown[j].first << " overlap";
        }
    parent.got.clear();
    Click(tools.m_btnColor);
    EXPECT_TRUE(tools.m_btnColor.IsPaletteOpen());
    for (auto& g : parent.got)
        EXPECT_FALSE(g.first == WM_COMMAND && g.second == ID_WB_NEWBOARD) << "a new board instead of the palette";
    tools.m_btnColor.ClosePalette();
    tools.DestroyWindow();
}

// The frame with a drawn board, in English and Chinese, for looking at.
TEST_F(WBToolsTest, FramePictures)
{
    const char* const langs[][2] = {{"English.ini", "en"}, {"SimplifiedChinese.ini", "zh"}};
    for (const auto& lang : langs) {
        SlateSetLangFile((std::string(VELMORA_SOURCE_DIR) + "/resources/Lng/" + lang[0]).c_str());
        CWBFrame* frame = new CWBFrame;
        ASSERT_TRUE(frame->Create(parent.m_hWnd));
        RECT rc = {0, 0, 700, 500};
        frame->MoveWindow(&rc);
        frame->SendMessage(WM_WB_LOGIN_CLEAR);
        frame->SetOperateRight(TRUE);
        frame->NewWhiteBoard();
        CWBView* v = frame->GetViewManager()->GetCurrentBoard();
        ASSERT_NE(nullptr, v);
        auto* r = new CEllipsefillObj(1);
        COLORREF red = RGB(220, 40, 40);
        r->SetColor(&red);
        r->SetFillMode(2);
        r->OnLButtonDown(POINT{60, 60});
        r->OnLButtonUp(POINT{260, 180});
        v->GetPageStore().AddObject(0, r);
        v->Invalidate(TRUE);
        PlatformTest_RunUntilIdle();
        EXPECT_EQ(2, frame->GetTabStrip().GetTabCount());
        std::string png = std::string(VELMORA_BIN_DIR) + "/../wbframe_" + lang[1] + ".png";
        EXPECT_TRUE(PlatformTest_SaveWindowPng(parent.m_hWnd, png.c_str())) << png;
        frame->Uninit();
        delete frame;
        PlatformTest_RunUntilIdle();
    }
}

}  // namespace
