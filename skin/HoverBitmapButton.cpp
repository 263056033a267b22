#include "HoverBitmapButton.h"

#include "SkinDialog.h"
#include "SkinHost.h"
#include "SkinToolTip.h"

BEGIN_MESSAGE_MAP(CHoverBitmapButton, CButton)
ON_WM_SETCURSOR()
ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
ON_WM_LBUTTONDOWN()
ON_WM_SIZE()
END_MESSAGE_MAP()

CHoverBitmapButton::CHoverBitmapButton(BOOL bShape) : m_bShape(bShape) {
  m_crText[0] = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  m_crText[1] = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  m_crText[2] = ::GetSysColor(COLOR_BTNTEXT);
  m_crText[3] = ::GetSysColor(COLOR_GRAYTEXT);
}

CHoverBitmapButton::~CHoverBitmapButton() { FreeBitmaps(); }

void CHoverBitmapButton::FreeBitmaps() {
  if (m_bOwnsBitmaps) {
    for (CBitmap*& b : m_pBitmaps) delete b;
  }
  for (CBitmap*& b : m_pBitmaps) b = NULL;
  m_bOwnsBitmaps = FALSE;
}

void CHoverBitmapButton::SizeToNormal() {
  if (!m_hWnd || !m_pBitmaps[NORMAL] || !m_pBitmaps[NORMAL]->m_hObject) return;
  BITMAP bm = {};
  m_pBitmaps[NORMAL]->GetBitmap(&bm);
  CRect rc;
  GetWindowRect(&rc);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
  MoveWindow(rc.left, rc.top, bm.bmWidth, bm.bmHeight, TRUE);
}

void CHoverBitmapButton::LoadBitmapFiles(LPCTSTR normal, LPCTSTR pressed, LPCTSTR hover, LPCTSTR disabled,
                                         LPCTSTR normalSet, LPCTSTR pressedSet, LPCTSTR hoverSet) {
  FreeBitmaps();
  m_bOwnsBitmaps = TRUE;
  const LPCTSTR paths[STATES] = {normal, pressed, hover, normalSet, pressedSet, hoverSet, disabled};
  for (int i = 0; i < STATES; ++i) {
    if (!paths[i]) continue;
    if (HBITMAP h = LoadSkinBitmap(paths[i])) {
      m_pBitmaps[i] = new CBitmap;
      m_pBitmaps[i]->Attach(h);
    }
  }
  SizeToNormal();
}

void CHoverBitmapButton::LoadBitmapResources(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT normalSet,
                                             UINT pressedSet, UINT hoverSet) {
  FreeBitmaps();
  m_bOwnsBitmaps = TRUE;
  const UINT ids[STATES] = {normal, pressed, hover, normalSet, pressedSet, hoverSet, disabled};
  for (int i = 0; i < STATES; ++i) {
    if (!ids[i] && i != NORMAL) continue;
    if (HBITMAP h = ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(ids[i]))) {
      m_pBitmaps[i] = new CBitmap;
      m_pBitmaps[i]->Attach(h);
    } else {
      SkinLog("Button bitmap resource %u not loaded\n", ids[i]);
    }
  }
  SizeToNormal();
}

void CHoverBitmapButton::SetBitmaps(CBitmap* normal, CBitmap* pressed, CBitmap* hover, CBitmap* disabled,
                                    CBitmap* normalSet, CBitmap* pressedSet, CBitmap* hoverSet) {
  FreeBitmaps();
  CBitmap* given[STATES] = {normal, pressed, hover, normalSet, pressedSet, hoverSet, disabled};
  for (int i = 0; i < STATES; ++i) m_pBitmaps[i] = given[i];
  SizeToNormal();
}

void CHoverBitmapButton::SetTipText(LPCTSTR tip, LPCTSTR tipSet) {
  m_strTip = tip ? tip : "";
  m_strTipSet = tipSet ? tipSet : "";
}

void CHoverBitmapButton::SetCheckState(BOOL bSet) {
  if (bSet == m_bCheck) return;
  m_bCheck = bSet;
  if (m_hWnd) Invalidate(TRUE);
  if (m_hWnd && g_skinToolTip.IsVisible() && g_skinToolTip.GetOwnerWnd() == m_hWnd) ShowToolTip();
}

void CHoverBitmapButton::SetTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled) {
  m_crText[0] = normal;
  m_crText[1] = hover;
  m_crText[2] = pressed;
  m_crText[3] = disabled;
}

