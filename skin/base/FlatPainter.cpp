#include "FlatPainter.h"

#include <algorithm>

// ---- HLS ------------------------------------------------------------------------------------

DWORD RGBToHLS(COLORREF rgb) {
  float r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
  float l = (mx + mn) / 510.0f, h = 0, s = 0;
  if (mx != mn) {
    s = l <= 0.5f ? (mx - mn) / (mx + mn) : (mx - mn) / (510.0f - (mx + mn));
    float dr = (mx - r) / (mx - mn), dg = (mx - g) / (mx - mn), db = (mx - b) / (mx - mn);
    if (b == mx)
      h = 60.0f * (4 + dg - dr);
    else if (g == mx)
      h = 60.0f * (2 + dr - db);
    else
      h = 60.0f * (6 + db - dg);
    if (h > 360) h -= 360;
  }
  DWORD hb = (DWORD)(h * 255 / 360), lb = (DWORD)(l * 255), sb = (DWORD)(s * 255);
  return (hb & 255) | ((lb & 255) << 8) | ((sb & 255) << 16);
}

int HueToRGB(float m1, float m2, float hue) {
  if (hue > 360) hue -= 360;
  if (hue < 0) hue += 360;
  float v;
  if (hue < 60)
    v = m1 + (m2 - m1) * hue / 60;
  else if (hue < 180)
    v = m2;
  else if (hue < 240)
    v = m1 + (m2 - m1) * (240 - hue) / 60;
  else
    v = m1;
  return (int)(v * 255);
}

COLORREF HLSToRGB(DWORD hls) {
  BYTE hb = hls & 255, lb = (hls >> 8) & 255, sb = (hls >> 16) & 255;
  float s = sb / 255.0f;
  if (s == 0) return RGB(lb, lb, lb);
  float l = lb / 255.0f;
  float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  float m1 = 2 * l - m2;
  float h = hb * 360.0f / 255;
  return RGB(HueToRGB(m1, m2, h + 120), HueToRGB(m1, m2, h), HueToRGB(m1, m2, h - 120));
}

static int MovePercent(int byte, int p) {
  if (p > 0) return byte + (255 - byte) * p / 100;
  if (p < 0) return byte * (p + 100) / 100;
  return byte;
}

COLORREF AdjustColorHLS(COLORREF rgb, int lumPercent, int satPercent) {
  DWORD hls = RGBToHLS(rgb);
  int h = hls & 255, l = MovePercent((hls >> 8) & 255, lumPercent), s = MovePercent((hls >> 16) & 255, satPercent);
  return HLSToRGB((DWORD)h | ((DWORD)l << 8) | ((DWORD)s << 16));
}

// ---- selectors -----------------------------------------------------------------------------

CPenSelector::CPenSelector(HDC hdc, COLORREF colour) : m_hdc(hdc) {
  m_pen.CreatePen(PS_SOLID, 1, colour);
  m_old = ::SelectObject(hdc, m_pen.m_hObject);
}

CPenSelector::~CPenSelector() {
  ::SelectObject(m_hdc, m_old);
  m_pen.DeleteObject();
}

void CPenSelector::SetColor(COLORREF colour) {
  ::SelectObject(m_hdc, m_old);
  m_pen.DeleteObject();
  m_pen.CreatePen(PS_SOLID, 1, colour);
  ::SelectObject(m_hdc, m_pen.m_hObject);
}

HGDIOBJ CBrushSelector::Make(COLORREF colour) {
  if (colour == (COLORREF)-1) return ::GetStockObject(NULL_BRUSH);
  m_brush.CreateSolidBrush(colour);
  return m_brush.m_hObject;
}

CBrushSelector::CBrushSelector(HDC hdc, COLORREF colour) : m_hdc(hdc) { m_old = ::SelectObject(hdc, Make(colour)); }

CBrushSelector::~CBrushSelector() {
  ::SelectObject(m_hdc, m_old);
  m_brush.DeleteObject();
}

void CBrushSelector::SetColor(COLORREF colour) {
  ::SelectObject(m_hdc, m_old);
  m_brush.DeleteObject();
  ::SelectObject(m_hdc, Make(colour));
}

// ---- painter -------------------------------------------------------------------------------

void DrawArrow(CDC* pDC, int x, int y, int rows, int direction) {
  for (int i = 0; i < rows; ++i) {
    int yy = direction == 0 ? y + i : y - i;
    ::MoveToEx(pDC->m_hDC, x - i, yy, NULL);
    ::LineTo(pDC->m_hDC, x + i + 1, yy);
  }
}

