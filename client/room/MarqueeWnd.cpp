#include "MarqueeWnd.h"

#include <cstring>

int CutOnCharacter(const char* s, int max) {
  int n = (int)strnlen(s, (size_t)max + 1);
  if (n <= max) return n;
  // Back off continuation bytes: the ANSI code page is UTF-8 here, and a
  // double-byte code page's cut is found the same way by MultiByteToWideChar.
  n = max;
  while (n > 0 && ((unsigned char)s[n] & 0xC0) == 0x80) --n;
  return n;
}

void CMarqueeText::SetText(const char* s) {
  if (!m_pHost) return;
  if (!s || !*s) {
    m_szText[0] = 0;
    m_nTextWidth = 0;
    if (m_pHost->m_hWnd) {
      m_pHost->KillTimer(MARQUEE_TIMER);
      m_pHost->InvalidateRect(&m_rcArea, TRUE);
    }
    return;
  }
  int n = CutOnCharacter(s, MARQUEE_TEXT_MAX);
  memcpy(m_szText, s, (size_t)n);
  m_szText[n] = 0;
  m_rcCurrent = m_rcArea;
  m_rcCurrent.left = m_rcArea.right;
  m_nPhase = 0;
  if (!m_pHost->m_hWnd) return;
  m_pHost->InvalidateRect(&m_rcArea, TRUE);
  CClientDC dc(m_pHost);
  CFont* old = dc.SelectObject(m_pHost->GetFont());
  m_nTextWidth = dc.GetTextExtent(m_szText, n).cx;
  if (old) dc.SelectObject(old);
  m_pHost->SetTimer(MARQUEE_TIMER, 100, NULL);
}

void CMarqueeText::Step() {
  if (!m_pHost || !m_szText[0]) return;
  if (m_nPhase == 0) {
    m_rcCurrent.left -= 5;
    if (m_rcCurrent.Width() >= m_rcArea.Width()) {
      m_rcCurrent = CRect(m_rcArea.left, m_rcArea.top, m_rcArea.left + m_nTextWidth, m_rcArea.bottom);
      if (m_pHost->m_hWnd) m_pHost->InvalidateRect(&m_rcCurrent, TRUE);
      m_nPhase = 1;
    } else if (m_pHost->m_hWnd) {
      m_pHost->InvalidateRect(&m_rcCurrent, TRUE);
    }
  } else {
    m_rcCurrent.right -= 5;
    if (m_rcCurrent.Width() <= 0) {
      m_rcCurrent = CRect(m_rcArea.right, m_rcArea.top, m_rcArea.right, m_rcArea.bottom);
      m_nPhase = 0;
    }
    if (m_pHost->m_hWnd) m_pHost->InvalidateRect(&m_rcArea, TRUE);
  }
  if (m_pHost->m_hWnd && m_pHost->GetParent()) {
    CRect rc;
    m_pHost->GetWindowRect(&rc);
    m_pHost->GetParent()->ScreenToClient(&rc);
    m_pHost->GetParent()->InvalidateRect(&rc, TRUE);
  }
}

void CMarqueeText::Draw(CDC* pDC) {
  if (!m_szText[0]) return;
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(RGB(34, 150, 246));
  CRect rc = m_rcCurrent;
  pDC->DrawText(m_szText, -1, &rc,
                DT_SINGLELINE | DT_VCENTER | (m_nPhase == 0 ? DT_LEFT : DT_RIGHT));
}

BEGIN_MESSAGE_MAP(CMarqueeWnd, CWnd)
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMarqueeWnd::~CMarqueeWnd() {
  if (m_hWnd && ::IsWindow(m_hWnd)) KillTimer(MARQUEE_TIMER);
}

void CMarqueeWnd::OnPaint() {
  CPaintDC dc(this);
  CFont* old = dc.SelectObject(GetFont());
  m_text.Draw(&dc);
  if (old) dc.SelectObject(old);
}

void CMarqueeWnd::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == MARQUEE_TIMER)
    m_text.Step();
  else
    CWnd::OnTimer(nIDEvent);
}

void CMarqueeWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  m_text.SetArea(CRect(0, 0, cx, cy));
}
