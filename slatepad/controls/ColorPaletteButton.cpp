#include "ColorPaletteButton.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Font precisions the platform headers leave out (their documented values).
#ifndef OUT_STROKE_PRECIS
#define OUT_STROKE_PRECIS 3
#endif
#ifndef CLIP_STROKE_PRECIS
#define CLIP_STROKE_PRECIS 2
#endif

namespace colourpalette {

COLORREF CellColour(int column, int row)
{
    static const BYTE kGreys[kRows] = {255, 232, 209, 186, 163, 140, 117, 94, 71, 48, 23, 0};
    if (column == 0)
        return RGB(kGreys[row], kGreys[row], kGreys[row]);
    const int k = column - 1;
    const int red = row < 6 ? 51 * (k / 6) : 153 + 51 * (k / 6);
    return RGB(red, 51 * (k % 6), 51 * (row % 6));
}

int CellAt(int x, int y)
{
    if (x < 0 || y < 0 || y >= 120 || x >= kWidth)
        return -1;
    if (x % 10 == 0 || y % 10 == 0)
        return -1;
    return (y / 10) * kColumns + x / 10;
}

CRect Placement(const CRect& button, int screenW, int screenH)
{
    int left = button.left, top = button.bottom - 1;
    if (screenW - kWidth < left)
        left = screenW - kWidth;
    else if (left < 0)
        left = 0;
    if (screenH - kHeight < top)
        top -= kHeight;
    return CRect(left, top, left + kWidth, top + kHeight);
}

}  // namespace colourpalette

using namespace colourpalette;

namespace {

const char kClass[] = "ColorPalette";

// The one palette's state (one palette at a time).
struct PaletteState {
    CPoint press{-10000, -10000};
    BOOL moved = FALSE;
    COLORREF current = 0;
    COLORREF opening = 0;
    HWND owner = NULL;
    HWND more = NULL;
    HFONT font = NULL;
    int hot = -1;  // kept from one opening to the next
};
PaletteState g_pal;

struct Pens {
    HPEN shadow = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
    HPEN white = ::CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN black = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
};
Pens& SharedPens()
{
    static Pens* pens = new Pens;  // for the library's lifetime
    return *pens;
}

CString HexOf(COLORREF c)
{
    char buf[8];
    snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

const RECT kPreviewArea = {0, 120, 150, 145};
const RECT kSwatch = {5, 125, 40, 143};

void InvalidateCell(HWND wnd, int index)
{
    if (index < 0)
        return;
    RECT r = {(index % kColumns) * 10, (index / kColumns) * 10, 0, 0};
    r.right = r.left + 10, r.bottom = r.top + 10;
    ::InvalidateRect(wnd, &r, FALSE);
}

void PaintPalette(HWND wnd, HDC dc)
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            RECT cell = {c * 10, r * 10, c * 10 + 9, r * 10 + 9};
            HBRUSH b = ::CreateSolidBrush(CellColour(c, r));
            ::FillRect(dc, &cell, b);
            ::DeleteObject(b);
        }
    HGDIOBJ oldPen = ::SelectObject(dc, SharedPens().black);
    for (int k = 0; k <= 17; ++k) {
        ::MoveToEx(dc, 10 * k + 9, 0, NULL);
        ::LineTo(dc, 10 * k + 9, 120);
    }
    for (int k = 0; k <= 11; ++k) {
        ::MoveToEx(dc, 0, 10 * k + 9, NULL);
        ::LineTo(dc, 190, 10 * k + 9);
    }
    RECT strip = {0, 120, 191, 150};
    ::FillRect(dc, &strip, (HBRUSH)::GetStockObject(LTGRAY_BRUSH));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, 4, 124, 41, 144);
    ::SelectObject(dc, oldBrush);
    HBRUSH preview = ::CreateSolidBrush(g_pal.current);
    ::FillRect(dc, &kSwatch, preview);
    ::DeleteObject(preview);
    HGDIOBJ oldFont = g_pal.font ? ::SelectObject(dc, g_pal.font) : NULL;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const CString hex = HexOf(g_pal.current);
    ::TextOut(dc, 80, 127, hex, 7);
    ::SetBkMode(dc, oldMode);
    if (oldFont)
        ::SelectObject(dc, oldFont);
    if (g_pal.hot >= 0) {
        RECT f = {(g_pal.hot % kColumns) * 10, (g_pal.hot / kColumns) * 10, 0, 0};
        f.right = f.left + 10, f.bottom = f.top + 10;
        ::DrawFocusRect(dc, &f);
    }
    ::SelectObject(dc, oldPen);
    (void)wnd;
}

