// The 13 drawing-object classes: their blobs, creation by the mouse and
// drawing.
#include "DrawObj.h"

#include "SlateModule.h"
#include "SlateResources.h"
#include "afxwin.h"
#include "WBProtocol.h"
#include "platform_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using wbproto::Get32;
using wbproto::Put32;

RECT NormRect(LONG l, LONG t, LONG r, LONG b)
{
    return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Selects a pen (and optionally a brush) into a DC for one drawing and puts
// the previous ones back, deleting what it made.
class GdiScope {
public:
    GdiScope(HDC dc, HPEN pen, HBRUSH brush = nullptr) : m_dc(dc), m_pen(pen), m_brush(brush)
    {
        if (m_pen)
            m_oldPen = SelectObject(dc, m_pen);
        if (m_brush)
            m_oldBrush = SelectObject(dc, m_brush);
    }
    ~GdiScope()
    {
        if (m_pen) {
            SelectObject(m_dc, m_oldPen);
            DeleteObject(m_pen);
        }
        if (m_brush) {
            SelectObject(m_dc, m_oldBrush);
            DeleteObject(m_brush);
        }
    }
    bool ok() const { return m_pen != nullptr; }

private:
    HDC m_dc;
    HPEN m_pen;
    HBRUSH m_brush;
    HGDIOBJ m_oldPen = nullptr, m_oldBrush = nullptr;
};

// The outline pen of an object at scale num/den, or NULL for a style
// outside 0-4.
HPEN OutlinePen(BYTE style, BYTE width, COLORREF c, int num, int den)
{
    int s = PenStyleFromIndex(style);
    if (s < 0)
        return nullptr;
    int64_t w = int64_t(width) * num / den;
    w = std::max<int64_t>(1, std::min<int64_t>(w, 4096));
    return CreatePen(s, int(w), c);
}

// The brush of a filled shape (solid for fill 0, else a hatch), or NULL for
// a fill mode without a hatch.
HBRUSH FillBrush(BYTE fill, COLORREF c)
{
    if (fill == 0)
        return CreateSolidBrush(c);
    int h = HatchFromIndex(fill);
    return h < 0 ? nullptr : CreateHatchBrush(h, c);
}

void Stroke(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void SetFillOrigin(HDC dc, const RECT& r)
{
    POINT vp = {0, 0};
    GetViewportOrgEx(dc, &vp);
    // The remainder takes the dividend's sign.
    SetBrushOrgEx(dc, int((int64_t(vp.x) + r.left) % 8), int((int64_t(vp.y) + r.top) % 8), nullptr);
}

}  // namespace

// ---- lines and arrows -----------------------------------------------------

IMPLEMENT_SERIAL(CLineObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CArrowObj, CDrawObj, 0)

CLineObj::CLineObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 1;
}
CArrowObj::CArrowObj(DWORD id) : CLineObj(id)
{
    m_dwType = 2;
}

BOOL CLineObj::Intersects(const RECT& r)
{
    if (m_nPoints < 2)
        return FALSE;
    return SegmentTouchesRect(r, m_pPoints[0], m_pPoints[1], m_bPenWidth);
}

BOOL CLineObj::HitTest(POINT p)
{
    if (m_nPoints < 2)
        return FALSE;
    return SegmentTouchesRect(RECT{p.x - 1, p.y - 1, p.x + 1, p.y + 1}, m_pPoints[0], m_pPoints[1], m_bPenWidth);
}

int CLineObj::OnLButtonDown(POINT p)
{
    if (m_nPoints || m_bCreating)
        return DRAW_GOES_ON;
    POINT pts[2] = {p, p};
    if (!SetPointArray(pts, 2)) {
        m_bCreating = FALSE;
        return DRAW_DROPPED;
    }
    m_bCreating = TRUE;
    return DRAW_GOES_ON;
}

int CLineObj::OnMouseMove(POINT p)
{
    PointsMoved();
    if (m_nPoints >= 2)
        m_pPoints[1] = p;
    return DRAW_GOES_ON;
}

int CLineObj::OnLButtonUp(POINT p)
{
    PointsMoved();
    if (m_nPoints >= 2)
        m_pPoints[1] = p;
    m_bCreating = FALSE;
    return DRAW_FINISHED;
}

