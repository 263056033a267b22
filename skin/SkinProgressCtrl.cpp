#include "SkinProgressCtrl.h"

#include <algorithm>

#include "SkinResources.h"

namespace {
const UINT_PTR kStripeTimer = 100;
const UINT kStripeMs = 25;
const int kStripePeriod = 20;

BYTE Channel(COLORREF c, int shift) { return (BYTE)((c >> shift) & 0xFF); }
}  // namespace

COLORREF LightenColor(COLORREF clr, BYTE step) {
  COLORREF out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int v = Channel(clr, shift);
    if (v + step <= 255) v += step;
    out |= (COLORREF)v << shift;
  }
  return out;
}

COLORREF DarkenColor(COLORREF clr, BYTE step) {
  COLORREF out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int v = Channel(clr, shift);
    if (v >= step) v -= step;
    out |= (COLORREF)v << shift;
  }
  return out;
}

BEGIN_MESSAGE_MAP(CSkinProgressCtrl, CProgressCtrl)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_WM_NCPAINT()
END_MESSAGE_MAP()

CSkinProgressCtrl::CSkinProgressCtrl() : m_clrBase(::GetSysColor(COLOR_HIGHLIGHT)) {
  ComputeShades();
  CreatePens();
}

CSkinProgressCtrl::~CSkinProgressCtrl() { DeletePens(); }

void CSkinProgressCtrl::ComputeShades() {
  m_clrLighter1 = LightenColor(m_clrBase, 51);
  m_clrLighter2 = LightenColor(m_clrLighter1, 51);
  m_clrLighter3 = LightenColor(m_clrLighter2, 51);
  m_clrDarker1 = DarkenColor(m_clrBase, 51);
  m_clrDarker2 = DarkenColor(m_clrDarker1, 51);
  m_clrDarkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
  m_clrShadow = ::GetSysColor(COLOR_BTNSHADOW);
  // Half way from the shadow to the dark shadow, per channel.
  m_clrMixedShadow = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int s = Channel(m_clrShadow, shift), d = Channel(m_clrDarkShadow, shift);
    m_clrMixedShadow |= (COLORREF)(BYTE)(s + ((d - s) >> 1)) << shift;
  }
}

void CSkinProgressCtrl::DeletePens() {
  m_brushLighter.DeleteObject();
  for (CPen* p : {&m_penBase, &m_penLighter1, &m_penLighter2, &m_penDarker1, &m_penDarker2, &m_penDarkShadow,
                  &m_penMixedShadow, &m_penShadow})
    p->DeleteObject();
}

void CSkinProgressCtrl::CreatePens() {
  DeletePens();
  m_penBase.CreatePen(PS_SOLID, 1, m_clrBase);
  m_penLighter1.CreatePen(PS_SOLID, 1, m_clrLighter1);
  m_penLighter2.CreatePen(PS_SOLID, 1, m_clrLighter2);
  m_penDarker1.CreatePen(PS_SOLID, 1, m_clrDarker1);
  m_penDarker2.CreatePen(PS_SOLID, 1, m_clrDarker2);
  m_penDarkShadow.CreatePen(PS_SOLID, 1, m_clrDarkShadow);
  m_penMixedShadow.CreatePen(PS_SOLID, 1, m_clrMixedShadow);
  m_penShadow.CreatePen(PS_SOLID, 1, m_clrShadow);
  m_brushLighter.CreateSolidBrush(m_clrLighter3);
}

void CSkinProgressCtrl::Redraw() {
  if (m_hWnd) RedrawWindow(NULL, NULL, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CSkinProgressCtrl::SetBarColor(COLORREF clr) {
  m_clrBase = clr;
  ComputeShades();
  CreatePens();
  Redraw();
}

void CSkinProgressCtrl::SetIndeterminate(BOOL bIndeterminate) {
  m_bIndeterminate = bIndeterminate;
  if (bIndeterminate) {
    m_nPhase = 0;
    Redraw();
    SetTimer(kStripeTimer, kStripeMs, NULL);
  } else {
    KillTimer(kStripeTimer);
    Redraw();
  }
}

void CSkinProgressCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kStripeTimer) return;
  KillTimer(kStripeTimer);
  if (++m_nPhase == kStripePeriod) m_nPhase = 0;
  Redraw();
  SetTimer(kStripeTimer, kStripeMs, NULL);
}

