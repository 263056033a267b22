// Painting: update regions, clipping of children and window shapes, the
// class brush, the non-client frame, layered windows, caption dragging,
// and what the composed desktop shows.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "gdi_test_util.h"
#include "test_util.h"

using namespace usertest;

namespace {

class Paint : public UserTest {};

COLORREF g_fill[8];  // fill colour per window id (GWL_ID / user data)
int g_paints[8];
RECT g_rc_paint[8];

// Paints the whole client in the window's colour (GWL_USERDATA index).
LRESULT FillPainter(HWND hwnd, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_PAINT) return 0;
  *handled = true;
  int i = (int)GetWindowLongPtr(hwnd, GWL_USERDATA);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH b = CreateSolidBrush(g_fill[i]);
  FillRect(dc, &rc, b);
  DeleteObject(b);
  ++g_paints[i];
  g_rc_paint[i] = ps.rcPaint;
  EndPaint(hwnd, &ps);
  return 0;
}

HWND Colored(HWND w, int i, COLORREF c) {
  SetWindowLongPtr(w, GWL_USERDATA, i);
  g_fill[i] = c;
  g_paints[i] = 0;
  return w;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);

TEST_F(Paint, TwoRectanglesPaintTheirUnionOnce) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
  PlatformTest_RunUntilIdle();  // erased with the class brush (COLOR_WINDOW)
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 40), GetSysColor(COLOR_WINDOW));
  Colored(w, 1, kRed);
  SetOverride(FillPainter);
  RECT a{10, 10, 30, 30}, b{50, 50, 70, 70};
  InvalidateRect(w, &a, FALSE);
  InvalidateRect(w, &b, FALSE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(g_paints[1], 1);
  EXPECT_TRUE(EqualRect(&g_rc_paint[1], std::make_unique<RECT>(RECT{10, 10, 70, 70}).get()));
  EXPECT_EQ(PlatformTest_ClientPixel(w, 15, 15), kRed);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 69, 69), kRed);
  // Inside the bounding box but outside both rectangles: untouched.
  EXPECT_EQ(PlatformTest_ClientPixel(w, 40, 40), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PlatformTest_ClientPixel(w, 70, 70), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(PlatformTest_ScreenPixel(115, 115), kRed);
  // Validated: nothing more to paint.
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(g_paints[1], 1);
  RECT u;
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(Paint, ValidateAndUpdateWindow) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PlatformTest_RunUntilIdle();
  Colored(w, 2, kBlue);
  SetOverride(FillPainter);
  InvalidateRect(w, nullptr, TRUE);
  ValidateRect(w, nullptr);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(g_paints[2], 0);
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);  // painted now, without the loop
  EXPECT_EQ(g_paints[2], 1);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 5, 5), kBlue);
}

// A status line's parent draws its background only when erased and
// validates in WM_PAINT without BeginPaint; its transparent children then
// draw over that. An immediate update's WM_PAINT comes first, as always;
// the erase its BeginPaint would have sent follows it, once, or new text
// lands on the old.
LRESULT ErasesRedValidatesOnPaint(HWND hwnd, UINT msg, WPARAM wp, LPARAM, bool* handled) {
  if (msg == WM_ERASEBKGND) {
    *handled = true;
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH b = CreateSolidBrush(kRed);
    FillRect((HDC)wp, &rc, b);
    DeleteObject(b);
    return 1;
  }
  if (msg != WM_PAINT) return 0;
  *handled = true;
  ValidateRect(hwnd, nullptr);
  return 0;
}

// Each way a paint falls due is found by the message loop and reported by
// GetQueueStatus, also beside another window whose paint is dropped or
// which is destroyed with its paint pending; once painted, none is left.
TEST_F(Paint, EachPaintThatFallsDueIsFoundBesideOnesDropped) {
  struct Case {
    const char* name;
    std::function<void(HWND a, HWND b)> act;
    int a_paints, b_paints;
  };
  const RECT part{5, 5, 20, 20};
  const Case cases[] = {
      {"invalidated", [&](HWND a, HWND) { InvalidateRect(a, &part, TRUE); }, 1, 0},
      {"frame", [](HWND a, HWND) { RedrawWindow(a, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME); }, 1, 0},
      {"internal paint alone", [](HWND a, HWND) { RedrawWindow(a, nullptr, nullptr, RDW_INTERNALPAINT); }, 1, 0},
      {"invalidated then validated",
       [&](HWND a, HWND) {
         InvalidateRect(a, &part, TRUE);
         ValidateRect(a, nullptr);
       },
       0, 0},
      {"from another thread", [&](HWND a, HWND) { std::thread([&] { InvalidateRect(a, &part, FALSE); }).join(); }, 1,
       0},
      {"both, then one validated",
       [&](HWND a, HWND b) {
         InvalidateRect(a, &part, TRUE);
         InvalidateRect(b, &part, TRUE);
         ValidateRect(a, nullptr);
       },
       0, 1},
      {"both, then one destroyed",
       [&](HWND a, HWND b) {
         InvalidateRect(a, &part, TRUE);
         InvalidateRect(b, &part, TRUE);
         DestroyWindow(a);
       },
       0, 1},
      {"painted at once, then the other",
       [&](HWND a, HWND b) {
         InvalidateRect(a, &part, TRUE);
         UpdateWindow(a);
         --g_paints[3];  // counted here, not by the loop
         InvalidateRect(b, &part, TRUE);
       },
       0, 1},
  };
  SetOverride(FillPainter);
  for (const Case& c : cases) {
    HWND a = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 60, 60), 3, kRed);
    HWND b = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 0, 60, 60), 4, kGreen);
    PlatformTest_RunUntilIdle();
    g_paints[3] = g_paints[4] = 0;
    c.act(a, b);
    const bool due = c.a_paints + c.b_paints > 0;
    EXPECT_EQ((HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) != 0, due) << c.name;
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(g_paints[3], c.a_paints) << c.name;
    EXPECT_EQ(g_paints[4], c.b_paints) << c.name;
    EXPECT_EQ(HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT, 0u) << c.name;
    if (IsWindow(a)) DestroyWindow(a);
    DestroyWindow(b);
  }
}

