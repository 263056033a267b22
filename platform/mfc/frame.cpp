// CFrameWnd (a frame with control bars and one view pane, command routing
// to the active view), CView and CScrollView.
#include <algorithm>

#include "afxwin.h"
#include "mfc_internal.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CScrollView, CView)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);
const SIZE CScrollView::sizeDefault = {0, 0};

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_CLOSE()
  ON_WM_SETFOCUS()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

// Each item of a menu about to open asks its ON_UPDATE_COMMAND_UI handler;
// with bDisableIfNoHndler, an item with neither an update nor a command
// handler is greyed.
void AfxUpdateMenuPopup(CCmdTarget* pTarget, HMENU hPopup, BOOL bDisableIfNoHndler) {
  CCmdUI state;
  state.m_pMenu = hPopup;
  state.m_nIndexMax = (UINT)::GetMenuItemCount(hPopup);
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    state.m_nID = ::GetMenuItemID(hPopup, (int)state.m_nIndex);
    if (state.m_nID == 0 || state.m_nID == (UINT)-1) continue;  // separators and submenus
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

void CFrameWnd::OnInitMenuPopup(HMENU hPopup, UINT, BOOL bSysMenu) {
  if (!bSysMenu) AfxUpdateMenuPopup(this, hPopup, TRUE);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), (HBRUSH)(COLOR_WINDOW + 1));
  cs.style &= ~(LONG)FWS_ADDTOTITLE;
  return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
  m_strTitle = lpszWindowName;
  // rectDefault's corners are CW_USEDEFAULT and 0: its size is not subtracted.
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
  if (CRect(rect) != rectDefault) x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy, AfxGetSafeHwnd(pParentWnd), nullptr,
                  (LPVOID)pContext);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  CString full, title;
  full.LoadString(nIDResource);
  AfxExtractSubString(title, full, 0);
  return Create(nullptr, title, dwDefaultStyle, rectDefault, pParentWnd, nullptr, 0, pContext);
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  CCreateContext* pContext = (CCreateContext*)lpcs->lpCreateParams;
  if (!OnCreateClient(lpcs, pContext)) return -1;
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
  CObject* pObject = pContext->m_pNewViewClass->CreateObject();
  CWnd* pView = DYNAMIC_DOWNCAST(CWnd, pObject);
  if (!pView) {
    delete pObject;
    return nullptr;
  }
  // A view that fails to be created deletes itself (PostNcDestroy).
  if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext)) return nullptr;
  return pView;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* pViewOld = m_pViewActive;
  if (pViewNew == pViewOld) return;
  m_pViewActive = pViewNew;
  if (bNotify) {
    if (pViewOld) pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    if (pViewNew) {
      pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
      if (::GetFocus() != pViewNew->m_hWnd && IsChild(pViewNew)) pViewNew->SetFocus();
    }
  }
}

void CFrameWnd::InitialUpdateFrame(CObject*, BOOL bMakeVisible) {
  if (!m_pViewActive) {
    CWnd* pPane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
    if (pPane && pPane->IsKindOf(RUNTIME_CLASS(CView))) SetActiveView((CView*)pPane, FALSE);
  }
  SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
  if (bMakeVisible) ActivateFrame();
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  if (nCmdShow == -1) nCmdShow = IsIconic() ? SW_RESTORE : SW_SHOW;
  ShowWindow(nCmdShow);
  BringWindowToTop();
}

// Control bars take the top (the tool bar and others) and bottom (the
// status bar) edges at their own heights; the view pane gets the rest.
void CFrameWnd::RecalcLayout(BOOL) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  HWND hPane = nullptr;
  for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    UINT nID = (UINT)::GetDlgCtrlID(h);
    if (nID >= AFX_IDW_PANE_FIRST && nID <= AFX_IDW_PANE_LAST) {
      if (nID == AFX_IDW_PANE_FIRST) hPane = h;
      continue;
    }
    if (nID < AFX_IDW_CONTROLBAR_FIRST || nID > AFX_IDW_CONTROLBAR_LAST || !::IsWindowVisible(h)) continue;
    CRect r;
    ::GetWindowRect(h, &r);
    int height = r.Height();
    if (nID == AFX_IDW_STATUS_BAR) {
      ::MoveWindow(h, client.left, client.bottom - height, client.Width(), height, TRUE);
      client.bottom -= height;
    } else {
      ::MoveWindow(h, client.left, client.top, client.Width(), height, TRUE);
      client.top += height;
    }
  }
  if (hPane) ::MoveWindow(hPane, client.left, client.top, client.Width(), std::max(0, client.Height()), TRUE);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnClose() { DestroyWindow(); }

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
  if (m_pViewActive && m_pViewActive->m_hWnd)
    m_pViewActive->SetFocus();
  else
    CWnd::OnSetFocus(pOldWnd);
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  // The frame's own controls (bars, buttons) follow their update handlers.
  UpdateDialogControls(this, FALSE);
  return 0;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) { return CWnd::PreTranslateMessage(pMsg); }

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* pApp = AfxGetApp();
  return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

// ---- CView ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_PAINT()
  ON_WM_CREATE()
  ON_WM_MOUSEACTIVATE()
  ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdate)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void CView::OnDestroy() {
  CFrameWnd* pFrame = GetParentFrame();
  if (pFrame && pFrame->GetActiveView() == this) pFrame->SetActiveView(nullptr, FALSE);
  CWnd::OnDestroy();
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass)
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), (HBRUSH)(COLOR_WINDOW + 1));
  cs.style |= WS_CLIPSIBLINGS;
  return TRUE;
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  CCreateContext* pContext = (CCreateContext*)lpcs->lpCreateParams;
  if (pContext) m_pDocument = pContext->m_pCurrentDoc;
  return 0;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  int r = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT) return r;
  if (CFrameWnd* pFrame = GetParentFrame()) pFrame->SetActiveView(this);
  return r;
}

