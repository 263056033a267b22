#include "TarnixTabCtrl.h"

#include "SlateModule.h"
#include "commctrl.h"

#include <algorithm>
#include <new>

namespace {
const char kClassName[] = "TarnixTabCtrl";
}  // namespace

BEGIN_MESSAGE_MAP(TarnixTabCtrl, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(IDC_TARNIX_PREV, ScrollLeft)
ON_COMMAND(IDC_TARNIX_NEXT, ScrollRight)
ON_COMMAND(IDC_TARNIX_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

TarnixTabCtrl::TarnixTabCtrl()
{
    m_faceActive.LoadFromFile("Skins\\WBTabCtrlBtnActive.bmp", 5, 15, TRUE);
    m_faceInactive.LoadFromFile("Skins\\WBTabCtrlBtnInactive.bmp", 5, 15, TRUE);
    m_btnPrev.LoadStripFile("Skins\\WBTabCtrlBtnPrev.bmp", 1);
    m_btnNext.LoadStripFile("Skins\\WBTabCtrlBtnNext.bmp", 1);
    m_btnClose.LoadStripFile("Skins\\WBTabCtrlBtnClose.bmp", 1);
    if (HBITMAP bk = (HBITMAP)::LoadImage(NULL, "Skins\\WBTabCtrlBkgnd.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)) {
        m_brBack.Attach(::CreatePatternBrush(bk));
        ::DeleteObject(bk);
    }
}

TarnixTabCtrl::~TarnixTabCtrl()
{
    CCritScope lock(m_lock);
    for (Tab* t : m_tabs)
        delete t;
    m_tabs.clear();
}

BOOL TarnixTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    WNDCLASS wc{};
    HINSTANCE inst = AfxGetInstanceHandle();
    if (!::GetClassInfo(inst, kClassName, &wc)) {
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ::DefWindowProc;
        wc.hInstance = inst;
        wc.hCursor = ::LoadCursor(NULL, IDC_ARROW);
        wc.hbrBackground = (HBRUSH)::GetStockObject(LTGRAY_BRUSH);
        wc.lpszClassName = kClassName;
        AfxRegisterClass(&wc);
    }
    if (!CWnd::Create(kClassName, "TarnixTabCtrl", style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent, id))
        return FALSE;
    const CRect small(0, 0, 22, 17);
    m_btnClose.Create("", WS_CHILD | WS_VISIBLE, small, this, IDC_TARNIX_CLOSE);
    m_btnPrev.Create("", WS_CHILD | WS_VISIBLE, small, this, IDC_TARNIX_PREV);
    m_btnNext.Create("", WS_CHILD | WS_VISIBLE, small, this, IDC_TARNIX_NEXT);
    UpdateButtons();
    LayoutButtons();
    return TRUE;
}

int TarnixTabCtrl::CalcTabWidth(const char* text)
{
    CDC* dc = m_hWnd ? GetDC() : nullptr;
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

BOOL TarnixTabCtrl::AddTab(const char* text, int id)
{
    Tab* tab = new (std::nothrow) Tab{text ? text : "", id, CalcTabWidth(text)};
    if (!tab)
        return FALSE;
    {
        CCritScope lock(m_lock);
        m_tabs.push_back(tab);
    }
    UpdateButtons();
    InvalidateTabArea(TRUE);
    return TRUE;
}

void TarnixTabCtrl::RemoveTab(int id)
{
    {
        CCritScope lock(m_lock);
        auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [id](Tab* t) { return t->id == id; });
        if (it != m_tabs.end()) {
            delete *it;
            m_tabs.erase(it);
        }
        const int count = (int)m_tabs.size();
        if (m_nFirst >= count && count > 0)
            m_nFirst = count - 1;
    }
    UpdateButtons();
    InvalidateTabArea(FALSE);
}

void TarnixTabCtrl::RemoveAllTabs()
{
    {
        CCritScope lock(m_lock);
        for (Tab* t : m_tabs)
            delete t;
        m_tabs.clear();
    }
    if (m_hWnd)
        InvalidateTabArea(FALSE);
}

void TarnixTabCtrl::SetCurSel(int index)
{
    CCritScope lock(m_lock);
    if (index < 0 || index >= (int)m_tabs.size()) {
        m_nSel = -1;
        return;
    }
    m_nSel = index;
    InvalidateTabArea(FALSE);
}

void TarnixTabCtrl::SelectTabById(int id)
{
    CCritScope lock(m_lock);
    for (int i = 0; i < (int)m_tabs.size(); ++i)
        if (m_tabs[i]->id == id)
            SetCurSel(i);
}

int TarnixTabCtrl::GetCurSelId()
{
    CCritScope lock(m_lock);
    return m_nSel >= 0 && m_nSel < (int)m_tabs.size() ? m_tabs[m_nSel]->id : 0;
}

int TarnixTabCtrl::GetTabId(int index)
{
    CCritScope lock(m_lock);
    return index >= 0 && index < (int)m_tabs.size() ? m_tabs[index]->id : 0;
}

void TarnixTabCtrl::SetTabText(int id, const char* text)
{
    const int width = CalcTabWidth(text);
    {
        CCritScope lock(m_lock);
        for (Tab* t : m_tabs)
            if (t->id == id) {
                t->text = text ? text : "";
                t->width = width;
            }
    }
    InvalidateTabArea(FALSE);
}

int TarnixTabCtrl::GetTabCount()
{
    CCritScope lock(m_lock);
    return (int)m_tabs.size();
}

void TarnixTabCtrl::GetTabAreaRect(RECT* rect)
{
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    CRect button(0, 0, 0, 0);
    if (m_btnClose.m_hWnd)
        m_btnClose.GetWindowRect(&button);
    client.right -= 3 * button.Width() + 5;
    *rect = client;
}

int TarnixTabCtrl::HitTestTab(POINT pt)
{
    CRect area;
    GetTabAreaRect(&area);
    CCritScope lock(m_lock);
    int x = area.left;
    for (int i = m_nFirst; i < (int)m_tabs.size() && x < area.right; ++i) {
        const int right = std::min(x + m_tabs[i]->width, (int)area.right);
        if (pt.x >= x && pt.x <= right && pt.y >= area.top && pt.y <= area.bottom)
            return i;
        x = right;
    }
    return -1;
}

BOOL TarnixTabCtrl::IsOverflowing()
{
    CRect area;
    GetTabAreaRect(&area);
    CCritScope lock(m_lock);
    int total = 0;
    for (int i = m_nFirst; i < (int)m_tabs.size(); ++i)
        total += m_tabs[i]->width;
    return total > area.Width();
}

void TarnixTabCtrl::UpdateButtons()
{
    if (!m_btnClose.m_hWnd)
        return;
    m_btnClose.EnableWindow(GetTabCount() > 0);
    m_btnPrev.EnableWindow(m_nFirst > 0);
    m_btnNext.EnableWindow(IsOverflowing());
}

void TarnixTabCtrl::LayoutButtons()
{
    if (!m_btnClose.m_hWnd || !m_btnPrev.m_hWnd || !m_btnNext.m_hWnd)
        return;
    CRect client, button;
    GetClientRect(&client);
    m_btnClose.GetWindowRect(&button);
    const int w = button.Width(), h = button.Height();
    const int x = client.right - 5 - w, y = (client.Height() - h) / 2;
    m_btnClose.MoveWindow(x, y, w, h);
    m_btnNext.MoveWindow(x - w, y, w, h);
    m_btnPrev.MoveWindow(x - 2 * w, y, w, h);
    UpdateButtons();
}

void TarnixTabCtrl::InvalidateTabArea(BOOL erase)
{
    if (!m_hWnd)
        return;
    CRect area;
    GetTabAreaRect(&area);
    InvalidateRect(&area, erase);
}

LRESULT TarnixTabCtrl::Notify(int code)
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

void TarnixTabCtrl::SelectByClick(int index)
{
    if (Notify(TCN_SELCHANGING) != 0)
        return;
    SetCurSel(index);
    Notify(TCN_SELCHANGE);
}

void TarnixTabCtrl::OnLButtonDown(UINT flags, CPoint pt)
{
    const int hit = HitTestTab(pt);
    if (hit >= 0 && hit != m_nSel)
        SelectByClick(hit);
    CWnd::OnLButtonDown(flags, pt);
}

void TarnixTabCtrl::OnLButtonDblClk(UINT flags, CPoint pt)
{
    const int hit = HitTestTab(pt);
    if (hit >= 0) {
        if (hit != m_nSel)
            SelectByClick(hit);
        SendMessage(WM_COMMAND, IDC_TARNIX_CLOSE);
    }
    CWnd::OnLButtonDblClk(flags, pt);
}

void TarnixTabCtrl::OnCloseButton()
{
    if (Notify(TARNIX_CLOSE_REQUEST) != 0)
        return;
    if (Notify(TCN_SELCHANGING) != 0)
        return;
    // The parent may have removed the last tab meanwhile: the one before it
    // becomes the selected one.
    if (m_nSel >= GetTabCount())
        SetCurSel(m_nSel - 1);
    Notify(TCN_SELCHANGE);
}

void TarnixTabCtrl::ScrollLeft()
{
    if (m_nFirst <= 0)
        return;
    --m_nFirst;
    UpdateButtons();
    InvalidateTabArea(TRUE);
}

void TarnixTabCtrl::ScrollRight()
{
    if (!IsOverflowing())
        return;
    ++m_nFirst;
    UpdateButtons();
    InvalidateTabArea(TRUE);
}

BOOL TarnixTabCtrl::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    if (m_brBack.GetSafeHandle())
        dc->FillRect(&client, &m_brBack);
    else
        dc->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));  // no skin: a plain ground
    return TRUE;
}

void TarnixTabCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect area;
    GetTabAreaRect(&area);
    if (area.Width() <= 0 || GetTabCount() == 0)
        return;
    HFONT ui = SlateGetUIFont();
    HGDIOBJ oldFont = ui ? ::SelectObject(dc.m_hDC, ui) : nullptr;
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    {
        CCritScope lock(m_lock);
        int x = area.left;
        for (int i = m_nFirst; i < (int)m_tabs.size() && x < area.right; ++i) {
            const int right = std::min(x + m_tabs[i]->width, (int)area.right);
            int l = x, r = right;
            if (i == m_nSel) {
                if (i != 0)
                    --l;
                ++r;
            }
            CThreeSliceBitmap& face = i == m_nSel ? m_faceActive : m_faceInactive;
            face.Draw(&dc, CPoint(l, area.top), CSize(r - l, area.Height()));
            CRect text(l, area.top, r, area.bottom);
            dc.DrawText(m_tabs[i]->text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
            x = right;
        }
    }
    dc.SetBkMode(oldMode);
    if (oldFont)
        ::SelectObject(dc.m_hDC, oldFont);
}

void TarnixTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayoutButtons();
}

void TarnixTabCtrl::OnDestroy()
{
    RemoveAllTabs();
    CWnd::OnDestroy();
}