// The window the loop finds to paint, when one child alone or it and its
// parent have a paint pending: only through shown windows, and only within
// the loop's window filter (a parent's filter takes its children).
TEST_F(Paint, APendingPaintIsFoundOnlyThroughShownWindowsAndWithinTheFilter) {
  struct Case {
    const char* name;
    bool parentShown, childShown, parentPending;
    int filter;  // 0 none, 1 the parent, 2 the child, 3 another window
    int found;   // 0 none, 1 the parent, 2 the child
  };
  const Case cases[] = {
      {"child alone", true, true, false, 0, 2},
      {"child alone, parent hidden", false, true, false, 0, 0},
      {"child alone, hidden", true, false, false, 0, 0},
      {"child alone, parent's filter", true, true, false, 1, 2},
      {"child alone, its own filter", true, true, false, 2, 2},
      {"child alone, another's filter", true, true, false, 3, 0},
      {"parent and child", true, true, true, 0, 1},
      {"parent and child, child's filter", true, true, true, 2, 2},
      {"parent and child, parent hidden", false, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    HWND parent = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 80, 80);
    HWND child = MakeChild(parent, WS_CHILD | WS_VISIBLE, 10, 10, 30, 30);
    HWND other = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 0, 40, 40);
    PlatformTest_RunUntilIdle();
    if (!c.parentShown) ShowWindow(parent, SW_HIDE);
    if (!c.childShown) ShowWindow(child, SW_HIDE);
    PlatformTest_RunUntilIdle();
    const RECT part{2, 2, 8, 8};
    InvalidateRect(child, &part, FALSE);
    if (c.parentPending) InvalidateRect(parent, &part, FALSE);
    const HWND filters[] = {nullptr, parent, child, other};
    const HWND expected[] = {nullptr, parent, child};
    MSG m{};
    const BOOL got = PeekMessage(&m, filters[c.filter], WM_PAINT, WM_PAINT, PM_NOREMOVE);
    EXPECT_EQ(got != FALSE, c.found != 0) << c.name;
    if (got) {
      EXPECT_EQ(m.hwnd, expected[c.found]) << c.name;
    }
    // The queue's state knows no filter: some shown window is to be painted.
    const bool queued = (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) != 0;
    EXPECT_EQ(queued, c.parentShown && (c.childShown || c.parentPending)) << c.name;
    DestroyWindow(other);
    DestroyWindow(parent);
  }
}

TEST_F(Paint, UpdateNowErasesOnceForAPaintThatOnlyValidates) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32);
  PlatformTest_RunUntilIdle();
  HDC dc = GetDC(w);
  HBRUSH blue = CreateSolidBrush(kBlue);
  RECT all{0, 0, 64, 32};
  FillRect(dc, &all, blue);  // stale pixels
  DeleteObject(blue);
  ReleaseDC(w, dc);
  SetOverride(ErasesRedValidatesOnPaint);
  struct Case {
    const char* name;
    std::function<void()> update;
  } cases[] = {
      {"UpdateWindow", [&] { UpdateWindow(w); }},
      {"RedrawWindow(RDW_UPDATENOW)", [&] { RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW); }},
  };
  for (auto& c : cases) {
    InvalidateRect(w, nullptr, TRUE);
    ClearLog();
    c.update();
    std::vector<UINT> seen;
    for (auto& e : Log()) seen.push_back(e.msg);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND})) << c.name;
    EXPECT_EQ(PlatformTest_ClientPixel(w, 5, 5), kRed) << c.name;
    ClearLog();
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(Log().empty()) << c.name << ": nothing left to paint";
  }
}

// An immediate update sends one WM_PAINT, whose BeginPaint sends
// WM_ERASEBKGND; fErase tells whether the background still needs erasing:
// FALSE where the class brush erased it, TRUE for a class without one.
BOOL g_ps_erase = -1;
LRESULT PaintsWithBeginPaint(HWND hwnd, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_PAINT) return 0;
  *handled = true;
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  g_ps_erase = ps.fErase;
  EndPaint(hwnd, &ps);
  return 0;
}

TEST_F(Paint, UpdateNowPaintsOnceAndBeginPaintErases) {
  struct Case {
    const char* cls;
    BOOL erase_left;  // fErase
    const char* update;
  } cases[] = {
      {"LogWnd", FALSE, "UpdateWindow"},
      {"LogPlain", TRUE, "UpdateWindow"},
      {"LogWnd", FALSE, "RedrawWindow(RDW_UPDATENOW)"},
      {"LogPlain", TRUE, "RedrawWindow(RDW_UPDATENOW)"},
  };
  for (auto& c : cases) {
    const std::string name = std::string(c.cls) + ", " + c.update;
    HWND w = MakeTop(c.cls, WS_POPUP | WS_VISIBLE, 0, 0, 64, 32);
    PlatformTest_RunUntilIdle();
    SetOverride(PaintsWithBeginPaint);
    InvalidateRect(w, nullptr, TRUE);
    ClearLog();
    g_ps_erase = -1;
    if (!strcmp(c.update, "UpdateWindow"))
      UpdateWindow(w);
    else
      RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW);
    std::vector<UINT> seen;
    for (auto& e : Log())
      if (e.hwnd == w) seen.push_back(e.msg);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND})) << name;
    EXPECT_EQ(g_ps_erase, c.erase_left) << name;
    ClearLog();
    PlatformTest_RunUntilIdle();
    EXPECT_TRUE(Log().empty()) << name << ": nothing left to paint";
    SetOverride(nullptr);
    DestroyWindow(w);
  }
}

