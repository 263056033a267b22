// The whiteboard's smaller dialog controls: the language ini reader, the
// pointer dot and the rounded group box.
#include "IconPicker.h"
#include "LangIni.h"
#include "PointerDot.h"
#include "RoundGroupBox.h"
#include "SkinComboBox.h"
#include "SlateResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform_test.h"

namespace {

const COLORREF kGround = RGB(230, 236, 240);

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TEST_TMPDIR");
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path().string();
    return (base / (std::to_string(::getpid()) + "_" + name)).string();
}

class CGround : public CWnd {
public:
    BOOL Make(int w = 300, int h = 200)
    {
        static HBRUSH ground = ::CreateSolidBrush(kGround);
        return CreateEx(0, AfxRegisterWndClass(0, NULL, ground), "Dialog", WS_POPUP | WS_VISIBLE, 30, 30, w, h, NULL,
                        NULL);
    }
};

class DialogControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PlatformTest_UseHeadlessDisplay();
        ASSERT_TRUE(ground.Make());
    }
    void TearDown() override { ground.DestroyWindow(); }
    CGround ground;
};

// ---- CLangIni ------------------------------------------------------------

class LangIniTest : public DialogControlsTest {
protected:
    void SetUp() override
    {
        DialogControlsTest::SetUp();
        file = TempPath("lang.ini");
        std::ofstream(file) << "[StrInfo]\n7=Seven\n\n[Common]\n100=Common hundred\n101=Common only\n\n"
                               "[DlgA]\nTitle=Dialog A\n100=Own hundred\n\n[DlgB]\n100=B hundred\n";
        ASSERT_TRUE(ini.SetFile(file.c_str()));
    }
    void TearDown() override
    {
        std::filesystem::remove(file);
        DialogControlsTest::TearDown();
    }
    std::string file;
    CLangIni ini;
};

TEST_F(LangIniTest, TextsByIdWithTheStringTableBehind)
{
    EXPECT_FALSE(ini.SetFile(nullptr));
    EXPECT_STREQ(file.c_str(), ini.GetFile());
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {{7, "Seven"}, {3, "Yes"}, {1, "OK"}, {9999, ""}};
    for (const Case& c : cases) {
        char buf[64] = "untouched";
        const int n = ini.GetString(c.id, buf, sizeof buf);
        EXPECT_EQ((int)strlen(c.text), n) << c.id;
        EXPECT_STREQ(c.text, buf) << c.id;  // a miss of both leaves it empty
        CString s("kept");
        EXPECT_EQ(n, ini.GetString(c.id, s));
        EXPECT_STREQ(n ? c.text : "kept", s) << c.id;
    }
    char buf[64];
    EXPECT_EQ(14, ini.GetCommonString(100, buf, sizeof buf));
    EXPECT_STREQ("Common hundred", buf);
    CString v;
    EXPECT_EQ(8, ini.GetValue("DlgA", "Title", v));
    EXPECT_STREQ("Dialog A", v);
    CString none("kept");
    EXPECT_EQ(0, ini.GetSectionString("DlgA", 555, none));
    EXPECT_STREQ("kept", none);
}

TEST_F(LangIniTest, ApplyToWindowPrefersTheDialogsSection)
{
    CWnd own, common, neither;
    ASSERT_TRUE(own.Create("Button", "x", WS_CHILD, CRect(0, 0, 10, 10), &ground, 100));
    ASSERT_TRUE(common.Create("Button", "x", WS_CHILD, CRect(0, 0, 10, 10), &ground, 101));
    ASSERT_TRUE(neither.Create("Button", "as made", WS_CHILD, CRect(0, 0, 10, 10), &ground, 102));
    EXPECT_FALSE(ini.ApplyToWindow(nullptr, &ground));
    EXPECT_FALSE(ini.ApplyToWindow("DlgA", nullptr));
    ASSERT_TRUE(ini.ApplyToWindow("DlgA", &ground));
    CString t;
    ground.GetWindowText(t);
    EXPECT_STREQ("Dialog A", t);
    own.GetWindowText(t);
    EXPECT_STREQ("Own hundred", t);
    common.GetWindowText(t);
    EXPECT_STREQ("Common only", t);
    neither.GetWindowText(t);
    EXPECT_STREQ("as made", t);
    // A section without "Title" clears the title.
    ASSERT_TRUE(ini.ApplyToWindow("DlgB", &ground));
    ground.GetWindowText(t);
    EXPECT_STREQ("", t);
    own.GetWindowText(t);
    EXPECT_STREQ("B hundred", t);
    EXPECT_EQ(&g_langIni, &g_langIni);  // the library's one instance exists
    EXPECT_STREQ("", g_langIni.GetFile());
}

