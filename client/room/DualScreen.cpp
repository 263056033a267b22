#include "DualScreen.h"

#include "RoomResources.h"

#include <algorithm>
#include <cstring>
#include <iterator>

BEGIN_MESSAGE_MAP(CDlgDualScreen, CDialog)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDlgDualScreen::CDlgDualScreen(CWnd* pParent) : CDialog(IDD_DLG_DUALSCREEN, pParent) { EnumMonitors(); }

CDlgDualScreen::~CDlgDualScreen() = default;

BOOL CDlgDualScreen::CreatePanel(CWnd* pParent) {
  RegisterRoomResources();
  return CDialog::Create(IDD_DLG_DUALSCREEN, pParent);
}

BOOL CDlgDualScreen::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

BOOL CDlgDualScreen::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, RGB(0, 0, 0));
  return TRUE;
}

void CDlgDualScreen::EnumMonitors() {
  m_uiThread.Check("CDlgDualScreen::EnumMonitors");
  m_nMonitorCount = 0;
  memset(m_monitors, 0, sizeof m_monitors);
  HMONITOR last = nullptr;
  // Probe along y = 0 in 400-pixel steps; the table holds ten.
  for (int x = 0; m_nMonitorCount < DUAL_MAX_MONITORS; x += 400) {
    HMONITOR mon = ::MonitorFromPoint(CPoint(x, 0), MONITOR_DEFAULTTONULL);
    if (!mon) break;
    if (mon == last) continue;
    last = mon;
    MONITORINFO& mi = m_monitors[m_nMonitorCount];
    mi.cbSize = sizeof(MONITORINFO);
    if (::GetMonitorInfo(mon, &mi)) ++m_nMonitorCount;
  }
}

int CDlgDualScreen::GetMonitorLeft(int n) {
  m_uiThread.Check("CDlgDualScreen::GetMonitorLeft");
  return n >= 0 && n < m_nMonitorCount ? m_monitors[n].rcWork.left : -1;
}
int CDlgDualScreen::GetMonitorTop(int n) {
  m_uiThread.Check("CDlgDualScreen::GetMonitorTop");
  return n >= 0 && n < m_nMonitorCount ? m_monitors[n].rcWork.top : -1;
}
int CDlgDualScreen::GetMonitorWidth(int n) {
  m_uiThread.Check("CDlgDualScreen::GetMonitorWidth");
  return n >= 0 && n < m_nMonitorCount ? m_monitors[n].rcWork.right - m_monitors[n].rcWork.left : 0;
}
int CDlgDualScreen::GetMonitorHeight(int n) {
  m_uiThread.Check("CDlgDualScreen::GetMonitorHeight");
  return n >= 0 && n < m_nMonitorCount ? m_monitors[n].rcWork.bottom - m_monitors[n].rcWork.top : 0;
}

int CDlgDualScreen::FindPrimaryMonitor() {
  m_uiThread.Check("CDlgDualScreen::FindPrimaryMonitor");
  if (m_nMonitorCount < 2) return 0;
  for (int n = 0; n < m_nMonitorCount; ++n)
    if (m_monitors[n].rcWork.left == 0 && m_monitors[n].rcWork.top == 0) return n;
  return 0;
}

BOOL CDlgDualScreen::ShowOnSecondMonitor(BOOL bShow) {
  m_uiThread.Check("CDlgDualScreen::ShowOnSecondMonitor");
  if (!bShow == !m_bShown) return TRUE;
  if (bShow) {
    if (m_nMonitorCount < 2) return FALSE;
    if (m_hWnd) {
      MoveWindow(GetMonitorLeft(1), GetMonitorTop(1), GetMonitorWidth(1), GetMonitorHeight(1));
      ShowWindow(SW_SHOWMAXIMIZED);
    }
    m_bShown = TRUE;
  } else {
    m_bShown = FALSE;
    if (m_hWnd) ShowWindow(SW_HIDE);
  }
  if (IRoomHost* host = GetRoomHost(); host && host->GetMainDlg()) host->SetTopMostTimer(m_bShown);
  return TRUE;
}

void CDlgDualScreen::GiveBack(CWnd* pWnd, HWND hOwner) {
  if (pWnd && pWnd->m_hWnd && hOwner) ::SetParent(pWnd->m_hWnd, hOwner);
}

BOOL CDlgDualScreen::RestoreWindows(BOOL bHide) {
  m_uiThread.Check("CDlgDualScreen::RestoreWindows");
  if (m_nMode >= 4 && m_nMode <= 6) GiveBack(m_pWindow, m_hLender);
  if (m_nMode >= 1 && m_nMode <= 3 && m_bHasArray)
    for (IVideoWindow* w : m_pWindows) GiveBack(w ? w->GetWnd() : nullptr, m_hLender);
  m_nMode = 0;
  m_bHasArray = false;
  memset(m_pWindows, 0, sizeof m_pWindows);
  m_pWindow = nullptr;
  m_hLender = nullptr;
  memset(m_pVideoCells, 0, sizeof m_pVideoCells);
  if (bHide) {
    ShowOnSecondMonitor(FALSE);
    LayoutVideos();
  }
  return TRUE;
}