// Windows with user data 0 validate without drawing (no erase either);
// others paint in their colour.
LRESULT PaintsOnlyIfColoured(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
  if (GetWindowLongPtr(hwnd, GWL_USERDATA)) return FillPainter(hwnd, msg, wp, lp, handled);
  if (msg == WM_ERASEBKGND) {
    *handled = true;
    return 1;
  }
  if (msg != WM_PAINT) return 0;
  *handled = true;
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
  return 0;
}

// A top-level window's pixels start black wherever nothing has drawn, also
// when its memory was another window's; growing keeps what was drawn. Small
// surfaces and large ones (a mapping of their own) alike.
TEST_F(Paint, NewSurfacesAreBlackWhereNothingDrewAndGrowingKeepsTheDrawnPart) {
  SetOverride(PaintsOnlyIfColoured);
  auto count = [](HWND w, uint32_t colour, RECT within) {
    std::vector<uint32_t> px;
    int pw = 0, ph = 0;
    EXPECT_TRUE(PlatformTest_WindowPixels(w, px, pw, ph));
    int n = 0;
    for (int y = within.top; y < within.bottom && y < ph; ++y)
      for (int x = within.left; x < within.right && x < pw; ++x) n += px[(size_t)y * pw + x] == colour;
    return n;
  };
  const uint32_t red = 0xFF0000, green = 0x00FF00;  // as the surface holds them
  struct Size {
    int cx, cy, grownCx, grownCy;
  };
  for (Size sz : {Size{120, 80, 160, 100}, Size{700, 500, 800, 700}})
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(testing::Message() << sz.cx << "x" << sz.cy << " round " << round);
      HWND old = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 10, 10, sz.cx, sz.cy), 1, kRed);
      PlatformTest_RunUntilIdle();
      ASSERT_EQ(count(old, red, {0, 0, sz.cx, sz.cy}), sz.cx * sz.cy);
      DestroyWindow(old);
      // About the same size: the freed memory may be reused.
      const int cx = sz.cx - 10 + round * 5, cy = sz.cy;
      HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 10, 10, cx, cy);
      PlatformTest_RunUntilIdle();
      EXPECT_EQ(count(w, 0, {0, 0, cx, cy}), cx * cy);
      Colored(w, 2, kGreen);
      InvalidateRect(w, nullptr, FALSE);
      PlatformTest_RunUntilIdle();
      SetWindowLongPtr(w, GWL_USERDATA, 0);  // drawn no more
      SetWindowPos(w, nullptr, 0, 0, sz.grownCx, sz.grownCy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      PlatformTest_RunUntilIdle();
      EXPECT_EQ(count(w, green, {0, 0, cx, cy}), cx * cy);
      EXPECT_EQ(count(w, 0, {0, 0, sz.grownCx, sz.grownCy}), sz.grownCx * sz.grownCy - cx * cy);
      DestroyWindow(w);
    }
}