void CLineObj::SetData(const BYTE* b, DWORD size)
{
    if (!b || size != 22)
        return;
    m_clr = Get32(b);
    m_bPenStyle = b[4];
    m_bPenWidth = b[5];
    POINT pts[2] = {{ClampCoord(int32_t(Get32(b + 6))), ClampCoord(int32_t(Get32(b + 10)))},
                    {ClampCoord(int32_t(Get32(b + 14))), ClampCoord(int32_t(Get32(b + 18)))}};
    SetPointArray(pts, 2);
}

DWORD CLineObj::GetData(BYTE* b, DWORD size)
{
    if (size == 0)
        return 22;
    if (!b || size < 22 || m_nPoints < 2)
        return 0;
    Put32(b, m_clr);
    b[4] = m_bPenStyle;
    b[5] = m_bPenWidth;
    Put32(b + 6, DWORD(m_pPoints[0].x));
    Put32(b + 10, DWORD(m_pPoints[0].y));
    Put32(b + 14, DWORD(m_pPoints[1].x));
    Put32(b + 18, DWORD(m_pPoints[1].y));
    return 22;
}

void CLineObj::GetBoundRect(RECT* out)
{
    if (!out)
        return;
    if (m_nPoints < 2) {
        *out = RECT{0, 0, 0, 0};
        return;
    }
    const RECT r = NormRect(m_pPoints[0].x, m_pPoints[0].y, m_pPoints[1].x, m_pPoints[1].y);
    *out = RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

void CLineObj::DrawScaled(HDC dc, int num, int den)
{
    if (m_nPoints < 2)
        return;
    GdiScope g(dc, OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den));
    if (!g.ok())
        return;
    Stroke(dc, ScaleCoord(m_pPoints[0].x, num, den), ScaleCoord(m_pPoints[0].y, num, den),
           ScaleCoord(m_pPoints[1].x, num, den), ScaleCoord(m_pPoints[1].y, num, den));
}

void CArrowObj::DrawScaled(HDC dc, int num, int den)
{
    if (m_nPoints < 2)
        return;
    HPEN pen = OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den);
    if (!pen)
        return;
    GdiScope g(dc, pen, CreateSolidBrush(m_clr));
    // The angle comes from the unscaled points; the tip and the head from
    // the scaled ones.
    double dx = double(m_pPoints[1].x) - m_pPoints[0].x, dy = double(m_pPoints[1].y) - m_pPoints[0].y;
    LONG x0 = ScaleCoord(m_pPoints[0].x, num, den), y0 = ScaleCoord(m_pPoints[0].y, num, den);
    LONG x1 = ScaleCoord(m_pPoints[1].x, num, den), y1 = ScaleCoord(m_pPoints[1].y, num, den);
    if (dx == 0 && dy == 0) {
        // No direction: the shaft only.
        Stroke(dc, x0, y0, x1, y1);
        return;
    }
    double theta = std::atan(dy / dx);  // +-pi/2 for a vertical arrow through the infinite quotient
    double len = double(ScaleCoord(LONG(m_bPenWidth) * 20, num, den));
    const double c = 0.1963495375;
    POINT P, Q;
    if (m_pPoints[1].x < m_pPoints[0].x) {
        theta = -theta;
        P = {LONG(x1 + std::trunc(len * std::cos(theta - c))), LONG(y1 - std::trunc(len * std::sin(theta - c)))};
        Q = {LONG(x1 + std::trunc(len * std::cos(theta + c))), LONG(y1 - std::trunc(len * std::sin(theta + c)))};
    } else {
        P = {LONG(x1 - std::trunc(len * std::cos(theta - c))), LONG(y1 - std::trunc(len * std::sin(theta - c)))};
        Q = {LONG(x1 - std::trunc(len * std::cos(theta + c))), LONG(y1 - std::trunc(len * std::sin(theta + c)))};
    }
    Stroke(dc, x0, y0, (P.x + Q.x) / 2, (P.y + Q.y) / 2);
    POINT tri[3] = {P, Q, {x1, y1}};
    Polygon(dc, tri, 3);
}

// ---- rectangle-like shapes ------------------------------------------------