// ---- CScrollView -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScrollView, CView)
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_SIZE()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

void CScrollView::SetScrollSizes(int nMapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine) {
  m_nMapMode = nMapMode;
  m_totalLog = sizeTotal;
  m_pageDev = sizePage;
  m_lineDev = sizeLine;
  if (m_pageDev.cx == 0) m_pageDev.cx = m_totalLog.cx / 10;
  if (m_pageDev.cy == 0) m_pageDev.cy = m_totalLog.cy / 10;
  if (m_lineDev.cx == 0) m_lineDev.cx = std::max<LONG>(1, m_pageDev.cx / 10);
  if (m_lineDev.cy == 0) m_lineDev.cy = std::max<LONG>(1, m_pageDev.cy / 10);
  if (m_hWnd) {
    UpdateBars();
    ScrollToPosition(m_ptPos);
  }
}

// The window's own scroll bars show the position: each bar is shown while
// the total exceeds the client side (which the other bar may shrink).
void CScrollView::UpdateBars() {
  if (!m_hWnd || m_bInsideUpdate) return;
  m_bInsideUpdate = TRUE;
  for (int pass = 0; pass < 2; ++pass) {
    CRect client;
    GetClientRect(&client);
    const int bars[2] = {SB_HORZ, SB_VERT};
    const LONG totals[2] = {m_totalLog.cx, m_totalLog.cy};
    const LONG sides[2] = {client.Width(), client.Height()};
    const LONG pos[2] = {m_ptPos.x, m_ptPos.y};
    for (int i = 0; i < 2; ++i) {
      BOOL need = totals[i] > sides[i];
      SCROLLINFO si = {};
      si.cbSize = sizeof si;
      si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      si.nMax = need ? totals[i] - 1 : 0;
      si.nPage = need ? (UINT)sides[i] : 0;
      si.nPos = need ? pos[i] : 0;
      ::SetScrollInfo(m_hWnd, bars[i], &si, TRUE);
      ::ShowScrollBar(m_hWnd, bars[i], need);
    }
  }
  m_bInsideUpdate = FALSE;
}

void CScrollView::GetDeviceScrollSizes(int& nMapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const {
  nMapMode = m_nMapMode;
  sizeTotal = m_totalLog;
  sizePage = m_pageDev;
  sizeLine = m_lineDev;
}

void CScrollView::ScrollToPosition(POINT pt) {
  CRect client;
  GetClientRect(&client);
  CPoint want(std::clamp<LONG>(pt.x, 0, std::max<LONG>(0, m_totalLog.cx - client.Width())),
              std::clamp<LONG>(pt.y, 0, std::max<LONG>(0, m_totalLog.cy - client.Height())));
  if (want == m_ptPos) {
    UpdateBars();
    return;
  }
  CSize delta = m_ptPos - want;
  m_ptPos = want;
  ScrollWindow(delta.cx, delta.cy);
  UpdateBars();
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL bDoScroll) {
  CPoint old = m_ptPos;
  if (bDoScroll) ScrollToPosition(m_ptPos + sizeScroll);
  return m_ptPos != old;
}

void CScrollView::OnPrepareDC(CDC* pDC, struct CPrintInfo* pInfo) {
  pDC->SetMapMode(m_nMapMode);
  pDC->SetViewportOrg(-m_ptPos.x, -m_ptPos.y);
  CView::OnPrepareDC(pDC, pInfo);
}

int CScrollView::ScrollCode(UINT nSBCode, UINT nPos, int cur, int total, int page, int line, int client) const {
  switch (nSBCode) {
    case SB_LINEUP: return -line;
    case SB_LINEDOWN: return line;
    case SB_PAGEUP: return -page;
    case SB_PAGEDOWN: return page;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return (int)nPos - cur;  // the callers pass the 32-bit track position
    case SB_TOP: return -cur;
    case SB_BOTTOM: return total - client - cur;
    default: return 0;
  }
}

void CScrollView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  CRect client;
  GetClientRect(&client);
  nPos = TrackPosition(SB_HORZ, nSBCode, nPos);
  int d = ScrollCode(nSBCode, nPos, m_ptPos.x, m_totalLog.cx, m_pageDev.cx, m_lineDev.cx, client.Width());
  OnScrollBy(CSize(d, 0));
}

void CScrollView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  CRect client;
  GetClientRect(&client);
  nPos = TrackPosition(SB_VERT, nSBCode, nPos);
  int d = ScrollCode(nSBCode, nPos, m_ptPos.y, m_totalLog.cy, m_pageDev.cy, m_lineDev.cy, client.Height());
  OnScrollBy(CSize(0, d));
}

// The message carries 16 bits of the thumb position; the bar has all 32.
UINT CScrollView::TrackPosition(int nBar, UINT nSBCode, UINT nPos) const {
  if (nSBCode != SB_THUMBTRACK && nSBCode != SB_THUMBPOSITION) return nPos;
  SCROLLINFO si = {};
  si.cbSize = sizeof si;
  si.fMask = SIF_TRACKPOS;
  if (!::GetScrollInfo(m_hWnd, nBar, &si) || ((UINT)si.nTrackPos & 0xFFFF) != (nPos & 0xFFFF)) return nPos;
  return (UINT)si.nTrackPos;
}

void CScrollView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  ScrollToPosition(m_ptPos);
}

BOOL CScrollView::OnMouseWheel(UINT, short zDelta, CPoint) {
  return OnScrollBy(CSize(0, -zDelta / WHEEL_DELTA * 3 * m_lineDev.cy));
}