BOOL CSkinProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  if (!m_bLoaded) {
    m_bLoaded = TRUE;
    RegisterSkinResources();
    CBitmap fill;
    BITMAP bm = {};
    if (m_bmpTrack.LoadBitmap(IDB_METER_TRACK) && m_bmpTrack.GetBitmap(&bm) &&
        m_bmpWork.CreateCompatibleBitmap(&dc, bm.bmWidth, bm.bmHeight) && m_dcTrack.CreateCompatibleDC(&dc) &&
        m_dcWork.CreateCompatibleDC(&dc)) {
      m_dcTrack.SelectObject(&m_bmpTrack);
      m_dcWork.SelectObject(&m_bmpWork);
    }
    if (fill.LoadBitmap(IDB_METER_FILL)) m_brushFill.CreatePatternBrush(&fill);
  }
  // The empty-track image is the surface: without it nothing is drawn.
  if (!m_dcWork.m_hDC) return;
  BITMAP bm = {};
  m_bmpTrack.GetBitmap(&bm);

  CRect c, f;
  GetClientRect(&c);
  f = c;
  const bool vertical = (GetStyle() & PBS_VERTICAL) != 0;
  if (!m_bIndeterminate) {
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    if (upper == lower) {
      // Equal limits: no filled part, rather than a division by zero.
      if (vertical)
        f.top = f.bottom;
      else
        f.right = 0;
    } else {
      // A position outside the range is held to it.
      const int p = std::clamp(GetPos(), std::min(lower, upper), std::max(lower, upper));
      const float span = (float)(upper - lower);
      if (vertical)
        f.top = f.bottom - (int)((float)(p - lower) * (float)f.Height() / span);
      else
        f.right = (int)((float)(p - lower) * (float)f.Width() / span);
    }
  }
  // A fresh empty track where the filled part does not cover it.
  const int saved = m_dcWork.SaveDC();
  const int fresh = vertical ? std::min((int)f.top, (int)bm.bmHeight) : bm.bmWidth - (int)f.right;
  if (fresh > 0 && vertical)
    m_dcWork.BitBlt(0, 0, bm.bmWidth, fresh, &m_dcTrack, 0, 0, SRCCOPY);
  else if (fresh > 0)
    m_dcWork.BitBlt(f.right, 0, fresh, bm.bmHeight, &m_dcTrack, f.right, 0, SRCCOPY);
  // The fill pattern covers the filled part whole; the lighter shade shows
  // under the stripes and the shaded column.
  const bool patterned = !vertical && !m_bIndeterminate && m_brushFill.m_hObject;
  if (!f.IsRectEmpty() && !patterned) m_dcWork.FillRect(&f, &m_brushLighter);
  if (vertical)
    DrawVerticalBar(&m_dcWork, f);
  else
    DrawHorizontalBar(&m_dcWork, f);
  m_dcWork.RestoreDC(saved);
  dc.BitBlt(c.left, c.top, c.Width(), c.Height(), &m_dcWork, c.left, c.top, SRCCOPY);
}

void CSkinProgressCtrl::Line(CDC* pDC, CPen& pen, std::initializer_list<POINT> points) {
  CPen* old = pDC->SelectObject(&pen);
  auto it = points.begin();
  pDC->MoveTo(*it);
  for (++it; it != points.end(); ++it) pDC->LineTo(*it);
  pDC->SelectObject(old);
}