IMPLEMENT_SERIAL(CRectObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CRectfillObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CRoundrectObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CRoundrectfillObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CEllipseObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CEllipsefillObj, CDrawObj, 0)

CRectObj::CRectObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 3;
}
CRectfillObj::CRectfillObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 4;
}
CRoundrectObj::CRoundrectObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 5;
}
CRoundrectfillObj::CRoundrectfillObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 6;
}
CEllipseObj::CEllipseObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 7;
}
CEllipsefillObj::CEllipsefillObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 8;
}

namespace {

// The normalised rectangle of points 0 and 4 at scale num/den.
RECT ScaledCorners(const POINT* p, int num, int den)
{
    return NormRect(ScaleCoord(p[0].x, num, den), ScaleCoord(p[0].y, num, den), ScaleCoord(p[4].x, num, den),
                    ScaleCoord(p[4].y, num, den));
}

}  // namespace

void CRectObj::DrawScaled(HDC dc, int num, int den)
{
    if (m_nPoints < 5)
        return;
    GdiScope g(dc, OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den));
    if (!g.ok())
        return;
    LONG x0 = ScaleCoord(m_pPoints[0].x, num, den), y0 = ScaleCoord(m_pPoints[0].y, num, den);
    LONG x4 = ScaleCoord(m_pPoints[4].x, num, den), y4 = ScaleCoord(m_pPoints[4].y, num, den);
    // Each stroke leaves out its end pixel.
    Stroke(dc, x0, y0, x4, y0);
    Stroke(dc, x0, y0, x0, y4);
    Stroke(dc, x4, y4, x4, y0);
    Stroke(dc, x4, y4, x0, y4);
}

void CRoundrectObj::DrawScaled(HDC dc, int num, int den)
{
    if (m_nPoints < 5)
        return;
    GdiScope g(dc, OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den));
    if (!g.ok())
        return;
    RECT r = ScaledCorners(m_pPoints, num, den);
    LONG l = r.left, t = r.top, rt = r.right, b = r.bottom;
    LONG rx = (rt - l) / 10, ry = (b - t) / 10;
    Stroke(dc, l + rx, t, rt - rx, t);
    Stroke(dc, l + rx, b, rt - rx, b);
    Stroke(dc, l, t + ry, l, b - ry);
    Stroke(dc, rt, t + ry, rt, b - ry);
    Arc(dc, l, t, l + 2 * rx, t + 2 * ry, l + rx + 1, t, l, t + ry + 1);
    Arc(dc, rt - 2 * rx, t, rt, t + 2 * ry, rt, t + ry + 1, rt - rx - 1, t);
    Arc(dc, rt - 2 * rx, b - 2 * ry, rt, b, rt - rx - 1, b, rt, b - ry - 1);
    Arc(dc, l, b - 2 * ry, l + 2 * rx, b, l, b - ry - 1, l + rx + 1, b);
}

void CEllipseObj::DrawScaled(HDC dc, int num, int den)
{
    if (m_nPoints < 5)
        return;
    GdiScope g(dc, OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den));
    if (!g.ok())
        return;
    RECT r = ScaledCorners(m_pPoints, num, den);
    LONG cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
    Arc(dc, r.left, r.top, r.right, r.bottom, cx, cy, cx, cy);
}

namespace {

// A filled shape: 1-pixel solid pen in the colour and the fill brush.
template <class F> void DrawFilled(HDC dc, const POINT* pts, DWORD n, BYTE fill, COLORREF c, int num, int den, F shape)
{
    if (n < 5)
        return;
    HBRUSH brush = FillBrush(fill, c);
    if (!brush)
        return;
    RECT r = ScaledCorners(pts, num, den);
    SetFillOrigin(dc, r);
    GdiScope g(dc, CreatePen(PS_SOLID, 1, c), brush);
    shape(r);
}

}  // namespace

void CRectfillObj::DrawScaled(HDC dc, int num, int den)
{
    DrawFilled(dc, m_pPoints, m_nPoints, m_bFillMode, m_clr, num, den,
               [&](const RECT& r) { Rectangle(dc, r.left, r.top, r.right, r.bottom); });
}

