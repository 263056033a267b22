#include "SkinScrollBar.h"

#include <algorithm>
#include <cstdint>

namespace {
const UINT_PTR kRepeatTimer = 100;  // every 100 ms while held
const UINT_PTR kDelayTimer = 200;   // the first repeat after 500 ms
const int kMinThumb = 6;
const int kThumbEnd = 3;  // rows (columns) kept at each end of a thumb

bool IsArrow(int part) { return part == SB_LINEUP || part == SB_LINEDOWN; }

int64_t Range(const SCROLLINFO& si) { return (int64_t)si.nMax - si.nMin + 1; }
// How far the position can move: nMax - nMin - nPage + 1.
int64_t Scroll(const SCROLLINFO& si) { return Range(si) - (int64_t)si.nPage; }

// Thumb length on a track of m pixels; 0 for none.
int64_t ThumbLength(int64_t m, const SCROLLINFO& si) {
  if (m < kMinThumb || Range(si) <= 0) return 0;
  int64_t r = (int64_t)si.nPage * m / Range(si);
  return std::clamp<int64_t>(r, kMinThumb, m);
}
}  // namespace

SkinScrollLayout LayoutSkinScroll(int length, int t, const SCROLLINFO& si, bool forPaint) {
  SkinScrollLayout l{};
  l.length = std::max(length, 0);
  const int64_t m = std::max<int64_t>((int64_t)l.length - 2 * (int64_t)t, 0);
  int64_t r = ThumbLength(m, si);
  const int64_t s = Scroll(si);
  if (forPaint && s <= 0) r = 0;
  const int64_t a = m == 0 ? l.length / 2 : t;
  int64_t at;
  if (s > 0) {
    const int64_t p = (si.nTrackPos != -1 ? si.nTrackPos : si.nPos) - (int64_t)si.nMin;
    at = a + (m - r) * std::clamp<int64_t>(p, 0, s) / s;
  } else {
    at = a + (m - r) / 2;
  }
  l.track = (int)m;
  l.thumb = (int)r;
  l.arrow = (int)a;
  l.thumbAt = (int)at;
  return l;
}

int HitTestSkinScroll(int coord, int length, int t, const SCROLLINFO& si) {
  if (coord < 0) return -1;
  SkinScrollLayout l = LayoutSkinScroll(length, t, si, false);
  if (coord < l.arrow) return SB_LINEUP;
  if (coord >= l.length - l.arrow) return SB_LINEDOWN;
  if (coord < l.thumbAt) return SB_PAGEUP;
  if (coord < l.thumbAt + l.thumb) return SB_THUMBTRACK;
  return SB_PAGEDOWN;
}

void SkinScrollPartSpan(int part, int length, int t, const SCROLLINFO& si, int* from, int* to) {
  SkinScrollLayout l = LayoutSkinScroll(length, t, si, true);
  int f = 0, e = 0;
  switch (part) {
    case SB_LINEUP: f = 0, e = l.arrow; break;
    case SB_PAGEUP: f = l.arrow, e = l.thumbAt; break;
    case SB_THUMBTRACK: f = l.thumbAt, e = l.thumbAt + l.thumb; break;
    case SB_PAGEDOWN: f = l.thumbAt + l.thumb, e = l.length - l.arrow; break;
    case SB_LINEDOWN: f = l.length - l.arrow, e = l.length; break;
  }
  *from = f;
  *to = std::max(f, e);
}

int SkinScrollDragPos(int length, int t, const SCROLLINFO& si, int startPos, int delta) {
  const int64_t m = std::max<int64_t>((int64_t)length - 2 * (int64_t)t, 0);
  const int64_t free = m - ThumbLength(m, si);
  const int64_t s = Scroll(si);
  int64_t pos = startPos + (free ? s * delta / free : 0);
  return (int)std::clamp<int64_t>(pos, si.nMin, std::max<int64_t>(si.nMin, si.nMin + s));
}

int SkinScrollTopPos(const SCROLLINFO& si) {
  return (int)std::max<int64_t>((int64_t)si.nMax - std::max<int64_t>((int64_t)si.nPage - 1, 0), si.nMin);
}

// ---- the bar ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinScrollBar, CScrollBar)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CSkinScrollBar::CSkinScrollBar() {
  m_si = {};
  m_si.cbSize = sizeof m_si;
  m_si.nTrackPos = -1;
}

