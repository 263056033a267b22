#include "IconPicker.h"

#include "ThreeSliceBitmap.h"

BEGIN_MESSAGE_MAP(CIconPicker, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CIconPicker::CIconPicker()
{
    m_brBack.CreateSolidBrush(RGB(255, 255, 255));
}

CIconPicker::~CIconPicker()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CIconPicker::SetImages(UINT bitmapId, int imageWidth, COLORREF mask)
{
    m_images.DeleteImageList();
    CBitmap bmp;
    if (HBITMAP h = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(bitmapId)))
        bmp.Attach(h);
    BITMAP bm{};
    if (bmp.GetSafeHandle())
        bmp.GetBitmap(&bm);
    m_szImage = CSize(imageWidth, bm.bmHeight);
    if (!m_images.Create(m_szImage.cx, m_szImage.cy, 25, 10, 1))
        return FALSE;
    if (bmp.GetSafeHandle())
        m_images.Add(&bmp, mask);
    m_szCell = CSize(m_szImage.cx + 2 * m_szMargin.cx, m_szImage.cy + 2 * m_szMargin.cy);
    return TRUE;
}

void CIconPicker::SetCommandIds(const DWORD* ids, int count)
{
    m_nCount = count;
    m_ids.assign(ids, ids + (ids && count > 0 ? count : 0));
}

int CIconPicker::SetRows(int rows)
{
    const int old = m_nRows;
    m_nRows = rows;
    return old;
}

BOOL CIconPicker::Create(int x, int y, CWnd* parent)
{
    if (m_hWnd)
        return FALSE;
    const int columns = GetColumns();
    const int w = m_szCell.cx * columns + 2 * m_nOuter, h = m_szCell.cy * m_nRows + 2 * m_nOuter;
    if (::GetSystemMetrics(SM_CYSCREEN) < y + h)
        y -= h;  // opens above the point; never moved sideways
    LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursor(NULL, IDC_ARROW), (HBRUSH)m_brBack.GetSafeHandle());
    if (!CreateEx(0, cls, "", WS_POPUP | WS_VISIBLE, x, y, w, h, parent ? parent->m_hWnd : NULL, NULL))
        return FALSE;
    m_hOwner = parent ? parent->m_hWnd : NULL;
    return TRUE;
}

int CIconPicker::OnCreate(LPCREATESTRUCT cs)
{
    const int r = CWnd::OnCreate(cs);
    m_nHot = -1;
    m_bTracking = FALSE;
    return r;
}

CRect CIconPicker::CellRect(int item) const
{
    const int columns = std::max(1, GetColumns());
    const int left = (item % columns) * m_szCell.cx + m_nOuter, top = (item / columns) * m_szCell.cy + m_nOuter;
    return CRect(left, top, left + m_szCell.cx, top + m_szCell.cy);
}

int CIconPicker::HitTest(CPoint pt) const
{
    for (int i = 0; i < m_nCount; ++i)
        if (CellRect(i).PtInRect(pt))
            return i;
    return -1;
}

void CIconPicker::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CBrush grey(RGB(132, 132, 132));
    dc.FrameRect(&client, &grey);
    for (int i = 0; i < m_nCount; ++i)
        DrawCell(dc, i, i == m_nHot);
}

void CIconPicker::DrawCell(CDC& dc, int item, BOOL hot)
{
    const CRect cell = CellRect(item);
    CBitmapDC mem(cell.Width(), cell.Height());
    CRect r(0, 0, cell.Width(), cell.Height());
    mem.FillRect(&r, &m_brBack);
    const int columns = std::max(1, GetColumns());
    if (item % columns != columns - 1)
        mem.Draw3dRect(r.right - 1, r.top, 1, r.Height(), RGB(165, 182, 222), RGB(165, 182, 222));
    if (item / columns != m_nRows - 1) {
        CPen pen(PS_SOLID, 1, RGB(222, 222, 222));
        CPen* old = mem.SelectObject(&pen);
        mem.MoveTo(r.left + m_szMargin.cx, r.bottom - 1);
        mem.LineTo(r.right - m_szMargin.cy, r.bottom - 1);
        mem.SelectObject(old);
    }
    CRect in = r;
    in.DeflateRect(m_szMargin.cx, m_szMargin.cy);
    in.InflateRect(1, 1);
    if (hot) {
        mem.FillSolidRect(&in, RGB(241, 238, 231));
        CBrush frame(RGB(0, 16, 123));
        mem.FrameRect(&in, &frame);
    }
    in.DeflateRect(1, 1);
    if (m_images.GetSafeHandle() && item < m_images.GetImageCount())
        m_images.Draw(&mem, item, in.TopLeft(), ILD_NORMAL);
    dc.BitBlt(cell.left, cell.top, cell.Width(), cell.Height(), &mem, 0, 0, SRCCOPY);
}

void CIconPicker::OnMouseMove(UINT flags, CPoint pt)
{
    const int hit = HitTest(pt);
    if (hit < 0) {
        if (m_nHot >= 0) {
            InvalidateRect(CellRect(m_nHot), FALSE);
            m_nHot = -1;
        }
    } else if (hit != m_nHot) {
        InvalidateRect(CellRect(hit), FALSE);
        if (m_nHot >= 0)
            InvalidateRect(CellRect(m_nHot), FALSE);
        m_nHot = hit;
    }
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(pt)) {
        ::ReleaseCapture();
        m_bTracking = FALSE;
    } else if (!m_bTracking) {
        m_bTracking = TRUE;
        SetCapture();
    }
    CWnd::OnMouseMove(flags, pt);
}

void CIconPicker::OnLButtonUp(UINT flags, CPoint pt)
{
    CWnd::OnLButtonUp(flags, pt);
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(pt)) {
        SetCapture();
        m_bTracking = TRUE;
    }
    const int hit = HitTest(pt);
    if (hit < 0)
        return;
    HWND owner = m_hOwner;
    if (!m_ids.empty() && hit < (int)m_ids.size())
        ::SendMessage(owner, WM_COMMAND, LOWORD(m_ids[hit]), 0);
    else
        ::SendMessage(owner, WM_ICONPICKED, (WPARAM)hit, 0);
    DestroyWindow();
}

void CIconPicker::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CWnd::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE)
        PostMessage(WM_CLOSE);
}