// A new surface's black and large solid fills are written only where
// something reads them or draws over them in part before they are painted
// over: every reader and every drawing that keeps part of what is there
// sees the picture of fills written at once. A shown window that never
// painted, three fills through its DC (the later ones over the earlier and
// over the black), then one drawing or reading: the window shows what a
// memory bitmap given the same drawing shows.
TEST_F(Paint, FillsKeptForLaterShowToEveryReaderAndDrawing) {
  SetOverride(PaintsOnlyIfColoured);  // no erase, no paint
  constexpr int kW = 400, kH = 300;
  using Pixels = std::vector<uint32_t>;
  // The window's pixels as each reader gets them (RGB only).
  auto byHook = [](HWND w, HDC) {
    Pixels px;
    int pw = 0, ph = 0;
    EXPECT_TRUE(PlatformTest_WindowPixels(w, px, pw, ph));
    return px;
  };
  auto byBlit = [](HWND, HDC dc) {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
    Pixels px(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + kW * kH);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
    for (uint32_t& v : px) v &= 0xFFFFFF;
    return px;
  };
  auto byScreen = [](HWND w, HDC) {
    Pixels desk, px;
    int dw = 0, dh = 0;
    EXPECT_TRUE(PlatformTest_DesktopPixels(desk, dw, dh));
    RECT r;
    GetWindowRect(w, &r);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) px.push_back(desk[size_t(r.top + y) * dw + r.left + x] & 0xFFFFFF);
    return px;
  };
  auto byGetPixel = [](HWND, HDC dc) {
    Pixels px;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        px.push_back(uint32_t(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c));
      }
    return px;
  };
  HBITMAP white = nullptr;
  {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 60, -60, 1, 32, BI_RGB};
    void* bits = nullptr;
    white = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::fill_n(static_cast<uint32_t*>(bits), 60 * 60, 0xFFFFFFu);
  }
  // Drawings after the fills: each reads what is there or keeps part of it.
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
    std::function<Pixels(HWND, HDC)> read;
  };
  const std::vector<Case> cases = {
      {"read by the test hook", [](HDC) {}, byHook},
      {"read by a blit from the window", [](HDC) {}, byBlit},
      {"read on the composed desktop", [](HDC) {}, byScreen},
      {"read pixel by pixel", [](HDC) {}, byGetPixel},
      {"inverted across all fills", [](HDC dc) { PatBlt(dc, 100, 100, 200, 100, DSTINVERT); }, byHook},
      {"a thin line xored",
       [](HDC dc) {
         SetROP2(dc, R2_XORPEN);
         HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_PEN));
         MoveToEx(dc, 0, 0, nullptr);
         LineTo(dc, kW, kH);
         SelectObject(dc, old);
       },
       byHook},
      {"a wide line",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 7, RGB(200, 200, 0));
         HGDIOBJ old = SelectObject(dc, pen);
         MoveToEx(dc, 10, 280, nullptr);
         LineTo(dc, 390, 20);
         DeleteObject(SelectObject(dc, old));
       },
       byHook},
      {"an ellipse of a hatched brush, transparent",
       [](HDC dc) {
         HBRUSH b = CreateHatchBrush(HS_DIAGCROSS, RGB(255, 255, 255));
         HGDIOBJ old = SelectObject(dc, b);
         SetBkMode(dc, TRANSPARENT);
         Ellipse(dc, 60, 60, 330, 270);
         DeleteObject(SelectObject(dc, old));
       },
       byHook},
      {"text blended over them",
       [](HDC dc) {
         SetBkMode(dc, TRANSPARENT);
         SetTextColor(dc, RGB(250, 250, 250));
         TextOut(dc, 90, 112, "Kept fills", 10);
         TextOut(dc, 230, 140, "and black", 9);
       },
       byHook},
      {"a picture blended half",
       [white](HDC dc) {
         HDC mem = CreateCompatibleDC(dc);
         HGDIOBJ old = SelectObject(mem, white);
         BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
         AlphaBlend(dc, 220, 90, 60, 60, mem, 0, 0, 60, 60, half);
         SelectObject(mem, old);
         DeleteDC(mem);
       },
       byHook},
      {"scrolled within itself", [](HDC dc) { BitBlt(dc, 20, 30, 300, 200, dc, 80, 60, SRCCOPY); }, byHook},
      {"a paint of part of it",
       [](HDC dc) {
         // The window's erase and paint of an invalidated part; on the
         // memory bitmap, the same part filled.
         const RECT part{180, 40, 380, 200};
         const COLORREF colour = RGB(10, 20, 30);
         if (HWND w = WindowFromDC(dc)) {
           Colored(w, 5, colour);
           InvalidateRect(w, &part, TRUE);
           UpdateWindow(w);
           EXPECT_EQ(g_paints[5], 1);
           SetWindowLongPtr(w, GWL_USERDATA, 0);
         } else {
           HBRUSH b = CreateSolidBrush(colour);
           FillRect(dc, &part, b);
           DeleteObject(b);
         }
       },
       byHook},
      {"single pixels set",
       [](HDC dc) {
         for (int i = 0; i < 300; i += 7) SetPixel(dc, i + 50, i, RGB(9, 9, 9));
       },
       byHook},
  };
  // The fills: red over the left part, green and blue over it and the black.
  auto fills = [](HDC dc) {
    const RECT red{0, 0, 250, 300}, green{0, 0, 120, 120}, blue{150, 150, 350, 250};
    HBRUSH r = CreateSolidBrush(kRed), g = CreateSolidBrush(kGreen), b = CreateSolidBrush(kBlue);
    FillRect(dc, &red, r);
    FillRect(dc, &green, g);
    FillRect(dc, &blue, b);
    DeleteObject(r);
    DeleteObject(g);
    DeleteObject(b);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the window must show: the same drawing on a memory bitmap, black first.
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP ref = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, ref);
    fills(mem);
    c.draw(mem);
    Pixels want(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + kW * kH);
    for (uint32_t& v : want) v &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(ref);
    // The window, its message loop not run in between: nothing composed it.
    HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, kW, kH);
    ValidateRect(w, nullptr);  // its first paint left out: a paint is only what a case asks for
    HDC dc = GetDC(w);
    fills(dc);
    c.draw(dc);
    auto same = [&want](const Pixels& got) -> testing::AssertionResult {
      if (got.size() != want.size()) return testing::AssertionFailure() << got.size() << " pixels";
      size_t wrong = 0, first = 0;
      for (size_t i = got.size(); i-- > 0;)
        if (got[i] != want[i]) ++wrong, first = i;
      if (!wrong) return testing::AssertionSuccess();
      char what[96];
      snprintf(what, sizeof what, "%zu pixels differ, the first at (%zu, %zu): %06x for %06x", wrong, first % kW,
               first / kW, got[first], want[first]);
      return testing::AssertionFailure() << what;
    };
    EXPECT_TRUE(same(c.read(w, dc)));
    ReleaseDC(w, dc);
    // Whatever is left is written when the desktop is composed.
    EXPECT_TRUE(same(byScreen(w, nullptr)));
    DestroyWindow(w);
    PlatformTest_RunUntilIdle();
  }
  DeleteObject(white);
}

// A window made hidden has no pixels until it first shows: drawing on its
// DC meanwhile goes nowhere, and once shown it is painted whole at the size
// it shows at, however often it was resized before.
TEST_F(Paint, AWindowResizedWhileNeverShownIsPaintedWholeWhenItShows) {
  SetOverride(PaintsOnlyIfColoured);
  HWND w = Colored(MakeTop("LogWnd", WS_POPUP, 10, 10, 700, 500), 1, kRed);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ClientPixel(w, 5, 5), CLR_INVALID);
  HDC dc = GetDC(w);
  RECT r{0, 0, 50, 50};
  FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
  ReleaseDC(w, dc);
  SetWindowPos(w, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(w, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(w, SW_SHOWNA);
  PlatformTest_RunUntilIdle();
  std::vector<uint32_t> px;
  int pw = 0, ph = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(w, px, pw, ph));
  ASSERT_EQ(pw, 900);
  ASSERT_EQ(ph, 600);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF0000u), 900 * 600);
  // Hidden again, it keeps its pixels.
  ShowWindow(w, SW_HIDE);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 5, 5), kRed);
  DestroyWindow(w);
}

// Another thread invalidates while the window paints, after its
// BeginPaint: that part is painted again, whether the paint came from the
// message loop or from UpdateWindow; a procedure that never validates still
// gets one WM_PAINT only.
HWND g_midPaintTarget = nullptr;
LRESULT InvalidatedMidPaint(HWND hwnd, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_PAINT) return 0;
  *handled = true;
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  if (++g_paints[3] == 1) std::thread([] { InvalidateRect(g_midPaintTarget, nullptr, FALSE); }).join();
  EndPaint(hwnd, &ps);
  return 0;
}
LRESULT NeverValidates(HWND, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_PAINT) return 0;
  *handled = true;
  ++g_paints[4];
  return 0;
}

