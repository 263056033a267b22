// The window system's own cursors and icons, drawn once at 32 x 32 with the
// GDI: arrow, I-beam, hand, sizing arrows, wait and cross; application,
// stop, question, warning and information icons.
#include <cstring>
#include <map>
#include <vector>

#include "../gdi/gdi_internal.h"
#include "user_internal.h"

namespace veluser {

namespace {

// Draws a shape twice: on the mask (black where it covers) and on the colour plane.
struct Canvas {
  HDC mask, color;
  HBITMAP mb, cb;
  HGDIOBJ om, oc;
  Canvas() {
    mask = CreateCompatibleDC(nullptr);
    color = CreateCompatibleDC(nullptr);
    mb = CreateBitmap(32, 32, 1, 1, nullptr);
    cb = CreateBitmap(32, 32, 1, 32, nullptr);
    om = SelectObject(mask, mb);
    oc = SelectObject(color, cb);
    RECT all{0, 0, 32, 32};
    FillRect(mask, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    FillRect(color, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
  }
  void Poly(const POINT* p, int n, COLORREF fill, COLORREF edge) { Shape(fill, edge, [&](HDC d) { Polygon(d, p, n); }); }
  void Oval(int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
    Shape(fill, edge, [&](HDC d) { Ellipse(d, l, t, r, b); });
  }
  void Box(int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
    Shape(fill, edge, [&](HDC d) { Rectangle(d, l, t, r, b); });
  }
  template <class F>
  void Shape(COLORREF fill, COLORREF edge, F draw) {
    HGDIOBJ b1 = SelectObject(mask, GetStockObject(BLACK_BRUSH)), p1 = SelectObject(mask, GetStockObject(BLACK_PEN));
    draw(mask);
    SelectObject(mask, b1);
    SelectObject(mask, p1);
    HBRUSH br = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ b2 = SelectObject(color, br), p2 = SelectObject(color, pen);
    draw(color);
    SelectObject(color, b2);
    SelectObject(color, p2);
    DeleteObject(br);
    DeleteObject(pen);
  }
  void Text(const char* s, COLORREF c, int height) {
    HFONT f = CreateFont(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ of = SelectObject(color, f);
    SetBkMode(color, TRANSPARENT);
    SetTextColor(color, c);
    RECT r{0, 0, 32, 32};
    DrawText(color, s, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(color, of);
    DeleteObject(f);
  }
  HICON Make(bool cursor, int hx, int hy) {
    SelectObject(mask, om);
    SelectObject(color, oc);
    DeleteDC(mask);
    DeleteDC(color);
    ICONINFO ii{!cursor, (DWORD)hx, (DWORD)hy, mb, cb};
    HICON h = CreateIconIndirect(&ii);
    DeleteObject(mb);
    DeleteObject(cb);
    return h;
  }
};

const COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

HICON Draw(UINT id, bool cursor) {
  Canvas c;
  int hx = 0, hy = 0;
  if (cursor) {
    switch (id) {
      case 32513: {  // I-beam
        c.Box(15, 4, 17, 28, kBlack, kBlack);
        c.Box(11, 3, 21, 5, kBlack, kBlack);
        c.Box(11, 27, 21, 29, kBlack, kBlack);
        hx = 16, hy = 16;
        break;
      }
      case 32515: {  // cross
        c.Box(15, 2, 17, 30, kBlack, kBlack);
        c.Box(2, 15, 30, 17, kBlack, kBlack);
        hx = hy = 16;
        break;
      }
      case 32514: {  // wait: an hourglass
        POINT p[] = {{8, 3}, {24, 3}, {17, 16}, {24, 29}, {8, 29}, {15, 16}};
        c.Poly(p, 6, kWhite, kBlack);
        hx = hy = 16;
        break;
      }
      case 32642: case 32643: case 32644: case 32645: case 32646: {  // sizing arrows
        POINT h[] = {{2, 16}, {8, 10}, {8, 14}, {24, 14}, {24, 10}, {30, 16}, {24, 22}, {24, 18}, {8, 18}, {8, 22}};
        POINT v[] = {{16, 2}, {22, 8}, {18, 8}, {18, 24}, {22, 24}, {16, 30}, {10, 24}, {14, 24}, {14, 8}, {10, 8}};
        if (id == 32644 || id == 32646) c.Poly(h, 10, kWhite, kBlack);
        if (id == 32645 || id == 32646) c.Poly(v, 10, kWhite, kBlack);
        if (id == 32642 || id == 32643) {
          POINT d[10];
          for (int i = 0; i < 10; ++i) {
            int x = h[i].x - 16, y = h[i].y - 16;
            // rotate by 45 degrees (approximately, integer)
            d[i] = id == 32642 ? POINT{16 + (x - y) * 7 / 10, 16 + (x + y) * 7 / 10}
                               : POINT{16 + (x + y) * 7 / 10, 16 + (y - x) * 7 / 10};
          }
          c.Poly(d, 10, kWhite, kBlack);
        }
        hx = hy = 16;
        break;
      }
      case 32649: {  // hand: a pointing finger
        c.Box(12, 2, 17, 18, kWhite, kBlack);
        c.Box(8, 14, 26, 28, kWhite, kBlack);
        hx = 14, hy = 2;
        break;
      }
      default: {  // arrow
        POINT p[] = {{0, 0}, {0, 21}, {5, 16}, {9, 25}, {12, 24}, {8, 15}, {15, 15}};
        c.Poly(p, 7, kWhite, kBlack);
        break;
      }
    }
    return c.Make(true, hx, hy);
  }
  switch (id) {
    case 32513:  // stop
      c.Oval(1, 1, 31, 31, RGB(0xD0, 0x10, 0x10), RGB(0x80, 0, 0));
      c.Text("X", kWhite, 18);
      break;
    case 32514:  // question
    case 32516:  // information
      c.Oval(1, 1, 31, 31, kWhite, RGB(0, 0, 0x80));
      c.Text(id == 32514 ? "?" : "i", RGB(0, 0, 0xC0), 22);
      break;
    case 32515: {  // warning
      POINT p[] = {{16, 1}, {31, 29}, {1, 29}};
      c.Poly(p, 3, RGB(0xFF, 0xE0, 0x00), kBlack);
      c.Text("!", kBlack, 18);
      break;
    }
    default:  // application: a small window
      c.Box(2, 4, 30, 28, kWhite, kBlack);
      c.Box(2, 4, 30, 9, RGB(0, 0, 0x80), kBlack);
      break;
  }
  return c.Make(false, 16, 16);
}

}  // namespace

namespace {
std::map<UINT, HICON>& Cache() {
  static std::map<UINT, HICON> cache;
  return cache;
}
}  // namespace

UINT SystemCursorId(HCURSOR cursor) {
  Guard g(UserLock());
  for (auto& e : Cache())
    if (e.second == cursor && (e.first & 1)) return e.first / 2;
  return 0;
}

HICON SystemImage(UINT id, bool cursor) {
  auto& cache = Cache();
  {
    Guard g(UserLock());
    auto it = cache.find(id * 2 + cursor);
    if (it != cache.end()) return it->second;
  }
  HICON h = Draw(id, cursor);
  Guard g(UserLock());
  auto it = cache.find(id * 2 + cursor);
  if (it != cache.end()) {
    DestroyIcon(h);
    return it->second;
  }
  cache[id * 2 + cursor] = h;
  velgdi::MarkIconShared(h);
  return h;
}

}  // namespace veluser

namespace veluser {

// A cursor's pixels for the screen: colour cursors through their mask,
// monochrome ones from their AND and XOR planes (an inverting pixel shows
// black, as no screen here inverts under a pointer).
bool CursorPixels(HCURSOR cursor, std::vector<uint32_t>& argb, int& width, int& height, int& hotX, int& hotY) {
  ICONINFO ii{};
  if (!cursor || !GetIconInfo(cursor, &ii)) return false;
  BITMAP bm{};
  bool ok = ii.hbmMask && GetObject(ii.hbmMask, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0;
  if (ok) {
    width = bm.bmWidth;
    height = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    hotX = (int)ii.xHotspot, hotY = (int)ii.yHotspot;
    // Both planes read whole as 32-bit rows, top-down (a pixel at a time
    // took the GDI lock twice per pixel).
    HDC mem = CreateCompatibleDC(nullptr);
    auto rows = [&](HBITMAP b, int lines, std::vector<uint32_t>& out) {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof bi.bmiHeader;
      bi.bmiHeader.biWidth = width;
      bi.bmiHeader.biHeight = -lines;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 32;
      bi.bmiHeader.biCompression = BI_RGB;
      out.assign((size_t)width * lines, 0);
      return GetDIBits(mem, b, 0, (UINT)lines, out.data(), &bi, DIB_RGB_COLORS) == lines;
    };
    std::vector<uint32_t> mask, color;
    ok =
        rows(ii.hbmMask, ii.hbmColor ? height : 2 * height, mask) && (!ii.hbmColor || rows(ii.hbmColor, height, color));
    if (ok) {
      const size_t n = (size_t)width * height;
      argb.assign(n, 0);
      for (size_t i = 0; i < n; ++i) {
        const bool andBit = (mask[i] & 0xFFFFFFu) != 0;
        if (ii.hbmColor) {
          if (!andBit) argb[i] = 0xFF000000u | (color[i] & 0xFFFFFFu);
        } else {
          const bool xorBit = (mask[n + i] & 0xFFFFFFu) != 0;
          if (!andBit)
            argb[i] = xorBit ? 0xFFFFFFFFu : 0xFF000000u;
          else if (xorBit)
            argb[i] = 0xFF000000u;
        }
      }
    }
    DeleteDC(mem);
  }
  if (ii.hbmMask) DeleteObject(ii.hbmMask);
  if (ii.hbmColor) DeleteObject(ii.hbmColor);
  return ok;
}

}  // namespace veluser

// A monochrome cursor from its two planes, each row padded to a whole WORD
// as Windows lays them out: where AND is 1 the screen shows through (XOR 1
// inverts it there), where AND is 0 XOR gives black or white.
HCURSOR WINAPI CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const VOID* pvANDPlane,
                            const VOID* pvXORPlane) {
  if (nWidth <= 0 || nHeight <= 0 || !pvANDPlane || !pvXORPlane) return nullptr;
  const size_t stride = (size_t)((nWidth + 15) / 16) * 2, plane = stride * (size_t)nHeight;
  // The mask bitmap holds the AND plane over the XOR plane.
  std::vector<BYTE> bits(plane * 2);
  std::memcpy(bits.data(), pvANDPlane, plane);
  std::memcpy(bits.data() + plane, pvXORPlane, plane);
  HBITMAP mask = CreateBitmap(nWidth, nHeight * 2, 1, 1, bits.data());
  if (!mask) return nullptr;
  ICONINFO ii{FALSE, (DWORD)xHotSpot, (DWORD)yHotSpot, mask, nullptr};
  HICON cursor = CreateIconIndirect(&ii);
  DeleteObject(mask);
  return (HCURSOR)cursor;
}