void CFlatFramePainter::Face(HDC dc, UINT flags, RECT r, bool pushed3d, COLORREF base, COLORREF hotFill,
                             COLORREF pressedFill, CPenSelector& pen, CBrushSelector& brush) {
  if (flags & FPF_FLAT) {
    if ((flags & FPF_HOT) && !(flags & FPF_DISABLED)) {
      pen.SetColor(base);
      brush.SetColor((flags & (FPF_PRESSED | FPF_PRESSED2)) ? pressedFill : hotFill);
      ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    } else if (!(flags & FPF_NOFACE)) {
      pen.SetColor(::GetSysColor((m_flags & FPF_FRAME) ? COLOR_BTNSHADOW : COLOR_WINDOW));
      brush.SetColor(RGB(215, 215, 215));
      ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    }
  } else {
    ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed3d ? DFCS_PUSHED : 0));
  }
}

void CFlatFramePainter::Draw(CDC* pDC, UINT flags) {
  if (!flags) flags = m_flags;
  HDC dc = pDC->m_hDC;
  CPenSelector pen(dc, ::GetSysColor(COLOR_BTNFACE));
  CBrushSelector brush(dc, RGB(215, 215, 215));
  RECT r = m_rect;
  const bool flat = (flags & FPF_FLAT) != 0;
  const bool pressed = (flags & (FPF_PRESSED | FPF_PRESSED2)) != 0;
  if ((m_flags & FPF_FRAME) && !flat) {
    ::MoveToEx(dc, r.right - 1, r.top, NULL);
    ::LineTo(dc, r.left, r.top);
    ::LineTo(dc, r.left, r.bottom);
    ::SetPixel(dc, r.right - 1, r.top, ::GetSysColor(COLOR_3DDKSHADOW));
    ++r.left;
    ++r.top;
  }
  COLORREF base = 0, hotFill = 0, pressedFill = 0;
  if (flat) {
    base = ::GetSysColor(COLOR_HIGHLIGHT);
    hotFill = AdjustColorHLS(base, 70, -57);
    pressedFill = AdjustColorHLS(base, 50, -50);
  }
  const int mid = (r.top + r.bottom) / 2;
  const UINT type = flags & 0xFF;
  auto glyphColour = [&]() -> COLORREF {
    if (flat) {
      if (pressed) return RGB(240, 240, 240);
      if (flags & FPF_DISABLED) return ::GetSysColor(COLOR_GRAYTEXT);
      return ::GetPixel(dc, r.left + 1, r.top + 1) == hotFill ? RGB(0, 0, 0) : ::GetSysColor(COLOR_BTNTEXT);
    }
    return ::GetSysColor((flags & FPF_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  };

  if (type == FPF_SPIN) {
    if (!(flags & FPF_PRESSED2)) {
      RECT up = {r.left, r.top, r.right, flat ? mid + 1 : mid};
      Face(dc, flags & ~FPF_PRESSED2, up, (flags & FPF_PRESSED) != 0, base, hotFill, pressedFill, pen, brush);
    }
    if (!pressed && !flat) {
      pen.SetColor(::GetSysColor(COLOR_BTNFACE));
      ::MoveToEx(dc, r.left, mid, NULL);
      ::LineTo(dc, r.right, mid);
    }
    if (!(flags & FPF_PRESSED)) {
      RECT down = {r.left, flat ? mid : mid + (r.bottom - r.top) % 2, r.right, r.bottom};
      Face(dc, flags & ~FPF_PRESSED, down, (flags & FPF_PRESSED2) != 0, base, hotFill, pressedFill, pen, brush);
    }
    pen.SetColor(glyphColour());
    if (!(flags & FPF_PRESSED2)) {
      int a = ((flags & FPF_PRESSED) && !flat) ? 1 : 0, b = ((flags & FPF_PRESSED) || flat) ? 1 : 0;
      DrawArrow(pDC, (r.left + r.right) / 2 + a, (3 * r.top + r.bottom) / 4 - 2 + b, 3, 0);
    }
    if (!(flags & FPF_PRESSED)) {
      int c = ((flags & FPF_PRESSED2) && !flat) ? 1 : 0;
      DrawArrow(pDC, (r.left + r.right) / 2 + c, (r.top + 3 * r.bottom) / 4 + 1 + c, 3, 1);
    }
    return;
  }

  Face(dc, flags, r, pressed, base, hotFill, pressedFill, pen, brush);
  COLORREF glyph = glyphColour();
  const bool pressed3d = pressed && !flat;
  if (type == FPF_UP || type == FPF_DOWN) {
    pen.SetColor(glyph);
    int d = pressed3d ? 1 : 0, e = (!pressed && !flat) ? 1 : 2;
    int y = mid + e - (type == FPF_UP ? 3 : 0);
    DrawArrow(pDC, (r.left + r.right) / 2 + d, y, 4, type == FPF_UP ? 0 : 1);
  } else if (type == FPF_ELLIPSIS) {
    COLORREF oldText = ::SetTextColor(dc, glyph);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    RECT t = {r.left + (pressed3d ? 2 : 1), r.top, r.right, r.bottom + (pressed3d ? 1 : 0)};
    ::DrawText(dc, "...", 3, &t, DT_SINGLELINE | DT_BOTTOM);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
  } else if (type == FPF_CLOSE) {
    pen.SetColor(glyph);
    int x1 = (2 * r.left + r.right) / 3 - 1, x2 = (r.left + 2 * r.right) / 3;
    int y1 = (2 * r.top + r.bottom) / 3 - 1, y2 = (r.top + 2 * r.bottom) / 3 - 1;
    if (flat) ++x2, ++y2;
    if (pressed3d) ++x1, ++x2, ++y1, ++y2;
    const POINT lines[4][2] = {{{x1, y1}, {x2, y2 + 1}}, {{x1 + 1, y1}, {x2 + 1, y2 + 1}},
                               {{x2 - 1, y1}, {x1 - 1, y2 + 1}}, {{x2, y1}, {x1, y2 + 1}}};
    for (auto& l : lines) {
      ::MoveToEx(dc, l[0].x, l[0].y, NULL);
      ::LineTo(dc, l[1].x, l[1].y);
    }
  }
}

// ---- hover tracker -------------------------------------------------------------------------

void CHoverTracker::Changed() {
  if (m_options & REPAINT) ::InvalidateRect(m_hOwner, NULL, FALSE);
  if (m_options & FRAMECHANGE)
    ::SetWindowPos(m_hOwner, NULL, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
}

BOOL CHoverTracker::OnMouseMove(HWND hWnd) {
  if (!hWnd) hWnd = m_hOwner;
  if (!m_bHover) {
    m_bHover = 1;
    Changed();
    m_hTracked = hWnd;
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hWnd, 0};
    ::TrackMouseEvent(&tme);
    return TRUE;
  }
  if (hWnd == m_hTracked) return FALSE;
  TRACKMOUSEEVENT cancel = {sizeof cancel, TME_CANCEL | TME_LEAVE, m_hTracked, 0};
  ::TrackMouseEvent(&cancel);
  m_hTracked = hWnd;
  TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hWnd, 0};
  ::TrackMouseEvent(&tme);
  return FALSE;
}

BOOL CHoverTracker::OnMouseLeave(HWND hWnd) {
  if (!hWnd) hWnd = m_hOwner;
  if (hWnd != m_hTracked) return FALSE;
  m_bHover = 0;
  Changed();
  return TRUE;
}

// The class library has no docking control bars, so no window sits in one.
BOOL IsInDockedControlBar(CWnd*) { return FALSE; }

// ---- flat edit ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFlatEdit, CEdit)
  ON_WM_PAINT()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CFlatEdit::OnPaint() {
  Default();
  HDC dc = ::GetDC(m_hWnd);
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  {
    CBrushSelector brush(dc, (COLORREF)-1);
    CPenSelector pen(dc, ::GetSysColor(COLOR_BTNSHADOW));
    ::Rectangle(dc, rc.left - 1, rc.top - 1, rc.right + 1, rc.bottom + 1);
    pen.SetColor(::GetSysColor(IsWindowEnabled() ? COLOR_WINDOW : COLOR_BTNFACE));
    ::Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  }
  ::ReleaseDC(m_hWnd, dc);
}

void CFlatEdit::OnMouseMove(UINT, CPoint) {
  POINT pt;
  ::GetCursorPos(&pt);
  if (::WindowFromPoint(pt) == m_hWnd) {
    if (!m_bMouseOver) {
      m_bMouseOver = TRUE;
      Invalidate();
      TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
      ::TrackMouseEvent(&tme);
    }
  } else if (m_bMouseOver) {
    m_bMouseOver = FALSE;
    Invalidate();
  }
  Default();
}

LRESULT CFlatEdit::OnMouseLeave(WPARAM, LPARAM) {
  if (m_bMouseOver) {
    m_bMouseOver = FALSE;
    Invalidate();
  }
  return 0;
}