void DrawMoreButton(const DRAWITEMSTRUCT* dis)
{
    HDC dc = dis->hDC;
    RECT r = dis->rcItem;
    ::FillRect(dc, &r, (HBRUSH)::GetStockObject(LTGRAY_BRUSH));
    const bool sunken = dis->itemState == (ODS_SELECTED | ODS_FOCUS);
    const COLORREF tl = sunken ? RGB(0, 0, 0) : RGB(255, 255, 255), br = sunken ? RGB(255, 255, 255) : RGB(0, 0, 0);
    CDC* cdc = CDC::FromHandle(dc);
    cdc->Draw3dRect(&r, tl, br);
    const int off = sunken ? 1 : 0;
    HGDIOBJ oldPen = ::SelectObject(dc, SharedPens().shadow);
    const COLORREF fills[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0)};
    for (int i = 0; i < 3; ++i) {
        RECT sq = {3 + 2 * i + off, 3 + 2 * i + off, 8 + 2 * i + off, 8 + 2 * i + off};
        HBRUSH b = ::CreateSolidBrush(fills[i]);
        HGDIOBJ oldBrush = ::SelectObject(dc, b);
        ::Rectangle(dc, sq.left - 1, sq.top - 1, sq.right + 1, sq.bottom + 1);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(b);
    }
    ::SelectObject(dc, oldPen);
}

void PointerMoved(HWND wnd, CPoint pt)
{
    ::ClientToScreen(wnd, &pt);
    bool arrow = false;
    if (pt != g_pal.press) {
        g_pal.moved = TRUE;
        // Where no window of ours is, the desktop (another program's window, or none).
        HWND under = ::WindowFromPoint(pt);
        if (!under)
            under = ::GetDesktopWindow();
        if (under) {
            // What the screen shows there: another program's window too.
            HDC sdc = ::GetDC(nullptr);
            const COLORREF pixel = ::GetPixel(sdc, pt.x, pt.y);
            ::ReleaseDC(nullptr, sdc);
            RECT wr;
            ::GetWindowRect(wnd, &wr);
            if (!::PtInRect(&wr, pt)) {
                g_pal.current = pixel;
                ::InvalidateRect(wnd, &kPreviewArea, FALSE);
            } else {
                int index = -1;
                if (pt.y < wr.top + 120) {
                    const int x = pt.x - wr.left, y = pt.y - wr.top;
                    index = (x % 10 == 0 || y % 10 == 0) ? -1 : (y / 10) * kColumns + x / 10;
                } else {
                    g_pal.current = g_pal.opening;
                    if (under == g_pal.more)
                        ::ReleaseCapture();  // the more-colours button can be clicked
                    else
                        arrow = true;
                }
                if (index != g_pal.hot) {
                    InvalidateCell(wnd, g_pal.hot);
                    if (index >= 0) {
                        g_pal.current = pixel;
                        InvalidateCell(wnd, index);
                    }
                    ::InvalidateRect(wnd, &kPreviewArea, FALSE);
                    g_pal.hot = index;
                }
            }
        }
    }
    ::PostMessage(g_pal.owner, WM_SETCURSOR, 0, arrow ? 1 : 0);
}

