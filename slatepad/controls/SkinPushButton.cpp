#include "SkinPushButton.h"

#include "SkinToolTip.h"
#include "commctrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

BEGIN_MESSAGE_MAP(CSkinPushButton, CButton)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
ON_WM_SHOWWINDOW()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSkinPushButton::CSkinPushButton()
{
    LOGFONT lf{};
    if (!::SystemParametersInfo(SPI_GETICONTITLELOGFONT, sizeof lf, &lf, 0)) {
        lf = LOGFONT{};
        lf.lfHeight = -9;
        lf.lfCharSet = DEFAULT_CHARSET;
        strcpy(lf.lfFaceName, "System");
    }
    m_font.CreateFontIndirect(&lf);
}

CSkinPushButton::~CSkinPushButton() = default;

void CSkinPushButton::LoadStripFile(LPCTSTR file, int sizeMode)
{
    LoadStripFileEx(file, 6, 10, sizeMode);
}

void CSkinPushButton::LoadStripFileEx(LPCTSTR file, int firstCut, int secondCut, int sizeMode)
{
    m_nSizeMode = sizeMode;
    HBITMAP strip = (HBITMAP)::LoadImage(NULL, file, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!strip)
        return;
    BITMAP bm{};
    ::GetObject(strip, sizeof bm, &bm);
    const int w = bm.bmWidth / 4, h = bm.bmHeight;
    HWND desk = ::GetDesktopWindow();
    HDC screen = ::GetDC(desk);
    HDC src = ::CreateCompatibleDC(screen), dst = ::CreateCompatibleDC(screen);
    HGDIOBJ oldSrc = ::SelectObject(src, strip);
    HBITMAP faces[4] = {};
    for (int i = 0; i < 4 && w > 0 && h > 0; ++i) {
        faces[i] = ::CreateCompatibleBitmap(screen, w, h);
        if (!faces[i])
            continue;
        HGDIOBJ oldDst = ::SelectObject(dst, faces[i]);
        ::BitBlt(dst, 0, 0, w, h, src, i * w, 0, SRCCOPY);
        ::SelectObject(dst, oldDst);
    }
    ::SelectObject(src, oldSrc);
    ::DeleteDC(src);
    ::DeleteDC(dst);
    ::ReleaseDC(desk, screen);
    for (int i = 0; i < 4; ++i)
        if (faces[i]) {
            m_faces[i].LoadFromHandle(faces[i], firstCut, secondCut, TRUE);
            ::DeleteObject(faces[i]);
        }
    ::DeleteObject(strip);
}

void CSkinPushButton::LoadFaceFiles(LPCTSTR normal, LPCTSTR hover, LPCTSTR pressed, LPCTSTR disabled, int sizeMode)
{
    m_nSizeMode = sizeMode;
    m_faces[0].LoadFromFile(normal, 8, 12, TRUE);
    m_faces[2].LoadFromFile(hover, 8, 12, TRUE);
    m_faces[1].LoadFromFile(pressed, 8, 12, TRUE);
    m_faces[3].LoadFromFile(disabled, 8, 12, TRUE);
}

void CSkinPushButton::SetCheckMode(int mode)
{
    if (mode == 0) {
        m_bCheckable = TRUE;
    } else if (mode == 1) {
        m_bCheckable = TRUE;
        m_bRadio = TRUE;
    }
}

void CSkinPushButton::SetTipText(const char* unchecked, const char* checked)
{
    m_strUncheckedTip = unchecked ? unchecked : "";
    m_strCheckedTip = checked ? checked : "";
}

COLORREF CSkinPushButton::SetCaptionColor(COLORREF colour)
{
    COLORREF old = m_clrCaption;
    m_clrCaption = colour;
    return old;
}

