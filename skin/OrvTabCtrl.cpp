#include "OrvTabCtrl.h"

#include <algorithm>
#include <new>

#include "SkinHost.h"
#include "commctrl.h"

namespace {
const char* const kBackgroundFile = "Skins\\WBTabCtrlBkgnd.bmp";
const char* const kActiveFile = "Skins\\WBTabCtrlBtnActive.bmp";
const char* const kInactiveFile = "Skins\\WBTabCtrlBtnInactive.bmp";
const char* const kPrevFile = "Skins\\WBTabCtrlBtnPrev.bmp";
const char* const kNextFile = "Skins\\WBTabCtrlBtnNext.bmp";
const char* const kCloseFile = "Skins\\WBTabCtrlBtnClose.bmp";
}  // namespace

BEGIN_MESSAGE_MAP(OrvTabCtrl, CWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(IDC_ORVTAB_PREV, OnPrevButton)
ON_COMMAND(IDC_ORVTAB_NEXT, OnNextButton)
ON_COMMAND(IDC_ORVTAB_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

OrvTabCtrl::OrvTabCtrl() {
  if (HBITMAP bk = (HBITMAP)::LoadImage(NULL, kBackgroundFile, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE)) {
    m_brBackground.CreatePatternBrush(CBitmap::FromHandle(bk));
    ::DeleteObject(bk);
  }
  m_bmpActive.LoadFromFile(kActiveFile, 5, 15, TRUE);
  m_bmpInactive.LoadFromFile(kInactiveFile, 5, 15, TRUE);
  m_btnPrev.LoadStripFileDefault(kPrevFile, TRUE);
  m_btnNext.LoadStripFileDefault(kNextFile, TRUE);
  m_btnClose.LoadStripFileDefault(kCloseFile, TRUE);
}

OrvTabCtrl::~OrvTabCtrl() {
  for (Tab* t : m_tabs) delete t;  // normally gone with WM_DESTROY
}

BOOL OrvTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(NULL, IDC_ARROW),
                                    (HBRUSH)::GetStockObject(LTGRAY_BRUSH), NULL);
  if (!CWnd::Create(cls, "OrvTabCtrl", dwStyle | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, pParentWnd, nID))
    return FALSE;
  const CRect small(0, 0, 22, 17);
  m_btnClose.Create("", WS_CHILD | WS_VISIBLE, small, this, IDC_ORVTAB_CLOSE);
  m_btnPrev.Create("", WS_CHILD | WS_VISIBLE, small, this, IDC_ORVTAB_PREV);
  m_btnNext.Create("", WS_CHILD | WS_VISIBLE, small, this, IDC_ORVTAB_NEXT);
  UpdateButtons();
  LayoutButtons();
  return TRUE;
}

int OrvTabCtrl::CalcTabWidth(LPCTSTR lpszText) {
  if (!m_hWnd) return 30;
  CDC* pDC = GetDC();
  if (!pDC) return 30;
  CFont* font = SkinUiFont();
  CFont* old = font ? pDC->SelectObject(font) : nullptr;
  int w = pDC->GetTextExtent(lpszText ? lpszText : "").cx + 20;
  if (old) pDC->SelectObject(old);
  ReleaseDC(pDC);
  return std::max(w, 50);
}

BOOL OrvTabCtrl::AddTab(LPCTSTR lpszText, int nId) {
  Tab* t = new (std::nothrow) Tab;
  if (!t) return FALSE;
  t->text = lpszText ? lpszText : "";
  t->id = nId;
  t->width = CalcTabWidth(t->text);
  {
    CCritScope l(m_lock);
    m_tabs.push_back(t);
  }
  UpdateButtons();
  if (m_hWnd) Invalidate();
  return TRUE;
}

void OrvTabCtrl::RemoveTab(int nId) {
  {
    CCritScope l(m_lock);
    auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](Tab* t) { return t->id == nId; });
    if (it != m_tabs.end()) {
      delete *it;
      m_tabs.erase(it);
    }
    const int count = (int)m_tabs.size();
    if (m_nFirstVisible >= count && count > 0) m_nFirstVisible = count - 1;
  }
  UpdateButtons();
  if (m_hWnd) Invalidate();
}

void OrvTabCtrl::RemoveAllTabs() {
  {
    CCritScope l(m_lock);
    for (Tab* t : m_tabs) delete t;
    m_tabs.clear();
  }
  if (m_hWnd && ::IsWindow(m_hWnd)) Invalidate();
}