void CSkinProgressCtrl::DrawHorizontalBar(CDC* pDC, const CRect& rc) {
  if (rc.Width() <= 0) return;
  if (!m_bIndeterminate) {
    if (m_brushFill.m_hObject) pDC->FillRect(&rc, &m_brushFill);
    return;
  }
  // Bands of 45-degree lines; offset 6 is left out, the fill shows there.
  const struct {
    int offset;
    CPen* pen;
  } lines[] = {{1, &m_penDarker2},  {2, &m_penDarker1},  {10, &m_penDarker1}, {3, &m_penBase},    {9, &m_penBase},
               {4, &m_penLighter1}, {8, &m_penLighter1}, {5, &m_penLighter2}, {7, &m_penLighter2}};
  const int n = rc.Width() / kStripePeriod + 2;
  for (int i = 0; i < n; ++i) {
    int x = rc.left + m_nPhase - kStripePeriod + kStripePeriod * i;
    for (const auto& l : lines)
      Line(pDC, *l.pen, {POINT{x + l.offset, rc.top}, POINT{x + l.offset + rc.Height(), rc.bottom}});
  }
}

void CSkinProgressCtrl::DrawVerticalBar(CDC* pDC, const CRect& rc) {
  if (rc.Height() <= 0) return;
  const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
  if (m_bIndeterminate) {
    const struct {
      int offset;
      CPen* pen;
    } lines[] = {{0, &m_penDarker2},  {1, &m_penDarker1},  {9, &m_penDarker1},  {2, &m_penBase},    {8, &m_penBase},
                 {3, &m_penLighter1}, {7, &m_penLighter1}, {4, &m_penLighter2}, {6, &m_penLighter2}};
    const int n = rc.Height() / kStripePeriod + 2;
    for (int i = 0; i < n; ++i) {
      int y = B - m_nPhase - kStripePeriod * i;
      for (const auto& l : lines)
        Line(pDC, *l.pen, {POINT{L, y + l.offset}, POINT{R + 1, y + l.offset + rc.Width() + 1}});
    }
    return;
  }
  if (rc.Height() <= 3) {
    CBrush base;
    base.CreateSolidBrush(m_clrBase);
    CPen* oldPen = pDC->SelectObject(&m_penDarker1);
    CBrush* oldBrush = pDC->SelectObject(&base);
    pDC->Rectangle(&rc);
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
    return;
  }
  // A shaded column: light in the middle, dark at the right and bottom.
  Line(pDC, m_penBase, {POINT{L, T + 1}, POINT{L, T}, POINT{R, T}});
  Line(pDC, m_penBase, {POINT{L + 1, B - 2}, POINT{L + 1, T + 1}});
  Line(pDC, m_penBase, {POINT{R - 3, B - 3}, POINT{R - 3, T + 1}});
  pDC->SetPixel(R - 2, T + 1, m_clrBase);
  Line(pDC, m_penLighter1, {POINT{L + 2, B - 3}, POINT{L + 2, T + 1}});
  Line(pDC, m_penLighter1, {POINT{R - 4, B - 3}, POINT{R - 4, T + 1}});
  pDC->SetPixel(L + 1, T + 1, m_clrLighter1);
  pDC->SetPixel(R - 3, T + 1, m_clrLighter1);
  Line(pDC, m_penLighter2, {POINT{L + 3, B - 3}, POINT{L + 3, T + 1}});
  Line(pDC, m_penLighter2, {POINT{R - 5, B - 3}, POINT{R - 5, T + 1}});
  pDC->SetPixel(L + 2, T + 1, m_clrLighter2);
  pDC->SetPixel(R - 4, T + 1, m_clrLighter2);
  Line(pDC, m_penDarker1, {POINT{L, B - 1}, POINT{L, T + 1}});
  Line(pDC, m_penDarker1, {POINT{L + 2, B - 2}, POINT{R - 2, B - 2}, POINT{R - 2, T + 1}});
  pDC->SetPixel(R - 1, T + 1, m_clrDarker1);
  Line(pDC, m_penDarker2, {POINT{L + 1, B - 1}, POINT{R - 1, B - 1}, POINT{R - 1, T + 1}});
}

void CSkinProgressCtrl::OnNcPaint() {
  CWindowDC dc(this);
  CRect w;
  GetWindowRect(&w);
  const int W = w.Width(), H = w.Height();
  CPen* old = dc.SelectObject(&m_penShadow);
  dc.MoveTo(0, H - 1);
  dc.LineTo(W, H - 1);
  dc.MoveTo(W - 1, H - 1);
  dc.LineTo(W - 1, 0);
  dc.SelectObject(old);
}
