#include "SkinSpinButton.h"

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

BEGIN_MESSAGE_MAP(CSkinSpinButton, CSpinButtonCtrl)
  ON_NOTIFY_REFLECT_EX(UDN_DELTAPOS, OnDeltaPos)
  ON_WM_LBUTTONDOWN()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONUP()
  ON_WM_DESTROY()
  ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// Buddy edit -> the spin button that follows its typing, and the hook that
// watches the edits' notifications; shared by every spin button.
std::map<HWND, HWND>& BuddyMap() {
  static std::map<HWND, HWND> map;
  return map;
}
HHOOK g_hBuddyHook = NULL;

const DWORD kDSPDxax = 0x00E20746;  // D where the mask is 0, the brush where it is 1

// The number typed into a buddy edit. Thousands separators go first: the
// no-break space (a lone 0xA0 or UTF-8's C2 A0) and the comma that the
// up-down control itself writes.
int BuddyNumber(HWND edit) {
  int length = ::GetWindowTextLength(edit);
  std::string text(length + 1, '\0');
  text.resize(::GetWindowText(edit, text.data(), length + 1));
  std::string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] == 0xA0) {
      ++i;
      continue;
    }
    if (c == 0xA0 || c == ',') continue;
    digits.push_back((char)c);
  }
  return atoi(digits.c_str());
}

LRESULT CALLBACK SpinBuddyHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* cwp = (const CWPSTRUCT*)lParam;
  if (nCode == HC_ACTION && cwp->message == WM_COMMAND && HIWORD(cwp->wParam) == EN_UPDATE) {
    auto it = BuddyMap().find((HWND)cwp->lParam);
    if (it != BuddyMap().end()) {
      HWND spin = it->second;
      NMUPDOWN nm = {};
      nm.hdr.hwndFrom = spin;
      nm.hdr.idFrom = (UINT_PTR)::GetDlgCtrlID(spin);
      nm.hdr.code = UDN_DELTAPOS;
      nm.iPos = BuddyNumber(it->first);
      nm.iDelta = 0;
      ::SendMessage(::GetParent(spin), WM_NOTIFY, nm.hdr.idFrom, (LPARAM)&nm);
    }
  }
  return ::CallNextHookEx(g_hBuddyHook, nCode, wParam, lParam);
}

void Line(CDC* pDC, HPEN pen, std::initializer_list<POINT> points) {
  HGDIOBJ old = ::SelectObject(pDC->m_hDC, pen);
  const POINT* p = points.begin();
  pDC->MoveTo(p->x, p->y);
  for (++p; p != points.end(); ++p) pDC->LineTo(p->x, p->y);
  ::SelectObject(pDC->m_hDC, old);
}

// Continues a line from the current position.
void LineOn(CDC* pDC, HPEN pen, std::initializer_list<POINT> points) {
  HGDIOBJ old = ::SelectObject(pDC->m_hDC, pen);
  for (const POINT& p : points) pDC->LineTo(p.x, p.y);
  ::SelectObject(pDC->m_hDC, old);
}

}  // namespace

CSkinSpinButton::~CSkinSpinButton() {
  // A window destroyed with its object no longer reaches OnDestroy.
  if (m_hWnd) ReleaseBuddy();
  DeletePens();
}

HHOOK CSkinSpinButton::GetBuddyHook() { return g_hBuddyHook; }

void CSkinSpinButton::DeletePens() {
  for (HPEN* pen : {&m_pen3DLight, &m_pen3DDkShadow, &m_penShadow, &m_penHighlight, &m_penFace}) {
    if (*pen) ::DeleteObject(*pen);
    *pen = NULL;
  }
}

void CSkinSpinButton::PreSubclassWindow() {
  DeletePens();
  m_pen3DLight = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_3DLIGHT));
  m_pen3DDkShadow = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_3DDKSHADOW));
  m_penShadow = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_BTNSHADOW));
  m_penHighlight = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  m_penFace = ::CreatePen(PS_SOLID, 0, ::GetSysColor(COLOR_BTNFACE));
  ReadState();
  CSpinButtonCtrl::PreSubclassWindow();
}

BOOL CSkinSpinButton::EnableSkin(BOOL bEnable) {
  BOOL previous = m_bSkin;
  m_bSkin = bEnable ? 1 : 0;
  ReadState();
  return previous;
}

