// Painting of the board strip: an off-screen picture of the strip (turned
// on its side for a vertical strip), the slanted tabs with the selected one
// drawn last, the button area with classic faces and 8 x 7 glyphs, and the
// base line broken under the selected tab.
#include "CustomTabCtrl.h"

#include <algorithm>

namespace {

void Line(CDC& dc, int x0, int y0, int x1, int y1)
{
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

}  // namespace

void CCustomTabCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    const DWORD style = GetStyle();
    const BOOL vertical = (style & TSS_VERTICAL) != 0;
    const BOOL rtl = (GetExStyle() & WS_EX_LAYOUTRTL) != 0;
    const CSize size = StripSize();
    const int W = size.cx, H = size.cy, B = H - 3;
    if (W <= 0 || H <= 0)
        return;

    CDC mem;
    mem.CreateCompatibleDC(&paint);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&paint, W, H);
    CBitmap* oldBmp = mem.SelectObject(&bmp);

    if (!m_hFaceLeft && !m_hFaceRight)
        for (COLORREF& c : m_glyphColour)
            c = ::GetSysColor(COLOR_BTNTEXT);
    mem.FillSolidRect(0, 0, W, H, RGB(245, 245, 245));

    const int n = ButtonCount();
    const BOOL top = (style & TSS_TOP) != 0;
    const BOOL right = (style & TSS_BUTTONS_RIGHT) != 0;
    CRect area(0, 0, 0, 0);
    if (n) {
        area.SetRect(0, top ? 0 : 1, n * B + 3, top ? H - 1 : H);
        if (right)
            area.OffsetRect(W - area.Width(), 0);
    }

    for (int i = 0; i < (int)m_tabs.size(); ++i) {
        CTabStripItem* tab = m_tabs[i];
        if (tab->shape == ShapeHidden || i == m_nSel)
            continue;
        DrawTab(mem, *tab, tab->marked ? m_fontBold : m_fontNormal, rtl);
    }
    if (InRange(m_nSel) && m_tabs[m_nSel]->shape != ShapeHidden)
        DrawTab(mem, *m_tabs[m_nSel], m_fontBold, rtl);

    CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    CPen* oldPen = mem.SelectObject(&dark);
    if (n) {
        CBrush* oldBrush = (CBrush*)mem.SelectStockObject(WHITE_BRUSH);
        mem.Rectangle(&area);
        mem.SelectObject(oldBrush);
        for (int hit : {HitFirst, HitLeft, HitRight, HitLast, HitClose})
            if (m_btnState[-hit - 1])
                DrawButton(mem, hit, rtl);
    }

    // The base line, broken under the selected tab.
    const int y = top ? H - 2 : 1;
    const int from = right ? 0 : area.Width();
    const int to = right ? W - area.Width() : W;
    if (InRange(m_nSel) && m_tabs[m_nSel]->shape != ShapeHidden) {
        const CRect& sel = m_tabs[m_nSel]->tabRect;
        Line(mem, from, y, sel.left, y);
        Line(mem, sel.right, y, to, y);
    } else {
        Line(mem, from, y, to, y);
    }
    // The drop marker of a drag: a small downward triangle.
    const HCURSOR cursor = ::GetCursor();
    if (m_nPressed >= 0 && m_nDrop >= 0 && !m_tabs.empty() && cursor &&
        (cursor == m_hMoveCursor || cursor == m_hCopyCursor)) {
        int x = m_nDrop >= (int)m_tabs.size() ? m_tabs.back()->textRect.right + H / 4 - 3
                                                : m_tabs[m_nDrop]->textRect.left - H / 4 - 3;
        x = std::min(x, W - 7);
        for (int i = 0; i < 4; ++i)
            Line(mem, x + i, 1 + i, x + 7 - i, 1 + i);
    }
    mem.SelectObject(oldPen);

    if (vertical) {
        // Length along the window's height, from the bottom up.
        const int Lv = client.Height(), Tv = client.Width();
        POINT pts[3] = {{0, Lv}, {0, 0}, {Tv, Lv}};
        int sx = 0;
        if (rtl) {
            pts[0] = {-1, Lv};
            pts[1] = {-1, 0};
            pts[2] = {Tv - 1, Lv};
            sx = -1;
        }
        ::PlgBlt(paint.m_hDC, pts, mem.m_hDC, sx, 0, W, H, NULL, 0, 0);
    } else {
        paint.BitBlt(0, 0, W, H, &mem, 0, 0, SRCCOPY);
    }
    mem.SelectObject(oldBmp);
}