void CSkinPushButton::PreSubclassWindow()
{
    const UINT type = GetStyle() & 0xFF;
    if (type & 0x02)
        m_bCheckable = TRUE;
    if (type & 0x04)
        m_bCheckable = m_bRadio = TRUE;
    TakeStyleAndSize();
    EnableToolTips(TRUE);
    CButton::PreSubclassWindow();
}

void CSkinPushButton::TakeStyleAndSize()
{
    const UINT type = GetStyle() & 0xFF;
    SendMessage(BM_SETSTYLE, type | 0x0B, FALSE);
    CRect rc;
    GetWindowRect(&rc);
    const int w = m_nSizeMode == 1 ? rc.Width() : m_faces[0].GetWidth();
    SetWindowPos(NULL, 0, 0, w, m_faces[0].GetHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CSkinPushButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        // A button made by Create (not a dialog item) takes its look once
        // the button class has set itself up.
        LRESULT r = CButton::WindowProc(message, wParam, lParam);
        if (r != -1)
            TakeStyleAndSize();
        return r;
    }
    case BM_SETSTYLE:
        wParam = (wParam & ~(WPARAM)0xFF) | ((wParam & 0xFF) | 0x0B);
        break;
    case BM_GETCHECK:
        if (m_bCheckable)
            return m_bChecked ? 1 : 0;
        break;
    case BM_SETCHECK:
        if (m_bCheckable) {
            if (wParam == 0) {
                m_bChecked = FALSE;
            } else if (wParam == 1) {
                m_bChecked = TRUE;
                if (m_bRadio)
                    UncheckGroup();
            }
            Invalidate(FALSE);
            return 0;
        }
        break;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

INT_PTR CSkinPushButton::OnToolHitTest(CPoint point, TOOLINFO* ti) const
{
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(point) || !m_bTruncated || !ti)
        return -1;
    CString text;
    GetWindowText(text);
    ti->cbSize = 44;
    ti->uFlags = TTF_SUBCLASS;
    ti->hwnd = m_hWnd;
    ti->uId = 0;
    ti->rect = rc;
    ti->hinst = NULL;
    // A heap copy: the class library frees it once it has taken the text.
    ti->lpszText = static_cast<LPSTR>(std::malloc(text.GetLength() + 1));
    if (ti->lpszText)
        std::memcpy(ti->lpszText, (LPCTSTR)text, text.GetLength() + 1);
    ti->lParam = 0;
    return 1;
}

void CSkinPushButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect item(dis->rcItem);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    const BOOL over = m_bHover || item.PtInRect(cursor);
    if (m_bCheckable) {
        if (dis->itemState & ODS_DISABLED)
            DrawCheckFace(dc, 3);
        else if (over)
            DrawFace(dc, 1);
        else
            DrawCheckFace(dc, m_bChecked ? 1 : 0);
        return;
    }
    if (dis->itemState & ODS_DISABLED)
        DrawFace(dc, 3);
    else if (dis->itemState & ODS_SELECTED)
        DrawFace(dc, 2);
    else if (over)
        DrawFace(dc, 1);
    else
        DrawFace(dc, 0);
}

