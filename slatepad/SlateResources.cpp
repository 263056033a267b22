// Images the whiteboard library takes from its own resources. Until the
// library's resource table exists, icon 1137 (the stamp of the icon tool) is
// drawn here: a red marker pin on a transparent ground; so are the tab
// strip's bitmaps.
#include "DrawObj.h"

HICON SlateLoadIcon(UINT id)
{
    if (id != 1137)
        return nullptr;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP color = CreateCompatibleBitmap(screen, 32, 32);
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, nullptr);
    ReleaseDC(nullptr, screen);
    // Mask: white (transparent) everywhere but the pin.
    HGDIOBJ old = SelectObject(mem, mask);
    PatBlt(mem, 0, 0, 32, 32, WHITENESS);
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(mem, GetStockObject(BLACK_PEN));
    Ellipse(mem, 6, 2, 26, 22);
    POINT tip[3] = {{10, 18}, {22, 18}, {16, 31}};
    Polygon(mem, tip, 3);
    // Colour: black where transparent, the pin in red with a light centre.
    SelectObject(mem, color);
    PatBlt(mem, 0, 0, 32, 32, BLACKNESS);
    HBRUSH red = CreateSolidBrush(RGB(214, 40, 40));
    HPEN dark = CreatePen(PS_SOLID, 1, RGB(120, 16, 16));
    SelectObject(mem, red);
    SelectObject(mem, dark);
    Ellipse(mem, 6, 2, 26, 22);
    Polygon(mem, tip, 3);
    HBRUSH light = CreateSolidBrush(RGB(250, 210, 210));
    SelectObject(mem, light);
    SelectObject(mem, GetStockObject(NULL_PEN));
    Ellipse(mem, 11, 6, 18, 13);
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBrush);
    SelectObject(mem, old);
    DeleteObject(red);
    DeleteObject(dark);
    DeleteObject(light);
    DeleteDC(mem);
    ICONINFO ii = {};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

namespace {

// The shared tooltip's bitmaps, 20 rows high: 195 the left cap (16 wide),
// 196 the ground under the text (1 wide), 194 the right cap (8 wide); a pale
// band with a border closed at the caps.
HBITMAP TooltipBitmap(UINT id)
{
    const int w = id == 195 ? 16 : id == 194 ? 8 : 1;
    const bool cap = id != 196, left = id == 195;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, 20);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < w; ++x) {
            const int outer = left ? x : w - 1 - x;
            const bool edge = y == 0 || y == 19 || (cap && outer == 0);
            auto mix = [&](int a, int b) { return a + (b - a) * y / 19; };
            SetPixel(mem, x, y, edge ? RGB(150, 138, 96) : RGB(255, mix(253, 238), mix(236, 200)));
        }
    SelectObject(mem, old);
    DeleteDC(mem);
    return bmp;
}

}  // namespace

// Bitmaps 1021 (a hot tab), 1022 (a tab) and 1032 (the toolbar ground):
// 1 x 23 vertical gradients, stretched by their users; 194, 195 and 196
// for the shared tooltip.
HBITMAP SlateLoadBitmap(UINT id)
{
    if (id >= 194 && id <= 196)
        return TooltipBitmap(id);
    COLORREF top, bottom;
    switch (id) {
    case 1021: top = RGB(232, 242, 252); bottom = RGB(178, 206, 236); break;
    case 1022: top = RGB(252, 252, 252); bottom = RGB(214, 214, 214); break;
    case 1032: top = RGB(246, 246, 246); bottom = RGB(208, 208, 208); break;
    default: return nullptr;
    }
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 1, 23);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, bmp);
    for (int y = 0; y < 23; ++y) {
        auto mix = [&](int a, int b) { return a + (b - a) * y / 22; };
        SetPixel(mem, 0, y,
                 RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                     mix(GetBValue(top), GetBValue(bottom))));
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    return bmp;
}
