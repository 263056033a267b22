#include "SkinToolTip.h"

#include <algorithm>

#include "SkinHost.h"
#include "restable.h"

CSkinToolTip g_skinToolTip;

namespace {

SkinToolTipArt s_art;

// Without art of the deliverable's own, the caps and the background are the
// skin files drawn next to the programs.
HBITMAP LoadSkinFileBitmap(UINT id) {
  static const RESOURCE_ENTRY entries[] = {
      {RT_BITMAP, MAKEINTRESOURCE(IDB_TOOLTIP_RIGHT), "skins\\res\\194.bmp", 0},
      {RT_BITMAP, MAKEINTRESOURCE(IDB_TOOLTIP_LEFT), "skins\\res\\195.bmp", 0},
      {RT_BITMAP, MAKEINTRESOURCE(IDB_TOOLTIP_BACK), "skins\\res\\196.bmp", 0},
  };
  static const bool registered = RegisterResourceTable(NULL, entries, 3) != FALSE;
  (void)registered;
  return ::LoadBitmap(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
}

CBitmap* LoadTipBitmap(UINT id) {
  HBITMAP h = s_art.loadBitmap ? s_art.loadBitmap(id) : LoadSkinFileBitmap(id);
  if (!h) {
    SkinLog("Tooltip bitmap %u not loaded\n", id);
    return NULL;
  }
  auto* bmp = new CBitmap;
  bmp->Attach(h);
  return bmp;
}

void ShapeCap(CToolTipBitmapWnd& wnd) {
  HBITMAP bmp = wnd.GetBitmap() ? (HBITMAP)wnd.GetBitmap()->m_hObject : NULL;
  if (bmp && s_art.shapeCap) s_art.shapeCap(wnd.m_hWnd, bmp);
}

}  // namespace

void SetSkinToolTipArt(const SkinToolTipArt& art) { s_art = art; }

// ---- the bitmap windows -----------------------------------------------------

BEGIN_MESSAGE_MAP(CToolTipBitmapWnd, CWnd)
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CToolTipBitmapWnd::~CToolTipBitmapWnd() { delete m_pBitmap; }

BOOL CToolTipBitmapWnd::Create(CBitmap* pBitmap) {
  if (!pBitmap) return FALSE;
  delete m_pBitmap;
  m_pBitmap = pBitmap;
  BITMAP bm = {};
  pBitmap->GetBitmap(&bm);
  static LPCTSTR cls = AfxRegisterWndClass(0, NULL, NULL, NULL);
  CWnd* owner = AfxGetMainWnd();
  return CreateEx(WS_EX_TOPMOST, cls, "", WS_POPUP, 0, 0, bm.bmWidth, bm.bmHeight, owner ? owner->m_hWnd : NULL, NULL);
}

BOOL CToolTipBitmapWnd::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  if (m_pBitmap && m_pBitmap->m_hObject) {
    HBRUSH brush = ::CreatePatternBrush((HBITMAP)m_pBitmap->m_hObject);
    ::SetBrushOrgEx(pDC->m_hDC, 0, 0, NULL);
    ::FillRect(pDC->m_hDC, &rc, brush);
    ::DeleteObject(brush);
  }
  return TRUE;
}

// The main window minimised (the owner, which hides what it owns): the tip
// goes for good, as at the mouse's leave, rather than coming back with the
// window where the pointer no longer is.
void CToolTipBitmapWnd::OnShowWindow(BOOL bShow, UINT nStatus) {
  if (!bShow && nStatus == SW_PARENTCLOSING && m_pTip) {
    m_pTip->Hide();
    return;
  }
  CWnd::OnShowWindow(bShow, nStatus);
}

BEGIN_MESSAGE_MAP(CToolTipTextWnd, CToolTipBitmapWnd)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CToolTipTextWnd::OnPaint() {
  if (m_strText.IsEmpty()) {
    Default();
    return;
  }
  CPaintDC dc(this);
  dc.SetBkMode(TRANSPARENT);
  CFont* font = SkinUiFont();
  HGDIOBJ old = font ? ::SelectObject(dc.m_hDC, font->m_hObject) : NULL;
  CRect rc;
  GetClientRect(&rc);
  rc.top += 3;
  dc.DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER);
  if (old) ::SelectObject(dc.m_hDC, old);
}

// ---- the tooltip ------------------------------------------------------------