TEST_F(Paint, AnInvalidationDuringThePaintIsPaintedNextAndANonValidatingProcedureIsNotRepainted) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  PlatformTest_RunUntilIdle();
  g_midPaintTarget = w;
  SetOverride(InvalidatedMidPaint);
  for (bool byUpdateWindow : {false, true}) {
    SCOPED_TRACE(byUpdateWindow ? "UpdateWindow" : "message loop");
    g_paints[3] = 0;
    InvalidateRect(w, nullptr, FALSE);
    if (byUpdateWindow) {
      UpdateWindow(w);
      RECT u;
      EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    }
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(g_paints[3], 2);
  }
  SetOverride(NeverValidates);
  for (bool byUpdateWindow : {false, true}) {
    g_paints[4] = 0;
    InvalidateRect(w, nullptr, FALSE);
    if (byUpdateWindow) UpdateWindow(w);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(g_paints[4], 1);
  }
}

TEST_F(Paint, ClipChildrenKeepsParentOffChildren) {
  struct Case {
    DWORD parent_style;
    COLORREF child_after_parent_dc;
    int child_repaints;
  } cases[] = {{WS_CLIPCHILDREN, kGreen, 0}, {0, kBlue, 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.parent_style);
    SetOverride(FillPainter);
    HWND p = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE | c.parent_style, 0, 0, 200, 200), 3, kBlue);
    HWND ch = Colored(MakeChild(p, WS_VISIBLE, 50, 50, 40, 40), 4, kGreen);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(PlatformTest_ClientPixel(ch, 5, 5), kGreen);
    EXPECT_EQ(PlatformTest_ClientPixel(p, 5, 5), kBlue);
    g_paints[4] = 0;
    // Invalidating the parent repaints the child only when the parent does not clip it.
    InvalidateRect(p, nullptr, TRUE);
    PlatformTest_RunUntilIdle();
    EXPECT_EQ(g_paints[4], c.child_repaints);
    EXPECT_EQ(PlatformTest_ClientPixel(ch, 5, 5), kGreen);
    // Drawing on the parent's DC covers the child only without WS_CLIPCHILDREN.
    HDC dc = GetDC(p);
    RECT all{0, 0, 200, 200};
    HBRUSH br = CreateSolidBrush(kBlue);
    FillRect(dc, &all, br);
    DeleteObject(br);
    ReleaseDC(p, dc);
    EXPECT_EQ(PlatformTest_ClientPixel(ch, 5, 5), c.child_after_parent_dc);
    DestroyWindow(p);
  }
}

TEST_F(Paint, OverlappingSiblingsClipWithClipSiblings) {
  SetOverride(FillPainter);
  HWND p = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 200), 1, kBlue);
  // The older sibling is above the newer one.
  HWND high = Colored(MakeChild(p, WS_VISIBLE | WS_CLIPSIBLINGS, 30, 30, 50, 50, 2), 3, kGreen);
  HWND low = Colored(MakeChild(p, WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 50, 50, 1), 2, kRed);
  PlatformTest_RunUntilIdle();
  InvalidateRect(low, nullptr, TRUE);
  PlatformTest_RunUntilIdle();
  // The lower sibling's repaint does not cover the upper one.
  EXPECT_EQ(PlatformTest_ClientPixel(high, 5, 5), kGreen);
  EXPECT_EQ(PlatformTest_ClientPixel(low, 5, 5), kRed);
  // Hiding the upper sibling repaints what it covered.
  ShowWindow(high, SW_HIDE);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ClientPixel(low, 45, 45), kRed);
  EXPECT_EQ(PlatformTest_ClientPixel(p, 75, 75), kBlue);
}

TEST_F(Paint, WindowRegionClipsPaintingAndClicks) {
  SetOverride(FillPainter);
  HWND below = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 600, 600), 1, kBlue);
  HWND w = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 300, 300, 100, 100), 2, kRed);
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ScreenPixel(370, 310), kRed);
  SetWindowRgn(w, CreateRectRgn(0, 0, 50, 100), TRUE);
  g_fill[2] = kGreen;
  PlatformTest_RunUntilIdle();
  EXPECT_EQ(PlatformTest_ClientPixel(w, 10, 10), kGreen);
  EXPECT_EQ(PlatformTest_ClientPixel(w, 70, 10), kRed);  // outside the shape: not painted
  EXPECT_EQ(PlatformTest_ScreenPixel(310, 310), kGreen);
  EXPECT_EQ(PlatformTest_ScreenPixel(370, 310), kBlue);  // the window below shows through
  ClearLog();
  PlatformTest_Click(310, 310);
  PlatformTest_Click(370, 310);
  PlatformTest_RunUntilIdle();
  std::vector<HWND> downs;
  for (auto& e : Log())
    if (e.msg == WM_LBUTTONDOWN) downs.push_back(e.hwnd);
  EXPECT_EQ(downs, (std::vector<HWND>{w, below}));
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w, r), SIMPLEREGION);
  RECT box;
  GetRgnBox(r, &box);
  EXPECT_EQ(box.right, 50);
  DeleteObject(r);
}