void CSkinScrollBar::SetBitmap(HBITMAP hBitmap) {
  m_hBitmap = hBitmap;
  BITMAP bm = {};
  if (hBitmap) ::GetObject(hBitmap, sizeof bm, &bm);
  m_nPart = bm.bmWidth / 9;
  if (!m_hWnd) return;
  CRect r;
  GetWindowRect(&r);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
  if (IsVertical())
    SetWindowPos(NULL, 0, 0, m_nPart, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(NULL, 0, 0, r.Width(), m_nPart, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CRect CSkinScrollBar::Across(int from, int to) const {
  return IsVertical() ? CRect(0, from, m_nPart, to) : CRect(from, 0, to, m_nPart);
}

int CSkinScrollBar::HitTest(CPoint point) const { return HitTestSkinScroll(Along(point), m_nLength, m_nPart, m_si); }

CRect CSkinScrollBar::GetPartRect(int nPart) const {
  int from = 0, to = 0;
  SkinScrollPartSpan(nPart, m_nLength, m_nPart, m_si, &from, &to);
  return Across(from, to);
}

CRect CSkinScrollBar::GetPartSource(int nPart, int nState) const {
  int column = nPart == SB_LINEUP ? 0 : nPart == SB_LINEDOWN ? 1 : nPart == SB_THUMBTRACK ? 2 : 3;
  if (!IsVertical()) column += 4;
  const int t = m_nPart;
  return CRect(column * t, nState * t, (column + 1) * t, (nState + 1) * t);
}

void CSkinScrollBar::TileBitmap(CDC* pDC, const CRect& rc, CDC* pMemDC, const CRect& src) {
  const int sw = src.Width(), sh = src.Height();
  if (sw <= 0 || sh <= 0 || rc.IsRectEmpty()) return;
  for (int y = rc.top; y < rc.bottom; y += sh)
    for (int x = rc.left; x < rc.right; x += sw)
      pDC->BitBlt(x, y, std::min(sw, (int)rc.right - x), std::min(sh, (int)rc.bottom - y), pMemDC, src.left, src.top,
                  SRCCOPY);
}

void CSkinScrollBar::DrawThumb(CDC* pDC, const CRect& rc, CDC* pMemDC, const CRect& src) {
  if (rc.IsRectEmpty()) return;
  const int e = kThumbEnd;
  if (IsVertical()) {
    pDC->BitBlt(rc.left, rc.top, rc.Width(), e, pMemDC, src.left, src.top, SRCCOPY);
    pDC->BitBlt(rc.left, rc.bottom - e, rc.Width(), e, pMemDC, src.left, src.bottom - e, SRCCOPY);
    TileBitmap(pDC, CRect(rc.left, rc.top + e, rc.right, rc.bottom - e), pMemDC,
               CRect(src.left, src.top + e, src.right, src.bottom - e));
  } else {
    pDC->BitBlt(rc.left, rc.top, e, rc.Height(), pMemDC, src.left, src.top, SRCCOPY);
    pDC->BitBlt(rc.right - e, rc.top, e, rc.Height(), pMemDC, src.right - e, src.top, SRCCOPY);
    TileBitmap(pDC, CRect(rc.left + e, rc.top, rc.right - e, rc.bottom), pMemDC,
               CRect(src.left + e, src.top, src.right - e, src.bottom));
  }
}

void CSkinScrollBar::DrawPart(int nPart, int nState) {
  if (!m_hBitmap || !m_hWnd) return;
  CWindowDC dc(this);
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hBitmap);
  CRect r = GetPartRect(nPart), s = GetPartSource(nPart, nState);
  if (r.Width() == s.Width() && r.Height() == s.Height())
    dc.BitBlt(r.left, r.top, r.Width(), r.Height(), &mem, s.left, s.top, SRCCOPY);
  else
    dc.StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
  mem.SelectObject(old);
}

void CSkinScrollBar::DrawState(int nPart, int nState) {
  if (IsArrow(nPart)) {
    DrawPart(nPart, nState);
    return;
  }
  if (nPart != SB_THUMBTRACK || !m_hBitmap || !m_hWnd) return;  // tracks have no hover look
  CWindowDC dc(this);
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hBitmap);
  DrawThumb(&dc, GetPartRect(SB_THUMBTRACK), &mem, GetPartSource(SB_THUMBTRACK, nState));
  mem.SelectObject(old);
}

void CSkinScrollBar::DrawTracksAndThumb(CDC* pDC, CDC* pMemDC, int nThumbState) {
  TileBitmap(pDC, GetPartRect(SB_PAGEUP), pMemDC, GetPartSource(SB_PAGEUP, 0));
  DrawThumb(pDC, GetPartRect(SB_THUMBTRACK), pMemDC, GetPartSource(SB_THUMBTRACK, nThumbState));
  TileBitmap(pDC, GetPartRect(SB_PAGEDOWN), pMemDC, GetPartSource(SB_PAGEDOWN, 0));
}

LRESULT CSkinScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case SBM_SETSCROLLINFO: {
      // Stored as given, unclamped; the drag position is the bar's own.
      const SCROLLINFO* si = (const SCROLLINFO*)lParam;
      if (!si) return 0;
      if (si->fMask & SIF_PAGE) m_si.nPage = si->nPage;
      if (si->fMask & SIF_POS) m_si.nPos = si->nPos;
      if (si->fMask & SIF_RANGE) m_si.nMin = si->nMin, m_si.nMax = si->nMax;
      if (wParam && m_hBitmap && m_hWnd) {
        CWindowDC dc(this);
        CDC mem;
        if (mem.CreateCompatibleDC(&dc)) {
          HGDIOBJ old = mem.SelectObject(m_hBitmap);
          DrawTracksAndThumb(&dc, &mem, 0);
          mem.SelectObject(old);
        }
      }
      return 1;
    }
    case SBM_GETSCROLLINFO: {
      SCROLLINFO* si = (SCROLLINFO*)lParam;
      if (!si) return 0;
      if (si->fMask & SIF_PAGE) si->nPage = m_si.nPage;
      if (si->fMask & SIF_POS) si->nPos = m_si.nPos;
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = m_si.nTrackPos;
      if (si->fMask & SIF_RANGE) si->nMin = m_si.nMin, si->nMax = m_si.nMax;
      return 1;
    }
    case WM_LBUTTONDBLCLK:
      // The second click of a double click does not step again.
      return 1;
  }
  return CScrollBar::WindowProc(message, wParam, lParam);
}

