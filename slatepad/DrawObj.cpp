// The drawing-object base: blobs of the rectangle-like types, records,
// geometry, hit tests, handles and the shared drawing helpers.
#include "DrawObj.h"

#include "SlateModule.h"
#include "WBProtocol.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

CLockedBuffer ZoomPointBuffer;

CLockedBuffer::~CLockedBuffer()
{
    free(m_p);
}

BYTE* CLockedBuffer::GetBuffer(size_t size)
{
    if (m_p && m_cap >= size)
        return m_p;
    free(m_p);
    m_p = static_cast<BYTE*>(malloc(size ? size : 1));
    m_cap = m_p ? size : 0;
    return m_p;
}

int PenStyleFromIndex(int index)
{
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
    return index >= 0 && index <= 4 ? styles[index] : -1;
}

int HatchFromIndex(int index)
{
    static const int hatches[] = {HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS, HS_FDIAGONAL, HS_HORIZONTAL, HS_VERTICAL};
    return index >= 1 && index <= 6 ? hatches[index - 1] : -1;
}

namespace {

RECT Normalized(RECT r)
{
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

bool Intersect(const RECT& a, const RECT& b)
{
    RECT i;
    return IntersectRect(&i, &a, &b) != FALSE;
}

bool ContainsRect(const RECT& outer, const RECT& inner)
{
    RECT u;
    UnionRect(&u, &outer, &inner);
    return EqualRect(&u, &outer) != FALSE;
}

LONG Clamp64(int64_t v)
{
    // Far outside any page: keeps the rasteriser's work bounded.
    const int64_t lim = 1 << 22;
    return LONG(std::max(-lim, std::min(lim, v)));
}


using wbproto::Get32;
using wbproto::Put32;

}  // namespace

LONG ClampCoord(int64_t v)
{
    return LONG(std::max<int64_t>(-DRAW_COORD_LIMIT, std::min<int64_t>(DRAW_COORD_LIMIT, v)));
}

// Scales one coordinate by num/den (multiply first, truncating toward zero).
LONG ScaleCoord(LONG v, int num, int den)
{
    return Clamp64(int64_t(v) * num / den);
}

BOOL SegmentTouchesRect(RECT r, POINT a, POINT b, int w)
{
    int h = w / 2;
    r = Normalized(r);
    RECT s = Normalized(RECT{a.x, a.y, b.x, b.y});
    InflateRect(&s, h + 1, h + 1);
    if (ContainsRect(r, s))
        return TRUE;
    if (!Intersect(s, r))
        return FALSE;
    if (a.x == b.x || a.y == b.y)
        return TRUE;
    auto square = [&](int64_t x, int64_t y) {
        RECT q{ClampCoord(x - h - 1), ClampCoord(y - h - 1), ClampCoord(x + h + 1), ClampCoord(y + h + 1)};
        return Intersect(q, r);
    };
    if (std::abs(int64_t(b.y) - a.y) < std::abs(int64_t(b.x) - a.x)) {
        double k = (double(b.y) - a.y) / (double(b.x) - a.x);
        double c = b.y - b.x * k;
        for (int64_t x = r.left; x <= r.right; ++x)
            if (square(x, int64_t(std::max(-1e12, std::min(1e12, std::trunc(double(x) * k + c))))))
                return TRUE;
    } else {
        double k = (double(b.x) - a.x) / (double(b.y) - a.y);
        double c = b.x - b.y * k;
        for (int64_t y = r.top; y <= r.bottom; ++y)
            if (square(int64_t(std::max(-1e12, std::min(1e12, std::trunc(double(y) * k + c)))), y))
                return TRUE;
    }
    return FALSE;
}

// ---- CDrawObj -----------------------------------------------------------

IMPLEMENT_SERIAL(CDrawObj, CObject, 0)

CDrawObj::CDrawObj(DWORD id) : m_dwId(id) {}

CDrawObj::~CDrawObj()
{
    FreePoints();
}

void CDrawObj::FreePoints()
{
    delete[] m_pPoints;
    m_pPoints = nullptr;
    m_nPoints = 0;
    PointsMoved();
}

BOOL CDrawObj::SetPointArray(const POINT* src, DWORD n, DWORD capacity)
{
    FreePoints();
    if (n == 0)
        return TRUE;
    DWORD cap = std::max(n, capacity);
    POINT* p = new (std::nothrow) POINT[cap];
    if (!p)
        return FALSE;
    if (src)
        memcpy(p, src, sizeof(POINT) * n);
    else
        memset(p, 0, sizeof(POINT) * cap);
    m_pPoints = p;
    m_nPoints = n;
    PointsMoved();
    return TRUE;
}

void CDrawObj::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << BYTE(m_dwType) << m_dwId;
        DWORD size = GetData(nullptr, 0);
        std::unique_ptr<BYTE[]> buf;
        if (size)
            buf.reset(new (std::nothrow) BYTE[size]);
        DWORD written = buf ? GetData(buf.get(), size) : 0;
        ar << written;
        if (written)
            ar.Write(buf.get(), written);
        return;
    }
    BYTE type;
    DWORD size;
    ar >> type >> m_dwId >> size;
    // A drawing class's record names its own type; a blob has a size a page
    // object can have.
    if ((ClassType() && type != ClassType()) || size > DRAW_MAX_BLOB) {
        DataLog("CDrawObj::Serialize() bad record type=%d size=%u\n", int(type), unsigned(size));
        AfxThrowArchiveException(CArchiveException::badClass);
    }
    m_dwType = type;
    if (size > 0) {
        std::unique_ptr<BYTE[]> buf(new BYTE[size]);
        if (ar.Read(buf.get(), size) != size)
            AfxThrowArchiveException(CArchiveException::endOfFile);
        SetData(buf.get(), size);
    }
}