// Children of a shaped window paint only inside its shape: a child the
// shape holds whole, across one band or several, paints all of itself; a
// child reaching past a notch or across a gap paints only the part inside.
TEST_F(Paint, ChildrenPaintInsideTheirParentsShape) {
  SetOverride(FillPainter);
  const struct Shape {
    std::vector<RECT> parts;  // the shape: the union of these
    struct Child {
      RECT r;
      POINT in;   // a point of the child inside the shape (parent client coordinates)
      POINT out;  // one outside it; x < 0 for none
    };
    std::vector<Child> children;
  } shapes[] = {
      // A plus: the corners (40 x 40) cut away.
      {{{0, 40, 200, 160}, {40, 0, 160, 200}},
       {{{60, 60, 140, 140}, {100, 100}, {-1, -1}},  // in the middle band
        {{50, 10, 150, 190}, {100, 15}, {-1, -1}},   // down the upright, through three bands
        {{10, 10, 70, 70}, {50, 50}, {20, 20}},      // over the top left notch
        {{30, 30, 170, 50}, {100, 35}, {35, 35}},    // along the top, into both notches
        {{150, 150, 199, 199}, {155, 155}, {190, 190}}}},
      // Two bars with a gap between them.
      {{{0, 0, 200, 80}, {0, 120, 200, 200}},
       {{{50, 60, 150, 140}, {100, 70}, {100, 100}},  // across the gap
        {{50, 130, 150, 190}, {100, 150}, {-1, -1}}}},
  };
  const COLORREF colours[] = {kRed, kGreen, RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)};
  for (const Shape& shape : shapes) {
    HWND top = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200), 1, kBlue);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& p : shape.parts) {
      HRGN part = CreateRectRgnIndirect(&p);
      CombineRgn(rgn, rgn, part, RGN_OR);
      DeleteObject(part);
    }
    SetWindowRgn(top, rgn, TRUE);
    std::vector<HWND> made;
    for (size_t i = 0; i < shape.children.size(); ++i) {
      const RECT& r = shape.children[i].r;
      made.push_back(Colored(MakeChild(top, WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top, 2 + (int)i),
                             2 + (int)i, colours[i]));
    }
    PlatformTest_RunUntilIdle();
    for (size_t i = 0; i < shape.children.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& c = shape.children[i];
      // Painted again alone, as a paint DC of its own.
      InvalidateRect(made[i], nullptr, TRUE);
      PlatformTest_RunUntilIdle();
      EXPECT_EQ(colours[i], PlatformTest_ClientPixel(top, c.in.x, c.in.y));
      if (c.out.x >= 0) {
        EXPECT_NE(colours[i], PlatformTest_ClientPixel(top, c.out.x, c.out.y));
      }
    }
    DestroyWindow(top);
  }
}

LRESULT CaptionEverywhere(HWND, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_NCHITTEST) return 0;
  *handled = true;
  return HTCAPTION;
}

TEST_F(Paint, CaptionDragMovesWindow) {
  struct Case {
    bool own_hit_test;
    DWORD style;
    POINT grab;
  } cases[] = {{true, WS_POPUP | WS_VISIBLE, {120, 120}}, {false, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {150, 110}}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.own_hit_test);
    SetOverride(c.own_hit_test ? CaptionEverywhere : nullptr);
    HWND w = MakeTop("LogWnd", c.style, 100, 100, 200, 150);
    PlatformTest_RunUntilIdle();
    ClearLog();
    PlatformTest_MouseDown(c.grab.x, c.grab.y);
    PlatformTest_RunUntilIdle();
    PlatformTest_MouseMove(c.grab.x + 10, c.grab.y + 5);
    PlatformTest_MouseMove(c.grab.x + 30, c.grab.y + 40);
    PlatformTest_MouseUp(c.grab.x + 30, c.grab.y + 40);
    PlatformTest_RunUntilIdle();
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 130);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 200);
    bool nc_down = false, moved = false, entered = false, exited = false;
    for (auto& e : Log()) {
      nc_down |= e.msg == WM_NCLBUTTONDOWN && e.wp == HTCAPTION;
      moved |= e.msg == WM_MOVE;
      entered |= e.msg == WM_ENTERSIZEMOVE;
      exited |= e.msg == WM_EXITSIZEMOVE;
      EXPECT_NE(e.msg, (UINT)WM_LBUTTONDOWN);
    }
    EXPECT_TRUE(nc_down && moved && entered && exited);
    // The window moves on the screen too.
    POINT p{50, 50};
    ClientToScreen(w, &p);
    EXPECT_EQ(PlatformTest_ScreenPixel(p.x, p.y), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(WindowFromPoint(p), w);
    DestroyWindow(w);
  }
}

TEST_F(Paint, FrameGeometryAndMapping) {
  HWND w = MakeTop("LogWnd", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 200);
  RECT cr, wr;
  GetClientRect(w, &cr);
  GetWindowRect(w, &wr);
  int frame = GetSystemMetrics(SM_CXFRAME), cap = GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(cr.right, 300 - 2 * frame);
  EXPECT_EQ(cr.bottom, 200 - 2 * frame - cap);
  RECT adj{0, 0, cr.right, cr.bottom};
  AdjustWindowRect(&adj, WS_OVERLAPPEDWINDOW, FALSE);
  EXPECT_EQ(adj.right - adj.left, 300);
  EXPECT_EQ(adj.bottom - adj.top, 200);
  POINT pt{0, 0};
  ClientToScreen(w, &pt);
  EXPECT_EQ(pt.x, 100 + frame);
  EXPECT_EQ(pt.y, 50 + frame + cap);
  HWND c = MakeChild(w, WS_VISIBLE | WS_BORDER, 10, 20, 50, 50);
  POINT q{0, 0};
  MapWindowPoints(c, w, &q, 1);
  EXPECT_EQ(q.x, 11);
  EXPECT_EQ(q.y, 21);
  EXPECT_EQ(WindowFromPoint(POINT{pt.x + 15, pt.y + 25}), c);
  EXPECT_EQ(ChildWindowFromPoint(w, POINT{15, 25}), c);
  EXPECT_EQ(ChildWindowFromPoint(w, POINT{200, 100}), w);
  PlatformTest_RunUntilIdle();
  // The default frame: the caption in the active caption colour.
  EXPECT_EQ(PlatformTest_ScreenPixel(200, 50 + frame + 2), GetSysColor(COLOR_ACTIVECAPTION));
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(200, 50 + frame + 2)), HTCAPTION);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(101, 120)), HTLEFT);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(200, 120)), HTCLIENT);
}