BOOL CDlgDualScreen::ShowVideoLayoutEx(IVideoWindow** ppWindows, int nMode) {
  m_uiThread.Check("CDlgDualScreen::ShowVideoLayoutEx");
  RestoreWindows(FALSE);
  ShowOnSecondMonitor(TRUE);
  if (nMode < 1 || nMode > 3 || !ppWindows) return FALSE;
  for (int i = 0; i < DUAL_VIDEO_WINDOWS; ++i) m_pWindows[i] = ppWindows[i];
  m_bHasArray = true;
  for (IVideoWindow* w : m_pWindows) {
    CWnd* wnd = w ? w->GetWnd() : nullptr;
    if (!wnd || !wnd->m_hWnd) continue;
    if (!m_hLender) m_hLender = ::GetParent(wnd->m_hWnd);
    ::SetParent(wnd->m_hWnd, m_hWnd);
  }
  m_nMode = nMode;
  LayoutVideos();
  return TRUE;
}

BOOL CDlgDualScreen::ShowSingleWindow(CWnd* pWindow, int nMode) {
  m_uiThread.Check("CDlgDualScreen::ShowSingleWindow");
  RestoreWindows(FALSE);
  ShowOnSecondMonitor(TRUE);
  if (nMode < 4 || nMode > 6 || !pWindow || !pWindow->m_hWnd) return FALSE;
  m_pWindow = pWindow;
  m_nMode = nMode;
  m_hLender = ::GetParent(pWindow->m_hWnd);
  ::SetParent(pWindow->m_hWnd, m_hWnd);
  LayoutVideos();
  return TRUE;
}

void CDlgDualScreen::LayoutVideos() {
  m_uiThread.Check("CDlgDualScreen::LayoutVideos");
  if (!m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  auto wndOf = [](IVideoWindow* w) { return w && w->GetWnd() && w->GetWnd()->m_hWnd ? w->GetWnd() : nullptr; };
  auto shrink = [&](IVideoWindow* w) {
    if (CWnd* wnd = wndOf(w)) wnd->MoveWindow(0, 0, 1, 1);
  };
  if (m_nMonitorCount > 0) switch (m_nMode) {
      case 1: {
        memset(m_pVideoCells, 0, sizeof m_pVideoCells);
        for (IVideoWindow* w : m_pWindows) {
          if (!m_pVideoCells[0] && wndOf(w) && w->GetMediaID() != 0) {
            m_pVideoCells[0] = w;
            w->GetWnd()->MoveWindow(&r);
            w->GetWnd()->ShowWindow(SW_SHOW);
          } else {
            shrink(w);
          }
        }
        break;
      }
      case 3: {
        memset(m_pVideoCells, 0, sizeof m_pVideoCells);
        memset(m_pSpareCells, 0, sizeof m_pSpareCells);
        int nVideo = 0, nSpare = 0, walked = 0;
        for (; walked < DUAL_VIDEO_WINDOWS && nVideo < 4; ++walked) {
          IVideoWindow* w = m_pWindows[walked];
          if (!wndOf(w)) continue;
          if (w->GetMediaID() != 0)
            m_pVideoCells[nVideo++] = w;
          else
            m_pSpareCells[nSpare++] = w;
        }
        if (CWnd* first = wndOf(m_pWindows[0])) first->ShowWindow(SW_SHOW);
        if (nVideo == 0) break;
        IVideoWindow* placed[4] = {};
        if (nVideo == 1) {
          m_pVideoCells[0]->GetWnd()->MoveWindow(&r);
          placed[0] = m_pVideoCells[0];
        } else {
          int w2 = r.Width() / 2, h2 = r.Height() / 2;
          m_rcCells[0] = CRect(0, 0, w2, h2);
          m_rcCells[1] = CRect(w2, 0, 2 * w2, h2);
          m_rcCells[2] = CRect(0, h2, w2, 2 * h2);
          m_rcCells[3] = CRect(w2, h2, 2 * w2, 2 * h2);
          int cell = 0;
          for (int i = 0; i < nVideo; ++i, ++cell) {
            m_pVideoCells[i]->GetWnd()->MoveWindow(&m_rcCells[cell]);
            placed[cell] = m_pVideoCells[i];
          }
          // Spares fill the cells left; with fewer spares the rest stay empty.
          for (int i = 0; i < nSpare && cell < 4; ++i, ++cell) {
            m_pSpareCells[i]->GetWnd()->MoveWindow(&m_rcCells[cell]);
            placed[cell] = m_pSpareCells[i];
          }
        }
        // Windows that got no cell are shrunk out of sight, as mode 1 does.
        for (IVideoWindow* w : m_pWindows)
          if (std::find(std::begin(placed), std::end(placed), w) == std::end(placed)) shrink(w);
        break;
      }
      case 4:
      case 5:
        if (m_pWindow && m_pWindow->m_hWnd) {
          m_pWindow->MoveWindow(&r);
          m_pWindow->ShowWindow(SW_SHOW);
        }
        break;
      case 6:
        if (m_pWindow && m_pWindow->m_hWnd) m_pWindow->MoveWindow(&r);
        if (IRoomHost* host = GetRoomHost()) host->ShowAppShareFrame(SW_SHOW);
        break;
      default: break;
    }
  Invalidate(TRUE);
}