void CDrawObj::Copy(const CDrawObj* src)
{
    if (!src || src == this)
        return;
    m_dwType = src->m_dwType;
    m_clr = src->m_clr;
    m_bPenWidth = src->m_bPenWidth;
    m_bPenStyle = src->m_bPenStyle;
    m_bFillMode = src->m_bFillMode;
    m_font = src->m_font;
    m_strText = src->m_strText;
    if (src->m_nPoints)
        SetPointArray(src->m_pPoints, src->m_nPoints, src->m_nPoints + 1);
}

int CDrawObj::HitTestHandle(POINT p)
{
    for (DWORD i = 0; i < m_nPoints; ++i) {
        const POINT& q = m_pPoints[i];
        if (p.x >= q.x - 5 && p.x < q.x + 5 && p.y >= q.y - 5 && p.y < q.y + 5)
            return int(i);
    }
    return -1;
}

BOOL CDrawObj::Intersects(const RECT& r)
{
    RECT b;
    GetBoundRect(&b);
    return Intersect(b, r);
}

BOOL CDrawObj::HitTest(POINT p)
{
    RECT b;
    GetBoundRect(&b);
    return p.x >= b.left && p.x < b.right && p.y >= b.top && p.y < b.bottom;
}

void CDrawObj::MoveHandle(int handle, int dx, int dy)
{
    if (handle < 0 || DWORD(handle) >= m_nPoints || !m_pPoints || m_dwType == 13)
        return;
    PointsMoved();
    POINT& h = m_pPoints[handle];
    h.x = ClampCoord(int64_t(h.x) + dx);
    h.y = ClampCoord(int64_t(h.y) + dy);
    // Lines and point lists move the one vertex; boxes copy the moved
    // handle's edges into their corners and rebuild the handles.
    if (m_nPoints < 8 || m_dwType == 1 || m_dwType == 2 || m_dwType == 9 || m_dwType == 11 || m_dwType == 12)
        return;
    RECT r{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[4].x, m_pPoints[4].y};
    switch (handle) {
    case 1:
        r.top = h.y;
        break;
    case 2:
        r.top = h.y;
        r.right = h.x;
        break;
    case 3:
        r.right = h.x;
        break;
    case 5:
        r.bottom = h.y;
        break;
    case 6:
        r.left = h.x;
        r.bottom = h.y;
        break;
    case 7:
        r.left = h.x;
        break;
    default:
        break;
    }
    SetPosition(r);
}

void CDrawObj::Offset(int dx, int dy)
{
    PointsMoved();
    for (DWORD i = 0; i < m_nPoints; ++i) {
        m_pPoints[i].x = ClampCoord(int64_t(m_pPoints[i].x) + dx);
        m_pPoints[i].y = ClampCoord(int64_t(m_pPoints[i].y) + dy);
    }
}