LRESULT CALLBACK PaletteProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const CREATESTRUCT* cs = (const CREATESTRUCT*)lParam;
        // The button that opened it (a popup's parent is taken as its owner's top window).
        g_pal.owner = cs->lpCreateParams ? (HWND)cs->lpCreateParams : cs->hwndParent;
        g_pal.current = ::GetSysColor(COLOR_BTNFACE);
        // No press of an earlier palette counts for this one: losing the
        // activation before its own press chooses nothing.
        g_pal.moved = FALSE;
        g_pal.press = CPoint(-10000, -10000);
        LOGFONT lf{};
        lf.lfHeight = -12;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = 134;
        lf.lfOutPrecision = OUT_STROKE_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfQuality = DRAFT_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        strcpy(lf.lfFaceName, "\xE5\xAE\x8B\xE4\xBD\x93");
        g_pal.font = ::CreateFontIndirect(&lf);
        g_pal.more = ::CreateWindow("BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 167, 126, 16, 16, wnd,
                                    (HMENU)(UINT_PTR)kMoreButton, NULL, NULL);
        ::ShowWindow(g_pal.more, SW_SHOW);
        return 0;
    }
    case WM_DESTROY:
        if (g_pal.font)
            ::DeleteObject(g_pal.font);
        g_pal.font = NULL;
        g_pal.more = NULL;
        return 0;
    case WM_PALETTE_SETCOLOUR:
        g_pal.current = g_pal.opening = (COLORREF)wParam;
        ::InvalidateRect(wnd, &kPreviewArea, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(wnd, &ps);
        PaintPalette(wnd, dc);
        ::EndPaint(wnd, &ps);
        return 0;
    }
    case WM_DRAWITEM:
        DrawMoreButton((const DRAWITEMSTRUCT*)lParam);
        return TRUE;
    case WM_MOUSEMOVE:
        PointerMoved(wnd, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_LBUTTONDOWN:
        g_pal.press = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        g_pal.moved = FALSE;
        ::InvalidateRect(wnd, &kSwatch, FALSE);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            return 0;
        [[fallthrough]];
    case WM_LBUTTONUP:
        // The colour goes to the button by a message of its own, never as a
        // mouse message the button could take from the mouse as well.
        if (g_pal.moved || CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) == g_pal.press)
            ::PostMessage(g_pal.owner, WM_PALETTE_PICKED, (WPARAM)g_pal.current, lParam);
        return 0;
    case WM_COMMAND:
        ::PostMessage(g_pal.owner, WM_PALETTE_MORE, 0, 0);
        return 0;
    }
    return ::DefWindowProc(wnd, message, wParam, lParam);
}

// The eyedropper: 16 x 16, hot spot at the lower left tip.
const WORD kAndMask[16] = {0xFFF1, 0xFFE0, 0xFFC0, 0xFF00, 0xFF81, 0xFF03, 0xFE07, 0xFC17,
                           0xF83F, 0xF07F, 0xE0FF, 0xC1FF, 0x83FF, 0x87FF, 0x0FFF, 0x3FFF};
const WORD kXorMask[16] = {0x0000, 0x000C, 0x0008, 0x0010, 0x0000, 0x0040, 0x00E0, 0x01C0,
                           0x0380, 0x0700, 0x0E00, 0x1C00, 0x3800, 0x3000, 0x4000, 0x0000};

HCURSOR MakePickCursor()
{
    const int w = ::GetSystemMetrics(SM_CXCURSOR), h = ::GetSystemMetrics(SM_CYCURSOR);
    if (w <= 15 || h <= 15 || w >= 100 || h >= 100)
        return NULL;
    const int stride = w / 8;
    std::vector<BYTE> andPlane((size_t)w * h / 8, 0xFF), xorPlane((size_t)w * h / 8, 0x00);
    for (int row = 0; row < 16; ++row) {
        andPlane[(size_t)row * stride] = (BYTE)(kAndMask[row] >> 8);
        andPlane[(size_t)row * stride + 1] = (BYTE)kAndMask[row];
        xorPlane[(size_t)row * stride] = (BYTE)(kXorMask[row] >> 8);
        xorPlane[(size_t)row * stride + 1] = (BYTE)kXorMask[row];
    }
    return ::CreateCursor(AfxGetInstanceHandle(), 0, 15, w, h, andPlane.data(), xorPlane.data());
}

}  // namespace