TEST_F(Paint, LayeredWindowsBlendWithConstantAlphaAndColourKey) {
  SetOverride(FillPainter);
  Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400), 1, kBlue);
  HWND w = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, WS_EX_LAYERED), 2, kRed);
  PlatformTest_RunUntilIdle();
  // A layered window without attributes shows nothing yet.
  EXPECT_EQ(PlatformTest_ScreenPixel(20, 20), kBlue);
  ASSERT_TRUE(SetLayeredWindowAttributes(w, 0, 128, LWA_ALPHA));
  EXPECT_EQ(PlatformTest_ScreenPixel(20, 20), RGB(128, 0, 127));
  ASSERT_TRUE(SetLayeredWindowAttributes(w, kRed, 255, LWA_COLORKEY));
  EXPECT_EQ(PlatformTest_ScreenPixel(20, 20), kBlue);
  BYTE a;
  DWORD f;
  EXPECT_TRUE(GetLayeredWindowAttributes(w, nullptr, &a, &f));
  EXPECT_EQ(f, (DWORD)LWA_COLORKEY);
  HWND plain = MakeTop("LogWnd", WS_POPUP, 0, 0, 10, 10);
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 10, LWA_ALPHA));
  // Dropping WS_EX_LAYERED makes the window plain and opaque again.
  SetWindowLong(w, GWL_EXSTYLE, 0);
  EXPECT_EQ(PlatformTest_ScreenPixel(20, 20), kRed);
}

// The screen is composed again only where windows were drawn into; after
// every kind of change it shows exactly what composing the whole desktop
// from scratch gives.
TEST_F(Paint, ComposingOnlyWhatChangedShowsWhatAFullCompositionShows) {
  SetOverride(FillPainter);
  HWND back = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200), 1, kBlue);
  HWND mid = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 50, 200, 150, WS_EX_LAYERED), 2, kGreen);
  HWND front = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 20, 20, 60, 60), 3, kRed);
  HWND hidden = Colored(MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 5, 5, 20, 20), 4, kBlue);
  SetWindowPos(hidden, back, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // fully covered by back
  ASSERT_TRUE(SetLayeredWindowAttributes(mid, 0, 100, LWA_ALPHA));
  PlatformTest_RunUntilIdle();
  HDC open = nullptr;
  auto repaint = [](HWND w, int i, COLORREF c) {
    g_fill[i] = c;
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"first frame", [] {}},
      {"nothing changed", [] {}},
      {"back repainted", [&] { repaint(back, 1, RGB(10, 20, 30)); }},
      {"see-through window repainted", [&] { repaint(mid, 2, RGB(200, 100, 0)); }},
      {"covered window repainted", [&] { repaint(hidden, 4, kGreen); }},
      {"drawn through a DC still open", [&] {
         open = GetDC(front);
         RECT r{0, 0, 10, 10};
         FillRect(open, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
       }},
      {"moved", [&] { SetWindowPos(front, nullptr, 150, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
      {"colour key", [&] { SetLayeredWindowAttributes(mid, RGB(200, 100, 0), 255, LWA_COLORKEY); }},
      {"hidden", [&] { ShowWindow(front, SW_HIDE); }},
  };
  for (auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    std::vector<uint32_t> shown, full;
    int w1, h1, w2, h2;
    ASSERT_TRUE(PlatformTest_PresentAndScreenshot(shown, w1, h1));
    ASSERT_TRUE(PlatformTest_DesktopPixels(full, w2, h2));
    ASSERT_EQ(w1, w2);
    ASSERT_EQ(h1, h2);
    size_t diff = 0;
    for (size_t i = 0; i < shown.size(); ++i) diff += shown[i] != full[i];
    EXPECT_EQ(diff, 0u);
  }
  ReleaseDC(front, open);
}

TEST_F(Paint, EraseNowAndDesktopDump) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 0, 0, 64, 32);
  PlatformTest_RunUntilIdle();
  ClearLog();
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ERASENOW);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].msg, (UINT)WM_ERASEBKGND);
  ClearLog();
  PlatformTest_RunUntilIdle();
  ASSERT_EQ(Log().size(), 1u);  // the paint is still due
  EXPECT_EQ(Log()[0].msg, (UINT)WM_PAINT);
  std::string path = std::string(testing::TempDir()) + "user_desktop_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(PlatformTest_SaveDesktopPng(path.c_str()));
  std::ifstream f(path, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  std::string wpath = std::string(testing::TempDir()) + "user_window_" + std::to_string(getpid()) + ".png";
  EXPECT_TRUE(PlatformTest_SaveWindowPng(w, wpath.c_str()));
  std::vector<uint32_t> px;
  int pw, ph;
  ASSERT_TRUE(PlatformTest_WindowPixels(w, px, pw, ph));
  EXPECT_EQ(pw, 64);
  EXPECT_EQ(ph, 32);
  std::remove(path.c_str());
  std::remove(wpath.c_str());
}

}  // namespace