void CRoundrectfillObj::DrawScaled(HDC dc, int num, int den)
{
    DrawFilled(dc, m_pPoints, m_nPoints, m_bFillMode, m_clr, num, den, [&](const RECT& r) {
        RoundRect(dc, r.left, r.top, r.right, r.bottom, (r.right - r.left) * 2 / 10, (r.bottom - r.top) * 2 / 10);
    });
}

void CEllipsefillObj::DrawScaled(HDC dc, int num, int den)
{
    DrawFilled(dc, m_pPoints, m_nPoints, m_bFillMode, m_clr, num, den,
               [&](const RECT& r) { Ellipse(dc, r.left, r.top, r.right, r.bottom); });
}

// ---- point lists ------------------------------------------------------------

namespace {

// Whether the segment a-b crosses the rectangle (Liang-Barsky clipping).
bool SegmentCrossesBox(POINT a, POINT b, double l, double t, double r, double btm)
{
    double x0 = a.x, y0 = a.y, dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double lo = 0, hi = 1;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - l, r - x0, y0 - t, btm - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double u = q[i] / p[i];
        if (p[i] < 0)
            lo = std::max(lo, u);
        else
            hi = std::min(hi, u);
        if (lo > hi)
            return false;
    }
    return true;
}

// Even-odd: whether (x, y) lies inside the closed polygon.
bool InsidePolygon(const POINT* pts, DWORD n, double x, double y)
{
    bool in = false;
    for (DWORD i = 0, j = n - 1; i < n; j = i++) {
        double yi = pts[i].y, yj = pts[j].y;
        if ((yi > y) != (yj > y)) {
            double xc = pts[i].x + (y - yi) * (double(pts[j].x) - pts[i].x) / (yj - yi);
            if (x < xc)
                in = !in;
        }
    }
    return in;
}

}  // namespace

// Whether the area of the closed polygon (alternate filling) has any part
// inside r: a vertex or an edge inside it, or r inside the polygon. Computed
// from the geometry, so hostile coordinates cost nothing.
BOOL PolygonTouchesRect(const POINT* pts, DWORD n, RECT r)
{
    if (!pts || !n)
        return FALSE;
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    if (r.left == r.right || r.top == r.bottom)
        return FALSE;
    double l = r.left, t = r.top, rt = r.right - 0.5, b = r.bottom - 0.5;
    for (DWORD i = 0; i < n; ++i) {
        POINT a = pts[i], c = pts[(i + 1) % n];
        if (SegmentCrossesBox(a, c, l, t, rt, b))
            return TRUE;
    }
    return InsidePolygon(pts, n, (l + rt) / 2, (t + b) / 2);
}

BOOL CPointListObj::Intersects(const RECT& r)
{
    if (!m_nPoints)
        return FALSE;
    RECT b = PointsBound();
    RECT u;
    UnionRect(&u, &r, &b);
    if (EqualRect(&u, &r))
        return TRUE;
    if (m_nPoints == 2)
        return SegmentTouchesRect(r, m_pPoints[0], m_pPoints[1], m_bPenWidth);
    return PolygonTouchesRect(m_pPoints, m_nPoints, r);
}

BOOL CPointListObj::HitTest(POINT p)
{
    return CDrawObj::HitTest(p);
}

void CPointListObj::GetBoundRect(RECT* out)
{
    if (out)
        *out = PointsBound();
}

BOOL CPointListObj::Grow()
{
    PointsMoved();
    DWORD cap = m_nCapacity + 10;
    POINT* p = new (std::nothrow) POINT[cap + SparePoints()];
    if (!p)
        return FALSE;
    if (m_nPoints)
        memcpy(p, m_pPoints, sizeof(POINT) * m_nPoints);
    delete[] m_pPoints;
    m_pPoints = p;
    m_nCapacity = cap;
    return TRUE;
}

