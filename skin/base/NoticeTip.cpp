#include "NoticeTip.h"

#include <algorithm>

#include "SkinHost.h"

BEGIN_MESSAGE_MAP(CNoticeTip, CToolTipCtrl)
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

namespace {

TOOLINFO ToolOf(HWND box) {
  TOOLINFO ti = {};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
  ti.hwnd = ::GetParent(box);
  ti.uId = (UINT_PTR)box;
  return ti;
}

}  // namespace

CNoticeTip::~CNoticeTip() {
  if (m_hWnd) DestroyWindow();
}

BOOL CNoticeTip::Show(CWnd* pBox, LPCTSTR lpszText) {
  HWND box = AfxGetSafeHwnd(pBox);
  if (!lpszText || !*lpszText || !box || !::IsWindowVisible(box)) return FALSE;
  CRect at;
  ::GetWindowRect(box, &at);
  if (at.IsRectEmpty()) return FALSE;
  if (!m_hWnd) {
    // Owned by the box's top-level window: it goes with it, and stays above it.
    if (!CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, NULL, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0,
                  ::GetAncestor(box, GA_ROOT), NULL))
      return FALSE;
    SetMaxTipWidth(kMaxWidth);
    if (CFont* font = SkinUiFont()) SetFont(font, FALSE);
  }
  if (m_hBox && m_hBox != box) Hide();
  TOOLINFO ti = ToolOf(box);
  ti.lpszText = const_cast<LPSTR>(lpszText);
  SendMessage(m_hBox == box ? TTM_UPDATETIPTEXT : TTM_ADDTOOL, 0, (LPARAM)&ti);
  m_hBox = box;
  m_strText = lpszText;
  SetWindowText(lpszText);
  // Below the box; above it when the screen ends first; within the screen's
  // width. The tip's size is known once it is up.
  SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(at.left, at.bottom + 2));
  SendMessage(TTM_TRACKACTIVATE, TRUE, (LPARAM)&ti);
  CRect tip;
  GetWindowRect(&tip);
  MONITORINFO mi = {sizeof mi};
  CRect work(at.left, at.top, at.left + tip.Width(), at.bottom + 2 + tip.Height());
  if (::GetMonitorInfo(::MonitorFromWindow(box, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.rcWork;
  int y = at.bottom + 2;
  if (y + tip.Height() > work.bottom) y = std::max<int>(work.top, at.top - 2 - tip.Height());
  const int x = std::max<int>(work.left, std::min<int>(at.left, work.right - tip.Width()));
  SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(x, y));
  SetTimer(kHideTimer, kShowMs, NULL);
  return TRUE;
}

void CNoticeTip::Hide() {
  if (!m_hWnd) return;
  KillTimer(kHideTimer);
  if (m_hBox) {
    TOOLINFO ti = ToolOf(m_hBox);
    SendMessage(TTM_TRACKACTIVATE, FALSE, (LPARAM)&ti);
    SendMessage(TTM_DELTOOL, 0, (LPARAM)&ti);
  }
  m_hBox = NULL;
  m_strText.Empty();
  SetWindowText("");
}

BOOL CNoticeTip::IsShown() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }

CString CNoticeTip::Text() const { return IsShown() ? m_strText : CString(); }

void CNoticeTip::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kHideTimer) {
    Hide();
    return;
  }
  CToolTipCtrl::OnTimer(nIDEvent);
}

// The box's window minimised (the tip's owner, which hides what it owns):
// the notice ends there, rather than coming back with the window later.
void CNoticeTip::OnShowWindow(BOOL bShow, UINT nStatus) {
  if (!bShow && nStatus == SW_PARENTCLOSING) {
    Hide();
    return;
  }
  CToolTipCtrl::OnShowWindow(bShow, nStatus);
}
