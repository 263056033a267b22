#include "SkinSliderCtrl.h"

#include "SkinResources.h"

// ---- thumb --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinSliderThumb, CWnd)
ON_WM_ERASEBKGND()
ON_WM_SETCURSOR()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CSkinSliderThumb::~CSkinSliderThumb() {
  if (m_bOwnsStrip) delete m_pStrip;
}

BOOL CSkinSliderThumb::Create(DWORD dwStyle, CWnd* pParentWnd, UINT nID) {
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(NULL, IDC_ARROW),
                                    (HBRUSH)::GetStockObject(BLACK_BRUSH));
  if (!cls) return FALSE;
  return CWnd::Create(cls, NULL, dwStyle, CRect(0, 0, 0, 0), pParentWnd, nID);
}

void CSkinSliderThumb::LoadStrip(UINT nBitmapID, int nFrameWidth, int nFrameHeight) {
  if (m_bOwnsStrip) delete m_pStrip;
  m_pStrip = new CBitmapStrip(nBitmapID, nFrameWidth, nFrameHeight, 0);
  m_bOwnsStrip = TRUE;
  if (m_hWnd) MoveWindow(0, 0, nFrameWidth, nFrameHeight);
}

BOOL CSkinSliderThumb::OnEraseBkgnd(CDC* pDC) {
  if (m_pStrip) m_pStrip->DrawFrame(pDC, m_nFrame, FALSE, NULL);
  return TRUE;
}

BOOL CSkinSliderThumb::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }

// A strip with fewer frames than the state asks for shows frame 0.
void CSkinSliderThumb::ShowFrame(int nWanted) {
  int n = m_pStrip ? m_pStrip->GetFrameCount() : 0;
  m_nFrame = nWanted < n ? nWanted : 0;
  Invalidate(TRUE);
}

void CSkinSliderThumb::Forward(UINT message, UINT nFlags, CPoint point) {
  if (!m_bForward) return;
  CWnd* parent = GetParent();
  if (!parent) return;
  ClientToScreen(&point);
  parent->ScreenToClient(&point);
  parent->SendMessage(message, nFlags, MAKELPARAM(point.x, point.y));
}

void CSkinSliderThumb::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bTracking) {
    TRACKMOUSEEVENT tme = {sizeof tme, TME_HOVER | TME_LEAVE, m_hWnd, 1};
    m_bTracking = _TrackMouseEvent(&tme);
  }
  Forward(WM_MOUSEMOVE, nFlags, point);
}

void CSkinSliderThumb::OnLButtonDown(UINT nFlags, CPoint point) {
  ShowFrame(2);
  Forward(WM_LBUTTONDOWN, nFlags, point);
}

void CSkinSliderThumb::OnLButtonUp(UINT nFlags, CPoint point) {
  ShowFrame(1);
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), (LPARAM)m_hWnd);
  Forward(WM_LBUTTONUP, nFlags, point);
}

LRESULT CSkinSliderThumb::OnMouseHover(WPARAM, LPARAM) {
  ShowFrame(1);
  return 0;
}

void CSkinSliderThumb::OnMouseLeave() {
  ShowFrame(0);
  m_bTracking = FALSE;
}

// ---- slider -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSkinSliderCtrl, CSliderCtrl)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSEWHEEL()
ON_WM_SETCURSOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSkinSliderCtrl::~CSkinSliderCtrl() {
  FreeChannelBitmaps();
  if (m_toolTip.m_hWnd) m_toolTip.DestroyWindow();
  if (m_thumb.m_hWnd) m_thumb.DestroyWindow();
}

void CSkinSliderCtrl::SetThumbBitmap(UINT nBitmapID, int nFrameWidth, int nFrameHeight) {
  if (m_thumb.m_hWnd || nBitmapID == 0) return;
  if (!m_thumb.Create(WS_CHILD | WS_VISIBLE, this, 0)) return;
  m_thumb.LoadStrip(nBitmapID, nFrameWidth, nFrameHeight);
  m_thumb.SetForward(TRUE);
  if (m_toolTip.Create(this, 0)) {
    m_toolTip.AddTool(this, LPSTR_TEXTCALLBACK);
    m_toolTip.AddTool(&m_thumb, LPSTR_TEXTCALLBACK);
    m_toolTip.SetDelayTime(TTDT_AUTOMATIC, 100);
  }
  if (m_bPercentTip) UpdateTipText();
}

void CSkinSliderCtrl::SetChannelBitmaps(UINT nAfterID, UINT nBeforeID) {
  FreeChannelBitmaps();
  m_pAfter = new CBitmapStrip(nAfterID, 0, 0, 0);
  m_pBefore = new CBitmapStrip(nBeforeID, 0, 0, 0);
  m_bOwnsStrips = TRUE;
  // A missing bitmap would make the control 0 x 0: it keeps its size then.
  if (m_hWnd && m_pBefore->GetFrameCount() > 0)
    SetWindowPos(NULL, 0, 0, m_pBefore->GetBitmapWidth(), m_pBefore->GetBitmapHeight(), SWP_NOMOVE);
}