void CPointListObj::SetData(const BYTE* b, DWORD size)
{
    PointsMoved();
    if (!b || size < 10)
        return;
    m_clr = Get32(b);
    m_bPenStyle = b[4];
    m_bPenWidth = b[5];
    DWORD n = Get32(b + 6);
    // 10 + 8n must be the size exactly (computed in 64 bits: no wrap).
    if (uint64_t(10) + uint64_t(n) * 8 != size)
        return;
    FreePoints();
    m_nCapacity = 0;
    if (!n)
        return;
    POINT* p = new (std::nothrow) POINT[size_t(n) + SparePoints()];
    if (!p)
        return;
    for (DWORD i = 0; i < n; ++i)
        p[i] = POINT{ClampCoord(int32_t(Get32(b + 10 + 8 * size_t(i)))),
                     ClampCoord(int32_t(Get32(b + 14 + 8 * size_t(i))))};
    m_pPoints = p;
    m_nPoints = n;
    m_nCapacity = n;
}

DWORD CPointListObj::GetData(BYTE* b, DWORD size)
{
    uint64_t need = 10 + uint64_t(m_nPoints) * 8;
    if (need > DRAW_MAX_BLOB)
        return 0;
    if (size == 0)
        return DWORD(need);
    if (!b || size < need || !m_nPoints)
        return 0;
    Put32(b, m_clr);
    b[4] = m_bPenStyle;
    b[5] = m_bPenWidth;
    Put32(b + 6, m_nPoints);
    for (DWORD i = 0; i < m_nPoints; ++i) {
        Put32(b + 10 + 8 * size_t(i), DWORD(m_pPoints[i].x));
        Put32(b + 14 + 8 * size_t(i), DWORD(m_pPoints[i].y));
    }
    return DWORD(need);
}

namespace {

// Draws the first n points of pts scaled by num/den through draw(points, n),
// in the shared scratch buffer (with room for spare points).
template <class F> void WithScaledPoints(const POINT* pts, DWORD n, DWORD spare, int num, int den, F draw)
{
    uint64_t bytes = (uint64_t(n) + spare) * sizeof(POINT);
    if (bytes > (uint64_t(1) << 31))
        return;
    ZoomPointBuffer.Lock();
    POINT* out = reinterpret_cast<POINT*>(ZoomPointBuffer.GetBuffer(size_t(bytes)));
    if (out) {
        for (DWORD i = 0; i < n; ++i)
            out[i] = POINT{ScaleCoord(pts[i].x, num, den), ScaleCoord(pts[i].y, num, den)};
        draw(out, n);
    }
    ZoomPointBuffer.Unlock();
}

}  // namespace

// An open polyline through every point: the pen polyline and the pencil stroke.
void CPointListObj::DrawScaled(HDC dc, int num, int den)
{
    if (!m_nPoints)
        return;
    GdiScope g(dc, OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den));
    if (!g.ok())
        return;
    WithScaledPoints(m_pPoints, m_nPoints, 0, num, den, [&](POINT* p, DWORD n) { Polyline(dc, p, int(n)); });
}

IMPLEMENT_SERIAL(CPolyObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CPenObj, CDrawObj, 0)
IMPLEMENT_SERIAL(CPencilObj, CDrawObj, 0)

CPolyObj::CPolyObj(DWORD id) : CPointListObj(id)
{
    m_dwType = 9;
}
CPenObj::CPenObj(DWORD id) : CPolyObj(id)
{
    m_dwType = 11;
}
CPencilObj::CPencilObj(DWORD id) : CPointListObj(id)
{
    m_dwType = 12;
}

int CPolyObj::OnLButtonDown(POINT p)
{
    PointsMoved();
    if (!m_bCreating) {
        if (m_nPoints)
            return DRAW_GOES_ON;
        FreePoints();
        m_nCapacity = 0;
        if (!Grow()) {
            m_nPoints = 0;
            return DRAW_DROPPED;
        }
        m_pPoints[0] = m_pPoints[1] = p;
        m_nPoints = 2;
        m_bCreating = TRUE;
        return DRAW_GOES_ON;
    }
    // The rubber-band point is fixed at the click and a new one starts there.
    m_nPoints++;
    if (m_nPoints >= m_nCapacity && !Grow()) {
        m_bCreating = FALSE;
        return DRAW_DROPPED;
    }
    m_pPoints[m_nPoints - 2] = m_pPoints[m_nPoints - 1] = p;
    return DRAW_GOES_ON;
}