void CDrawObj::SetPosition(const RECT& r)
{
    LONG l = ClampCoord(r.left), t = ClampCoord(r.top), rt = ClampCoord(r.right), b = ClampCoord(r.bottom);
    LONG mx = l + (rt - l) / 2, my = t + (b - t) / 2;
    POINT pts[8] = {{l, t}, {mx, t}, {rt, t}, {rt, my}, {rt, b}, {mx, b}, {l, b}, {l, my}};
    SetPointArray(pts, 8);
}

void CDrawObj::SetText(const char* text)
{
    m_strText = text ? text : "";
}
void CDrawObj::SetFont(const LOGFONT* lf)
{
    if (lf)
        m_font = *lf;
}
void CDrawObj::SetColor(const COLORREF* c)
{
    if (c)
        m_clr = *c;
}
void CDrawObj::SetPenWidth(BYTE w)
{
    m_bPenWidth = w;
}
void CDrawObj::SetPenStyle(BYTE s)
{
    m_bPenStyle = s;
}
void CDrawObj::SetFillMode(BYTE f)
{
    m_bFillMode = f;
}
void CDrawObj::GetFont(LOGFONT* lf) const
{
    if (lf)
        *lf = m_font;
}

RECT CDrawObj::CornerRect() const
{
    if (m_nPoints < 5)
        return RECT{0, 0, 0, 0};
    return Normalized(RECT{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[4].x, m_pPoints[4].y});
}

RECT CDrawObj::PointsBound() const
{
    if (!m_nPoints)
        return RECT{0, 0, 0, 0};
    if (m_bPointsBoundKept && !m_bCreating)
        return m_rcPointsBound;
    RECT r{m_pPoints[0].x, m_pPoints[0].y, m_pPoints[0].x, m_pPoints[0].y};
    for (DWORD i = 1; i < m_nPoints; ++i) {
        r.left = std::min(r.left, m_pPoints[i].x);
        r.right = std::max(r.right, m_pPoints[i].x);
        r.top = std::min(r.top, m_pPoints[i].y);
        r.bottom = std::max(r.bottom, m_pPoints[i].y);
    }
    InflateRect(&r, 1, 1);
    m_rcPointsBound = r;
    m_bPointsBoundKept = !m_bCreating;
    return r;
}

void CDrawObj::GetBoundRect(RECT* out)
{
    if (!out)
        return;
    if (m_nPoints < 5) {
        *out = RECT{0, 0, 0, 0};
        return;
    }
    const RECT r = CornerRect();
    *out = RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
}

RECT CDrawObj::UpdateBoundRect(RECT* out)
{
    RECT now;
    GetBoundRect(&now);
    RECT old = m_rcBounds;
    InflateRect(&old, 10, 10);
    RECT dirty;
    UnionRect(&dirty, &old, &now);
    m_rcBounds = now;
    if (out)
        *out = dirty;
    return dirty;
}

int CDrawObj::GetHandleCursor(int i)
{
    if (i < 0 || DWORD(i) >= m_nPoints)
        return 0;
    switch (m_dwType) {
    case 1:
    case 2:
    case 9:
    case 11:
    case 12:
        return 4;
    case 13:
        return 0;
    default:
        break;
    }
    if (m_nPoints < 5)
        return 0;
    int64_t prod = (int64_t(m_pPoints[0].x) - m_pPoints[4].x) * (int64_t(m_pPoints[0].y) - m_pPoints[4].y);
    switch (i) {
    case 0:
    case 4:
        return prod < 0 ? 5 : 4;
    case 2:
    case 6:
        return prod < 0 ? 4 : 5;
    case 1:
    case 5:
        return 2;
    default:
        return 3;
    }
}

// Blobs of the rectangle-like types: 22 bytes outlined (3, 5, 7), 21 filled
// (4, 6, 8).
namespace {
bool FilledType(DWORD t)
{
    return t == 4 || t == 6 || t == 8;
}
}  // namespace

