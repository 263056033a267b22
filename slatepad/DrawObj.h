// Drawing objects of a whiteboard page: the base CDrawObj and its 13
// classes (type codes 1-13). Each object keeps its geometry as points in
// document coordinates, is created by mouse calls from the page view, draws
// itself at natural size or zoomed by num/den, answers hit tests, and
// travels as a blob (GetData/SetData) inside its object record (Serialize:
// u8 type, u32 id, u32 blob size, blob). Objects are used on the
// user-interface thread only.
#pragma once

#include "afx.h"
#include "critsec.h"
#include "windows.h"

#include <string>

// Creation results of the mouse calls.
#define DRAW_GOES_ON 0
#define DRAW_FINISHED 1
#define DRAW_DROPPED (-1)

// The largest object blob a record may carry (a file asking more is bad).
#define DRAW_MAX_BLOB (1u << 20)

// One growable scratch buffer behind a lock, shared by every object for its
// scaled point arrays.
class CLockedBuffer {
public:
    CLockedBuffer() = default;
    ~CLockedBuffer();
    void Lock() ACQUIRE(m_cs) { m_cs.Enter(); }
    void Unlock() RELEASE(m_cs) { m_cs.Leave(); }
    // The buffer when it holds size bytes, else a new one of size bytes;
    // NULL when that fails.
    BYTE* GetBuffer(size_t size) REQUIRES(m_cs);

private:
    CCritSection m_cs;
    BYTE* m_p GUARDED_BY(m_cs) = nullptr;
    size_t m_cap GUARDED_BY(m_cs) = 0;
};
extern CLockedBuffer ZoomPointBuffer;

// Pen style of index 0-4 (solid, dash, dot, dash-dot, dash-dot-dot), else -1.
int PenStyleFromIndex(int index);
// Hatch of fill mode 1-6, else -1 (fill mode 0 is a solid brush).
int HatchFromIndex(int index);
// Coordinates an object keeps: far outside any page, hostile values are
// held to +-2^28 so that every sum and bound stays within 32 bits.
#define DRAW_COORD_LIMIT (1 << 28)
LONG ClampCoord(int64_t v);
// v * num / den, multiplied first in 64 bits, truncated toward zero, and
// clamped far outside any page so hostile values keep drawing bounded.
LONG ScaleCoord(LONG v, int num, int den);
// Whether the closed polygon's area (alternate filling) has any part in r.
BOOL PolygonTouchesRect(const POINT* pts, DWORD n, RECT r);
// Whether the line through a and b, w pixels wide, touches r (see the .cpp).
BOOL SegmentTouchesRect(RECT r, POINT a, POINT b, int w);

// The tab strip's and the tooltip's bitmaps, drawn (SlateResources.cpp).
HBITMAP SlateLoadBitmap(UINT id);

class CDrawObj : public CObject {
    DECLARE_SERIAL(CDrawObj)
public:
    explicit CDrawObj(DWORD id = DWORD(-1));
    ~CDrawObj() override;

    void Serialize(CArchive& ar) override;

    virtual void Copy(const CDrawObj* src);
    virtual int HitTestHandle(POINT p);
    virtual BOOL Intersects(const RECT& r);
    virtual BOOL HitTest(POINT p);
    virtual void MoveHandle(int handle, int dx, int dy);
    virtual void Offset(int dx, int dy);
    virtual void DrawZoomed(HDC dc, int num, int den);
    virtual void Draw(HDC dc);
    virtual void DrawHandlesZoomed(HDC dc, int num, int den);
    virtual void DrawHandles(HDC dc);
    virtual int OnRButtonUp(POINT p);
    virtual int OnRButtonDown(POINT p);
    virtual int OnLButtonUp(POINT p);
    virtual int OnMouseMove(POINT p);
    virtual int OnLButtonDown(POINT p);
    virtual void SetPosition(const RECT& r);
    virtual void SetText(const char* text);
    virtual void SetFont(const LOGFONT* lf);
    virtual void SetColor(const COLORREF* color);
    virtual void SetPenWidth(BYTE w);
    virtual void SetPenStyle(BYTE s);
    virtual void SetFillMode(BYTE f);
    virtual DWORD GetId() const { return m_dwId; }
    virtual DWORD GetType() const { return m_dwType; }
    virtual const char* GetText() const { return m_strText.c_str(); }
    virtual void GetFont(LOGFONT* lf) const;
    virtual COLORREF GetColor() const { return m_clr; }
    virtual void SetData(const BYTE* blob, DWORD size);
    // Size 0: the size needed. 0 for a NULL buffer, too small a size or no points.
    virtual DWORD GetData(BYTE* buf, DWORD size);
    virtual int GetHandleCursor(int i);
    // Stores the new bounds; returns the area to repaint (old bounds grown by
    // 10, united with the new).
    virtual RECT UpdateBoundRect(RECT* out);
    virtual void GetBoundRect(RECT* out);