int CPenObj::OnLButtonDown(POINT p)
{
    PointsMoved();
    if (!m_bCreating)
        return CPolyObj::OnLButtonDown(p);
    // A polyline needs no spare point: it grows when the array is full.
    if (m_nPoints >= m_nCapacity && !Grow()) {
        m_bCreating = FALSE;
        return DRAW_DROPPED;
    }
    m_nPoints++;
    m_pPoints[m_nPoints - 2] = m_pPoints[m_nPoints - 1] = p;
    return DRAW_GOES_ON;
}

int CPolyObj::OnMouseMove(POINT p)
{
    PointsMoved();
    if (m_bCreating && m_nPoints)
        m_pPoints[m_nPoints - 1] = p;
    return DRAW_GOES_ON;
}

int CPolyObj::OnLButtonUp(POINT)
{
    return DRAW_GOES_ON;
}

int CPolyObj::OnRButtonDown(POINT)
{
    PointsMoved();
    if (!m_bCreating)
        return DRAW_FINISHED;
    DWORD before = m_nPoints;
    if (m_nPoints)
        m_nPoints--;
    m_bCreating = FALSE;
    return before <= 2 ? DRAW_DROPPED : DRAW_FINISHED;
}

int CPolyObj::OnRButtonUp(POINT)
{
    return DRAW_DROPPED;
}
int CPenObj::OnRButtonUp(POINT)
{
    return DRAW_DROPPED;
}

void CPolyObj::DrawScaled(HDC dc, int num, int den)
{
    if (!m_nPoints)
        return;
    GdiScope g(dc, OutlinePen(m_bPenStyle, m_bPenWidth, m_clr, num, den));
    if (!g.ok())
        return;
    WithScaledPoints(m_pPoints, m_nPoints, 1, num, den, [&](POINT* p, DWORD n) {
        if (n == 2) {
            Stroke(dc, p[0].x, p[0].y, p[1].x, p[1].y);
        } else if (n > 2) {
            p[n] = p[0];  // closed through the spare slot
            Polyline(dc, p, int(n + 1));
        }
    });
}

void CPenObj::DrawScaled(HDC dc, int num, int den)
{
    CPointListObj::DrawScaled(dc, num, den);  // open, unlike the polygon it derives from
}

int CPencilObj::OnLButtonDown(POINT p)
{
    PointsMoved();
    if (m_nPoints || m_bCreating)
        return DRAW_GOES_ON;
    m_nCapacity = 0;
    if (!Grow()) {
        m_nPoints = 0;
        return DRAW_DROPPED;
    }
    m_pPoints[0] = p;
    m_nPoints = 1;
    m_bCreating = TRUE;
    return DRAW_GOES_ON;
}

int CPencilObj::OnMouseMove(POINT p)
{
    PointsMoved();
    if (!m_bCreating)
        return DRAW_GOES_ON;
    if (m_nPoints > 450) {
        if (m_bMsgShown)
            return DRAW_FINISHED;
        m_bMsgShown = TRUE;
        ::MessageBox(nullptr, "You are draw too long", "System Tip", MB_OK);
        m_bMsgShown = FALSE;
        return DRAW_FINISHED;
    }
    const POINT& last = m_pPoints[m_nPoints - 1];
    if (std::abs(int64_t(p.x) - last.x) + std::abs(int64_t(p.y) - last.y) <= 5)
        return DRAW_GOES_ON;
    if (m_nPoints >= m_nCapacity && !Grow()) {
        m_bCreating = FALSE;
        return DRAW_DROPPED;
    }
    m_pPoints[m_nPoints++] = p;
    return DRAW_GOES_ON;
}

int CPencilObj::OnLButtonUp(POINT p)
{
    PointsMoved();
    if (m_bCreating && m_nPoints)
        m_pPoints[m_nPoints - 1] = p;
    m_bCreating = FALSE;
    return DRAW_FINISHED;
}

// ---- text -------------------------------------------------------------------

IMPLEMENT_SERIAL(CTextObj, CDrawObj, 0)

CTextObj::CTextObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 10;
}

int CTextObj::OnLButtonDown(POINT)
{
    return DRAW_FINISHED;
}
int CTextObj::OnMouseMove(POINT)
{
    return DRAW_GOES_ON;
}
int CTextObj::OnLButtonUp(POINT)
{
    return DRAW_GOES_ON;
}
int CTextObj::OnRButtonDown(POINT)
{
    return DRAW_FINISHED;
}
int CTextObj::OnRButtonUp(POINT)
{
    return DRAW_GOES_ON;
}