CSkinToolTip::~CSkinToolTip() {
  // The one tooltip goes at program exit, after the window manager may have
  // ended: its windows (gone with their owner, the main window, in a
  // program) are let go rather than destroyed here.
  for (CWnd* w : {(CWnd*)&m_wndLeft, (CWnd*)&m_wndText, (CWnd*)&m_wndRight})
    if (w->m_hWnd) w->Detach();
}

void CSkinToolTip::Destroy() {
  for (CWnd* w : {(CWnd*)&m_wndLeft, (CWnd*)&m_wndText, (CWnd*)&m_wndRight})
    if (w->m_hWnd) w->DestroyWindow();
  m_hOwner = NULL;
}

BOOL CSkinToolTip::Create() {
  for (CToolTipBitmapWnd* w : {&m_wndLeft, (CToolTipBitmapWnd*)&m_wndText, &m_wndRight}) w->SetTip(this);
  if (!m_wndLeft.Create(LoadTipBitmap(IDB_TOOLTIP_LEFT))) return FALSE;
  ShapeCap(m_wndLeft);
  if (!m_wndRight.Create(LoadTipBitmap(IDB_TOOLTIP_RIGHT))) return FALSE;
  ShapeCap(m_wndRight);
  return m_wndText.Create(LoadTipBitmap(IDB_TOOLTIP_BACK));
}

void CSkinToolTip::Show(int x, int y, LPCTSTR lpszText, HWND hOwner) {
  if (!lpszText || !*lpszText) return;
  BOOL wasVisible = IsVisible();
  CRect left, right;
  if (m_wndLeft.m_hWnd) m_wndLeft.GetWindowRect(&left);
  if (m_wndRight.m_hWnd) m_wndRight.GetWindowRect(&right);
  int textWidth = 0;
  if (m_wndText.m_hWnd) {
    // Measured in the window DC's own font, as drawn later in the UI font.
    CDC* dc = m_wndText.GetWindowDC();
    textWidth = dc ? dc->GetTextExtent(lpszText, (int)strlen(lpszText)).cx : 0;
    if (dc) m_wndText.ReleaseDC(dc);
  }
  // The whole tip lies in the work area of the monitor at the point: moved
  // left of its right edge and above its bottom, never off its left or top.
  int width = left.Width() + textWidth + right.Width(), height = left.Height();
  MONITORINFO mi = {sizeof(mi)};
  if (::GetMonitorInfo(::MonitorFromPoint(CPoint(x, y), MONITOR_DEFAULTTONEAREST), &mi)) {
    x = std::max<int>(mi.rcWork.left, std::min<int>(x, mi.rcWork.right - width));
    y = std::max<int>(mi.rcWork.top, std::min<int>(y, mi.rcWork.bottom - height));
  }
  // Shown without activation: a tip that took it would take the focus from
  // the window under the pointer, and with it the press of a button held
  // there (its click then lost).
  if (m_wndLeft.m_hWnd) {
    m_wndLeft.MoveWindow(x, y, left.Width(), left.Height(), TRUE);
    m_wndLeft.ShowWindow(SW_SHOWNOACTIVATE);
    x += left.Width();
  }
  if (m_wndText.m_hWnd) {
    m_wndText.MoveWindow(x, y, textWidth, height, TRUE);
    m_wndText.SetText(lpszText);
    m_wndText.ShowWindow(SW_SHOWNOACTIVATE);
    x += textWidth;
  }
  if (m_wndRight.m_hWnd) {
    m_wndRight.MoveWindow(x, y, right.Width(), right.Height(), TRUE);
    m_wndRight.ShowWindow(SW_SHOWNOACTIVATE);
  }
  if (wasVisible) {
    for (CWnd* w : {(CWnd*)&m_wndLeft, (CWnd*)&m_wndText, (CWnd*)&m_wndRight})
      if (w->m_hWnd) w->Invalidate(TRUE);
  }
  m_hOwner = hOwner;
}

void CSkinToolTip::Hide() {
  if (m_wndLeft.m_hWnd) {
    m_wndLeft.ShowWindow(SW_HIDE);
    if (m_wndText.m_hWnd) m_wndText.ShowWindow(SW_HIDE);
    if (m_wndRight.m_hWnd) m_wndRight.ShowWindow(SW_HIDE);
    m_wndText.SetText(NULL);
  }
  m_hOwner = NULL;
}

BOOL CSkinToolTip::IsVisible() const { return m_wndLeft.m_hWnd && ::IsWindowVisible(m_wndLeft.m_hWnd); }
