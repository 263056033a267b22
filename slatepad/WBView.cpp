// The page view: creation, pages, zoom and fit, painting, scrolling and the
// pointer timer. Editing is in WBViewEdit.cpp, the ops in WBViewOps.cpp.
#include "WBView.h"

#include "DlgFileTrs.h"

#include "SkinScrollBarFrame.h"
#include "SlateModule.h"
#include "SlateResources.h"
#include "gdiimage.h"

#include <algorithm>
#include <cstring>
#include <vector>

WB_DRAW_CONTEXT::WB_DRAW_CONTEXT()
{
    WBDefaultFont(&font);
}

void WBDefaultFont(LOGFONT* lf)
{
    memset(lf, 0, sizeof *lf);
    lf->lfHeight = -15;
    lf->lfWeight = FW_NORMAL;
    lf->lfPitchAndFamily = 0x30;
    // "宋体" in the installation's code page.
    WCHAR wide[LF_FACESIZE] = {};
    MultiByteToWideChar(CP_UTF8, 0, "\xE5\xAE\x8B\xE4\xBD\x93", -1, wide, LF_FACESIZE);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, lf->lfFaceName, LF_FACESIZE, nullptr, nullptr);
}

IMPLEMENT_DYNAMIC(CWBView, CScrollView)

BEGIN_MESSAGE_MAP(CWBView, CScrollView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
ON_WM_SIZE()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_TIMER()
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_WB_TEXTDONE, OnTextDone)
END_MESSAGE_MAP()

CWBView::CWBView() : m_selection(10)
{
    RegisterSlateResources();
    m_hScrollSkin = ::LoadBitmap(nullptr, MAKEINTRESOURCE(IDB_SKIN_SCROLL));
}

CWBView::~CWBView()
{
    if (m_hWnd)
        DestroyWindow();
    delete m_pActive;
    m_pActive = nullptr;
    FreeBackground();
    FreePaintBuffer();
    if (m_hScrollSkin)
        DeleteObject(m_hScrollSkin);
}

BOOL CWBView::PreCreateWindow(CREATESTRUCT& cs)
{
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, nullptr, nullptr);
    return CScrollView::PreCreateWindow(cs);
}

BOOL CWBView::Create(WB_DRAW_CONTEXT* ctx, const RECT& rect, CWnd* parent)
{
    if (!ctx || !parent)
        return FALSE;
    m_pCtx = ctx;
    m_nZoomNum = ctx->zoomNum;
    m_nZoomDen = ctx->zoomDen;
    ResetToolState();
    return CWnd::Create(nullptr, nullptr, WS_CHILD, rect, parent, 0);
}

int CWBView::OnCreate(LPCREATESTRUCT cs)
{
    if (CScrollView::OnCreate(cs) == -1)
        return -1;
    m_dot.CreateEx(0, nullptr, nullptr, WS_CHILD, CRect(0, 0, 12, 12), this, 1);
    if (m_pCtx && m_pCtx->pointerMode)
        SetTimer(WB_TIMER_POINTER, 200, nullptr);
    return 0;
}

void CWBView::OnDestroy()
{
    KillTimer(WB_TIMER_PAGEPOS);
    KillTimer(WB_TIMER_POINTER);
    if (m_edit.m_hWnd)
        m_edit.DestroyWindow();
    if (m_dot.m_hWnd)
        m_dot.DestroyWindow();
    CScrollView::OnDestroy();
}

void CWBView::OnInitialUpdate()
{
    ShowWindow(SW_SHOW);
    AttachSkinScrollBars(this, m_hScrollSkin);
    ShowSkinScrollFrame(this, SW_SHOW);
    SetScrollSizes(MM_TEXT, CSize(600, 800));
}

void CWBView::SetDocId(const BYTE id[16])
{
    if (id)
        memcpy(m_docId, id, 16);
    else
        memset(m_docId, 0, 16);
    m_docId[16] = 0;
}