namespace {

// What a DC's state reads as, for comparing a paint DC with a new one.
struct DcAttrs {
  COLORREF text, bk, dc_brush, dc_pen;
  int bk_mode, rop2, map_mode, stretch, fill, extra, clip_rgn;
  UINT align;
  HGDIOBJ pen, brush, font;
  POINT vp, win, brush_org, cur;
  RECT clip_box;
  BOOL restored;
  bool operator==(const DcAttrs& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};

DcAttrs ReadAttrs(HDC dc) {
  DcAttrs a;
  std::memset(&a, 0, sizeof a);
  a.text = GetTextColor(dc);
  a.bk = GetBkColor(dc);
  a.dc_brush = SetDCBrushColor(dc, RGB(1, 2, 3));
  SetDCBrushColor(dc, a.dc_brush);
  a.dc_pen = SetDCPenColor(dc, RGB(4, 5, 6));
  SetDCPenColor(dc, a.dc_pen);
  a.bk_mode = GetBkMode(dc);
  a.rop2 = GetROP2(dc);
  a.map_mode = GetMapMode(dc);
  a.stretch = GetStretchBltMode(dc);
  a.fill = GetPolyFillMode(dc);
  a.extra = GetTextCharacterExtra(dc);
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  a.clip_rgn = GetClipRgn(dc, r);
  DeleteObject(r);
  a.align = GetTextAlign(dc);
  a.pen = GetCurrentObject(dc, OBJ_PEN);
  a.brush = GetCurrentObject(dc, OBJ_BRUSH);
  a.font = GetCurrentObject(dc, OBJ_FONT);
  GetViewportOrgEx(dc, &a.vp);
  GetWindowOrgEx(dc, &a.win);
  GetBrushOrgEx(dc, &a.brush_org);
  GetCurrentPositionEx(dc, &a.cur);
  GetClipBox(dc, &a.clip_box);
  a.restored = RestoreDC(dc, -1);  // no state saved in a new DC
  return a;
}

// Draws with whatever the DC holds: its pen, brush, font, colours, modes,
// origins, current position and clip.
void DrawWithDefaults(HDC dc) {
  PatBlt(dc, 0, 0, 120, 60, WHITENESS);
  Rectangle(dc, 4, 4, 50, 30);
  LineTo(dc, 100, 50);
  TextOut(dc, 60, 8, "Ag", 2);
  RECT r{70, 35, 110, 55};
  FillRect(dc, &r, (HBRUSH)GetStockObject(DC_BRUSH));
}

int g_dc_paint;           // 0: the paint that changes everything, 1: the one that draws
DcAttrs g_paint_attrs;    // what the drawing paint found
HDC g_paint_dcs[2];
HGDIOBJ g_leftovers[4];   // font, pen, brush, clip region the first paint selects

LRESULT StatePainter(HWND hwnd, UINT msg, WPARAM, LPARAM, bool* handled) {
  if (msg != WM_PAINT) return 0;
  *handled = true;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  g_paint_dcs[g_dc_paint] = dc;
  if (g_dc_paint == 0) {
    SaveDC(dc);  // left unrestored
    SelectObject(dc, g_leftovers[0]);
    SelectObject(dc, g_leftovers[1]);
    SelectObject(dc, g_leftovers[2]);
    SelectClipRgn(dc, (HRGN)g_leftovers[3]);
    IntersectClipRect(dc, 0, 0, 80, 40);
    SetTextColor(dc, RGB(200, 0, 0));
    SetBkColor(dc, RGB(0, 200, 200));
    SetBkMode(dc, TRANSPARENT);
    SetROP2(dc, R2_XORPEN);
    SetMapMode(dc, MM_TEXT + 1);  // remembered only
    SetStretchBltMode(dc, HALFTONE);
    SetPolyFillMode(dc, WINDING);
    SetTextAlign(dc, TA_RIGHT | TA_BOTTOM);
    SetTextCharacterExtra(dc, 3);
    SetDCBrushColor(dc, RGB(10, 20, 30));
    SetDCPenColor(dc, RGB(40, 50, 60));
    SetViewportOrgEx(dc, 7, 3, nullptr);
    SetWindowOrgEx(dc, -2, -5, nullptr);
    SetBrushOrgEx(dc, 3, 1, nullptr);
    MoveToEx(dc, 30, 40, nullptr);
    DrawWithDefaults(dc);
  } else {
    g_paint_attrs = ReadAttrs(dc);
    DrawWithDefaults(dc);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

}  // namespace

// Window DCs are made for every paint and may be used again once released:
// a paint after one that selected, set, clipped and moved everything (and
// left it so) must find a new DC's state and draw the pixels a new memory
// DC draws.
TEST_F(Paint, EachPaintFindsANewDCsState) {
  HWND w = MakeTop("LogWnd", WS_POPUP | WS_VISIBLE, 100, 100, 120, 60);
  PlatformTest_RunUntilIdle();
  g_leftovers[0] = CreateFont(30, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
  g_leftovers[1] = CreatePen(PS_SOLID, 5, RGB(0, 160, 0));
  g_leftovers[2] = CreateSolidBrush(RGB(0, 0, 160));
  g_leftovers[3] = CreateRectRgn(10, 10, 60, 50);
  SetOverride(StatePainter);
  for (g_dc_paint = 0; g_dc_paint < 2; ++g_dc_paint) {
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
  }
  SetOverride(nullptr);

  Canvas mem(120, 60, 0);  // a memory DC over black pixels, as a new window surface
  const DcAttrs fresh = ReadAttrs(mem.dc);
  DrawWithDefaults(mem.dc);

  EXPECT_TRUE(g_paint_attrs == fresh);
  EXPECT_EQ(g_paint_attrs.text, fresh.text);
  EXPECT_EQ(g_paint_attrs.font, fresh.font);
  EXPECT_EQ(g_paint_attrs.cur.x, fresh.cur.x);
  EXPECT_EQ(g_paint_attrs.clip_box.right, fresh.clip_box.right);
  EXPECT_EQ(g_paint_attrs.restored, FALSE);
  EXPECT_NE(g_paint_dcs[0], g_paint_dcs[1]);  // a released DC's handle stays dead
  EXPECT_EQ(GetObjectType(g_paint_dcs[0]), 0u);

  std::vector<uint32_t> px;
  int pw = 0, ph = 0;
  ASSERT_TRUE(PlatformTest_WindowPixels(w, px, pw, ph));
  ASSERT_EQ(pw, 120);
  ASSERT_EQ(ph, 60);
  int differ = 0;
  for (int i = 0; i < pw * ph; ++i)
    if ((px[i] & 0xFFFFFF) != mem.at(i % pw, i / pw)) ++differ;
  EXPECT_EQ(differ, 0);

  for (HGDIOBJ o : g_leftovers) DeleteObject(o);
  DestroyWindow(w);
}
