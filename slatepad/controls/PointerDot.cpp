#include "PointerDot.h"

BEGIN_MESSAGE_MAP(CPointerDot, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CPointerDot::MoveTo(int x, int y)
{
    m_x = x;
    m_y = y;
    MoveWindow(x - 6, y - 6, 12, 12, TRUE);
}

int CPointerDot::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The region belongs to the window, so the dot stays round anywhere.
    HRGN round = ::CreateEllipticRgn(0, 0, 12, 12);
    ::SetWindowRgn(m_hWnd, round, TRUE);
    return 0;
}

void CPointerDot::OnDestroy()
{
    CWnd::OnDestroy();
}

BOOL CPointerDot::OnEraseBkgnd(CDC* dc)
{
    CWnd::OnEraseBkgnd(dc);
    CPen pen(PS_SOLID, 1, m_clr);
    CBrush brush(m_clr);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CRect rc;
    GetClientRect(&rc);
    rc.NormalizeRect();
    const CPoint org = dc->GetViewportOrg();
    dc->SetBrushOrg((org.x + rc.left) % 8, (org.y + rc.top) % 8);
    dc->Ellipse(&rc);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    return TRUE;
}