// ---- the button -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorPaletteButton, CButton)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_SETCURSOR()
ON_MESSAGE(WM_PALETTE_PICKED, OnPicked)
END_MESSAGE_MAP()

CColorPaletteButton::CColorPaletteButton() : m_clr(::GetSysColor(COLOR_BTNFACE))
{
    m_hPickCursor = MakePickCursor();
    SharedPens();
}

CColorPaletteButton::~CColorPaletteButton()
{
    if (m_bOpen)
        ClosePalette();
    if (m_hPickCursor)
        ::DestroyCursor(m_hPickCursor);
}

void CColorPaletteButton::SetColor(COLORREF colour)
{
    m_clr = colour;
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), (LPARAM)m_hWnd);
    if (m_hTextWnd)
        ::SetWindowText(m_hTextWnd, GetColorText());
    if (m_hWnd)
        Invalidate(TRUE);
}

CString CColorPaletteButton::GetColorText() const
{
    return HexOf(m_clr);
}

HWND CColorPaletteButton::MakePaletteWindow(const CRect& at)
{
    return ::CreateWindowEx(WS_EX_TOPMOST, kClass, "Palatte", WS_POPUP | WS_VISIBLE | WS_BORDER, at.left, at.top,
                            at.Width(), at.Height(), m_hWnd, NULL, AfxGetInstanceHandle(), (LPVOID)m_hWnd);
}

BOOL CColorPaletteButton::ShowPalette()
{
    if (!m_bOpen) {
        WNDCLASS wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PaletteProc;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hbrBackground = (HBRUSH)::GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = kClass;
        // A palette that went with its owner left the class registered: that
        // registration serves as well.
        if (!::RegisterClass(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            AfxThrowNotSupportedException();  // the class library has no resource exception here
        CDC* dc = GetDC();
        const int w = dc ? dc->GetDeviceCaps(HORZRES) : ::GetSystemMetrics(SM_CXSCREEN);
        const int h = dc ? dc->GetDeviceCaps(VERTRES) : ::GetSystemMetrics(SM_CYSCREEN);
        if (dc)
            ReleaseDC(dc);
        CRect button;
        GetWindowRect(&button);
        m_hPalette = MakePaletteWindow(Placement(button, w, h));
        if (!m_hPalette)
            return FALSE;
    }
    ::PostMessage(m_hPalette, WM_PALETTE_SETCOLOUR, (WPARAM)m_clr, 0);
    ::ShowWindow(m_hPalette, SW_SHOW);
    ::SetCapture(m_hPalette);
    m_bOpen = TRUE;
    return TRUE;
}

void CColorPaletteButton::ClosePalette()
{
    if (m_hPalette)
        ::DestroyWindow(m_hPalette);
    ::UnregisterClass(kClass, AfxGetInstanceHandle());
    m_hPalette = NULL;
    m_bOpen = FALSE;
}

BOOL CColorPaletteButton::OnEraseBkgnd(CDC* dc)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    CRect r;
    GetClientRect(&r);
    if (!m_bOpen) {
        dc->Draw3dRect(&r, RGB(255, 255, 255), ::GetSysColor(COLOR_3DDKSHADOW));
        r.DeflateRect(1, 1);
        dc->Draw3dRect(&r, face, face);
        r.InflateRect(1, 1);
    }
    r.DeflateRect(3, 3);
    dc->FillSolidRect(&r, m_clr);
    r.left -= 1;
    r.top -= 1;
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, SharedPens().shadow);
    dc->MoveTo(r.right - 1, r.top);
    dc->LineTo(r.left, r.top);
    dc->LineTo(r.left, r.bottom);
    ::SelectObject(dc->m_hDC, SharedPens().white);
    dc->LineTo(r.right - 6, r.bottom);
    dc->LineTo(r.right - 6, r.bottom - 4);
    dc->LineTo(r.right, r.bottom - 4);
    dc->MoveTo(r.right, r.top);
    dc->LineTo(r.right, r.bottom - 3);
    const CRect n(r.right - 5, r.bottom - 3, r.right + 1, r.bottom + 1);
    dc->FillSolidRect(&n, face);
    ::SelectObject(dc->m_hDC, SharedPens().black);
    for (int i = 1; i <= 3; ++i) {
        dc->MoveTo(n.left + i, n.top + i);
        dc->LineTo(n.right - (i - 1), n.top + i);
    }
    ::SelectObject(dc->m_hDC, oldPen);
    return TRUE;
}