void CTextObj::MoveHandle(int handle, int dx, int dy)
{
    if (handle < 0 || DWORD(handle) >= m_nPoints || m_nPoints < 8)
        return;
    CDrawObj::MoveHandle(handle, dx, dy);
    int64_t h = std::abs(int64_t(m_pPoints[4].y) - m_pPoints[0].y);
    m_font.lfHeight = LONG(std::min<int64_t>(h, INT32_MAX));
}

int CTextObj::GetLineCount() const
{
    if (m_strText.empty())
        return 1;
    int n = 1;
    for (size_t i = 0; i + 1 < m_strText.size(); ++i)
        n += m_strText[i] == '\r';
    return n;
}

namespace {

// LOGFONT as 60 bytes in the ANSI layout.
void PutFont(BYTE* b, const LOGFONT& f)
{
    Put32(b, DWORD(f.lfHeight));
    Put32(b + 4, DWORD(f.lfWidth));
    Put32(b + 8, DWORD(f.lfEscapement));
    Put32(b + 12, DWORD(f.lfOrientation));
    Put32(b + 16, DWORD(f.lfWeight));
    BYTE tail[8] = {f.lfItalic,       f.lfUnderline,     f.lfStrikeOut, f.lfCharSet,
                    f.lfOutPrecision, f.lfClipPrecision, f.lfQuality,   f.lfPitchAndFamily};
    memcpy(b + 20, tail, 8);
    memcpy(b + 28, f.lfFaceName, 32);
}

void GetFontBytes(const BYTE* b, LOGFONT& f)
{
    f.lfHeight = LONG(Get32(b));
    f.lfWidth = LONG(Get32(b + 4));
    f.lfEscapement = LONG(Get32(b + 8));
    f.lfOrientation = LONG(Get32(b + 12));
    f.lfWeight = LONG(Get32(b + 16));
    f.lfItalic = b[20];
    f.lfUnderline = b[21];
    f.lfStrikeOut = b[22];
    f.lfCharSet = b[23];
    f.lfOutPrecision = b[24];
    f.lfClipPrecision = b[25];
    f.lfQuality = b[26];
    f.lfPitchAndFamily = b[27];
    // A name without its terminator is cut to 31 bytes, on a whole character.
    const char* face = reinterpret_cast<const char*>(b + 28);
    size_t keep = strnlen(face, 32) < 32 ? 31 : velmora::AcpFit(face, 32, 31);
    memset(f.lfFaceName, 0, 32);
    memcpy(f.lfFaceName, face, keep);
}

}  // namespace

void CTextObj::SetData(const BYTE* b, DWORD size)
{
    if (!b || size < 82)
        return;
    m_clr = Get32(b);
    GetFontBytes(b + 4, m_font);
    WORD len = WORD(b[64] | (b[65] << 8));
    RECT r{ClampCoord(int32_t(Get32(b + 66))), ClampCoord(int32_t(Get32(b + 70))), ClampCoord(int32_t(Get32(b + 74))),
           ClampCoord(int32_t(Get32(b + 78)))};
    SetPosition(NormRect(r.left, r.top, r.right, r.bottom));
    // Any text whose blob is exactly 82 + its length is kept (long texts too).
    if (size == 82u + len)
        m_strText.assign(reinterpret_cast<const char*>(b + 82), len);
}

DWORD CTextObj::GetData(BYTE* b, DWORD size)
{
    size_t len = std::min<size_t>(m_strText.size(), 0xFFFF);
    DWORD need = DWORD(82 + len);
    if (size == 0)
        return need;
    if (!b || size < need || m_nPoints < 5)
        return 0;
    Put32(b, m_clr);
    PutFont(b + 4, m_font);
    b[64] = BYTE(len);
    b[65] = BYTE(len >> 8);
    Put32(b + 66, DWORD(m_pPoints[0].x));
    Put32(b + 70, DWORD(m_pPoints[0].y));
    Put32(b + 74, DWORD(m_pPoints[4].x));
    Put32(b + 78, DWORD(m_pPoints[4].y));
    memcpy(b + 82, m_strText.data(), len);
    return need;
}