// ---- CPointerDot ---------------------------------------------------------

TEST_F(DialogControlsTest, PointerDotIsRoundAndCentredOnItsPoint)
{
    CPointerDot dot;
    ASSERT_TRUE(dot.Create(NULL, NULL, WS_CHILD, CRect(0, 0, 12, 12), &ground, 1));
    EXPECT_FALSE(dot.IsWindowVisible());
    EXPECT_EQ(RGB(255, 0, 0), dot.GetColour());
    dot.MoveTo(0, 0);
    CRect rc;
    dot.GetWindowRect(&rc);
    ground.ScreenToClient(&rc);
    EXPECT_EQ(CRect(-6, -6, 6, 6), rc);
    HRGN rgn = ::CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(COMPLEXREGION, ::GetWindowRgn(dot.m_hWnd, rgn));
    EXPECT_FALSE(::PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(::PtInRegion(rgn, 6, 6));
    ::DeleteObject(rgn);
    // Shown at (100, 80): red at the centre, the ground at its box's corner.
    dot.MoveTo(100, 80);
    dot.ShowWindow(SW_SHOW);
    ground.UpdateWindow();
    dot.UpdateWindow();
    EXPECT_EQ(CPoint(100, 80), dot.GetPoint());
    EXPECT_EQ(RGB(255, 0, 0), PlatformTest_ClientPixel(ground.m_hWnd, 100, 80));
    EXPECT_EQ(RGB(255, 0, 0), PlatformTest_ClientPixel(ground.m_hWnd, 95, 80));
    EXPECT_EQ(kGround, PlatformTest_ClientPixel(ground.m_hWnd, 94, 74));
    dot.DestroyWindow();
}

// ---- CRoundGroupBox ------------------------------------------------------

TEST_F(DialogControlsTest, GroupBoxFrameBrokenExactlyOverTheCaption)
{
    CFont font;
    LOGFONT lf{};
    lf.lfHeight = -12;
    strcpy(lf.lfFaceName, "Tahoma");
    font.CreateFontIndirect(&lf);
    struct Case {
        const char* caption;
    } cases[] = {{"Pen colour"}, {""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CRoundGroupBox box;
        ASSERT_TRUE(box.Create(c.caption, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, CRect(10, 10, 250, 150), &ground, 123));
        box.SetFont(&font);
        ground.UpdateWindow();
        box.Invalidate();
        box.UpdateWindow();
        CClientDC dc(&box);
        CFont* old = dc.SelectObject(&font);
        TEXTMETRIC tm{};
        dc.GetTextMetrics(&tm);
        const CSize ext = dc.GetTextExtent(c.caption);
        dc.SelectObject(old);
        const int th = *c.caption ? ext.cy : tm.tmHeight;
        const int top = th / 2 + 5;
        const HWND w = box.m_hWnd;
        // The top edge runs from past the rounded corner to before the other.
        int frame = 0, gapStart = -1, gapEnd = -1;
        for (int x = 8; x < 232; ++x) {
            if (PlatformTest_ClientPixel(w, x, top) == ROUNDGROUP_FRAME_COLOUR) {
                ++frame;
            } else {
                if (gapStart < 0)
                    gapStart = x;
                gapEnd = x + 1;
            }
        }
        if (*c.caption) {
            EXPECT_EQ(20, gapStart);
            EXPECT_EQ(20 + ext.cx, gapEnd);
            EXPECT_EQ(224 - ext.cx, frame);
        } else {
            EXPECT_EQ(-1, gapStart);
            EXPECT_EQ(224, frame);
        }
        // Nothing above the edge but the caption, and the inside left alone.
        EXPECT_EQ(kGround, PlatformTest_ClientPixel(w, 230, top - 2));
        EXPECT_EQ(kGround, PlatformTest_ClientPixel(w, 120, 100));
        EXPECT_EQ(ROUNDGROUP_FRAME_COLOUR, PlatformTest_ClientPixel(w, 0, 70));
        EXPECT_EQ(ROUNDGROUP_FRAME_COLOUR, PlatformTest_ClientPixel(w, 120, 139));
        box.DestroyWindow();
    }
}

// ---- CSkinComboBox -------------------------------------------------------

// Records the heights the combo box's own procedure is asked for.
class CRecordingCombo : public CSkinComboBox {
public:
    std::vector<int> heights;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_WINDOWPOSCHANGING && !(((WINDOWPOS*)lParam)->flags & SWP_NOSIZE))
            heights.push_back(((WINDOWPOS*)lParam)->cy);
        return CSkinComboBox::DefWindowProc(message, wParam, lParam);
    }
};