void CColorPaletteButton::OnLButtonDown(UINT flags, CPoint point)
{
    CButton::OnLButtonDown(flags, point);
    ClientToScreen(&point);
    if (ShowPalette())
        ::PostMessage(m_hPalette, WM_LBUTTONDOWN, (WPARAM)m_clr, MAKELPARAM(point.x, point.y));
    if (CWnd* parent = GetParent()) {
        CRect r;
        GetWindowRect(&r);
        parent->ScreenToClient(&r);
        parent->InvalidateRect(&r, TRUE);
    }
}

void CColorPaletteButton::OnLButtonUp(UINT, CPoint)
{
    // A release the palette did not take (it could not be made): the press
    // ends, and no colour comes from a mouse message.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    SendMessage(BM_SETSTATE, FALSE);
}

LRESULT CColorPaletteButton::OnPicked(WPARAM wParam, LPARAM)
{
    ClosePalette();
    if ((COLORREF)wParam == m_clr)
        Invalidate(TRUE);
    else
        SetColor((COLORREF)wParam);
    return 0;
}

BOOL CColorPaletteButton::OnSetCursor(CWnd*, UINT hitTest, UINT)
{
    if (m_bOpen && m_hPickCursor && hitTest != HTCLIENT)
        ::SetCursor(m_hPickCursor);
    else
        ::SetCursor(::LoadCursor(NULL, IDC_ARROW));
    return TRUE;
}

LRESULT CColorPaletteButton::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PALETTE_MORE)
        return CButton::DefWindowProc(message, wParam, lParam);
    ClosePalette();
    CColorDialog dlg(0, 0, NULL);
    dlg.m_cc.Flags |= CC_FULLOPEN;
    if (RunColourDialog(dlg) == IDOK)
        SetColor(dlg.GetColor());
    return 1;
}

// ---- the swatch ---------------------------------------------------------------

BEGIN_MESSAGE_MAP(CColorPickCtrl, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CColorPickCtrl::Fill()
{
    if (!m_hWnd)
        return;
    CRect r;
    GetClientRect(&r);
    CWindowDC dc(this);
    dc.FillSolidRect(&r, m_clr);
}

void CColorPickCtrl::SetColor(COLORREF colour)
{
    m_clr = colour;
    Fill();
}

BOOL CColorPickCtrl::OnEraseBkgnd(CDC* dc)
{
    CWnd::OnEraseBkgnd(dc);
    CRect r;
    GetClientRect(&r);
    dc->FillSolidRect(&r, m_clr);
    return TRUE;
}

void CColorPickCtrl::OnPaint()
{
    CPaintDC paint(this);
    Fill();
}

void CColorPickCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    CColorDialog dlg(m_clr);
    RunColourDialog(dlg);
    m_clr = dlg.GetColor();  // the first colour again after Cancel
    if (m_pOwner)
        m_pOwner->PostMessage(WM_COLORPICKED, (WPARAM)m_clr, 0);
    Invalidate(TRUE);
    CWnd::OnLButtonDown(flags, point);
}