void CCustomTabCtrl::DrawTab(CDC& dc, CTabStripItem& tab, CFont& font, BOOL rtl)
{
    const BOOL top = (GetStyle() & TSS_TOP) != 0;
    const BOOL lit = tab.selected || tab.marked;
    const COLORREF back = lit ? ::GetSysColor(COLOR_WINDOW) : RGB(245, 245, 245);
    const COLORREF ink = lit ? ::GetSysColor(COLOR_WINDOWTEXT) : ::GetSysColor(COLOR_BTNTEXT);
    CBrush fill(back);
    if (tab.rgn.GetSafeHandle())
        dc.FillRgn(&tab.rgn, &fill);

    CPen dark(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
    CPen shadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    CPen* oldPen = dc.SelectObject(&dark);
    const CRect& r = tab.tabRect;
    const int m = r.Height() / 2;
    if (tab.shape == ShapeFull || tab.shape == ShapeCovered) {
        const CPoint p0 = top ? CPoint(r.left, r.bottom) : CPoint(r.left, r.top);
        const CPoint p1 = top ? CPoint(r.left + m, r.top) : CPoint(r.left + m, r.bottom);
        const CPoint p2 = top ? CPoint(r.right - m, r.top) : CPoint(r.right - m, r.bottom);
        const CPoint p3 = top ? CPoint(r.right, r.bottom) : CPoint(r.right, r.top);
        Line(dc, p0.x, p0.y, p1.x, p1.y);
        dc.SelectObject(&shadow);
        Line(dc, p1.x, p1.y, p2.x, p2.y);
        if (!tab.selected) {
            Line(dc, p2.x - 1, p2.y, p3.x - 1, p3.y);
            dc.SelectObject(&dark);
        } else {
            dc.SelectObject(&dark);
            const int x = p2.x, y = (p2.y + p3.y) / 2 + 1;
            Line(dc, x - 2, y - 2, x + 3, y + 3);
            Line(dc, x + 2, y - 2, x - 3, y + 3);
        }
        Line(dc, p2.x, p2.y, p3.x, p3.y);
    } else if (tab.shape == ShapeStub || tab.shape == ShapeStubSelected) {
        const CPoint p0 = top ? CPoint(r.left, r.top) : CPoint(r.left, r.bottom);
        const CPoint p1 = top ? CPoint(r.left + m, r.bottom) : CPoint(r.left + m, r.top);
        Line(dc, p0.x, p0.y, p1.x, p1.y);
        if (!tab.selected) {
            dc.SelectObject(&shadow);
            Line(dc, p0.x - 1, p0.y, p1.x - 1, p1.y);
        }
    }
    dc.SelectObject(oldPen);

    CFont* oldFont = dc.SelectObject(&font);
    const COLORREF oldText = dc.SetTextColor(ink);
    const COLORREF oldBack = dc.SetBkColor(back);
    CRect text(r.left + m, r.top + 2, r.right - m, r.bottom - 2);
    UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | (rtl ? DT_RTLREADING : 0);
    dc.DrawText(tab.text, &text, format);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
    dc.SelectObject(oldFont);
}

CRect CCustomTabCtrl::ButtonFaceRect(int hit) const
{
    const CSize size = StripSize();
    const int W = size.cx, H = size.cy, B = H - 3;
    const DWORD style = GetStyle();
    const BOOL top = (style & TSS_TOP) != 0;
    const bool right = (style & TSS_BUTTONS_RIGHT) != 0;
    const bool firstLast = m_btnState[-HitFirst - 1] != 0;
    const int o = m_btnState[-HitClose - 1] ? B : 0;
    int l = 0, r = 0;
    switch (hit) {
    case HitClose: l = 1; r = B + 1; break;
    case HitFirst: l = o + 1; r = o + B + 1; break;
    case HitLeft:
        l = firstLast ? o + B + 1 : o + 1;
        r = firstLast ? o + 2 * B + 1 : o + B + 1;
        break;
    case HitRight:
        l = firstLast ? o + 2 * B + 2 : o + B + 2;
        r = firstLast ? o + 3 * B + 2 : o + 2 * B + 2;
        break;
    case HitLast: l = o + 3 * B + 2; r = o + 4 * B + 2; break;
    }
    CRect face(l, top ? 1 : 2, r, top ? H - 2 : H - 1);
    if (right) {
        // The same sizes from the button area's left edge, the close button outermost.
        const int areaLeft = W - (ButtonCount() * B + 3);
        if (hit == HitClose)
            face.OffsetRect(W - B - 2, 0);
        else
            face.OffsetRect(areaLeft - o, 0);
    }
    return face;
}

void CCustomTabCtrl::DrawButton(CDC& dc, int hit, BOOL rtl)
{
    const int state = m_btnState[-hit - 1];
    CRect face = ButtonFaceRect(hit);
    // The left face for scroll-left and first, the right one for scroll-right
    // and last, exchanged right to left; the close button takes the face of
    // the end it sits at.
    BOOL useRight;
    if (hit == HitClose) {
        const BOOL atRight = (GetStyle() & TSS_BUTTONS_RIGHT) != 0;
        useRight = atRight != rtl;
    } else {
        useRight = hit == HitRight || hit == HitLast;
        if (rtl)
            useRight = !useRight;
    }
    HBITMAP image = useRight ? m_hFaceRight : m_hFaceLeft;
    BOOL horizontal = useRight ? m_bFaceRightHorz : m_bFaceLeftHorz;
    const MARGINS* margins = useRight ? &m_mgRight : &m_mgLeft;
    if (!image) {
        image = useRight ? m_hFaceLeft : m_hFaceRight;
        horizontal = useRight ? m_bFaceLeftHorz : m_bFaceRightHorz;
        margins = useRight ? &m_mgLeft : &m_mgRight;
    }
    if (image) {
        DrawFaceImage(dc, image, horizontal, *margins, std::max(0, std::min(3, state - 1)), face);
    } else {
        CRect classic = face;
        if (hit == HitRight)
            classic.OffsetRect(-1, 0);
        dc.DrawFrameControl(&classic, DFC_BUTTON, DFCS_BUTTONPUSH | (state == 3 ? DFCS_PUSHED : 0));
    }
    int cell;
    switch (hit) {
    case HitFirst: cell = rtl ? 2 : 0; break;
    case HitLeft: cell = rtl ? 3 : 1; break;
    case HitRight: cell = rtl ? 4 : 2; break;
    case HitLast: cell = rtl ? 5 : 3; break;
    default: cell = rtl ? 1 : 4; break;
    }
    int x = face.left + (face.Width() - 8) / 2;
    if (hit == HitClose && (face.Width() & 1))
        ++x;
    const int y = face.top + (face.Height() - 7) / 2;
    DrawGlyph(dc, cell, x, y, m_glyphColour[std::max(0, std::min(3, state - 1))]);
}

void CCustomTabCtrl::DrawGlyph(CDC& dc, int cell, int x, int y, COLORREF colour)
{
    CDC mono;
    mono.CreateCompatibleDC(&dc);
    CBitmap* oldMono = mono.SelectObject(&m_glyphs);
    // A coloured copy of the cell: ink in the glyph colour, the rest white.
    CDC copy;
    copy.CreateCompatibleDC(&dc);
    CBitmap copyBmp;
    copyBmp.CreateCompatibleBitmap(&dc, 8, 7);
    CBitmap* oldCopy = copy.SelectObject(&copyBmp);
    copy.SetTextColor(colour);
    copy.SetBkColor(RGB(255, 255, 255));
    copy.BitBlt(0, 0, 8, 7, &mono, cell * 8, 0, SRCCOPY);
    // Ink pixels take the colour, the others keep the face.
    const COLORREF oldText = dc.SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBack = dc.SetBkColor(RGB(255, 255, 255));
    dc.BitBlt(x, y, 8, 7, &copy, 0, 0, SRCINVERT);
    dc.BitBlt(x, y, 8, 7, &mono, cell * 8, 0, SRCAND);
    dc.BitBlt(x, y, 8, 7, &copy, 0, 0, SRCINVERT);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
    copy.SelectObject(oldCopy);
    mono.SelectObject(oldMono);
}

// ---- visual-style faces -----------------------------------------------------

namespace {
CCustomTabCtrl::ThemeProviderFactory s_themeFactory = nullptr;

// Theme ids read here.
enum {
    kPartSpinLeft = 4, kPartSpinRight = 3,
    kPropBgType = 4001, kPropImageCount = 2401, kPropImageFile = 3001, kPropImageLayout = 4011,
    kPropSizingMargins = 3601, kPropGlyphType = 4012, kPropTransparentColour = 3820, kPropGlyphImageFile = 3008,
    kPropGlyphTextColour = 3819
};
}  // namespace

void CCustomTabCtrl::SetThemeProviderFactory(ThemeProviderFactory factory)
{
    s_themeFactory = factory;
}

LRESULT CCustomTabCtrl::OnThemeChanged(WPARAM, LPARAM)
{
    LoadThemeFaces();
    Repaint();
    return 0;
}

void CCustomTabCtrl::ClearFaces()
{
    if (m_hFaceLeft)
        ::DeleteObject(m_hFaceLeft);
    if (m_hFaceRight)
        ::DeleteObject(m_hFaceRight);
    m_hFaceLeft = m_hFaceRight = NULL;
    m_bFaceLeftHorz = m_bFaceRightHorz = FALSE;
}

void CCustomTabCtrl::LoadThemeFaces()
{
    ClearFaces();
    CThemeLoader theme(s_themeFactory ? s_themeFactory() : nullptr);
    BOOL ok = theme.OpenTheme(m_hWnd, u"SPIN");
    struct Slot {
        int part;
        HBITMAP* image;
        BOOL* horizontal;
        MARGINS* margins;
    } slots[2] = {{kPartSpinLeft, &m_hFaceLeft, &m_bFaceLeftHorz, &m_mgLeft},
                  {kPartSpinRight, &m_hFaceRight, &m_bFaceRightHorz, &m_mgRight}};
    for (Slot& s : slots) {
        int type = -1, count = 0, layout = 0;
        WCHAR file[260] = {};
        ok = ok && theme.GetEnumValue(s.part, 0, kPropBgType, &type) && type == 0;
        ok = ok && theme.GetInt(s.part, 0, kPropImageCount, &count) && count == 4;
        ok = ok && theme.GetFilename(s.part, 0, kPropImageFile, file, 260);
        if (ok) {
            file[259] = 0;
            *s.image = theme.LoadBitmap(file);
            ok = *s.image != NULL;
        }
        ok = ok && theme.GetEnumValue(s.part, 0, kPropImageLayout, &layout);
        if (ok && layout)
            *s.horizontal = TRUE;
        ok = ok && theme.GetMargins(s.part, 0, kPropSizingMargins, s.margins);
    }
    ok = ok && ReadGlyphColours(theme);
    if (!ok)
        ClearFaces();
    theme.CloseTheme();
}

BOOL CCustomTabCtrl::ReadGlyphColours(CThemeLoader& theme)
{
    int type = 0;
    if (!theme.GetEnumValue(kPartSpinLeft, 0, kPropGlyphType, &type))
        return FALSE;
    if (type == 2) {
        for (int state = 1; state <= 3; ++state)
            if (!theme.GetColor(kPartSpinRight, state, kPropGlyphTextColour, &m_glyphColour[state - 1]))
                return FALSE;
        return TRUE;
    }
    if (type != 1)
        return FALSE;
    COLORREF transparent = RGB(255, 0, 255);
    WCHAR file[260] = {};
    if (!theme.GetColor(kPartSpinLeft, 0, kPropTransparentColour, &transparent) ||
        !theme.GetFilename(kPartSpinLeft, 0, kPropGlyphImageFile, file, 260))
        return FALSE;
    file[259] = 0;
    HBITMAP glyph = theme.LoadBitmap(file);
    if (!glyph)
        return FALSE;
    BITMAP bm{};
    ::GetObject(glyph, sizeof bm, &bm);
    CDC mem;
    mem.CreateCompatibleDC(NULL);
    HGDIOBJ old = ::SelectObject(mem.m_hDC, glyph);
    for (COLORREF& c : m_glyphColour)
        c = transparent;
    // Four equal bands, each scanned until its first pixel of another colour.
    const BOOL horizontal = m_bFaceLeftHorz;
    const int along = horizontal ? bm.bmWidth : bm.bmHeight, across = horizontal ? bm.bmHeight : bm.bmWidth;
    const int band = along / 4;
    BOOL ok = band > 0;
    for (int b = 0; ok && b < 4; ++b) {
        BOOL found = FALSE;
        for (int i = b * band; !found && i < (b + 1) * band; ++i)
            for (int j = 0; !found && j < across; ++j) {
                const COLORREF c = horizontal ? mem.GetPixel(i, j) : mem.GetPixel(j, i);
                if (c != transparent) {
                    m_glyphColour[b] = c;
                    found = TRUE;
                }
            }
        ok = found;
    }
    ::SelectObject(mem.m_hDC, old);
    ::DeleteObject(glyph);
    return ok;
}

void CCustomTabCtrl::DrawFaceImage(CDC& dc, HBITMAP image, BOOL horizontal, const MARGINS& m, int frame,
                                   const CRect& r)
{
    BITMAP bm{};
    if (!::GetObject(image, sizeof bm, &bm))
        return;
    const int fw = horizontal ? bm.bmWidth / 4 : bm.bmWidth, fh = horizontal ? bm.bmHeight : bm.bmHeight / 4;
    const int fx = horizontal ? frame * fw : 0, fy = horizontal ? 0 : frame * fh;
    CDC src;
    src.CreateCompatibleDC(&dc);
    HGDIOBJ old = ::SelectObject(src.m_hDC, image);
    const int l = m.cxLeftWidth, rt = m.cxRightWidth, t = m.cyTopHeight, b = m.cyBottomHeight;
    const int mw = std::max(0, r.Width() - l - rt), mh = std::max(0, r.Height() - t - b);
    const int smw = std::max(0, fw - l - rt), smh = std::max(0, fh - t - b);
    // Corners as they are.
    dc.BitBlt(r.left, r.top, l, t, &src, fx, fy, SRCCOPY);
    dc.BitBlt(r.right - rt, r.top, rt, t, &src, fx + fw - rt, fy, SRCCOPY);
    dc.BitBlt(r.left, r.bottom - b, l, b, &src, fx, fy + fh - b, SRCCOPY);
    dc.BitBlt(r.right - rt, r.bottom - b, rt, b, &src, fx + fw - rt, fy + fh - b, SRCCOPY);
    // Edges and centre stretched.
    dc.StretchBlt(r.left + l, r.top, mw, t, &src, fx + l, fy, smw, t, SRCCOPY);
    dc.StretchBlt(r.left + l, r.bottom - b, mw, b, &src, fx + l, fy + fh - b, smw, b, SRCCOPY);
    dc.StretchBlt(r.left, r.top + t, l, mh, &src, fx, fy + t, l, smh, SRCCOPY);
    dc.StretchBlt(r.right - rt, r.top + t, rt, mh, &src, fx + fw - rt, fy + t, rt, smh, SRCCOPY);
    dc.StretchBlt(r.left + l, r.top + t, mw, mh, &src, fx + l, fy + t, smw, smh, SRCCOPY);
    ::SelectObject(src.m_hDC, old);
}
