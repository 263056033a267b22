#include "BitmapToolBar.h"

#include "DrawObj.h"

BEGIN_MESSAGE_MAP(CBitmapToolBar, CToolBar)
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
END_MESSAGE_MAP()

CBitmapToolBar::CBitmapToolBar()
{
    if (HBITMAP bmp = SlateLoadBitmap(1032))
        m_bmpBack.Attach(bmp);
}

CBitmapToolBar::~CBitmapToolBar() = default;

BOOL CBitmapToolBar::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    BITMAP bm{};
    if (m_bmpBack.GetSafeHandle() && m_bmpBack.GetBitmap(&bm)) {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&m_bmpBack);
        const int oldMode = dc->SetStretchBltMode(HALFTONE);
        dc->StretchBlt(client.left + 1, client.top, client.Width() - 1, client.Height(), &mem, 0, 0, bm.bmWidth,
                       bm.bmHeight, SRCCOPY);
        dc->SetStretchBltMode(oldMode);
        mem.SelectObject(old);
    }
    return TRUE;
}

void CBitmapToolBar::OnNcPaint()
{
    CRect rc;
    GetWindowRect(&rc);
    ScreenToClient(&rc);
    rc.top += 1;
    rc.bottom += 1;
    CDC* dc = GetWindowDC();
    if (!dc)
        return;
    CPen pen(PS_SOLID, 2, RGB(45, 45, 45));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.right, rc.top);
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.left, rc.bottom - 1);
    dc->MoveTo(rc.left, rc.bottom - 1);
    dc->LineTo(rc.right, rc.bottom - 1);
    dc->SelectObject(old);
    ReleaseDC(dc);
}