CDrawObj* CWBView::GetSelected(int i) const
{
    POSITION pos = m_selection.FindIndex(i);
    return pos ? static_cast<CDrawObj*>(m_selection.GetAt(pos)) : nullptr;
}

// ---- pages -----------------------------------------------------------------

BOOL CWBView::OpenFiles(const char* title, DWORD viewId, int count, char** paths)
{
    m_strTitle = title ? title : "";
    m_dwViewId = viewId;
    m_bLocalFiles = TRUE;
    if (!m_store.OpenFiles(count, paths))
        return FALSE;
    m_store.GetPageSize(&m_sizePage);
    m_nCurPage = 0;
    if (m_pCtx && m_pCtx->zoomNum == 0 && m_sizePage.cx > 0 && m_sizePage.cy > 0)
        FitZoom(nullptr);
    if (m_nZoomDen != 0)
        SetScrollSize(CSize(ScaleCoord(m_sizePage.cx, m_nZoomNum, m_nZoomDen),
                             ScaleCoord(m_sizePage.cy, m_nZoomNum, m_nZoomDen)));
    return TRUE;
}

BOOL CWBView::InitDocPages(const char* title, DWORD viewId, SIZE pageSize, int pageCount, WORD backgroundCount)
{
    m_strTitle = title ? title : "";
    m_dwViewId = viewId;
    if (pageSize.cx < 1 || pageSize.cy < 1 || pageSize.cx > WB_MAX_PAGE_SIDE || pageSize.cy > WB_MAX_PAGE_SIDE) {
        DataLog("CWBView::InitDocPages page size %ld x %ld refused\n", long(pageSize.cx), long(pageSize.cy));
        return FALSE;
    }
    m_sizePage = pageSize;
    m_bLocalFiles = FALSE;
    UpdateZoom();
    m_nCurPage = 0;
    return m_store.CreatePages(pageCount, backgroundCount);
}

void CWBView::CancelCreate()
{
    if (m_pActive) {
        if (GetCapture() == this)
            ReleaseCapture();
        delete m_pActive;
        m_pActive = nullptr;
    }
    if (m_edit.m_hWnd)
        m_edit.DestroyWindow();
    m_selection.RemoveAll();
    m_store.Clear();
    FreeBackground();
}

void CWBView::SetRecvTask(CDlgFileRec* dlg)
{
    m_pRecvDlg = dlg;
    if (dlg)
        PrioritizePages();
}

void CWBView::SetSendTask(CDlgFileSend* dlg)
{
    m_pSendDlg = dlg;
    if (dlg)
        PrioritizePages();
}

void CWBView::PrioritizePages()
{
    const int p = m_nCurPage;
    const int order[6] = {p, p - 2, p + 2, p - 1, p + 1, p};
    if (m_pRecvDlg)
        for (int i : order)
            m_pRecvDlg->PrioritizeFile(i);
    if (m_pSendDlg)
        for (int i : order)
            m_pSendDlg->PrioritizeFile(i);
}

void CWBView::ReloadBackground()
{
    FreeBackground();
    m_bBackgroundFailed = FALSE;
}

BOOL CWBView::ShowPage(int page)
{
    if (page < 0 || page >= m_store.GetPageCount() || page == m_nCurPage)
        return FALSE;
    m_nCurPage = page;
    PrioritizePages();
    FreeBackground();
    m_selection.RemoveAll();
    if (m_hWnd)
        Invalidate(TRUE);
    return TRUE;
}

// ---- zoom ------------------------------------------------------------------

void CWBView::SetScrollSize(SIZE s)
{
    if (m_hWnd)
        SetScrollSizes(MM_TEXT, s);
    else
        m_totalLog = s;
}

