// The board strip's optional interactions: tooltips that stay with their
// tabs, moving and duplicating tabs (by call or by dragging), and renaming a
// tab in place in a local message loop.
#include "CustomTabCtrl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>

// ---- tooltips -------------------------------------------------------------

int CCustomTabCtrl::SetTabTip(int index, const CString& text)
{
    if (!(GetStyle() & TSS_TOOLTIPS))
        return ErrNoTooltips;
    if (index < HitClose || index >= (int)m_tabs.size())
        return ErrIndex;
    if (!m_tip.GetSafeHwnd()) {
        if (!m_tip.Create(this))
            return ErrNoTipWindow;
        m_tip.Activate(TRUE);
    }
    const UINT_PTR id = index >= 0 ? (UINT_PTR)(index + 1) : (UINT_PTR)(INT_PTR)index;
    if (index >= 0)
        m_tabs[index]->tip = text;
    m_tip.DelTool(this, id);
    CRect empty(0, 0, 0, 0);
    m_tip.AddTool(this, text, &empty, id);
    RecalcLayout(3);
    Repaint();
    return 0;
}

CString CCustomTabCtrl::GetTabTip(int index)
{
    CString text;
    if (m_tip.GetSafeHwnd())
        m_tip.GetText(text, this, index >= 0 ? (UINT_PTR)(index + 1) : (UINT_PTR)(INT_PTR)index);
    return text;
}

// Tab tools are numbered by position: after the list changed, each tab's
// tool is set again from the text the tab carries.
void CCustomTabCtrl::SyncTabTools(int oldCount)
{
    if (!m_tip.GetSafeHwnd())
        return;
    const int n = std::max(oldCount, (int)m_tabs.size());
    for (int i = 0; i < n; ++i)
        m_tip.DelTool(this, (UINT_PTR)(i + 1));
    CRect empty(0, 0, 0, 0);
    for (int i = 0; i < (int)m_tabs.size(); ++i)
        if (!m_tabs[i]->tip.IsEmpty())
            m_tip.AddTool(this, m_tabs[i]->tip, &empty, (UINT_PTR)(i + 1));
}

void CCustomTabCtrl::UpdateToolRects()
{
    if (!m_tip.GetSafeHwnd())
        return;
    const DWORD style = GetStyle();
    const CSize size = StripSize();
    const int A = ButtonCount() * (size.cy - 3) + 3;
    const int areaEnd = (style & TSS_BUTTONS_RIGHT) && ButtonCount() ? size.cx - A : size.cx;
    auto toWindow = [&](CRect r) {
        if (!(style & TSS_VERTICAL) || r.IsRectEmpty())
            return r;
        // Strip (x, y) is window (y, length - x).
        return CRect(r.top, size.cx - r.right, r.bottom, size.cx - r.left);
    };
    for (int hit : {HitFirst, HitLeft, HitRight, HitLast, HitClose}) {
        CRect r = m_btnState[-hit - 1] ? toWindow(ButtonHitRect(hit)) : CRect(0, 0, 0, 0);
        m_tip.SetToolRect(this, (UINT_PTR)(INT_PTR)hit, &r);
    }
    for (int i = 0; i < (int)m_tabs.size(); ++i) {
        if (m_tabs[i]->tip.IsEmpty())
            continue;
        CRect r = m_tabs[i]->textRect;
        if (r.left >= areaEnd)
            r.SetRectEmpty();
        else
            r.right = std::min<LONG>(r.right, areaEnd);
        r = toWindow(r);
        m_tip.SetToolRect(this, (UINT_PTR)(i + 1), &r);
    }
}

