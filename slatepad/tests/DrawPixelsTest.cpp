// Drawing objects in a 32-bit memory DC: the pixels of each rule.
#include "DrawObj.h"
#include "WBView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255);

// A white 32-bit memory DC.
class Canvas {
public:
    explicit Canvas(int w = 200, int h = 200) : m_w(w), m_h(h)
    {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateDIBSection(m_dc, &bi, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        m_old = SelectObject(m_dc, m_bmp);
        PatBlt(m_dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    bool Blank() const
    {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (At(x, y) != kWhite)
                    return false;
        return true;
    }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                n += At(x, y) == c;
        return n;
    }
    // The pixels of rectangle r as a list, for comparing two drawings.
    std::vector<COLORREF> Block(RECT r) const
    {
        std::vector<COLORREF> v;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                v.push_back(At(x, y));
        return v;
    }

private:
    int m_w, m_h;
    HDC m_dc;
    HBITMAP m_bmp;
    HGDIOBJ m_old;
    void* m_bits = nullptr;
};

void Outline(CDrawObj& o, int x0, int y0, int x1, int y1, BYTE width = 1, BYTE style = 0)
{
    BYTE b[22];
    COLORREF c = kRed;
    memcpy(b, &c, 4);
    b[4] = style;
    b[5] = width;
    int v[4] = {x0, y0, x1, y1};
    memcpy(b + 6, v, 16);
    o.SetData(b, 22);
}

void Fill(CDrawObj& o, int l, int t, int r, int bt, BYTE fill)
{
    BYTE b[21];
    COLORREF c = kRed;
    memcpy(b, &c, 4);
    b[4] = fill;
    int v[4] = {l, t, r, bt};
    memcpy(b + 5, v, 16);
    o.SetData(b, 21);
}

TEST(DrawPixels, LineAndRectangleEdges)
{
    Canvas c;
    CLineObj line(1);
    Outline(line, 10, 10, 20, 10);
    line.Draw(c.dc());
    for (int x = 10; x < 20; ++x)
        EXPECT_EQ(c.At(x, 10), kRed) << x;
    EXPECT_EQ(c.At(20, 10), kWhite);  // the end pixel stays out

    Canvas r;
    CRectObj rect(1);
    Outline(rect, 10, 10, 20, 20);
    rect.Draw(r.dc());
    EXPECT_EQ(r.At(10, 10), kRed);
    EXPECT_EQ(r.At(20, 20), kRed);
    EXPECT_EQ(r.At(15, 10), kRed);
    EXPECT_EQ(r.At(20, 15), kRed);
    EXPECT_EQ(r.At(20, 10), kWhite);  // top-right: each stroke leaves out its end
    EXPECT_EQ(r.At(10, 20), kWhite);  // bottom-left
    EXPECT_EQ(r.At(15, 15), kWhite);
    EXPECT_EQ(r.Count(kRed), 4 * 10 - 2);
}

TEST(DrawPixels, FillsAndNothingForUnknownStyles)
{
    Canvas c;
    CRectfillObj f(1);
    Fill(f, 10, 10, 20, 20, 0);
    f.Draw(c.dc());
    EXPECT_EQ(c.At(10, 10), kRed);
    EXPECT_EQ(c.At(19, 19), kRed);
    EXPECT_EQ(c.At(20, 20), kWhite);
    EXPECT_EQ(c.Count(kRed), 100);

    Canvas none;
    CRectfillObj f7(1);
    Fill(f7, 10, 10, 20, 20, 7);
    f7.Draw(none.dc());
    CRectObj s5(1);
    Outline(s5, 10, 10, 20, 20, 1, 5);
    s5.Draw(none.dc());
    CPolyObj empty(1);
    empty.Draw(none.dc());
    EXPECT_TRUE(none.Blank());
}

TEST(DrawPixels, HatchFollowsTheObjectWhateverTheViewport)
{
    // The brush origin makes the hatch start at the object's own corner,
    // also under a negative viewport origin.
    std::vector<COLORREF> first;
    struct {
        int left, top, vx, vy;
    } places[] = {{5, 5, 0, 0}, {6, 9, 0, 0}, {40, 33, -3, -7}, {13, 2, -11, 5}};
    for (auto& p : places) {
        Canvas c;
        SetViewportOrgEx(c.dc(), p.vx, p.vy, nullptr);
        CEllipsefillObj e(1);
        Fill(e, p.left, p.top, p.left + 24, p.top + 24, 3);  // diagonal cross
        e.Draw(c.dc());
        // GetPixel reads logical coordinates: the object's own rectangle.
        std::vector<COLORREF> px = c.Block(RECT{p.left, p.top, p.left + 24, p.top + 24});

        if (first.empty())
            first = px;
        else
            EXPECT_EQ(px, first) << p.left << "," << p.top << " viewport " << p.vx << "," << p.vy;
    }
    int red = 0;
    for (COLORREF v : first)
        red += v == kRed;
    EXPECT_GT(red, 50);
    EXPECT_LT(red, 24 * 24 / 2);  // a hatch, not a solid fill
}

TEST(DrawPixels, PolylinesPolygonsAndHandles)
{
    BYTE b[10 + 24];
    COLORREF red = kRed;
    memcpy(b, &red, 4);
    b[4] = 0;
    b[5] = 1;
    DWORD n = 3;
    memcpy(b + 6, &n, 4);
    int pts[6] = {10, 10, 50, 10, 10, 50};
    memcpy(b + 10, pts, 24);
    Canvas open, closed;
    CPenObj pen(1);
    pen.SetData(b, sizeof(b));
    pen.Draw(open.dc());
    CPolyObj poly(1);
    poly.SetData(b, sizeof(b));
    poly.Draw(closed.dc());
    EXPECT_EQ(open.At(30, 10), kRed);
    EXPECT_EQ(open.At(10, 30), kWhite);  // no closing side
    EXPECT_EQ(closed.At(10, 30), kRed);  // closed back to point 0
    EXPECT_EQ(closed.At(30, 30), kRed);

    Canvas h;
    CRectObj rect(1);
    rect.SetPosition(RECT{20, 20, 60, 60});
    rect.DrawHandles(h.dc());
    EXPECT_EQ(h.At(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(h.At(24, 24), RGB(0, 0, 0));
    EXPECT_EQ(h.At(25, 25), kWhite);
    EXPECT_EQ(h.Count(RGB(0, 0, 0)), 8 * 100);
    rect.DrawHandles(h.dc());
    EXPECT_TRUE(h.Blank());  // inverting twice restores
}

TEST(DrawPixels, ZoomHalvesCoordinatesAndTheArrowHead)
{
    Canvas full, half, ref;
    CArrowObj a(1);
    Outline(a, 20, 100, 180, 100);
    a.Draw(full.dc());
    a.DrawZoomed(half.dc(), 1, 2);
    CArrowObj small(1);
    Outline(small, 10, 50, 90, 50);
    small.Draw(ref.dc());
    EXPECT_EQ(half.At(30, 50), kRed);
    EXPECT_EQ(half.At(95, 50), kWhite);
    EXPECT_LT(half.Count(kRed), full.Count(kRed));
    // The head at half size: narrower than the same arrow drawn at 1:1.
    EXPECT_LT(half.Count(kRed), ref.Count(kRed));
    a.DrawZoomed(half.dc(), 1, 0);  // a denominator of 0 draws nothing more
    Canvas vert;
    CArrowObj v(1);
    Outline(v, 50, 10, 50, 90);
    v.Draw(vert.dc());
    EXPECT_EQ(vert.At(50, 80), kRed);
    EXPECT_EQ(vert.At(48, 73), kRed);  // the head's filled triangle
    EXPECT_EQ(vert.At(52, 73), kRed);
    EXPECT_EQ(vert.At(45, 75), kWhite);
    Canvas dot;
    CArrowObj same(1);
    Outline(same, 30, 30, 30, 30);
    same.Draw(dot.dc());  // no direction: the shaft only, no crash
}

TEST(DrawPixels, TextHeightComesFromTheBox)
{
    Canvas c, ref;
    CTextObj t(1);
    LOGFONT lf = {};
    lf.lfHeight = -99;  // not used for drawing
    strcpy(lf.lfFaceName, "VelmoraTestFixed");
    t.SetFont(&lf);
    COLORREF red = kRed;
    t.SetColor(&red);
    t.SetPosition(RECT{10, 10, 190, 54});  // 44 pixels, two lines: height 20
    t.SetText("AB\rCD");
    t.Draw(c.dc());
    lf.lfHeight = 20;
    HFONT f = CreateFontIndirect(&lf);
    HGDIOBJ old = SelectObject(ref.dc(), f);
    SetTextColor(ref.dc(), kRed);
    SetBkMode(ref.dc(), TRANSPARENT);
    RECT r{10, 10, 190, 54};
    DrawText(ref.dc(), "AB\rCD", 5, &r, 0);
    SelectObject(ref.dc(), old);
    DeleteObject(f);
    EXPECT_GT(c.Count(kRed), 0);
    EXPECT_EQ(c.Block(RECT{0, 0, 200, 200}), ref.Block(RECT{0, 0, 200, 200}));

    Canvas huge;
    CTextObj h(1);
    h.SetFont(&lf);
    h.SetText("W");
    h.SetPosition(RECT{0, 0, 100, 0x7FFFFFF0});  // hostile box: no giant glyph work
    h.Draw(huge.dc());
}

TEST(DrawPixels, EllipseAndRoundedCornersFollowTheirOutlines)
{
    // The ellipse object draws one full arc; it lies within a pixel of the
    // drawing layer's own ellipse outline.
    Canvas arc, ell;
    CEllipseObj e(1);
    Outline(e, 20, 30, 170, 120);
    e.Draw(arc.dc());
    HGDIOBJ ob = SelectObject(ell.dc(), GetStockObject(NULL_BRUSH));
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HGDIOBJ op = SelectObject(ell.dc(), pen);
    Ellipse(ell.dc(), 20, 30, 170, 120);
    SelectObject(ell.dc(), op);
    SelectObject(ell.dc(), ob);
    DeleteObject(pen);
    auto near = [](const Canvas& a, const Canvas& b) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                if (a.At(x, y) != kRed)
                    continue;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx)
                        found = b.At(x + dx, y + dy) == kRed;
                if (!found)
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(near(arc, ell));
    EXPECT_TRUE(near(ell, arc));
    Canvas rr;
    CRoundrectObj round(1);
    Outline(round, 20, 20, 120, 120);
    round.Draw(rr.dc());
    EXPECT_EQ(rr.At(20, 20), kWhite);  // the corner is cut
    EXPECT_EQ(rr.At(70, 20), kRed);
    EXPECT_EQ(rr.At(20, 70), kRed);
    EXPECT_GT(rr.Count(kRed), 4 * 80);
}

TEST(DrawPixels, IconStamp)
{
    Canvas c;
    CIconObj i(1);
    i.SetIcon(1137, POINT{50, 60});
    i.Draw(c.dc());
    EXPECT_GT(c.Count(kWhite), 200 * 200 - 32 * 32);  // drawn within its 32 x 32
    EXPECT_FALSE(c.Blank());
    Canvas none;
    CIconObj unknown(1);
    unknown.SetIcon(4242, POINT{0, 0});
    unknown.Draw(none.dc());
    EXPECT_TRUE(none.Blank());
}

// The board's cursors are the resource table's (the skin folder's files),
// not the system cursors they fall back to, with their hot spots.
TEST(DrawPixels, BoardCursorsFromTheResourceTable)
{
    const struct {
        UINT id;
        LPCSTR fallback;
        DWORD hotX, hotY;
    } cursors[] = {{1036, IDC_CROSS, 1, 30}, {1520, IDC_NO, 5, 25}, {1521, IDC_ARROW, 15, 15}};
    for (const auto& c : cursors) {
        HCURSOR h = WBLoadCursor(c.id);
        ASSERT_NE(h, nullptr) << c.id;
        EXPECT_EQ(WBLoadCursor(c.id), h) << c.id;  // loaded once
        EXPECT_NE(h, LoadCursor(nullptr, c.fallback)) << c.id << ": skins/res/" << c.id << ".cur missing?";
        ICONINFO ii = {};
        ASSERT_TRUE(GetIconInfo(h, &ii)) << c.id;
        EXPECT_FALSE(ii.fIcon) << c.id;
        EXPECT_EQ(ii.xHotspot, c.hotX) << c.id;
        EXPECT_EQ(ii.yHotspot, c.hotY) << c.id;
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
    }
}

}  // namespace