void CWBView::FitZoom(BOOL* byWidth)
{
    CRect rc(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&rc);
    if (m_sizePage.cx <= 0 || m_sizePage.cy <= 0)
        return;
    double rx = double(rc.Width()) / m_sizePage.cx;
    double ry = double(rc.Height()) / m_sizePage.cy;
    BOOL width;
    int n;
    if (m_sizePage.cx > m_sizePage.cy) {
        if (rx < ry) {
            n = std::max(1, int(rx * 100));
            width = TRUE;
        } else {
            n = int(ry * 100);
            width = FALSE;
        }
    } else if (rx < ry) {
        n = std::max(1, int(ry * 100));
        width = FALSE;
    } else {
        n = int(rx * 100);
        width = TRUE;
    }
    m_nZoomNum = n;
    m_nZoomDen = 100;
    if (byWidth)
        *byWidth = width;
}

void CWBView::UpdateZoom()
{
    if (!m_pCtx)
        return;
    m_nZoomNum = m_pCtx->zoomNum;
    m_nZoomDen = m_pCtx->zoomDen > 0 ? m_pCtx->zoomDen : 100;
    m_nMarginX = m_nMarginY = 0;
    if (m_nZoomNum != 0) {
        SetScrollSize(CSize(ScaleCoord(m_sizePage.cx, m_nZoomNum, m_nZoomDen),
                            ScaleCoord(m_sizePage.cy, m_nZoomNum, m_nZoomDen)));
    } else {
        CRect rc(0, 0, 0, 0);
        if (m_hWnd)
            GetClientRect(&rc);
        BOOL byWidth = TRUE;
        FitZoom(&byWidth);
        // Margins first: the new scroll size may show or hide a bar, and
        // the resize it causes fits the page again.
        if (byWidth) {
            LONG h = ScaleCoord(m_sizePage.cy, m_nZoomNum, m_nZoomDen);
            if (h < rc.Height())
                m_nMarginY = (rc.Height() - h) / 2;
            SetScrollSize(CSize(rc.Width(), h));
        } else {
            LONG w = ScaleCoord(m_sizePage.cx, m_nZoomNum, m_nZoomDen);
            if (w < rc.Width())
                m_nMarginX = (rc.Width() - w) / 2;
            SetScrollSize(CSize(w, rc.Height()));
        }
    }
    FreeBackground();
    if (m_hWnd)
        Invalidate(TRUE);
}

void CWBView::SetZoom(int den, int num)
{
    WORD d = WORD(den), n = WORD(num);
    // A zero denominator would divide every conversion by zero: ignored.
    if (d == 0)
        return;
    m_nZoomDen = d;
    m_nZoomNum = n;
    if (n == 0)
        FitZoom(nullptr);
    SetScrollSize(CSize(ScaleCoord(m_sizePage.cx, m_nZoomNum, m_nZoomDen),
                        ScaleCoord(m_sizePage.cy, m_nZoomNum, m_nZoomDen)));
    FreeBackground();
    if (m_hWnd)
        Invalidate(TRUE);
}

void CWBView::OnSize(UINT type, int cx, int cy)
{
    CScrollView::OnSize(type, cx, cy);
    if (m_pCtx && m_pCtx->zoomNum == 0 && m_sizePage.cx > 0 && m_sizePage.cy > 0)
        UpdateZoom();
}

CPoint CWBView::DocToClient(POINT p) const
{
    CPoint s = GetScrollPosition();
    if (m_nZoomDen == 0)
        return CPoint(p.x - s.x, p.y - s.y);
    return CPoint(ClampCoord(int64_t(ScaleCoord(p.x, m_nZoomNum, m_nZoomDen)) - s.x),
                  ClampCoord(int64_t(ScaleCoord(p.y, m_nZoomNum, m_nZoomDen)) - s.y));
}

CPoint CWBView::ClientToDoc(POINT p) const
{
    CPoint s = GetScrollPosition();
    LONG x = ClampCoord(int64_t(p.x) + s.x), y = ClampCoord(int64_t(p.y) + s.y);
    if (m_nZoomNum == 0)
        return CPoint(x, y);
    return CPoint(ScaleCoord(x, m_nZoomDen, m_nZoomNum), ScaleCoord(y, m_nZoomDen, m_nZoomNum));
}