void CTextObj::DrawScaled(HDC dc, int num, int den)
{
    if (m_nPoints < 5)
        return;
    // The height on screen comes from the box, not from the stored font.
    int64_t h = std::abs(int64_t(m_pPoints[4].y) - m_pPoints[0].y - 4) / GetLineCount();
    h = h * num / den;
    const int64_t kMaxHeight = 2000;  // no giant glyphs from a hostile box
    LOGFONT lf = m_font;
    lf.lfFaceName[31] = 0;
    lf.lfHeight = LONG(std::min(h, kMaxHeight));
    HFONT font = CreateFontIndirect(&lf);
    if (!font)
        return;
    RECT r = ScaledCorners(m_pPoints, num, den);
    HGDIOBJ old = SelectObject(dc, font);
    COLORREF oldText = SetTextColor(dc, m_clr);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawText(dc, m_strText.c_str(), int(m_strText.size()), &r, 0);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldText);
    SelectObject(dc, old);
    DeleteObject(font);
}

// ---- icon -------------------------------------------------------------------

IMPLEMENT_SERIAL(CIconObj, CDrawObj, 0)

CIconObj::CIconObj(DWORD id) : CDrawObj(id)
{
    m_dwType = 13;
}

int CIconObj::HitTestHandle(POINT)
{
    return -1;
}
int CIconObj::OnLButtonDown(POINT)
{
    return DRAW_FINISHED;
}
int CIconObj::OnMouseMove(POINT)
{
    return DRAW_FINISHED;
}
int CIconObj::OnLButtonUp(POINT)
{
    return DRAW_FINISHED;
}

void CIconObj::SetIcon(UINT id, POINT p)
{
    m_nIconId = id;
    SetPosition(RECT{p.x, p.y, ClampCoord(int64_t(p.x) + 32), ClampCoord(int64_t(p.y) + 32)});
}

void CIconObj::SetData(const BYTE* b, DWORD size)
{
    if (!b || size != 12)
        return;
    SetIcon(Get32(b), POINT{ClampCoord(int32_t(Get32(b + 4))), ClampCoord(int32_t(Get32(b + 8)))});
}

DWORD CIconObj::GetData(BYTE* b, DWORD size)
{
    if (size == 0)
        return 12;
    if (!b || size < 12 || !m_nPoints)
        return 0;
    Put32(b, m_nIconId);
    Put32(b + 4, DWORD(m_pPoints[0].x));
    Put32(b + 8, DWORD(m_pPoints[0].y));
    return 12;
}

void CIconObj::DrawScaled(HDC dc, int num, int den)
{
    if (!m_nPoints)
        return;
    // Icons of the library's resources are shared: loaded once, never destroyed.
    static const HICON stamp = [] {
        RegisterSlateResources();
        return ::LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_WB_STAMP));
    }();
    HICON icon = m_nIconId == IDI_WB_STAMP ? stamp : nullptr;
    if (!icon)
        return;
    DrawState(dc, nullptr, nullptr, LPARAM(icon), 0, ScaleCoord(m_pPoints[0].x, num, den),
              ScaleCoord(m_pPoints[0].y, num, den), int(ScaleCoord(32, num, den)), 0, DST_ICON);
}

// ---- by type code -------------------------------------------------------------

CDrawObj* CreateDrawObjByType(DWORD type, DWORD id)
{
    switch (type) {
    case 1:
        return new CLineObj(id);
    case 2:
        return new CArrowObj(id);
    case 3:
        return new CRectObj(id);
    case 4:
        return new CRectfillObj(id);
    case 5:
        return new CRoundrectObj(id);
    case 6:
        return new CRoundrectfillObj(id);
    case 7:
        return new CEllipseObj(id);
    case 8:
        return new CEllipsefillObj(id);
    case 9:
        return new CPolyObj(id);
    case 10:
        return new CTextObj(id);
    case 11:
        return new CPenObj(id);
    case 12:
        return new CPencilObj(id);
    case 13:
        return new CIconObj(id);
    default:
        return nullptr;
    }
}