void CSkinSliderCtrl::SetStretchMode(BOOL bStretch) {
  if (!m_pBefore || !m_pAfter) return;
  m_pBefore->SetStretchMode(bStretch);
  m_pAfter->SetStretchMode(bStretch);
}

void CSkinSliderCtrl::FreeChannelBitmaps() {
  if (m_bOwnsStrips) {
    delete m_pBefore;
    delete m_pAfter;
  }
  m_pBefore = m_pAfter = nullptr;
  m_bOwnsStrips = FALSE;
}

void CSkinSliderCtrl::UpdateTipText() {
  if (!m_toolTip.m_hWnd) return;
  CString text;
  text.Format("%d%%", GetPos());
  m_toolTip.UpdateTipText(text, this);
  m_toolTip.UpdateTipText(text, &m_thumb);
}

void CSkinSliderCtrl::GetThumbRect(CRect& rc) const {
  CRect client, t;
  if (m_thumb.m_hWnd) m_thumb.GetClientRect(&client);
  SendMessage(TBM_GETTHUMBRECT, 0, (LPARAM)(LPRECT)&t);
  const int w = client.Width(), h = client.Height();
  if (IsVertical()) {
    rc.left = m_nMargin;
    rc.right = rc.left + w;
    rc.top = t.top + (h - t.Height()) / 2;
    rc.bottom = rc.top + h;
  } else {
    rc.top = m_nMargin;
    rc.bottom = rc.top + h;
    rc.left = t.left + (w - t.Width()) / 2;
    rc.right = rc.left + w;
  }
}

void CSkinSliderCtrl::DrawChannel(CDC* pDC, BOOL bMoveThumb) {
  if (!pDC || !m_thumb.m_hWnd || !m_pBefore || !m_pAfter) return;
  CRect c, r;
  GetClientRect(&c);
  GetThumbRect(r);
  if (IsVertical()) {
    m_pBefore->Draw(pDC, 0, 0, c.Width(), bMoveThumb ? r.bottom : r.top, 0, 0, FALSE, FALSE);
    m_pAfter->Draw(pDC, 0, r.bottom, c.Width(), c.bottom - r.bottom, 0, r.bottom, FALSE, FALSE);
  } else {
    m_pBefore->Draw(pDC, 0, 0, bMoveThumb ? r.right : r.left, c.Height(), 0, 0, FALSE, FALSE);
    m_pAfter->Draw(pDC, r.right, 0, c.right - r.right, c.Height(), m_bPercentTip ? r.right : 0, 0, FALSE, FALSE);
    if (!m_bPercentTip) {
      // The left end cap: one column stretched 7 pixels wide.
      // Loaded and selected into its own memory DC once, not on every paint;
      // a missing cap is looked for once too and draws nothing.
      if (!m_bCapTried) {
        m_bCapTried = TRUE;
        RegisterSkinResources();
        if (m_bmpCap.LoadBitmap(IDB_SLIDER_CAP) && m_dcCap.CreateCompatibleDC(NULL)) {
          m_bmpCap.GetBitmap(&m_bmCap);
          m_dcCap.SelectObject(&m_bmpCap);
        }
      }
      if (m_dcCap.m_hDC)
        pDC->StretchBlt(0, 0, 7, m_bmCap.bmHeight, &m_dcCap, 0, 0, m_bmCap.bmWidth, m_bmCap.bmHeight, SRCCOPY);
    }
  }
  if (bMoveThumb) m_thumb.MoveWindow(&r, TRUE);
}

BOOL CSkinSliderCtrl::PreTranslateMessage(MSG* pMsg) {
  if (m_toolTip.m_hWnd) m_toolTip.RelayEvent(pMsg);
  return CSliderCtrl::PreTranslateMessage(pMsg);
}

void CSkinSliderCtrl::OnPaint() {
  CPaintDC dc(this);
  DrawChannel(&dc, TRUE);
}

BOOL CSkinSliderCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CSkinSliderCtrl::OnLButtonDown(UINT, CPoint) { Default(); }

void CSkinSliderCtrl::OnLButtonUp(UINT, CPoint) {
  Invalidate(TRUE);
  if (m_bPercentTip) UpdateTipText();
  Default();
}

void CSkinSliderCtrl::OnMouseMove(UINT, CPoint) {
  {
    CClientDC dc(this);
    DrawChannel(&dc, FALSE);
  }
  if (m_bPercentTip) UpdateTipText();
  Default();
}

BOOL CSkinSliderCtrl::OnMouseWheel(UINT, short, CPoint) { return TRUE; }

BOOL CSkinSliderCtrl::OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }

// The tooltip is a popup of the top-level window: it goes with the slider,
// not with the dialog.
void CSkinSliderCtrl::OnDestroy() {
  if (m_toolTip.m_hWnd) m_toolTip.DestroyWindow();
  Default();
}