void CSkinScrollBar::OnSize(UINT, int cx, int cy) {
  Default();
  m_nLength = IsVertical() ? cy : cx;
}

void CSkinScrollBar::OnPaint() {
  CPaintDC dc(this);
  if (!m_hBitmap) return;
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hBitmap);
  for (int part : {SB_LINEUP, SB_LINEDOWN}) {
    CRect r = GetPartRect(part), s = GetPartSource(part, 0);
    if (r.Width() == m_nPart && r.Height() == m_nPart)
      dc.BitBlt(r.left, r.top, r.Width(), r.Height(), &mem, s.left, s.top, SRCCOPY);
    else
      dc.StretchBlt(r.left, r.top, r.Width(), r.Height(), &mem, s.left, s.top, s.Width(), s.Height(), SRCCOPY);
  }
  DrawTracksAndThumb(&dc, &mem, 0);
  mem.SelectObject(old);
}

void CSkinScrollBar::SendScroll(int nCode, int nPos) {
  if (CWnd* parent = GetParent())
    parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(nCode, nPos), (LPARAM)m_hWnd);
}

void CSkinScrollBar::OnLButtonDown(UINT, CPoint point) {
  SetCapture();
  int part = HitTest(point);
  if (part == SB_THUMBTRACK) {
    m_bDragging = TRUE;
    m_ptDrag = point;
    m_si.nTrackPos = m_si.nPos;
    m_nDragPos = m_si.nPos;
    return;
  }
  if (part < 0) return;
  m_nPressed = part;
  SendScroll(part);
  SetTimer(kDelayTimer, 500, NULL);
  m_bPaused = FALSE;
  if (IsArrow(part)) DrawPart(part, 2);
}