void CSkinSpinButton::ReadState() {
  m_hBuddy = (HWND)SendMessage(UDM_GETBUDDY);
  const DWORD style = GetStyle();
  if (style & UDS_WRAP) m_bSkin = 0;  // wrapping has no range end to show
  if (!m_bSkin) return;
  m_nBuddySide = (style & UDS_ALIGNRIGHT) ? SIDE_LEFT : (style & UDS_ALIGNLEFT) ? SIDE_RIGHT : SIDE_NONE;
  m_bVertical = (style & UDS_HORZ) ? 0 : 1;
  int lower = 0, upper = 0;
  SendMessage(UDM_GETRANGE32, (WPARAM)&lower, (LPARAM)&upper);
  if (lower < upper) {
    m_bRangeReversed = 0;
  } else if (lower > upper) {
    std::swap(lower, upper);
    m_bRangeReversed = 1;
  }
  m_nLower = lower;
  m_nUpper = upper;
  GetClientRect(&m_rcClient);
  // The 32-bit position: UDM_GETPOS's high word is an error flag.
  m_nPos = (int)SendMessage(UDM_GETPOS32);
  if (m_nLower == m_nUpper)
    m_nRangeEnd = END_BOTH;
  else if (m_nPos == m_nLower)
    m_nRangeEnd = END_LOWER;
  else if (m_nPos == m_nUpper)
    m_nRangeEnd = END_UPPER;
  else
    m_nRangeEnd = END_NONE;

  m_bBuddyIsEdit = 0;
  if (m_hBuddy && ::IsWindow(m_hBuddy)) {
    char cls[5] = {};
    ::GetClassName(m_hBuddy, cls, sizeof cls);
    if (strcmp(cls, "Edit") == 0) {
      m_bBuddyIsEdit = 1;
      if (!g_hBuddyHook)
        g_hBuddyHook = ::SetWindowsHookEx(WH_CALLWNDPROC, SpinBuddyHookProc, NULL, ::GetCurrentThreadId());
      BuddyMap()[m_hBuddy] = m_hWnd;
    }
  }
  Invalidate(FALSE);
}

void CSkinSpinButton::ReleaseBuddy() {
  if (!m_bBuddyIsEdit) return;
  auto it = BuddyMap().find(m_hBuddy);
  if (it != BuddyMap().end() && it->second == m_hWnd) BuddyMap().erase(it);
  if (BuddyMap().empty() && g_hBuddyHook) {
    ::UnhookWindowsHookEx(g_hBuddyHook);
    g_hBuddyHook = NULL;
  }
  m_bBuddyIsEdit = 0;
}

LRESULT CSkinSpinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = CSpinButtonCtrl::WindowProc(message, wParam, lParam);
  switch (message) {
    case UDM_SETRANGE:
    case UDM_SETRANGE32: ReadState(); break;
    case UDM_SETBUDDY:
      ReleaseBuddy();
      ReadState();
      if (m_hBuddy && ::IsWindow(m_hBuddy))
        ::SetWindowPos(m_hWnd, m_hBuddy, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
  }
  return result;
}

BOOL CSkinSpinButton::OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult) {
  *pResult = 0;
  if (!m_bSkin) return FALSE;
  const NMUPDOWN* nm = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
  long long wanted = (long long)nm->iPos + nm->iDelta;
  int pos = (int)std::min<long long>(std::max<long long>(wanted, m_nLower), m_nUpper);
  if (pos == m_nPos) {
    *pResult = 1;  // no change: refused, and the parent hears nothing
    return TRUE;
  }
  m_bArrowPressed = nm->iDelta != 0;
  if (pos > m_nLower && pos < m_nUpper) {
    m_nRangeEnd = END_NONE;
  } else {
    m_nRangeEnd = pos == m_nUpper ? (m_nLower == m_nUpper ? END_BOTH : END_UPPER) : END_LOWER;
    m_bArrowPressed = 0;
  }
  m_nPos = pos;
  Invalidate(FALSE);
  return FALSE;
}

void CSkinSpinButton::OnLButtonDown(UINT nFlags, CPoint point) {
  m_rcPressed.SetRectEmpty();
  Default();
}

void CSkinSpinButton::OnLButtonUp(UINT nFlags, CPoint point) {
  Invalidate(TRUE);
  UpdateWindow();
  Default();
}