    // For tests and the page store.
    DWORD GetPointCount() const { return m_nPoints; }
    const POINT* GetPoints() const { return m_pPoints; }
    BYTE GetPenWidth() const { return m_bPenWidth; }
    BYTE GetPenStyle() const { return m_bPenStyle; }
    BYTE GetFillMode() const { return m_bFillMode; }
    BOOL IsCreating() const { return m_bCreating; }

protected:
    // Replaces the points by n copies (NULL src: zeroed); FALSE when the
    // array cannot be had (the object then keeps no points).
    BOOL SetPointArray(const POINT* src, DWORD n, DWORD capacity = 0);
    void FreePoints();
    // The normalised rectangle of points 0 and 4.
    RECT CornerRect() const;
    // Bounds of all points, normalised, grown by 1; kept until the points
    // change (every change calls PointsMoved), and not kept while creating.
    RECT PointsBound() const;
    void PointsMoved() { m_bPointsBoundKept = false; }
    // Creation of the rectangle-like types (3-8).
    int RectLButtonDown(POINT p);
    int RectMouseMove(POINT p);
    int RectLButtonUp(POINT p);
    // The drawing of each class at scale num/den (Draw is 1/1).
    virtual void DrawScaled(HDC dc, int num, int den);
    // Its type code when read back from a file must be this class's.
    virtual DWORD ClassType() const { return 0; }

    RECT m_rcBounds = {0, 0, 0, 0};
    DWORD m_dwId;
    DWORD m_dwType = 0;
    LOGFONT m_font = {};
    COLORREF m_clr = 0;
    BYTE m_bPenWidth = 1;
    BYTE m_bPenStyle = 0;
    BYTE m_bFillMode = 0;
    std::string m_strText;
    DWORD m_nPoints = 0;
    POINT* m_pPoints = nullptr;
    BOOL m_bCreating = FALSE;
    BOOL m_bMsgShown = FALSE;
    mutable RECT m_rcPointsBound = {0, 0, 0, 0};
    mutable bool m_bPointsBoundKept = false;
};

// Lines and arrows: 2 points.
class CLineObj : public CDrawObj {
    DECLARE_SERIAL(CLineObj)
public:
    explicit CLineObj(DWORD id = DWORD(-1));
    BOOL Intersects(const RECT& r) override;
    BOOL HitTest(POINT p) override;
    int OnLButtonUp(POINT p) override;
    int OnMouseMove(POINT p) override;
    int OnLButtonDown(POINT p) override;
    void SetData(const BYTE* blob, DWORD size) override;
    DWORD GetData(BYTE* buf, DWORD size) override;
    void GetBoundRect(RECT* out) override;

protected:
    void DrawScaled(HDC dc, int num, int den) override;
    DWORD ClassType() const override { return 1; }
};

class CArrowObj : public CLineObj {
    DECLARE_SERIAL(CArrowObj)
public:
    explicit CArrowObj(DWORD id = DWORD(-1));

protected:
    void DrawScaled(HDC dc, int num, int den) override;
    DWORD ClassType() const override { return 2; }
};

// The six rectangle-like shapes: 8 handle points.
#define DECLARE_SHAPE(cls, code)                                                                                       \
    class cls : public CDrawObj {                                                                                      \
        DECLARE_SERIAL(cls)                                                                                            \
    public:                                                                                                            \
        explicit cls(DWORD id = DWORD(-1));                                                                            \
                                                                                                                       \
    protected:                                                                                                         \
        void DrawScaled(HDC dc, int num, int den) override;                                                            \
        DWORD ClassType() const override { return code; }                                                              \
    };