CPoint CWBView::MouseDocPoint(POINT client) const
{
    CPoint d = ClientToDoc(CPoint(client.x - m_nMarginX, client.y - m_nMarginY));
    return CPoint(std::max<LONG>(d.x, 1), std::max<LONG>(d.y, 1));
}

// ---- painting --------------------------------------------------------------

void CWBView::FreeBackground()
{
    if (m_hBackground) {
        DeleteObject(m_hBackground);
        m_hBackground = nullptr;
    }
    m_bBackgroundFailed = FALSE;
}

BOOL CWBView::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, g_clrLibGrey);
    return TRUE;
}

void CWBView::OnShowWindow(BOOL show, UINT status)
{
    CScrollView::OnShowWindow(show, status);
    if (!show)
        FreeBackground();
}

BOOL CWBView::RenderBackground(const std::string& path, SIZE scroll)
{
    HANDLE f = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return FALSE;
    DWORD size = GetFileSize(f, nullptr);
    std::vector<BYTE> bytes;
    BOOL ok = size != INVALID_FILE_SIZE && size > 0;
    if (ok) {
        bytes.resize(size);
        DWORD got = 0;
        ok = ReadFile(f, bytes.data(), size, &got, nullptr) && got == size;
    }
    CloseHandle(f);
    if (!ok)
        return FALSE;
    HBITMAP pic = velmora::DecodePicture(bytes.data(), bytes.size());
    if (!pic)
        return FALSE;
    BITMAP bm = {};
    GetObject(pic, sizeof bm, &bm);
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > WB_MAX_BACKGROUND_SIDE ||
        bm.bmHeight > WB_MAX_BACKGROUND_SIDE) {
        DeleteObject(pic);
        return FALSE;
    }
    int w = std::min<LONG>(std::max<LONG>(bm.bmWidth, scroll.cx), WB_MAX_BACKGROUND_SIDE);
    int h = std::min<LONG>(std::max<LONG>(bm.bmHeight, scroll.cy), WB_MAX_BACKGROUND_SIDE);
    HDC screen = ::GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
    HBITMAP cache = CreateCompatibleBitmap(screen, w, h);
    ::ReleaseDC(nullptr, screen);
    if (cache) {
        HGDIOBJ o1 = SelectObject(src, pic), o2 = SelectObject(dst, cache);
        PatBlt(dst, 0, 0, w, h, WHITENESS);
        SetStretchBltMode(dst, HALFTONE);
        StretchBlt(dst, 0, 0, w, h, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        SelectObject(src, o1);
        SelectObject(dst, o2);
    }
    DeleteDC(src);
    DeleteDC(dst);
    DeleteObject(pic);
    m_hBackground = cache;
    return cache != nullptr;
}