void CSkinSpinButton::OnDestroy() {
  ReleaseBuddy();
  Default();
}

void CSkinSpinButton::OnPaint() {
  if (!m_bSkin) {
    Default();
    return;
  }
  CPaintDC paintDC(this);
  const CRect C(0, 0, m_rcClient.Width(), m_rcClient.Height());
  if (C.IsRectEmpty()) return;
  CDC memDC;
  memDC.CreateCompatibleDC(&paintDC);
  CBitmap image;
  image.CreateCompatibleBitmap(&paintDC, C.Width(), C.Height());
  CBitmap* oldImage = memDC.SelectObject(&image);
  CDC* dc = &memDC;

  dc->FillSolidRect(&C, ::GetSysColor(COLOR_BTNFACE));
  const bool joint = m_hBuddy && ::IsWindow(m_hBuddy) && m_nBuddySide != SIDE_NONE;
  CRect A = C;
  if (joint) {
    A.top += 2;
    A.bottom -= 2;
    if (m_nBuddySide == SIDE_LEFT)
      A.right -= 2;
    else
      A.left += 2;
  }

  CRect U, D;
  if (m_bVertical) {
    const int h = A.Height() / 2;
    U.SetRect(A.left, A.top, A.right, A.top + h);
    D.SetRect(A.left, A.bottom - h, A.right, A.bottom);
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, m_penShadow);
    HGDIOBJ oldBrush = ::SelectObject(dc->m_hDC, ::GetStockObject(WHITE_BRUSH));
    for (const CRect& r : {U, D}) {
      dc->Rectangle(&r);
      CRect inside = r;
      inside.DeflateRect(1, 1);
      dc->FillSolidRect(&inside, RGB(215, 215, 215));
    }
    // The arrows sit at fixed places, whatever the control's size.
    const POINT arrows[2][3] = {{{9, 3}, {6, 7}, {12, 7}}, {{9, 17}, {6, 13}, {12, 13}}};
    CBrush black(RGB(0, 0, 0));
    ::SelectObject(dc->m_hDC, ::GetStockObject(NULL_BRUSH));
    for (const auto& arrow : arrows) {
      dc->Polygon(arrow, 3);
      CRgn region;
      region.CreatePolygonRgn(const_cast<POINT*>(arrow), 3, ALTERNATE);
      dc->FillRgn(&region, &black);
    }
    ::SelectObject(dc->m_hDC, oldBrush);
    ::SelectObject(dc->m_hDC, oldPen);
  } else {
    const int w = A.Width() / 2;
    U.SetRect(A.left, A.top, A.left + w, A.bottom);
    D.SetRect(A.right - w, A.top, A.right, A.bottom);
    dc->DrawFrameControl(&U, DFC_SCROLL, DFCS_SCROLLLEFT);
    dc->DrawFrameControl(&D, DFC_SCROLL, DFCS_SCROLLRIGHT);
  }

  // The joint continues the buddy edit's sunken border around the arrows.
  if (joint) {
    if (m_nBuddySide == SIDE_LEFT) {
      Line(dc, m_penShadow, {{C.left, C.top}, {C.right, C.top}});
      Line(dc, m_pen3DDkShadow, {{C.left, C.top + 1}, {C.right - 1, C.top + 1}});
      LineOn(dc, m_penHighlight, {{C.right - 1, C.bottom - 1}, {C.left - 1, C.bottom - 1}});
    } else {
      Line(dc, m_penShadow, {{C.right, C.top}, {C.left, C.top}, {C.left, C.bottom}});
      Line(dc, m_pen3DDkShadow, {{C.right, C.top + 1}, {C.left + 1, C.top + 1}, {C.left + 1, C.bottom - 1}});
      LineOn(dc, m_penHighlight, {{C.right + 1, C.bottom - 1}});
    }
  }

  CRect increasing = m_bVertical ? U : D, decreasing = m_bVertical ? D : U;
  if (m_bRangeReversed) std::swap(increasing, decreasing);
  if (m_nRangeEnd == END_UPPER)
    DrawDisabledArrow(dc, increasing);
  else if (m_nRangeEnd == END_LOWER)
    DrawDisabledArrow(dc, decreasing);

  if (m_bArrowPressed) {
    if (m_rcPressed.IsRectEmpty()) {
      DWORD at = ::GetMessagePos();
      CPoint pt((short)LOWORD(at), (short)HIWORD(at));
      ScreenToClient(&pt);
      if (U.PtInRect(pt))
        m_rcPressed = U;
      else if (D.PtInRect(pt))
        m_rcPressed = D;
    }
    if (!m_rcPressed.IsRectEmpty()) DrawPressedArrow(dc, m_rcPressed);
    m_bArrowPressed = 0;
  }

  paintDC.BitBlt(0, 0, C.Width(), C.Height(), dc, 0, 0, SRCCOPY);
  memDC.SelectObject(oldImage);
}