DECLARE_SHAPE(CRectObj, 3)
DECLARE_SHAPE(CRectfillObj, 4)
DECLARE_SHAPE(CRoundrectObj, 5)
DECLARE_SHAPE(CRoundrectfillObj, 6)
DECLARE_SHAPE(CEllipseObj, 7)
DECLARE_SHAPE(CEllipsefillObj, 8)
#undef DECLARE_SHAPE

// Point lists built click by click (polygon, pen polyline) or by dragging
// (pencil stroke).
class CPointListObj : public CDrawObj {
public:
    explicit CPointListObj(DWORD id) : CDrawObj(id) {}
    BOOL Intersects(const RECT& r) override;
    BOOL HitTest(POINT p) override;
    void SetData(const BYTE* blob, DWORD size) override;
    DWORD GetData(BYTE* buf, DWORD size) override;
    void GetBoundRect(RECT* out) override;

protected:
    // Grows the array by 10 points; FALSE when that fails.
    BOOL Grow();
    // An open polyline through every point.
    void DrawScaled(HDC dc, int num, int den) override;
    // Room for one spare point (polygons close through it).
    virtual DWORD SparePoints() const { return 0; }
    DWORD m_nCapacity = 0;
};

class CPolyObj : public CPointListObj {
    DECLARE_SERIAL(CPolyObj)
public:
    explicit CPolyObj(DWORD id = DWORD(-1));
    int OnRButtonUp(POINT p) override;
    int OnRButtonDown(POINT p) override;
    int OnLButtonUp(POINT p) override;
    int OnMouseMove(POINT p) override;
    int OnLButtonDown(POINT p) override;

protected:
    void DrawScaled(HDC dc, int num, int den) override;
    DWORD ClassType() const override { return 9; }
    DWORD SparePoints() const override { return 1; }
};

class CPenObj : public CPolyObj {
    DECLARE_SERIAL(CPenObj)
public:
    explicit CPenObj(DWORD id = DWORD(-1));
    int OnRButtonUp(POINT p) override;
    int OnLButtonDown(POINT p) override;

protected:
    void DrawScaled(HDC dc, int num, int den) override;
    DWORD ClassType() const override { return 11; }
    DWORD SparePoints() const override { return 0; }
};

class CPencilObj : public CPointListObj {
    DECLARE_SERIAL(CPencilObj)
public:
    explicit CPencilObj(DWORD id = DWORD(-1));
    int OnLButtonUp(POINT p) override;
    int OnMouseMove(POINT p) override;
    int OnLButtonDown(POINT p) override;

protected:
    DWORD ClassType() const override { return 12; }
};

class CTextObj : public CDrawObj {
    DECLARE_SERIAL(CTextObj)
public:
    explicit CTextObj(DWORD id = DWORD(-1));
    int OnRButtonUp(POINT p) override;
    int OnRButtonDown(POINT p) override;
    int OnLButtonUp(POINT p) override;
    int OnMouseMove(POINT p) override;
    int OnLButtonDown(POINT p) override;
    void MoveHandle(int handle, int dx, int dy) override;
    void SetData(const BYTE* blob, DWORD size) override;
    DWORD GetData(BYTE* buf, DWORD size) override;
    int GetLineCount() const;

protected:
    void DrawScaled(HDC dc, int num, int den) override;
    DWORD ClassType() const override { return 10; }
};

class CIconObj : public CDrawObj {
    DECLARE_SERIAL(CIconObj)
public:
    explicit CIconObj(DWORD id = DWORD(-1));
    int HitTestHandle(POINT p) override;
    void MoveHandle(int, int, int) override {}
    int OnLButtonUp(POINT p) override;
    int OnMouseMove(POINT p) override;
    int OnLButtonDown(POINT p) override;
    void SetData(const BYTE* blob, DWORD size) override;
    DWORD GetData(BYTE* buf, DWORD size) override;
    void SetIcon(UINT id, POINT p);
    UINT GetIconId() const { return m_nIconId; }

protected:
    void DrawScaled(HDC dc, int num, int den) override;
    DWORD ClassType() const override { return 13; }
    UINT m_nIconId = 0;
};

// A new object of type code 1-13 with the given id; NULL for any other code.
CDrawObj* CreateDrawObjByType(DWORD type, DWORD id);