TEST_F(DialogControlsTest, FlatComboKeepsAFieldOfItsHeightLessSixAndAListOfSeven)
{
    CRecordingCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_TABSTOP, CRect(20, 20, 220, 44), &ground, 600));
    for (int i = 0; i < 30; ++i)
        combo.AddString(("Board " + std::to_string(i)).c_str());
    const int field = (int)combo.SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1);
    const int item = (int)combo.SendMessage(CB_GETITEMHEIGHT, 0);
    combo.heights.clear();
    combo.MoveWindow(20, 20, 200, 24);
    EXPECT_EQ(18, (int)combo.SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1));
    ASSERT_FALSE(combo.heights.empty());
    EXPECT_EQ(item * 7 + field + 7 * ::GetSystemMetrics(SM_CYBORDER), combo.heights[0]);
    // A move alone changes no height.
    combo.heights.clear();
    combo.SetWindowPos(NULL, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(combo.heights.empty());
    EXPECT_EQ(18, (int)combo.SendMessage(CB_GETITEMHEIGHT, (WPARAM)-1));
    EXPECT_EQ(-1, combo.m_nRequestedHeight);
    combo.DestroyWindow();
}

// ---- CIconPicker ---------------------------------------------------------

class COwner : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> got;
    BOOL Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 400, 300, 200, 100, NULL, NULL);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message == WM_ICONPICKED)
            got.emplace_back(message, wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST_F(DialogControlsTest, IconPickerGridPicksAndClosing)
{
    RegisterSlateResources();
    COwner owner;
    ASSERT_TRUE(owner.Make());
    CIconPicker picker;
    ASSERT_TRUE(picker.SetImages(IDB_PROMPT_BUTTON, 11, RGB(255, 0, 0)));  // five 11 x 21 images
    EXPECT_EQ(CSize(19, 29), picker.GetCellSize());
    // 10 items: one row is 10 columns; 3 rows are 4 columns, 2 in the last.
    picker.SetItemCount(10);
    EXPECT_EQ(10, picker.GetColumns());
    EXPECT_EQ(1, picker.SetRows(3));
    EXPECT_EQ(4, picker.GetColumns());
    EXPECT_EQ(CRect(5 + 19, 5 + 2 * 29, 5 + 38, 5 + 3 * 29), picker.CellRect(9));
    EXPECT_EQ(-1, picker.HitTest(CPoint(5 + 2 * 19 + 3, 5 + 2 * 29 + 3)));  // no third cell in the last row
    // Near the bottom of the screen it opens above the point, never sideways.
    const int screenH = ::GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(picker.Create(1250, screenH - 20, &owner));
    EXPECT_FALSE(picker.Create(0, 0, &owner));  // once at a time
    CRect rc;
    picker.GetWindowRect(&rc);
    EXPECT_EQ(CRect(1250, screenH - 20 - (3 * 29 + 10), 1250 + 4 * 19 + 10, screenH - 20), rc);
    // A click in the outer margin keeps it open; a cell sends its index.
    picker.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(::IsWindow(picker.m_hWnd));
    EXPECT_TRUE(owner.got.empty());
    const CPoint six = picker.CellRect(6).CenterPoint();
    picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(six.x, six.y));
    EXPECT_EQ(6, picker.GetHotItem());
    picker.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(six.x, six.y));
    EXPECT_EQ(nullptr, picker.m_hWnd);
    ASSERT_EQ(1u, owner.got.size());
    EXPECT_EQ(std::make_pair((UINT)WM_ICONPICKED, (WPARAM)6), owner.got[0]);
    // With command ids: WM_COMMAND with the item's id.
    const DWORD ids[4] = {0x10001, 0x10002, 0x10003, 0x10004};
    picker.SetCommandIds(ids, 4);
    picker.SetRows(1);
    ASSERT_TRUE(picker.Create(100, 100, &owner));
    const CPoint two = picker.CellRect(2).CenterPoint();
    picker.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(two.x, two.y));
    ASSERT_EQ(2u, owner.got.size());
    EXPECT_EQ(std::make_pair((UINT)WM_COMMAND, (WPARAM)0x0003), owner.got[1]);
    // Losing the activation closes it without a word.
    ASSERT_TRUE(picker.Create(100, 100, &owner));
    picker.SetActiveWindow();
    owner.SetActiveWindow();
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(nullptr, picker.m_hWnd);
    EXPECT_EQ(2u, owner.got.size());
    owner.DestroyWindow();
}

}  // namespace