void OrvTabCtrl::SetTabText(int nId, LPCTSTR lpszText) {
  {
    CCritScope l(m_lock);
    for (Tab* t : m_tabs)
      if (t->id == nId) {
        t->text = lpszText ? lpszText : "";
        t->width = CalcTabWidth(t->text);
      }
  }
  if (m_hWnd) Invalidate();
}

void OrvTabCtrl::SetCurSel(int nIndex) {
  CCritScope l(m_lock);
  SetCurSelLocked(nIndex);
}

void OrvTabCtrl::SetCurSelLocked(int nIndex) {
  if (nIndex < 0 || nIndex >= (int)m_tabs.size()) {
    m_nCurSel = -1;
    return;
  }
  m_nCurSel = nIndex;
  if (m_hWnd) Invalidate();
}

void OrvTabCtrl::SelectTabById(int nId) {
  CCritScope l(m_lock);
  for (int i = 0; i < (int)m_tabs.size(); ++i)
    if (m_tabs[i]->id == nId) SetCurSelLocked(i);
}

int OrvTabCtrl::GetCurSelId() {
  CCritScope l(m_lock);
  return m_nCurSel >= 0 && m_nCurSel < (int)m_tabs.size() ? m_tabs[m_nCurSel]->id : 0;
}

int OrvTabCtrl::GetTabId(int nIndex) {
  CCritScope l(m_lock);
  return nIndex >= 0 && nIndex < (int)m_tabs.size() ? m_tabs[nIndex]->id : 0;
}

CString OrvTabCtrl::GetTabText(int nIndex) {
  CCritScope l(m_lock);
  return nIndex >= 0 && nIndex < (int)m_tabs.size() ? m_tabs[nIndex]->text : CString();
}

int OrvTabCtrl::GetTabWidth(int nIndex) {
  CCritScope l(m_lock);
  return nIndex >= 0 && nIndex < (int)m_tabs.size() ? m_tabs[nIndex]->width : 0;
}

int OrvTabCtrl::GetTabCount() {
  CCritScope l(m_lock);
  return (int)m_tabs.size();
}

CRect OrvTabCtrl::GetTabAreaRect() {
  CRect rc;
  GetClientRect(&rc);
  // The tab area ends at the previous button, leftmost of the three: a tab
  // under the buttons could never be reached.
  if (m_btnPrev.m_hWnd && ::IsWindow(m_btnPrev.m_hWnd)) {
    CRect b;
    m_btnPrev.GetWindowRect(&b);
    ScreenToClient(&b);
    rc.right = std::max(rc.left, std::min(rc.right, b.left));
  }
  return rc;
}

void OrvTabCtrl::LayoutButtons() {
  if (!m_btnClose.m_hWnd || !::IsWindow(m_btnClose.m_hWnd)) return;
  CRect client, b;
  GetClientRect(&client);
  m_btnClose.GetWindowRect(&b);
  const int w = b.Width(), h = b.Height();
  CRect r;
  r.right = client.right - 5;
  r.left = r.right - w;
  r.top = (client.Height() - h) / 2;
  r.bottom = r.top + h;
  m_btnClose.MoveWindow(&r);
  r.OffsetRect(-w, 0);
  m_btnNext.MoveWindow(&r);
  r.OffsetRect(-w, 0);
  m_btnPrev.MoveWindow(&r);
  UpdateButtons();
}

void OrvTabCtrl::UpdateButtons() {
  const int count = GetTabCount();
  if (m_btnClose.m_hWnd) m_btnClose.EnableWindow(count > 0);
  bool scrolled;
  {
    CCritScope l(m_lock);
    scrolled = m_nFirstVisible > 0;
  }
  if (m_btnPrev.m_hWnd) m_btnPrev.EnableWindow(scrolled);
  if (m_btnNext.m_hWnd) m_btnNext.EnableWindow(IsOverflowing());
}

BOOL OrvTabCtrl::IsOverflowing() {
  if (!m_hWnd) return FALSE;
  const int area = GetTabAreaRect().Width();
  CCritScope l(m_lock);
  int sum = 0;
  for (int i = m_nFirstVisible; i < (int)m_tabs.size(); ++i) {
    sum += m_tabs[i]->width;
    if (sum > area) return TRUE;
  }
  return FALSE;
}