void CSkinSpinButton::DrawDisabledArrow(CDC* pDC, const CRect& rect) {
  CRect r = rect;
  r.DeflateRect(1, 1);
  const int w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return;

  CDC copyDC, maskDC;
  copyDC.CreateCompatibleDC(pDC);
  maskDC.CreateCompatibleDC(pDC);
  CBitmap copy, mask;
  copy.CreateCompatibleBitmap(pDC, w, h);
  mask.CreateBitmap(w, h, 1, 1, NULL);
  CBitmap* oldCopy = copyDC.SelectObject(&copy);
  CBitmap* oldMask = maskDC.SelectObject(&mask);
  copyDC.BitBlt(0, 0, w, h, pDC, r.left, r.top, SRCCOPY);
  copyDC.SetBkColor(RGB(0, 0, 0));  // black pixels give 1 in the mask
  maskDC.BitBlt(0, 0, w, h, &copyDC, 0, 0, SRCCOPY);

  // Shadow over the black pixels in the copy, highlight one pixel right and
  // down on the image.
  CBrush shadow(::GetSysColor(COLOR_BTNSHADOW)), highlight(::GetSysColor(COLOR_BTNHIGHLIGHT));
  copyDC.SetTextColor(RGB(0, 0, 0));
  copyDC.SetBkColor(RGB(255, 255, 255));
  CBrush* oldBrush = copyDC.SelectObject(&shadow);
  copyDC.BitBlt(0, 0, w, h, &maskDC, 0, 0, kDSPDxax);
  copyDC.SelectObject(oldBrush);
  const COLORREF oldText = pDC->SetTextColor(RGB(0, 0, 0));
  const COLORREF oldBk = pDC->SetBkColor(RGB(255, 255, 255));
  oldBrush = pDC->SelectObject(&highlight);
  pDC->BitBlt(r.left + 1, r.top + 1, w, h, &maskDC, 0, 0, kDSPDxax);
  pDC->SelectObject(oldBrush);

  // The copy laid over the image, its button-face pixels transparent.
  copyDC.SetBkColor(::GetSysColor(COLOR_BTNFACE));
  maskDC.BitBlt(0, 0, w, h, &copyDC, 0, 0, SRCCOPY);
  pDC->BitBlt(r.left, r.top, w, h, &copyDC, 0, 0, SRCINVERT);
  pDC->BitBlt(r.left, r.top, w, h, &maskDC, 0, 0, SRCAND);
  pDC->BitBlt(r.left, r.top, w, h, &copyDC, 0, 0, SRCINVERT);
  pDC->SetTextColor(oldText);
  pDC->SetBkColor(oldBk);

  maskDC.SelectObject(oldMask);
  copyDC.SelectObject(oldCopy);
}

void CSkinSpinButton::DrawPressedArrow(CDC* pDC, const CRect& rect) {
  const int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // The face moves one pixel right and down, inside the rectangle.
  pDC->BitBlt(l + 1, t + 1, rect.Width() - 1, rect.Height() - 1, pDC, l, t, SRCCOPY);
  Line(pDC, m_penShadow, {{l, b - 2}, {l, t}, {r - 1, t}});
  LineOn(pDC, m_penHighlight, {{r - 1, b - 1}, {l - 1, b - 1}});
  Line(pDC, m_pen3DDkShadow, {{l + 1, b - 3}, {l + 1, t + 1}, {r - 2, t + 1}});
  LineOn(pDC, m_pen3DLight, {{r - 2, b - 2}, {l, b - 2}});
  Line(pDC, m_penFace, {{l + 2, b - 3}, {l + 2, t + 2}, {r - 2, t + 2}});
}