void CSkinPushButton::DrawFace(CDC* dc, int state)
{
    CRect client;
    GetClientRect(&client);
    CBitmapDC mem(client.Width(), client.Height());
    static const int kFaceOfState[4] = {0, 2, 1, 3};
    m_faces[kFaceOfState[state & 3]].Draw(&mem, CPoint(0, 0), client.Size());
    if (state == 1)
        ShowTip();
    CRect rc = client;
    if (state == 2)
        rc.OffsetRect(1, 1);

    CString text;
    GetWindowText(text);
    CFont* oldFont = mem.SelectObject(&m_font);
    const int tw = mem.GetTextExtent(text).cx;
    CRect cap = rc;
    if (m_hIcon) {
        const int ix = std::max(0, rc.left + (rc.Width() - tw - 16) / 2 - 3);
        const int iy = rc.top + (rc.Height() - 16) / 2;
        ::DrawIconEx(mem.m_hDC, ix, iy, m_hIcon, 16, 16, 0, NULL, DI_NORMAL);
        cap.left = ix + 19;
    } else {
        cap.left = std::max(5, rc.left + (rc.Width() - tw) / 2);
    }
    cap.right = client.right - 5;

    const int oldMode = mem.SetBkMode(TRANSPARENT);
    const COLORREF oldColour = mem.GetTextColor();
    const BOOL fits = cap.Width() > tw;
    if (state == 3) {
        mem.SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
        CRect r = cap;
        mem.DrawText(text, &r, DT_VCENTER | DT_SINGLELINE);
        r.OffsetRect(1, 1);
        mem.SetTextColor(0xFFFDFD);
        mem.DrawText(text, &r, DT_VCENTER | DT_SINGLELINE | (fits ? 0 : DT_END_ELLIPSIS));
    } else {
        mem.SetTextColor(m_clrCaption);
        if (m_bMultiLine) {
            CRect r(client.left + 3, client.top, client.right, client.bottom - 1);
            mem.DrawText(text, &r, DT_VCENTER);
        } else {
            CRect r = cap;
            mem.DrawText(text, &r, DT_VCENTER | DT_SINGLELINE | (fits ? 0 : DT_END_ELLIPSIS));
        }
    }
    mem.SetTextColor(oldColour);
    mem.SetBkMode(oldMode);
    mem.SelectObject(oldFont);
    DrawTransparent(dc, 0, 0, client.Width(), client.Height(), &mem, 0, 0, client.Width(), client.Height(),
                    SKINBTN_KEY_COLOUR);
    m_bTruncated = cap.Width() < tw;
}

void CSkinPushButton::DrawCheckFace(CDC* dc, int face)
{
    CRect client;
    GetClientRect(&client);
    CBitmapDC mem(client.Width(), client.Height());
    m_faces[face & 3].Draw(&mem, CPoint(0, 0), client.Size());
    CString text;
    GetWindowText(text);
    CFont* oldFont = mem.SelectObject(&m_font);
    const int oldMode = mem.SetBkMode(TRANSPARENT);
    CRect cap = client;
    cap.left = 8;
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (face == 3) {
        mem.SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
        CRect r = cap;
        mem.DrawText(text, &r, format);
        r.OffsetRect(1, 1);
        mem.SetTextColor(0xFFFDFD);
        mem.DrawText(text, &r, format);
    } else {
        mem.SetTextColor(m_clrCaption);
        mem.DrawText(text, &cap, format);
    }
    mem.SetBkMode(oldMode);
    mem.SelectObject(oldFont);
    dc->BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
}

void CSkinPushButton::DrawTransparent(CDC* dst, int x, int y, int w, int h, CDC* src, int sx, int sy, int sw,
                                      int sh, COLORREF key)
{
    if (w <= 0 || h <= 0)
        return;
    CDC colourDC, maskDC;
    colourDC.CreateCompatibleDC(dst);
    maskDC.CreateCompatibleDC(dst);
    CBitmap colour, mask;
    colour.CreateCompatibleBitmap(dst, w, h);
    mask.CreateBitmap(w, h, 1, 1, NULL);
    CBitmap* oldColour = colourDC.SelectObject(&colour);
    CBitmap* oldMask = maskDC.SelectObject(&mask);
    if (sw == w && sh == h)
        colourDC.BitBlt(0, 0, w, h, src, sx, sy, SRCCOPY);
    else
        colourDC.StretchBlt(0, 0, w, h, src, sx, sy, sw, sh, SRCCOPY);
    // Mask: white where the key colour is.
    colourDC.SetBkColor(key);
    maskDC.BitBlt(0, 0, w, h, &colourDC, 0, 0, SRCCOPY);
    // Key pixels black in the colour copy.
    colourDC.SetBkColor(RGB(0, 0, 0));
    colourDC.SetTextColor(RGB(255, 255, 255));
    colourDC.BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);
    const COLORREF oldBk = dst->SetBkColor(RGB(255, 255, 255));
    const COLORREF oldText = dst->SetTextColor(RGB(0, 0, 0));
    dst->BitBlt(x, y, w, h, &maskDC, 0, 0, SRCAND);
    dst->BitBlt(x, y, w, h, &colourDC, 0, 0, SRCPAINT);
    dst->SetBkColor(oldBk);
    dst->SetTextColor(oldText);
    colourDC.SelectObject(oldColour);
    maskDC.SelectObject(oldMask);
}