void OrvTabCtrl::ScrollLeft() {
  {
    CCritScope l(m_lock);
    if (m_nFirstVisible == 0) return;
    --m_nFirstVisible;
  }
  UpdateButtons();
  Invalidate();
}

void OrvTabCtrl::ScrollRight() {
  if (!IsOverflowing()) return;
  {
    CCritScope l(m_lock);
    ++m_nFirstVisible;
  }
  UpdateButtons();
  Invalidate();
}

int OrvTabCtrl::HitTestTab(CPoint pt) {
  const CRect area = GetTabAreaRect();
  CCritScope l(m_lock);
  int x = area.left;
  for (int i = m_nFirstVisible; i < (int)m_tabs.size() && x < area.right; ++i) {
    int right = std::min(x + m_tabs[i]->width, (int)area.right);
    if (pt.x >= x && pt.x <= right && pt.y >= area.top && pt.y <= area.bottom) return i;
    x = right;
  }
  return -1;
}

BOOL OrvTabCtrl::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  if (m_brBackground.GetSafeHandle()) pDC->FillRect(&rc, &m_brBackground);
  return TRUE;
}

void OrvTabCtrl::OnPaint() {
  CPaintDC dc(this);
  const CRect area = GetTabAreaRect();
  if (area.Width() <= 0 || GetTabCount() == 0) return;
  CFont* font = SkinUiFont();
  CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
  int oldMode = dc.SetBkMode(TRANSPARENT);
  {
    CCritScope l(m_lock);
    int x = area.left;
    for (int i = m_nFirstVisible; i < (int)m_tabs.size() && x < area.right; ++i) {
      int right = std::min(x + m_tabs[i]->width, (int)area.right);
      int left = x;
      if (i == m_nCurSel) {
        if (i != 0) --left;
        ++right;
        m_bmpActive.Draw(&dc, CPoint(left, area.top), CSize(right - left, area.Height()));
      } else {
        m_bmpInactive.Draw(&dc, CPoint(left, area.top), CSize(right - left, area.Height()));
      }
      CRect tr(left, area.top, right, area.bottom);
      dc.DrawText(m_tabs[i]->text, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
      x = right;
    }
  }
  dc.SetBkMode(oldMode);
  if (oldFont) dc.SelectObject(oldFont);
  for (CSkinPushButton* b : {&m_btnClose, &m_btnPrev, &m_btnNext})
    if (b->m_hWnd) b->Invalidate(TRUE);
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_ORVTAB_PAINTED, 0, 0);
}

LRESULT OrvTabCtrl::Notify(int nCode) {
  CWnd* parent = GetParent();
  if (!parent) return 0;
  NMHDR nm{};
  nm.hwndFrom = m_hWnd;
  nm.idFrom = (UINT_PTR)GetDlgCtrlID();
  nm.code = (UINT)nCode;
  return parent->SendMessage(WM_NOTIFY, (WPARAM)nm.idFrom, (LPARAM)&nm);
}

void OrvTabCtrl::SelectByClick(int nIndex) {
  if (nIndex < 0) return;
  {
    CCritScope l(m_lock);
    if (nIndex == m_nCurSel) return;
  }
  if (Notify(TCN_SELCHANGING) != 0) return;
  SetCurSel(nIndex);
  Notify(TCN_SELCHANGE);
}

void OrvTabCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  SelectByClick(HitTestTab(point));
  CWnd::OnLButtonDown(nFlags, point);
}

void OrvTabCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
  int hit = HitTestTab(point);
  if (hit >= 0) {
    SelectByClick(hit);
    SendMessage(WM_COMMAND, IDC_ORVTAB_CLOSE, 0);
  }
  CWnd::OnLButtonDblClk(nFlags, point);
}

void OrvTabCtrl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  LayoutButtons();
}

void OrvTabCtrl::OnDestroy() {
  RemoveAllTabs();
  CWnd::OnDestroy();
}

void OrvTabCtrl::OnPrevButton() { ScrollLeft(); }
void OrvTabCtrl::OnNextButton() { ScrollRight(); }

void OrvTabCtrl::OnCloseButton() {
  if (Notify(ORVTCN_CLOSE) != 0) return;
  if (Notify(TCN_SELCHANGING) != 0) return;
  {
    CCritScope l(m_lock);
    if (m_nCurSel >= (int)m_tabs.size()) SetCurSelLocked(m_nCurSel - 1);
  }
  Notify(TCN_SELCHANGE);
}
