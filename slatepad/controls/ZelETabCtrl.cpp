#include "ZelETabCtrl.h"

#include "DrawObj.h"
#include "SlateModule.h"

#include <algorithm>
#include <new>

BEGIN_MESSAGE_MAP(ZelETabCtrl, CTabCtrl)
ON_WM_ERASEBKGND()
ON_WM_DRAWITEM_REFLECT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_SIZE()
ON_COMMAND(IDC_ZELETAB_CLOSE, OnCloseCommand)
END_MESSAGE_MAP()

ZelETabCtrl::~ZelETabCtrl()
{
    CCritScope lock(m_lock);
    for (Record* r : m_records)
        delete r;
    m_records.clear();
}

BOOL ZelETabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CTabCtrl::Create(style | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TCS_OWNERDRAWFIXED, rect, parent, id))
        return FALSE;
    m_btnClose.Create("\xC3\x97", WS_CHILD | WS_VISIBLE | BS_FLAT, CRect(0, 0, 16, 16), this, IDC_ZELETAB_CLOSE);
    PlaceButton();
    // Nothing shows the button again: closing comes from a double click.
    m_btnClose.ShowWindow(SW_HIDE);
    ShowWindow(SW_HIDE);
    return TRUE;
}

int ZelETabCtrl::CalcTabWidth(const char* text)
{
    if (!m_hWnd)
        return 30;
    CDC* dc = GetDC();
    if (!dc)
        return 30;
    HFONT ui = SlateGetUIFont();
    HGDIOBJ old = ui ? ::SelectObject(dc->m_hDC, ui) : nullptr;
    const int w = dc->GetTextExtent(text ? text : "").cx + 20;
    if (old)
        ::SelectObject(dc->m_hDC, old);
    ReleaseDC(dc);
    return std::max(w, 50);
}

BOOL ZelETabCtrl::AddTab(const char* text, int key)
{
    Record* rec = new (std::nothrow) Record{key, CalcTabWidth(text), FALSE};
    if (!rec)
        return FALSE;
    bool wasEmpty;
    {
        CCritScope lock(m_lock);
        wasEmpty = m_records.empty();
        m_records.push_back(rec);
    }
    if (wasEmpty)
        ShowWindow(SW_SHOW);
    InsertItem(GetItemCount(), text ? text : "");
    return TRUE;
}

int ZelETabCtrl::RemoveTab(int key)
{
    int left;
    {
        CCritScope lock(m_lock);
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (m_records[i]->key != key)
                continue;
            delete m_records[i];
            m_records.erase(m_records.begin() + i);
            DeleteItem((int)i);
            if (m_nHot == (int)i)
                m_nHot = -1;
            break;
        }
        left = (int)m_records.size();
    }
    if (left > 0)
        return left;
    ShowWindow(SW_HIDE);
    return 0;
}

void ZelETabCtrl::RemoveAllTabs()
{
    {
        CCritScope lock(m_lock);
        for (Record* r : m_records)
            delete r;
        m_records.clear();
    }
    DeleteAllItems();
    m_nSel = -1;
    m_nHot = -1;
    ShowWindow(SW_HIDE);
}

int ZelETabCtrl::GetTabCount()
{
    CCritScope lock(m_lock);
    return (int)m_records.size();
}

void ZelETabCtrl::SelectTab(int index)
{
    if (index < 0 || index >= GetTabCount()) {
        m_nSel = -1;
        return;
    }
    m_nSel = index;
    SetCurSel(index);
    Invalidate(FALSE);
}

void ZelETabCtrl::SelectTabByKey(int key)
{
    int index = -1;
    {
        CCritScope lock(m_lock);
        for (size_t i = 0; i < m_records.size() && index < 0; ++i)
            if (m_records[i]->key == key)
                index = (int)i;
    }
    if (index >= 0)
        SelectTab(index);
}

int ZelETabCtrl::GetKeyAt(int index)
{
    CCritScope lock(m_lock);
    return index >= 0 && index < (int)m_records.size() ? m_records[index]->key : 0;
}

int ZelETabCtrl::GetSelectedKey()
{
    return GetKeyAt(m_nSel);
}

int ZelETabCtrl::GetTabWidth(int index)
{
    CCritScope lock(m_lock);
    return index >= 0 && index < (int)m_records.size() ? m_records[index]->width : 0;
}

CRect ZelETabCtrl::GetTabArea()
{
    CRect rc;
    GetClientRect(&rc);
    CRect b(0, 0, 16, 16);
    if (m_btnClose.m_hWnd)
        m_btnClose.GetWindowRect(&b);
    rc.right -= 3 * b.Width() + 5;
    return rc;
}

int ZelETabCtrl::HitTestTab(CPoint pt)
{
    const CRect area = GetTabArea();
    if (pt.y < area.top || pt.y >= area.bottom)
        return -1;
    CCritScope lock(m_lock);
    int x = area.left;
    for (size_t i = 0; i < m_records.size() && x < area.right; ++i) {
        const int right = std::min<int>(x + m_records[i]->width, area.right);
        if (pt.x >= x && pt.x < right)
            return (int)i;
        x = right;
    }
    return -1;
}