void CWBView::PaintPage(CDC* dc, const CRect& area)
{
    CSize total = GetTotalSize();
    CRect page(0, 0, total.cx, total.cy);
    std::string path;
    if (m_nCurPage < m_store.GetPageCount()) {
        int n = m_store.GetBackgroundCount();
        if (n > 0) {
            std::vector<char*> paths(size_t(m_store.GetPageCount()), nullptr);
            // GetBackgroundPaths hands out the store's own strings.
            m_store.GetBackgroundPaths(paths.data(), unsigned(paths.size()));
            if (paths[size_t(m_nCurPage)])
                path = paths[size_t(m_nCurPage)];
        }
    }
    if (!path.empty() && !m_hBackground && !m_bBackgroundFailed)
        m_bBackgroundFailed = !RenderBackground(path, total);
    if (m_hBackground) {
        BITMAP bm = {};
        GetObject(m_hBackground, sizeof bm, &bm);
        HDC mem = CreateCompatibleDC(dc->m_hDC);
        HGDIOBJ old = SelectObject(mem, m_hBackground);
        int oldMode = SetStretchBltMode(dc->m_hDC, HALFTONE);
        StretchBlt(dc->m_hDC, 0, 0, page.Width(), page.Height(), mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        SetStretchBltMode(dc->m_hDC, oldMode);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    dc->FillSolidRect(&area, RGB(255, 255, 255));
    if (m_pCtx && m_pCtx->showGrid) {
        HPEN pen = CreatePen(PS_DOT, 1, WB_COLOR_PAGEFRAME);
        HGDIOBJ old = SelectObject(dc->m_hDC, pen);
        for (int x = 0; x < page.right; x += 20) {
            MoveToEx(dc->m_hDC, x, 0, nullptr);
            LineTo(dc->m_hDC, x, 10);
        }
        for (int y = 0; y < page.bottom; y += 20) {
            MoveToEx(dc->m_hDC, 0, y, nullptr);
            LineTo(dc->m_hDC, 10, y);
        }
        SelectObject(dc->m_hDC, old);
        DeleteObject(pen);
    }
    // The page's two-pixel frame, when the area reaches it (the DC is
    // clipped to the area).
    if (area.left < 2 || area.top < 2 || area.right > page.right - 2 || area.bottom > page.bottom - 2) {
        CBrush frame(WB_COLOR_PAGEFRAME);
        CRect in = page;
        for (int i = 0; i < 2; ++i) {
            dc->FrameRect(&in, &frame);
            in.DeflateRect(1, 1);
        }
    }
    if (m_bBackgroundFailed) {
        CRect rc;
        GetClientRect(&rc);
        CPoint s = GetScrollPosition();
        rc.OffsetRect(s.x - m_nMarginX, s.y - m_nMarginY);
        int oldBk = dc->SetBkMode(TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(dc->m_hDC, SlateGetUIFont());
        dc->DrawText("No Picture", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc->m_hDC, oldFont);
        dc->SetBkMode(oldBk);
    }
}

void CWBView::OnDraw(CDC* pDC)
{
    if (m_nCurPage < 0 || m_nCurPage >= m_store.GetPageCount())
        return;
    CRect area;
    pDC->GetClipBox(&area);
    CRect client;
    GetClientRect(&client);
    CPoint s = GetScrollPosition();
    client.OffsetRect(s);
    if (area != client) {
        area.left = std::max<LONG>(0, area.left - m_nMarginX);
        area.top = std::max<LONG>(0, area.top - m_nMarginY);
    }
    CSize total = GetTotalSize();
    CRect page(0, 0, total.cx, total.cy);
    if (!area.IntersectRect(&area, &page))
        return;
    HDC wdc = pDC->m_hDC;
    HDC mem = PaintBuffer(wdc, area.Width(), area.Height());
    if (!mem)
        return;
    // Whatever the drawing selects or sets goes with the paint.
    const int saved = SaveDC(mem);
    SetViewportOrgEx(mem, -area.left, -area.top, nullptr);
    IntersectClipRect(mem, area.left, area.top, area.right, area.bottom);
    CDC* mdc = CDC::FromHandle(mem);
    PaintPage(mdc, area);

    int n = m_nZoomNum, d = m_nZoomDen;
    BOOL natural = n == d;
    // Objects whose bounds (grown by the pen) miss the area are not drawn.
    auto visible = [&](CDrawObj* o) {
        const DWORD type = o->GetType();
        if (type == 13 || d == 0)  // an icon has its own size; text stays in its box
            return true;
        RECT b;
        o->GetBoundRect(&b);
        // A neighbouring stroke is drawn only where its pen reaches the
        // area; other objects take the wider margin of heads and caps.
        const bool stroke = IsStroke(o);
        if (!stroke)
            b = PaintedArea(o, b);
        CRect z = natural ? CRect(b)
                          : CRect(ScaleCoord(b.left, n, d), ScaleCoord(b.top, n, d), ScaleCoord(b.right, n, d),
                                  ScaleCoord(b.bottom, n, d));
        z.NormalizeRect();
        if (stroke) {
            // The pen as drawn: scaled, at least one pixel.
            const int64_t g = std::clamp<int64_t>(int64_t(o->GetPenWidth()) * n / d, 1, 4096) + 1;
            z = CRect(ClampCoord(z.left - g), ClampCoord(z.top - g), ClampCoord(z.right + g), ClampCoord(z.bottom + g));
        }
        // Both non-empty and overlapping (a page holds thousands: no calls).
        return z.left < z.right && z.top < z.bottom && area.left < area.right && area.top < area.bottom &&
               z.left < area.right && area.left < z.right && z.top < area.bottom && area.top < z.bottom;
    };
    m_store.ForEachObject(m_nCurPage, [&](CDrawObj* o) {
        if (visible(o)) {
            if (natural)
                o->Draw(mem);
            else
                o->DrawZoomed(mem, n, d);
        }
        return true;
    });
    if (m_pActive) {
        if (natural)
            m_pActive->Draw(mem);
        else
            m_pActive->DrawZoomed(mem, n, d);
    }
    for (POSITION pos = m_selection.GetHeadPosition(); pos;) {
        auto* o = static_cast<CDrawObj*>(m_selection.GetNext(pos));
        if (natural)
            o->DrawHandles(mem);
        else
            o->DrawHandlesZoomed(mem, n, d);
    }
    SetViewportOrgEx(mem, 0, 0, nullptr);
    BitBlt(wdc, area.left + m_nMarginX, area.top + m_nMarginY, area.Width(), area.Height(), mem, 0, 0, SRCCOPY);
    RestoreDC(mem, saved);
}

HDC CWBView::PaintBuffer(HDC dc, int w, int h)
{
    if (m_hPaintDC && w <= m_szPaint.cx && h <= m_szPaint.cy)
        return m_hPaintDC;
    FreePaintBuffer();
    // The client area at least: the paints after it, of any part, reuse it.
    CRect client;
    if (m_hWnd)
        GetClientRect(&client);
    w = std::max<LONG>(w, client.Width());
    h = std::max<LONG>(h, client.Height());
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (!bmp) {
        if (mem)
            DeleteDC(mem);
        return nullptr;
    }
    m_hPaintDC = mem;
    m_hPaintBmp = bmp;
    m_hPaintOld = SelectObject(mem, bmp);
    m_szPaint = SIZE{w, h};
    return mem;
}

void CWBView::FreePaintBuffer()
{
    if (!m_hPaintDC)
        return;
    SelectObject(m_hPaintDC, m_hPaintOld);
    DeleteObject(m_hPaintBmp);
    DeleteDC(m_hPaintDC);
    m_hPaintDC = nullptr;
    m_hPaintBmp = nullptr;
    m_hPaintOld = nullptr;
    m_szPaint = SIZE{0, 0};
}

void CWBView::RepaintDocRect(RECT doc)
{
    if (!m_hWnd)
        return;
    CRect r(doc);
    r.NormalizeRect();
    r.right = ClampCoord(int64_t(r.right) + 4 * int64_t(m_nMarginX));
    r.bottom = ClampCoord(int64_t(r.bottom) + 4 * int64_t(m_nMarginY));
    CPoint a = DocToClient(r.TopLeft()), b = DocToClient(r.BottomRight());
    CRect c(a, b);
    InvalidateRect(&c, FALSE);
}

RECT CWBView::PaintedArea(CDrawObj* obj, RECT bounds)
{
    // Bounds hold the points; the pen, caps and arrow heads reach past them.
    const int grow = obj->GetPenWidth() + 24;
    return RECT{ClampCoord(int64_t(bounds.left) - grow), ClampCoord(int64_t(bounds.top) - grow),
                ClampCoord(int64_t(bounds.right) + grow), ClampCoord(int64_t(bounds.bottom) + grow)};
}

bool CWBView::IsStroke(const CDrawObj* obj)
{
    const DWORD type = obj->GetType();
    return type == 1 || type == 9 || type == 11 || type == 12;
}

RECT CWBView::StrokeArea(const CDrawObj* obj, RECT bounds, int num, int den)
{
    if (num <= 0 || den <= 0)
        return PaintedArea(const_cast<CDrawObj*>(obj), bounds);
    // The pen as drawn, and a pixel more each side for the rounding of the
    // scaled points, back in document units.
    const int64_t pen = std::clamp<int64_t>(int64_t(obj->GetPenWidth()) * num / den, 1, 4096);
    const int64_t g = ((pen + 2) * den + num - 1) / num + 1;
    return RECT{ClampCoord(int64_t(bounds.left) - g), ClampCoord(int64_t(bounds.top) - g),
                ClampCoord(int64_t(bounds.right) + g), ClampCoord(int64_t(bounds.bottom) + g)};
}

void CWBView::RepaintObject(CDrawObj* obj)
{
    RECT area;
    obj->UpdateBoundRect(&area);
    RepaintDocRect(PaintedArea(obj, area));
}

// ---- scrolling, pointer ----------------------------------------------------

void CWBView::OnHScroll(UINT code, UINT pos, CScrollBar* bar)
{
    m_nScrollX = GetScrollPosition().x;
    if (code == SB_ENDSCROLL)
        SendPagePosition();
    CScrollView::OnHScroll(code, pos, bar);
}

void CWBView::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    m_nScrollY = GetScrollPosition().y;
    if (code == SB_ENDSCROLL)
        SendPagePosition();
    CScrollView::OnVScroll(code, pos, bar);
}

BOOL CWBView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll)
{
    BOOL moved = CScrollView::OnScrollBy(sizeScroll, bDoScroll);
    // The peers need the settled position: remembered after the scroll.
    CPoint s = GetScrollPosition();
    m_nScrollX = s.x;
    m_nScrollY = s.y;
    KillTimer(WB_TIMER_PAGEPOS);
    SetTimer(WB_TIMER_PAGEPOS, 1000, nullptr);
    return moved;
}

void CWBView::ScrollToTop()
{
    ScrollToPosition(CPoint(0, 0));
    SetScrollPos(SB_HORZ, 0, TRUE);
    SetScrollPos(SB_VERT, 0, TRUE);
    m_nScrollX = m_nScrollY = 0;
    SendPagePosition();
}

void CWBView::OnTimer(UINT_PTR id)
{
    if (id == WB_TIMER_PAGEPOS) {
        KillTimer(WB_TIMER_PAGEPOS);
        SendPagePosition();
        return;
    }
    if (id == WB_TIMER_POINTER) {
        if (IsWindowVisible() && m_ptMouse != m_ptSent)
            SendPointer();
        return;
    }
    CScrollView::OnTimer(id);
}

void CWBView::SetPointerMode(BOOL on)
{
    if (m_dot.m_hWnd)
        m_dot.ShowWindow(SW_HIDE);
    if (!m_hWnd)
        return;
    if (on)
        SetTimer(WB_TIMER_POINTER, 200, nullptr);
    else
        KillTimer(WB_TIMER_POINTER);
}

void CWBView::ShowScrollFrame(int cmdShow)
{
    ShowSkinScrollFrame(this, cmdShow);
}

void CWBView::MoveScrollFrame(int dx, int dy)
{
    MoveSkinScrollFrame(this, dx, dy, 0, 0);
}

void CWBView::PlaceOver(const RECT& rc)
{
    CSkinScrollBarFrame* frame = SkinScrollFrameOf(m_hWnd);
    if (!frame) {
        MoveWindow(&rc, TRUE);
        return;
    }
    CRect now, want(rc);
    frame->GetWindowRect(&now);
    // Two moves in a row lay the frame's bars and clip window out anew.
    MoveSkinScrollFrame(this, want.Width() - now.Width() + 1, want.Height() - now.Height() + 1, want.left, want.top);
    MoveSkinScrollFrame(this, -1, -1, want.left, want.top);
}