BOOL CCustomTabCtrl::PreTranslateMessage(MSG* msg)
{
    if ((GetStyle() & TSS_TOOLTIPS) && m_tip.GetSafeHwnd() &&
        (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONUP || msg->message == WM_MOUSEMOVE))
        m_tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// ---- moving and duplicating -----------------------------------------------

int CCustomTabCtrl::MoveTab(int from, int to, BOOL notify)
{
    if (!InRange(from) || to < 0 || to > (int)m_tabs.size())
        return ErrIndex;
    if (to == from || to == from + 1)
        return from;
    CTabStripItem* tab = m_tabs[from];
    m_tabs.erase(m_tabs.begin() + from);
    const int target = from < to ? to - 1 : to;
    try {
        m_tabs.insert(m_tabs.begin() + target, tab);
    } catch (const std::bad_alloc&) {
        delete tab;
        if (m_nSel == from)
            m_nSel = -1;
        else if (m_nSel > from)
            --m_nSel;
        SyncTabTools((int)m_tabs.size() + 1);
        if (notify)
            NotifyItem(TSN_MOVED, from, CPoint(0, 0));
        return ErrMemory;
    }
    m_nSel = target;
    for (int i = 0; i < (int)m_tabs.size(); ++i)
        m_tabs[i]->selected = i == target;
    SyncTabTools((int)m_tabs.size());
    RecalcLayout(2, target);
    Repaint();
    if (notify)
        NotifyItem(TSN_MOVED, target, CPoint(0, 0));
    return target;
}

int CCustomTabCtrl::DuplicateTab(int from, int to, BOOL notify)
{
    if (!InRange(from) || to < 0 || to > (int)m_tabs.size())
        return ErrIndex;
    CString candidate;
    try {
        const std::string text = (const char*)m_tabs[from]->text;
        const size_t n = text.size();
        std::string stem = text;
        const char* format = "%s (%d)";
        if (n > 3 && text[n - 3] == '(' && text[n - 2] >= '2' && text[n - 2] <= '9' && text[n - 1] == ')') {
            stem = text.substr(0, n - 3);
            format = "%s(%d)";
        } else if (n >= 4 && text[n - 4] == '(' && text[n - 3] >= '1' && text[n - 3] <= '9' &&
                   std::isdigit((unsigned char)text[n - 2]) && text[n - 1] == ')') {
            stem = text.substr(0, n - 4);
            format = "%s(%d)";
        }
        for (int number = 2;; ++number) {
            candidate.Format(format, stem.c_str(), number);
            bool used = false;
            for (const CTabStripItem* t : m_tabs)
                used = used || t->text == candidate;
            if (!used)
                break;
        }
    } catch (const std::bad_alloc&) {
        if (notify)
            NotifyItem(NM_OUTOFMEMORY, from, CPoint(0, 0));
        return ErrMemory;
    }
    const int r = InsertTab(to, candidate, m_tabs[from]->data);
    if (r >= 0) {
        SelectTab(r);
        if (notify)
            NotifyItem(TSN_COPIED, r, CPoint(0, 0));
    } else if (r == ErrMemory && notify) {
        NotifyItem(NM_OUTOFMEMORY, from, CPoint(0, 0));
    }
    return r;
}

void CCustomTabCtrl::SetDragCursorPair(HCURSOR move, HCURSOR copy)
{
    if (m_hMoveCursor)
        ::DestroyCursor(m_hMoveCursor);
    if (m_hCopyCursor)
        ::DestroyCursor(m_hCopyCursor);
    m_hMoveCursor = move ? (HCURSOR)::CopyIcon((HICON)move) : NULL;
    m_hCopyCursor = copy ? (HCURSOR)::CopyIcon((HICON)copy) : NULL;
}

// Follows the mouse with the drop position while a drag runs.
void CCustomTabCtrl::TrackDrag(CPoint p)
{
    if (m_nPressed < 0 || m_nDrop < 0 || m_tabs.empty())
        return;
    const int last = (int)m_tabs.size() - 1;
    const int d = StripSize().cy / 4;
    m_nDrop = std::min(m_nDrop, last);
    const CRect& text = m_tabs[m_nDrop]->textRect;
    if (p.x >= StripSize().cx) {
        ++m_nDrop;
        RecalcLayout(1, std::min(m_nDrop, last));
        Repaint();
    } else if (p.x >= text.right + d) {
        ++m_nDrop;
        RecalcLayout(2, std::min(m_nDrop, last));
        Repaint();
    } else if (p.x < text.left - d) {
        m_nDrop = std::max(0, m_nDrop - 1);
        RecalcLayout(2, m_nDrop);
        Repaint();
    }
}

void CCustomTabCtrl::EndDrag(UINT flags)
{
    if (m_nPressed < 0)
        return;
    KillTimer(2);
    const BOOL ctrl = (flags & MK_CONTROL) != 0;
    const HCURSOR current = ::GetCursor();
    const int from = m_nPressed, to = m_nDrop;
    m_nPressed = HitNone;
    m_nDrop = -6;
    if (to < 0)
        return;
    if (ctrl && m_hCopyCursor && current == m_hCopyCursor)
        DuplicateTab(from, to, TRUE);
    else if (!ctrl && m_hMoveCursor && current == m_hMoveCursor)
        MoveTab(from, to, TRUE);
}

// ---- renaming -------------------------------------------------------------

LRESULT CCustomTabCtrl::SendTextEdited(int index)
{
    return NotifyItem(TSN_TEXT_EDITED, index, CPoint(0, 0));
}

CRect CCustomTabCtrl::PlaceEdit()
{
    if (!InRange(m_nSel))
        return CRect(0, 0, 0, 0);
    CRect r = m_tabs[m_nSel]->textRect;
    CDC* dc = GetDC();
    if (dc) {
        CFont* old = dc->SelectObject(&m_fontBold);
        CRect calc(0, 0, 0, 0);
        dc->DrawText(m_tabs[m_nSel]->text.IsEmpty() ? CString("W") : m_tabs[m_nSel]->text, &calc, DT_CALCRECT);
        dc->SelectObject(old);
        ReleaseDC(dc);
        if (calc.Height() > 0 && calc.Height() < r.Height()) {
            const int pad = (r.Height() - calc.Height()) / 2;
            r.top += pad;
            r.bottom = r.top + calc.Height();
        }
    }
    r.left += 2;
    return r;
}

int CCustomTabCtrl::RenameTab(int index, BOOL byMouse)
{
    if (!InRange(index))
        return ErrIndex;
    const DWORD style = GetStyle();
    if (!(style & TSS_RENAME))
        return ErrNoRename;
    if (index != m_nSel)
        return ErrNotSelected;
    if (m_edit.GetSafeHwnd())
        return ErrEditOpen;
    if (style & TSS_VERTICAL)
        return ErrVertical;
    const CRect r = PlaceEdit();
    if (!m_edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, r, this, 1))
        return 0;
    CString oldText;
    try {
        oldText = m_tabs[index]->text;
    } catch (const std::bad_alloc&) {
        m_edit.DestroyWindow();
        if (byMouse)
            NotifyItem(NM_OUTOFMEMORY, index, CPoint(0, 0));
        return ErrMemory;
    }
    m_edit.SetFont(&m_fontBold);
    m_edit.LimitText(600);
    m_edit.SetWindowText(oldText);
    m_edit.SetFocus();
    m_edit.SetSel(0, -1);
    if (byMouse && GetCapture() == this)
        ReleaseCapture();

    // The loop ends on Esc, on a taken-over text, or when the strip or its
    // edit goes away meanwhile (a board closed from the network); a WM_QUIT
    // it takes is posted again for the loop that owns it.
    const HWND self = m_hWnd, edit = m_edit.m_hWnd;
    bool done = false;
    while (!done) {
        MSG msg;
        if (!::GetMessage(&msg, NULL, 0, 0)) {
            ::PostQuitMessage((int)msg.wParam);
            break;
        }
        bool dispatch = true;
        switch (msg.message) {
        case WM_LBUTTONUP:
            dispatch = msg.hwnd == edit;
            break;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            dispatch = false;
            break;
        case WM_LBUTTONDOWN:
            if (msg.hwnd == self) {
                CPoint p((short)LOWORD(msg.lParam), (short)HIWORD(msg.lParam));
                if (HitTest(p) == m_nSel) {
                    dispatch = false;
                    break;
                }
            } else if (msg.hwnd == edit) {
                break;
            }
            // a click elsewhere takes the text over first
            [[fallthrough]];
        case WM_NCLBUTTONDOWN:
            if (SendTextEdited(m_nSel) != 0) {
                dispatch = false;
            } else {
                CString text;
                m_edit.GetWindowText(text);
                if (InRange(m_nSel))
                    m_tabs[m_nSel]->text = text;
                done = true;
                dispatch = msg.hwnd == self || msg.message == WM_NCLBUTTONDOWN;
            }
            break;
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                if (InRange(m_nSel))
                    m_tabs[m_nSel]->text = oldText;
                done = true;
                dispatch = false;
            } else if (msg.wParam == VK_RETURN) {
                dispatch = false;
                if (SendTextEdited(m_nSel) == 0) {
                    CString text;
                    m_edit.GetWindowText(text);
                    if (InRange(m_nSel))
                        m_tabs[m_nSel]->text = text;
                    done = true;
                }
            }
            break;
        case WM_SYSKEYDOWN:
            if (msg.wParam == VK_F4 && (msg.lParam & 0x1D))
                dispatch = false;
            break;
        }
        // A click taken over ends the edit before it reaches its window.
        if (done && ::IsWindow(self) && ::IsWindow(edit))
            m_edit.DestroyWindow();
        if (dispatch) {
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        }
        if (!::IsWindow(self))
            return 0;  // the strip (and maybe its object) is gone: touch nothing
        if (!::IsWindow(edit))
            break;
    }
    if (m_edit.GetSafeHwnd())
        m_edit.DestroyWindow();
    RecalcLayout(3);
    Repaint();
    return 0;
}

// Places the rename edit on the selected tab, scrolling it into view.
void CCustomTabCtrl::PlaceRenameEdit(int offset, int areaEnd)
{
    if (!m_edit.GetSafeHwnd() || !InRange(m_nSel))
        return;
    CRect r = PlaceEdit();
    while (r.right > areaEnd && m_nFirstVisible < m_nSel) {
        PositionTabs(offset, ++m_nFirstVisible);
        r = PlaceEdit();
    }
    r.right = std::min<LONG>(r.right, areaEnd);
    int start = 0, end = 0;
    m_edit.GetSel(start, end);
    const bool atEnd = start == end && end == m_edit.GetWindowTextLength();
    m_edit.MoveWindow(&r);
    if (atEnd)
        m_edit.SetSel(end, end);
}

void CCustomTabCtrl::OnEditUpdate()
{
    if (!m_edit.GetSafeHwnd() || !InRange(m_nSel))
        return;
    CString text;
    m_edit.GetWindowText(text);
    m_tabs[m_nSel]->text = text;
    RecalcLayout(6);
    Repaint();
}