void ZelETabCtrl::PlaceButton()
{
    if (!m_btnClose.m_hWnd)
        return;
    CRect rc, b;
    GetClientRect(&rc);
    m_btnClose.GetWindowRect(&b);
    const int right = rc.right - 15, top = (rc.Height() - b.Height()) / 2 + 2;
    m_btnClose.MoveWindow(right - b.Width(), top, b.Width(), b.Height());
}

void ZelETabCtrl::OnSize(UINT type, int cx, int cy)
{
    CTabCtrl::OnSize(type, cx, cy);
    PlaceButton();
}

LRESULT ZelETabCtrl::Notify(int code)
{
    CWnd* parent = GetParent();
    if (!parent)
        return 0;
    NMHDR hdr{};
    hdr.hwndFrom = m_hWnd;
    hdr.idFrom = GetDlgCtrlID();
    hdr.code = (UINT)code;
    return parent->SendMessage(WM_NOTIFY, hdr.idFrom, (LPARAM)&hdr);
}

void ZelETabCtrl::SelectByClick(int index)
{
    if (index < 0 || index == m_nSel)
        return;
    if (Notify(TCN_SELCHANGING) != 0)
        return;
    SelectTab(index);
    Notify(TCN_SELCHANGE);
}

void ZelETabCtrl::OnLButtonDown(UINT flags, CPoint pt)
{
    SelectByClick(HitTestTab(pt));
    Default();
}

void ZelETabCtrl::OnLButtonDblClk(UINT flags, CPoint pt)
{
    const int hit = HitTestTab(pt);
    if (hit >= 0) {
        SelectByClick(hit);
        SendMessage(WM_COMMAND, IDC_ZELETAB_CLOSE);
    }
    if (!m_hWnd)
        return;
    if (GetTabCount() == 0)
        ShowWindow(SW_HIDE);
    Default();
}

// The close request: the parent removes the tab itself with RemoveTab.
void ZelETabCtrl::OnCloseCommand()
{
    if (Notify(ZELETAB_CLOSE) != 0)
        return;
    if (Notify(TCN_SELCHANGING) != 0)
        return;
    const int count = GetTabCount();
    if (m_nSel >= count)
        SelectTab(m_nSel - 1);
    Notify(TCN_SELCHANGE);
}

void ZelETabCtrl::ClearHot()
{
    if (m_nHot < 0)
        return;
    CRect r;
    {
        CCritScope lock(m_lock);
        if (m_nHot < (int)m_records.size())
            m_records[m_nHot]->hot = FALSE;
    }
    GetItemRect(m_nHot, &r);
    m_nHot = -1;
    InvalidateRect(&r, FALSE);
}

void ZelETabCtrl::OnMouseMove(UINT flags, CPoint pt)
{
    if (m_nHot < 0) {
        TCHITTESTINFO hti = {};
        hti.pt = pt;
        const int hit = HitTest(&hti);
        if (hit >= 0) {
            CCritScope lock(m_lock);
            if (hit < (int)m_records.size()) {
                m_records[hit]->hot = TRUE;
                m_nHot = hit;
            }
        }
        if (m_nHot >= 0) {
            CRect r;
            GetItemRect(m_nHot, &r);
            InvalidateRect(&r, FALSE);
        }
    } else {
        CRect r;
        GetItemRect(m_nHot, &r);
        if (!r.PtInRect(pt)) {
            ClearHot();
            return;
        }
    }
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&tme);
    Default();
}

void ZelETabCtrl::OnMouseLeave()
{
    ClearHot();
    Default();
}

BOOL ZelETabCtrl::OnEraseBkgnd(CDC* dc)
{
    CRect rc;
    GetClientRect(&rc);
    dc->FillSolidRect(&rc, RGB(245, 245, 245));
    return TRUE;
}

void ZelETabCtrl::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    HBITMAP hot = SlateLoadBitmap(1021), normal = SlateLoadBitmap(1022);
    CDC mem;
    mem.CreateCompatibleDC(dc);
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        char text[260] = {};
        TCITEM item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        GetItem(i, &item);
        CRect r;
        GetItemRect(i, &r);
        bool isHot;
        {
            CCritScope lock(m_lock);
            isHot = i == m_nHot && i < (int)m_records.size() && m_records[i]->hot;
        }
        HBITMAP face = isHot ? hot : normal;
        if (face) {
            HGDIOBJ old = ::SelectObject(mem.m_hDC, face);
            dc->StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, 0, 0, 1, 23, SRCCOPY);
            ::SelectObject(mem.m_hDC, old);
        }
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SetBkMode(oldMode);
    }
    if (hot)
        ::DeleteObject(hot);
    if (normal)
        ::DeleteObject(normal);
}
