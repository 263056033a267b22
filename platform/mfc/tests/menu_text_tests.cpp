// Owner-drawn menu text drawn straight gives the pixels DrawText gives for
// one centred line at the left or right edge, whatever the text, the
// rectangle, the DC's origin, alignment and background mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../menu_widths.h"
#include "MenuXP.h"
#include "platform_test.h"

namespace {

struct Canvas {
  explicit Canvas(int w, int h) : w(w), h(h) {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = ::CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0);
    px = static_cast<uint32_t*>(bits);
    dc = ::CreateCompatibleDC(NULL);
    old = ::SelectObject(dc, bmp);
    for (int i = 0; i < w * h; ++i) px[i] = 0x00F6F8FC;
  }
  ~Canvas() {
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(bmp);
  }
  std::vector<uint32_t> Pixels() const { return std::vector<uint32_t>(px, px + w * h); }
  int w, h;
  HBITMAP bmp;
  HDC dc;
  HGDIOBJ old;
  uint32_t* px;
};

TEST(MenuText, DrawnStraightMatchesDrawText) {
  PlatformTest_UseHeadlessDisplay();
  LOGFONT under = {};
  under.lfHeight = -11;
  under.lfUnderline = TRUE;
  std::strcpy(under.lfFaceName, "MS Shell Dlg");
  HFONT underlined = ::CreateFontIndirect(&under);
  struct Case {
    const char* what;
    const char* text;
    RECT r;
    bool right;
    POINT viewport;  // the DC's origin
    UINT align;      // the DC's text alignment before the call
    int bkMode;
    bool underline;
  };
  const Case cases[] = {
      {"left", "Open a record", {24, 0, 180, 22}, false, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"right, an accelerator", "Ctrl+Shift+F5", {24, 0, 180, 22}, true, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"a mnemonic prefix is stripped", "&Open", {24, 0, 180, 22}, false, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"a tab is not expanded", "a\tb", {24, 0, 180, 22}, false, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"empty", "", {24, 0, 180, 22}, false, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"clipped on the right", "A caption much wider than its item", {24, 0, 90, 22}, false, {0, 0},
       TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"clipped on the left", "A caption much wider than its item", {24, 0, 90, 22}, true, {0, 0},
       TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"lower than a line", "Short", {24, 3, 180, 9}, false, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"odd height", "Odd", {24, 5, 180, 26}, true, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"moved origin", "Origin", {24, 0, 180, 22}, false, {7, 5}, TA_LEFT | TA_TOP, TRANSPARENT, false},
      {"the DC aligned right and at the baseline", "Align", {24, 0, 180, 22}, false, {0, 0},
       TA_RIGHT | TA_BASELINE, TRANSPARENT, false},
      {"opaque background", "Opaque", {24, 0, 180, 22}, true, {0, 0}, TA_LEFT | TA_TOP, OPAQUE, false},
      {"underlined font", "Underlined", {24, 0, 180, 22}, false, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, true},
      {"underlined font, right", "Underlined", {24, 0, 180, 22}, true, {0, 0}, TA_LEFT | TA_TOP, TRANSPARENT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas want(200, 32), got(200, 32);
    for (Canvas* k : {&want, &got}) {
      ::SelectObject(k->dc, c.underline ? (HGDIOBJ)underlined : ::GetStockObject(DEFAULT_GUI_FONT));
      ::SetViewportOrgEx(k->dc, c.viewport.x, c.viewport.y, NULL);
      ::SetTextAlign(k->dc, c.align);
      ::SetBkMode(k->dc, c.bkMode);
      ::SetBkColor(k->dc, RGB(200, 220, 240));
      ::SetTextColor(k->dc, RGB(20, 30, 50));
    }
    RECT r = c.r;
    ::DrawText(want.dc, c.text, -1, &r, DT_SINGLELINE | DT_VCENTER | (c.right ? DT_RIGHT : DT_LEFT));
    velmfc::DrawMenuText(got.dc, c.text, c.r, c.right);
    const std::vector<uint32_t> a = want.Pixels(), b = got.Pixels();
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    EXPECT_EQ(0, differ) << "pixels differ";
    EXPECT_EQ(c.align, ::GetTextAlign(got.dc)) << "the DC's alignment is given back";
    ::SelectObject(want.dc, ::GetStockObject(SYSTEM_FONT));
    ::SelectObject(got.dc, ::GetStockObject(SYSTEM_FONT));
  }
  ::DeleteObject(underlined);
}

}  // namespace

// An owner-drawn item's background and icon column, filled once each, give
// the pixels of the whole item filled and the column filled over it, at any
// origin and for items narrower than the column.
TEST(MenuText, ItemBackgroundMatchesTheColumnFilledOverIt) {
  CMenuXP menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.AppendODMenu("", MF_ENABLED, 7));
  MENUITEMINFO mii = {};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_DATA;
  ASSERT_TRUE(::GetMenuItemInfo(menu.m_hMenu, 0, TRUE, &mii));
  const struct {
    const char* what;
    POINT viewport, window;
    RECT item;
  } cases[] = {
      {"plain", {0, 0}, {0, 0}, {3, 2, 90, 24}},
      {"narrower than the column", {0, 0}, {0, 0}, {3, 2, 12, 24}},
      {"moved origins", {7, -3}, {-11, 5}, {3, 2, 60, 30}},
      {"partly outside", {-20, 0}, {0, 0}, {5, 4, 80, 26}},
  };
  for (const auto& c : cases) {
    Canvas drawn(120, 40), filled(120, 40);
    for (Canvas* cv : {&drawn, &filled}) {
      ::SetViewportOrgEx(cv->dc, c.viewport.x, c.viewport.y, nullptr);
      ::SetWindowOrgEx(cv->dc, c.window.x, c.window.y, nullptr);
      for (int i = 0; i < cv->w * cv->h; ++i) cv->px[i] = 0x00123456;
    }
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_MENU;
    dis.itemID = 7;
    dis.hDC = drawn.dc;
    dis.rcItem = c.item;
    dis.itemData = mii.dwItemData;
    CMenuXP::DrawItem(&dis);
    HBRUSH back = ::CreateSolidBrush(RGB(246, 248, 252)), column = ::CreateSolidBrush(RGB(226, 234, 245));
    RECT col = {c.item.left, c.item.top, c.item.left + 22, c.item.bottom};
    ::FillRect(filled.dc, &c.item, back);
    ::FillRect(filled.dc, &col, column);
    ::DeleteObject(back);
    ::DeleteObject(column);
    EXPECT_EQ(drawn.Pixels(), filled.Pixels()) << c.what;
  }
}
