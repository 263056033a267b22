#include "RoundGroupBox.h"

BEGIN_MESSAGE_MAP(CRoundGroupBox, CButton)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CRoundGroupBox::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CString caption;
    GetWindowText(caption);
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ oldFont = font ? ::SelectObject(dc.m_hDC, font) : nullptr;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ROUNDGROUP_CAPTION_COLOUR);
    const CSize ext = dc.GetTextExtent(caption);
    // An empty caption still has the font's height (the frame sits below its middle).
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    const int th = caption.IsEmpty() ? tm.tmHeight : ext.cy;
    CRect c(r.left + 20, r.top + 5, r.left + 20 + ext.cx, r.top + 5 + th);
    dc.DrawText(caption, &c, DT_CENTER);
    if (oldFont)
        ::SelectObject(dc.m_hDC, oldFont);
    dc.SetBkMode(oldMode);
    dc.ExcludeClipRect(&c);
    CRect f(r.left, r.top + th / 2 + 5, r.right, r.bottom);
    CPen pen(PS_SOLID, 1, ROUNDGROUP_FRAME_COLOUR);
    CPen* oldPen = dc.SelectObject(&pen);
    CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
    dc.RoundRect(&f, CPoint(10, 10));
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
}
