// Images the whiteboard library takes from its own resources: its resource
// table (the prompt box, the send box's ground, the skin scroll bar, the
// board's cursors and the icon tool's stamp) and the tab strip's bitmaps,
// drawn here.
#include "DrawObj.h"

#include <new>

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

// ---- the dialog controls' table -------------------------------------------

#include "SlateResources.h"
#include "PageStore.h"

#include "restable.h"

#include <functional>
#include <vector>

namespace {

// The bytes of a 24-bit BMP file of w x h from fill(x, y).
std::vector<BYTE> BmpBytes(int w, int h, const std::function<COLORREF(int, int)>& fill)
{
    const int stride = (w * 3 + 3) & ~3;
    std::vector<BYTE> f(54 + (size_t)stride * h);
    auto put = [&](size_t o, DWORD v, int n) {
        for (int i = 0; i < n; ++i)
            f[o + i] = (BYTE)(v >> (8 * i));
    };
    f[0] = 'B', f[1] = 'M';
    put(2, (DWORD)f.size(), 4), put(10, 54, 4), put(14, 40, 4), put(18, (DWORD)w, 4), put(22, (DWORD)h, 4);
    put(26, 1, 2), put(28, 24, 2), put(34, (DWORD)stride * h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = fill(x, y);
            const size_t o = 54 + (size_t)(h - 1 - y) * stride + (size_t)x * 3;
            f[o] = GetBValue(c), f[o + 1] = GetGValue(c), f[o + 2] = GetRValue(c);
        }
    return f;
}

int Mix(int a, int b, int t, int n)
{
    return n ? a + (b - a) * t / n : a;
}

COLORREF Gradient(COLORREF top, COLORREF bottom, int y, int h)
{
    return RGB(Mix(GetRValue(top), GetRValue(bottom), y, h - 1), Mix(GetGValue(top), GetGValue(bottom), y, h - 1),
               Mix(GetBValue(top), GetBValue(bottom), y, h - 1));
}

// Inside a rounded rectangle of w x h with corner radius r.
bool InRounded(int x, int y, int w, int h, int r)
{
    const int cx = x < r ? r - 1 : x >= w - r ? w - r : x, cy = y < r ? r - 1 : y >= h - r ? h - r : y;
    const int dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

const COLORREF kRed = RGB(255, 0, 0);  // the transparent colour of the box's buttons

// 1029: the prompt box, a pale blue card with a darker title band.
COLORREF PromptGround(int x, int y)
{
    if (x == 0 || y == 0 || x == 259 || y == 99)
        return RGB(86, 122, 170);
    if (y < 30)
        return Gradient(RGB(214, 228, 246), RGB(176, 200, 232), y, 30);
    return Gradient(RGB(250, 252, 255), RGB(226, 236, 248), y - 30, 70);
}

// 1024: the send box's ground, 330 x 120: a title band over a pale body,
// framed in the whiteboard's blue.
COLORREF SendBoxGround(int x, int y)
{
    if (x == 0 || y == 0 || x == 329 || y == 119)
        return RGB(86, 122, 170);
    if (y < 30)
        return Gradient(RGB(214, 228, 246), RGB(176, 200, 232), y, 30);
    if (y == 30)
        return RGB(150, 176, 214);
    return Gradient(RGB(250, 252, 255), RGB(222, 232, 246), y - 31, 89);
}

// 1025 and 1026: a 55 x 21 rounded button, red outside its corners.
COLORREF AnswerButton(int x, int y, bool hot)
{
    if (!InRounded(x, y, 55, 21, 4))
        return kRed;
    if (!InRounded(x - 1, y, 55, 21, 4) || !InRounded(x + 1, y, 55, 21, 4) || y == 0 || y == 20)
        return RGB(96, 128, 176);
    return hot ? Gradient(RGB(255, 255, 255), RGB(200, 222, 250), y, 21)
               : Gradient(RGB(246, 248, 252), RGB(208, 218, 234), y, 21);
}

// 1027 and 1028: a 20 x 20 round close box with a cross, red outside it.
COLORREF CloseBox(int x, int y, bool hot)
{
    const int dx = 2 * x - 19, dy = 2 * y - 19;
    if (dx * dx + dy * dy > 19 * 19)
        return kRed;
    const bool cross = (x >= 6 && x <= 13) && (x == y || x == 19 - y || x == y + 1 || x + 1 == 19 - y);
    if (cross)
        return RGB(255, 255, 255);
    return hot ? RGB(214, 72, 64) : RGB(120, 146, 186);
}

// 1018: the skin scroll bar's parts, 15 x 15 squares in nine columns (up,
// down, thumb, track of a vertical bar; left, right, thumb, track of a
// horizontal one; the corner) and three rows (normal, hover, pressed), in
// the whiteboard's blue.
COLORREF ScrollPart(int x, int y)
{
    const int column = x / 15, px = x % 15, state = y / 15, py = y % 15;
    const COLORREF faces[3] = {RGB(214, 226, 244), RGB(232, 240, 252), RGB(176, 198, 230)};
    const COLORREF thumbs[3] = {RGB(170, 194, 228), RGB(190, 212, 240), RGB(132, 164, 210)};
    const bool edge = px == 0 || px == 14 || py == 0 || py == 14;
    if (column == 8)
        return RGB(226, 234, 246);
    if (column == 3 || column == 7)  // tracks
        return column == 3 ? (px == 0 || px == 14 ? RGB(196, 210, 232) : RGB(240, 244, 250))
                           : (py == 0 || py == 14 ? RGB(196, 210, 232) : RGB(240, 244, 250));
    if (column == 2 || column == 6) {  // thumbs with a grip in the middle
        if (edge)
            return RGB(96, 128, 176);
        const bool grip = column == 2 ? (py >= 5 && py <= 9 && py % 2 == 1 && px > 3 && px < 11)
                                      : (px >= 5 && px <= 9 && px % 2 == 1 && py > 3 && py < 11);
        return grip ? RGB(72, 100, 150) : thumbs[state];
    }
    // Arrows: a triangle pointing up, down, left or right.
    if (edge)
        return RGB(120, 146, 186);
    int a = 0, b = 0;  // along the arrow's direction and across it
    switch (column) {
    case 0: a = py, b = px; break;
    case 1: a = 14 - py, b = px; break;
    case 4: a = px, b = py; break;
    default: a = 14 - px, b = py; break;
    }
    return a >= 5 && a <= 9 && b >= 7 - (a - 5) && b <= 7 + (a - 5) ? RGB(40, 64, 110) : faces[state];
}

}  // namespace

BOOL RegisterSlateResources()
{
    static const bool registered = [] {
        // Never destroyed: lookups may come until the process ends. Kept in
        // static storage rather than on the heap, so that it stays reachable.
        alignas(ResourceTable) static unsigned char storage[sizeof(ResourceTable)];
        auto* t = new (storage) ResourceTable(NULL);
        static const DLGITEMDEF kPromptItems[] = {
            {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 30, 44, 40, 14},
            {"Button", "", IDC_PROMPT_CLOSE, BS_PUSHBUTTON, 0, 150, 3, 14, 14},
            {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 100, 44, 40, 14},
            {"Static", "Static", IDC_PROMPT_MESSAGE, SS_CENTER, 0, 4, 24, 165, 16},
            {"Static", "title", IDC_PROMPT_TITLE, SS_LEFT, 0, 3, 3, 140, 12},
        };
        static const DLGDEF kPrompt = {WS_POPUP | DS_SETFONT, 0, 0, 0, 173, 62, "", "\xE5\xAE\x8B\xE4\xBD\x93", 9,
                                       kPromptItems, (int)(sizeof kPromptItems / sizeof kPromptItems[0]), NULL};
        t->Dialog(IDD_PROMPT_BOX, kPrompt);
        auto bitmap = [t](UINT id, int w, int h, const std::function<COLORREF(int, int)>& fill) {
            std::vector<BYTE> bytes = BmpBytes(w, h, fill);
            t->Bitmap(id, bytes.data(), (DWORD)bytes.size());
        };
        bitmap(IDB_PROMPT_BACK, 260, 100, PromptGround);
        bitmap(IDB_FILESEND_BACK, 330, 120, SendBoxGround);
        bitmap(IDB_PROMPT_BUTTON, 55, 21, [](int x, int y) { return AnswerButton(x, y, false); });
        bitmap(IDB_PROMPT_BUTTON_HOT, 55, 21, [](int x, int y) { return AnswerButton(x, y, true); });
        bitmap(IDB_PROMPT_CLOSE, 20, 20, [](int x, int y) { return CloseBox(x, y, false); });
        bitmap(IDB_PROMPT_CLOSE_HOT, 20, 20, [](int x, int y) { return CloseBox(x, y, true); });
        bitmap(IDB_SKIN_SCROLL, 135, 45, ScrollPart);
        // Drawn by the skin generator with the program's other skins, in
        // the program's folder.
        const std::string res = WBProgramFolder() + "skins\\res\\";
        t->CursorFile(IDC_WB_DRAW, (res + "1036.cur").c_str())
            .CursorFile(IDC_WB_ERASE, (res + "1520.cur").c_str())
            .CursorFile(IDC_WB_SELECT, (res + "1521.cur").c_str())
            .IconFile(IDI_WB_STAMP, (res + "1137.ico").c_str());
        return true;
    }();
    return registered;
}
