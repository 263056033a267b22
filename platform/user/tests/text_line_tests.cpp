// A control's one-line text drawn straight gives the pixels the DrawText
// path gives, whatever the text, the rectangle and the DC's state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commctrl_internal.h"
#include "platform_test.h"
#include "windows.h"

namespace {

struct Canvas {
  Canvas(int w, int h) : n(w * h) {
    BITMAPINFO bi = {};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t*>(bits);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
    for (int i = 0; i < n; ++i) px[i] = 0x00283A5A;
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  int n;
  HBITMAP bmp;
  HDC dc;
  HGDIOBJ old;
  uint32_t* px;
};

TEST(TextLine, DrawnStraightMatchesTheDrawTextPath) {
  PlatformTest_UseHeadlessDisplay();
  struct Case {
    const char* what;
    std::string text;
    RECT r;
    bool right;
    POINT viewport;
    UINT align;
  };
  const Case cases[] = {
      {"left", "System", {4, 0, 80, 20}, false, {0, 0}, TA_LEFT | TA_TOP},
      {"right", "Request", {4, 0, 80, 20}, true, {0, 0}, TA_LEFT | TA_TOP},
      {"a mnemonic prefix", "&Help", {4, 0, 80, 20}, false, {0, 0}, TA_LEFT | TA_TOP},
      {"an embedded zero byte", std::string("a\0b", 3), {4, 0, 80, 20}, false, {0, 0}, TA_LEFT | TA_TOP},
      {"clipped", "A caption wider than the button", {4, 0, 60, 20}, false, {0, 0}, TA_LEFT | TA_TOP},
      {"lower than a line", "Low", {4, 6, 80, 10}, true, {0, 0}, TA_LEFT | TA_TOP},
      {"moved origin, DC aligned at the baseline", "Moved", {4, 0, 80, 21}, false, {3, 2},
       TA_CENTER | TA_BASELINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas want(100, 24), got(100, 24);
    for (Canvas* k : {&want, &got}) {
      SelectObject(k->dc, GetStockObject(DEFAULT_GUI_FONT));
      SetViewportOrgEx(k->dc, c.viewport.x, c.viewport.y, nullptr);
      SetTextAlign(k->dc, c.align);
      SetBkMode(k->dc, OPAQUE);
    }
    velctl::Text(want.dc, c.text, c.r, DT_SINGLELINE | DT_VCENTER | (c.right ? DT_RIGHT : DT_LEFT),
                 RGB(255, 255, 255));
    velctl::TextLine(got.dc, c.text, c.r, c.right, RGB(255, 255, 255));
    int differ = 0;
    for (int i = 0; i < want.n; ++i) differ += want.px[i] != got.px[i];
    EXPECT_EQ(0, differ) << "pixels differ";
    EXPECT_EQ(c.align, GetTextAlign(got.dc));
    EXPECT_EQ(OPAQUE, GetBkMode(got.dc));
  }
}

}  // namespace