void CHoverBitmapButton::ShowToolTip() {
  if (!m_hWnd) return;
  // The button control's own check (not SetCheckState's) picks the text.
  const CString& text = SendMessage(BM_GETCHECK) == 1 ? m_strTipSet : m_strTip;
  if (text.IsEmpty()) return;
  CRect rc;
  GetWindowRect(&rc);
  g_skinToolTip.Show(rc.left + rc.Width() / 2, rc.bottom + 5, text, m_hWnd);
}

void CHoverBitmapButton::UpdateWindowShape() {
  if (!m_pBitmaps[NORMAL] || !m_hWnd) return;
  ApplyAlphaCutRegion(m_hWnd, (HBITMAP)m_pBitmaps[NORMAL]->m_hObject);
}

BOOL CHoverBitmapButton::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (!m_bTracking) {
    TRACKMOUSEEVENT tme = {sizeof tme, TME_HOVER | TME_LEAVE, m_hWnd, HOVER_DEFAULT};
    ::TrackMouseEvent(&tme);
    m_bTracking = TRUE;
    Invalidate(TRUE);
  }
  return CButton::OnSetCursor(pWnd, nHitTest, message);
}

LRESULT CHoverBitmapButton::OnMouseHover(WPARAM, LPARAM) {
  // Not while a box the button opened holds its window (the window is
  // disabled then): the tip would stand over the box.
  CWnd* top = GetTopLevelParent();
  if (top && !top->IsWindowEnabled()) return 0;
  ShowToolTip();
  return 0;
}

LRESULT CHoverBitmapButton::OnMouseLeave(WPARAM, LPARAM) {
  m_bTracking = FALSE;
  Invalidate(TRUE);
  g_skinToolTip.Hide();
  return 0;
}

// A press ends the tip: what the button opens (a box, a menu) must not
// show under it, and the pointer may never leave the button while that is up.
void CHoverBitmapButton::OnLButtonDown(UINT nFlags, CPoint point) {
  if (g_skinToolTip.IsVisible() && g_skinToolTip.GetOwnerWnd() == m_hWnd) g_skinToolTip.Hide();
  CButton::OnLButtonDown(nFlags, point);
}

void CHoverBitmapButton::OnSize(UINT nType, int cx, int cy) {
  CButton::OnSize(nType, cx, cy);
  if (m_bShape) UpdateWindowShape();
}

void CHoverBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  HDC dc = lpDIS->hDC;
  ::SetBkMode(dc, TRANSPARENT);
  auto pick = [&](int set, int plain) -> CBitmap* {
    if (m_bCheck && set >= 0 && m_pBitmaps[set]) return m_pBitmaps[set];
    return m_pBitmaps[plain] ? m_pBitmaps[plain] : m_pBitmaps[NORMAL];
  };
  CBitmap* bmp;
  COLORREF colour;
  if (lpDIS->itemState & ODS_SELECTED) {
    bmp = pick(PRESSED_SET, PRESSED);
    colour = m_crText[2];
  } else if (lpDIS->itemState & ODS_DISABLED) {
    bmp = pick(-1, DISABLED);
    colour = m_crText[3];
  } else if (m_bTracking) {
    bmp = pick(HOVER_SET, HOVER);
    colour = m_crText[1];
  } else {
    bmp = pick(NORMAL_SET, NORMAL);
    colour = m_crText[0];
  }
  RECT rc = lpDIS->rcItem;
  if (bmp && bmp->m_hObject) {
    HBRUSH brush = ::CreatePatternBrush((HBITMAP)bmp->m_hObject);
    ::SetBrushOrgEx(dc, rc.left, rc.top, NULL);
    ::FillRect(dc, &rc, brush);
    ::DeleteObject(brush);
  }
  if (!m_bShowText) return;
  CString text;
  GetWindowText(text);
  if (text.IsEmpty()) return;
  LOGFONT lf = {};
  CFont* ui = SkinUiFont();
  if (!ui || !ui->GetLogFont(&lf)) ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  HFONT bold = NULL;
  HGDIOBJ old = NULL;
  if (m_bBoldText) {
    lf.lfHeight = lf.lfHeight < 0 ? lf.lfHeight - 2 : lf.lfHeight + 2;
    lf.lfWeight = FW_BOLD;
    bold = ::CreateFontIndirect(&lf);
    old = ::SelectObject(dc, bold);
  } else if (ui) {
    old = ::SelectObject(dc, ui->m_hObject);
  }
  m_lfLast = lf;
  ::SetTextColor(dc, colour);
  RECT band = rc;
  band.top = rc.bottom / 2 - 7;
  band.bottom = rc.bottom / 2 + 10;
  ::DrawText(dc, text, -1, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (old) ::SelectObject(dc, old);
  if (bold) ::DeleteObject(bold);
}