void CDrawObj::SetData(const BYTE* b, DWORD size)
{
    if (!b)
        return;
    RECT r;
    if (FilledType(m_dwType)) {
        if (size != 21)
            return;
        m_clr = Get32(b);
        m_bFillMode = b[4];
        r = RECT{ClampCoord(int32_t(Get32(b + 5))), ClampCoord(int32_t(Get32(b + 9))),
                 ClampCoord(int32_t(Get32(b + 13))), ClampCoord(int32_t(Get32(b + 17)))};
    } else {
        if (size != 22)
            return;
        m_clr = Get32(b);
        m_bPenStyle = b[4];
        m_bPenWidth = b[5];
        r = RECT{ClampCoord(int32_t(Get32(b + 6))), ClampCoord(int32_t(Get32(b + 10))),
                 ClampCoord(int32_t(Get32(b + 14))), ClampCoord(int32_t(Get32(b + 18)))};
    }
    SetPosition(Normalized(r));
}

DWORD CDrawObj::GetData(BYTE* b, DWORD size)
{
    DWORD need = FilledType(m_dwType) ? 21 : 22;
    if (size == 0)
        return need;
    if (!b || size < need || m_nPoints < 5)
        return 0;
    Put32(b, m_clr);
    const POINT &p0 = m_pPoints[0], &p4 = m_pPoints[4];
    if (need == 21) {
        b[4] = m_bFillMode;
        Put32(b + 5, DWORD(p0.x));
        Put32(b + 9, DWORD(p0.y));
        Put32(b + 13, DWORD(p4.x));
        Put32(b + 17, DWORD(p4.y));
    } else {
        b[4] = m_bPenStyle;
        b[5] = m_bPenWidth;
        Put32(b + 6, DWORD(p0.x));
        Put32(b + 10, DWORD(p0.y));
        Put32(b + 14, DWORD(p4.x));
        Put32(b + 18, DWORD(p4.y));
    }
    return need;
}

int CDrawObj::RectLButtonDown(POINT p)
{
    PointsMoved();
    if (m_nPoints || m_bCreating)
        return DRAW_GOES_ON;
    if (!SetPointArray(nullptr, 8)) {
        m_bCreating = FALSE;
        return DRAW_DROPPED;
    }
    m_bCreating = TRUE;
    m_pPoints[0] = m_pPoints[4] = p;
    return DRAW_GOES_ON;
}

int CDrawObj::RectMouseMove(POINT p)
{
    PointsMoved();
    if (!m_bCreating || m_nPoints < 8)
        return DRAW_DROPPED;
    m_pPoints[4] = p;
    return DRAW_GOES_ON;
}

int CDrawObj::RectLButtonUp(POINT p)
{
    if (!m_bCreating || m_nPoints < 8)
        return DRAW_DROPPED;
    POINT s = m_pPoints[0];
    RECT r{std::min(s.x, p.x), std::min(s.y, p.y), std::max(s.x, p.x), std::max(s.y, p.y)};
    SetPosition(r);
    m_bCreating = FALSE;
    return DRAW_FINISHED;
}

int CDrawObj::OnLButtonDown(POINT p)
{
    return RectLButtonDown(p);
}
int CDrawObj::OnMouseMove(POINT p)
{
    return RectMouseMove(p);
}
int CDrawObj::OnLButtonUp(POINT p)
{
    return RectLButtonUp(p);
}
int CDrawObj::OnRButtonDown(POINT)
{
    return DRAW_DROPPED;
}
int CDrawObj::OnRButtonUp(POINT)
{
    return DRAW_DROPPED;
}

void CDrawObj::Draw(HDC dc)
{
    DrawScaled(dc, 1, 1);
}

void CDrawObj::DrawZoomed(HDC dc, int num, int den)
{
    if (den <= 0)
        return;
    DrawScaled(dc, num, den);
}

void CDrawObj::DrawScaled(HDC, int, int) {}

void CDrawObj::DrawHandles(HDC dc)
{
    for (DWORD i = 0; i < m_nPoints; ++i)
        PatBlt(dc, m_pPoints[i].x - 5, m_pPoints[i].y - 5, 10, 10, DSTINVERT);
}

void CDrawObj::DrawHandlesZoomed(HDC dc, int num, int den)
{
    if (den <= 0 || !m_nPoints)
        return;
    LONG half = Clamp64(int64_t(num) * 10 / (2 * int64_t(den)));
    for (DWORD i = 0; i < m_nPoints; ++i) {
        LONG x = ScaleCoord(m_pPoints[i].x, num, den), y = ScaleCoord(m_pPoints[i].y, num, den);
        PatBlt(dc, x - half, y - half, 2 * half, 2 * half, DSTINVERT);
    }
}