void CSkinPushButton::ShowTip()
{
    const CString& tip = m_bChecked ? m_strCheckedTip : m_strUncheckedTip;
    if (tip.IsEmpty())
        return;
    CRect rc;
    GetWindowRect(&rc);
    g_skinToolTip.Show(rc.left + rc.Width() / 2, rc.bottom + 5, tip, m_hWnd);
}

void CSkinPushButton::UncheckGroup()
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    HWND self = m_hWnd;
    HWND wnd = ::GetNextDlgGroupItem(parent->m_hWnd, self, FALSE);
    for (int guard = 0; wnd && wnd != self && guard < 1024; ++guard) {
        char cls[16] = {};
        ::GetClassName(wnd, cls, sizeof cls);
        CWnd* perm = CWnd::FromHandlePermanent(wnd);
        auto* button = dynamic_cast<CSkinPushButton*>(perm);
        if (strcasecmp(cls, "Button") == 0 && button && button->m_bRadio && ::IsWindowVisible(wnd))
            ::SendMessage(wnd, BM_SETCHECK, 0, 0);
        wnd = ::GetNextDlgGroupItem(parent->m_hWnd, wnd, FALSE);
    }
}

void CSkinPushButton::OnMouseMove(UINT flags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        if (!m_bHover) {
            m_bHover = TRUE;
            Invalidate(FALSE);
            SetCapture();
        }
    } else if (!m_bDown) {
        m_bHover = FALSE;
        g_skinToolTip.Hide();
        Invalidate(FALSE);
        ::ReleaseCapture();
    }
    CButton::OnMouseMove(flags, point);
}

void CSkinPushButton::OnLButtonDown(UINT flags, CPoint point)
{
    m_bDown = TRUE;
    CButton::OnLButtonDown(flags, point);
}

void CSkinPushButton::OnLButtonUp(UINT flags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    const bool inside = rc.PtInRect(point) != FALSE;
    if (m_bCheckable && inside) {
        if (m_bRadio && m_bChecked) {
            // A checked radio-like button stays checked and says nothing;
            // the press ends as after a click (no stuck pushed look).
            SendMessage(BM_SETSTATE, FALSE);
            m_bDown = FALSE;
            return;
        }
        m_bChecked = !m_bChecked;
        Invalidate(FALSE);
    }
    if (m_bRadio && m_bChecked)
        UncheckGroup();
    HWND self = m_hWnd;
    CButton::OnLButtonUp(flags, point);
    if (::IsWindow(self) && inside) {
        if (::GetCapture() != self)
            SetCapture();
        m_bDown = FALSE;
    }
}

void CSkinPushButton::OnCaptureChanged(CWnd* wnd)
{
    if (!wnd || wnd->m_hWnd != m_hWnd) {
        m_bDown = FALSE;
        m_bHover = FALSE;
        Invalidate(FALSE);
    }
    CButton::OnCaptureChanged(wnd);
}

void CSkinPushButton::OnShowWindow(BOOL show, UINT status)
{
    CButton::OnShowWindow(show, status);
    if (!show && status == 0) {
        m_bDown = FALSE;
        m_bHover = FALSE;
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    }
}

BOOL CSkinPushButton::OnEraseBkgnd(CDC*)
{
    return TRUE;
}