void CSkinScrollBar::Tick() {
  if (m_bPaused || m_nPressed < SB_LINEUP || m_nPressed > SB_PAGEDOWN) return;
  bool stop = false;
  if (m_nPressed == SB_LINEUP) {
    stop = m_si.nPos <= m_si.nMin;
  } else if (m_nPressed == SB_LINEDOWN) {
    // The end is the highest position the page leaves, not nMax itself.
    stop = m_si.nPos >= SkinScrollTopPos(m_si);
  } else {
    // Paging stops once the thumb has reached the pointer.
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    stop = GetPartRect(SB_THUMBTRACK).PtInRect(p) != FALSE;
  }
  if (stop) {
    KillTimer(kRepeatTimer);
    return;
  }
  SendScroll(m_nPressed);
}

void CSkinScrollBar::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kDelayTimer) {
    m_bRepeating = TRUE;
    KillTimer(kDelayTimer);
    SetTimer(kRepeatTimer, 100, NULL);
    Tick();
  } else if (nIDEvent == kRepeatTimer) {
    Tick();
  }
}

void CSkinScrollBar::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bLeaveTracking && nFlags != (UINT)-1) {
    TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
    m_bLeaveTracking = _TrackMouseEvent(&tme);
  }
  if (m_bDragging) {
    int pos = SkinScrollDragPos(m_nLength, m_nPart, m_si, m_nDragPos, Along(point) - Along(m_ptDrag));
    if (pos == m_si.nTrackPos) return;
    CRect from = GetPartRect(SB_THUMBTRACK);
    m_si.nTrackPos = pos;
    CRect to = GetPartRect(SB_THUMBTRACK);
    if (m_hBitmap) {
      CWindowDC dc(this);
      CDC mem;
      if (mem.CreateCompatibleDC(&dc)) {
        HGDIOBJ old = mem.SelectObject(m_hBitmap);
        // The strip the thumb leaves uncovered gets the track again.
        int a1 = Along(from.TopLeft()), a2 = Along(from.BottomRight());
        int b1 = Along(to.TopLeft()), b2 = Along(to.BottomRight());
        CRect strip = b1 > a1 ? Across(a1, std::min(a2, b1)) : Across(std::max(b2, a1), a2);
        TileBitmap(&dc, strip, &mem, GetPartSource(SB_PAGEUP, 0));
        DrawThumb(&dc, to, &mem, GetPartSource(SB_THUMBTRACK, 2));
        mem.SelectObject(old);
      }
    }
    SendScroll(SB_THUMBTRACK, m_si.nTrackPos);
    return;
  }
  if (m_nPressed < 0) {
    int part = nFlags == (UINT)-1 ? -1 : HitTest(point);
    if (part != m_nHover) {
      int previous = m_nHover;
      m_nHover = part;
      DrawState(previous, 0);
      DrawState(part, 1);
    }
    return;
  }
  BOOL inside = GetPartRect(m_nPressed).PtInRect(point);
  m_bPaused = !inside;
  if (IsArrow(m_nPressed)) DrawPart(m_nPressed, inside ? 2 : 0);
}

void CSkinScrollBar::OnLButtonUp(UINT, CPoint point) {
  if (GetCapture() == this) ReleaseCapture();
  if (!m_bDragging) {
    if (m_nPressed < 0) return;
    if (m_bRepeating) {
      KillTimer(kRepeatTimer);
      m_bRepeating = FALSE;
    } else {
      KillTimer(kDelayTimer);
    }
    if (IsArrow(m_nPressed)) DrawPart(m_nPressed, 0);
    m_nPressed = -1;
    return;
  }
  m_bDragging = FALSE;
  SendScroll(SB_THUMBPOSITION, m_si.nTrackPos);
  CRect dragged = GetPartRect(SB_THUMBTRACK);
  const bool moved = m_si.nTrackPos != m_si.nPos;
  m_si.nTrackPos = -1;
  if (!m_hBitmap) return;
  CWindowDC dc(this);
  CDC mem;
  if (!mem.CreateCompatibleDC(&dc)) return;
  HGDIOBJ old = mem.SelectObject(m_hBitmap);
  if (moved) TileBitmap(&dc, dragged, &mem, GetPartSource(SB_PAGEUP, 0));
  CRect thumb = GetPartRect(SB_THUMBTRACK);
  DrawThumb(&dc, thumb, &mem, GetPartSource(SB_THUMBTRACK, thumb.PtInRect(point) ? 1 : 0));
  mem.SelectObject(old);
}

void CSkinScrollBar::OnMouseLeave() {
  m_bLeaveTracking = FALSE;
  if (!m_bDragging) OnMouseMove((UINT)-1, CPoint(-1, -1));
}
