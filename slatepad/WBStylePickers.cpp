// The style pickers of the tool palette.
#include "WBStylePickers.h"

#include "DrawObj.h"
#include "FlatPainter.h"

BEGIN_MESSAGE_MAP(CCJFlatComboBox, CComboBox)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CCJFlatComboBox::OnPaint()
{
    Default();
    CClientDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CBrush frame(GetSysColor(COLOR_BTNSHADOW));
    dc.FrameRect(&rc, &frame);
    int bw = GetSystemMetrics(SM_CXHTHUMB);
    CRect button(rc.right - bw - 1, rc.top + 1, rc.right - 1, rc.bottom - 1);
    if (button.left > rc.left) {
        UINT state = FPF_DOWN | FPF_FLAT | (IsWindowEnabled() ? 0u : UINT(FPF_DISABLED));
        CFlatFramePainter(state, button).Draw(&dc);
    }
}

namespace {

// Colours of an item and its filled ground.
void Ground(LPDRAWITEMSTRUCT dis, COLORREF* ink)
{
    BOOL sel = (dis->itemState & ODS_SELECTED) != 0;
    COLORREF back = GetSysColor(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    *ink = GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    HBRUSH b = CreateSolidBrush(back);
    FillRect(dis->hDC, &dis->rcItem, b);
    DeleteObject(b);
}

void SampleLine(LPDRAWITEMSTRUCT dis, int style, int width, COLORREF ink)
{
    HPEN pen = CreatePen(style, width, ink);
    HGDIOBJ old = SelectObject(dis->hDC, pen);
    int y = (dis->rcItem.top + dis->rcItem.bottom) / 2;
    MoveToEx(dis->hDC, dis->rcItem.left + 5, y, nullptr);
    LineTo(dis->hDC, dis->rcItem.right - 5, y);
    SelectObject(dis->hDC, old);
    DeleteObject(pen);
}

}  // namespace

void CPenWidthCombo::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (int(dis->itemID) < 0)
        return;
    COLORREF ink;
    Ground(dis, &ink);
    SampleLine(dis, PS_SOLID, int(dis->itemData), ink);
}

void CPenWidthCombo::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = WB_PICKER_ITEM_HEIGHT;
}

void CLineStyleCombo::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (int(dis->itemID) < 0)
        return;
    COLORREF ink;
    Ground(dis, &ink);
    int style = PenStyleFromIndex(int(dis->itemData));
    SampleLine(dis, style < 0 ? PS_SOLID : style, 1, ink);
}

void CLineStyleCombo::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = WB_PICKER_ITEM_HEIGHT;
}

void CFillStyleCombo::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (int(dis->itemID) < 0)
        return;
    COLORREF ink;
    Ground(dis, &ink);
    int index = int(dis->itemData);
    int hatch = HatchFromIndex(index);
    HBRUSH brush = index == 0 || hatch < 0 ? CreateSolidBrush(ink) : CreateHatchBrush(hatch, ink);
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HGDIOBJ ob = SelectObject(dis->hDC, brush), op = SelectObject(dis->hDC, pen);
    int oldBk = SetBkMode(dis->hDC, TRANSPARENT);
    RECT r = dis->rcItem;
    InflateRect(&r, -2, -2);
    Rectangle(dis->hDC, r.left, r.top, r.right, r.bottom);
    SetBkMode(dis->hDC, oldBk);
    SelectObject(dis->hDC, ob);
    SelectObject(dis->hDC, op);
    DeleteObject(brush);
    DeleteObject(pen);
}

void CFillStyleCombo::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = WB_PICKER_ITEM_HEIGHT;
}
