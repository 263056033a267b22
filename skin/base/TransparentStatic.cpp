#include "TransparentStatic.h"

#include "SkinHost.h"

IMPLEMENT_DYNAMIC(CTransparentStatic, CStatic)

BEGIN_MESSAGE_MAP(CTransparentStatic, CStatic)
  ON_WM_PAINT()
  ON_MESSAGE(WM_SETTEXT, OnSetText)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

static bool UiLogFont(LOGFONT* lf) {
  *lf = {};
  if (CFont* ui = SkinUiFont(); ui && ui->GetLogFont(lf)) return true;
  // Before start-up made the UI font: the stock GUI font stands in.
  return ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof *lf, lf) != 0;
}

CTransparentStatic::CTransparentStatic() {
  m_pFont = new CFont;
  LOGFONT lf;
  if (UiLogFont(&lf)) m_pFont->CreateFontIndirect(&lf);
}

CTransparentStatic::~CTransparentStatic() {
  if (m_pFont) {
    m_pFont->DeleteObject();
    delete m_pFont;
  }
}

void CTransparentStatic::Refont(int grow, int weight) {
  if (!m_pFont) return;
  LOGFONT lf;
  if (!UiLogFont(&lf)) return;
  m_pFont->DeleteObject();
  lf.lfHeight = lf.lfHeight > 0 ? lf.lfHeight + grow : lf.lfHeight - grow;
  if (weight >= 0) lf.lfWeight = weight;
  m_pFont->CreateFontIndirect(&lf);
}

void CTransparentStatic::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  char text[1024] = {};
  ::GetWindowText(m_hWnd, text, sizeof text);
  HGDIOBJ oldFont = m_pFont && m_pFont->m_hObject ? ::SelectObject(dc, m_pFont->m_hObject) : NULL;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, m_crText);
  if (m_bWrapCentered) {
    DrawWrapped(dc, text, rc);
  } else {
    UINT align = m_bAlignLeft ? DT_LEFT : m_bAlignCenter ? DT_CENTER : DT_RIGHT;
    ::DrawTextEx(dc, text, -1, &rc, DT_END_ELLIPSIS | DT_NOPREFIX | DT_VCENTER | align, NULL);
  }
  if (oldFont) ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}

// Selects into dc the largest size of the font (down to kMaxShrink pixels
// less) in which text, wrapped to rc's width, fits the wrap room, or the
// smallest one; answers the wrapped text's height in it.
int CTransparentStatic::FitWrapFont(HDC dc, const char* text, RECT rc, CFont& smaller) {
  const UINT flags = DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_CALCRECT;
  LOGFONT lf;
  if (!m_pFont || !m_pFont->m_hObject || !m_pFont->GetLogFont(&lf)) {
    ::DrawText(dc, text, -1, &rc, flags);
    return rc.bottom - rc.top;
  }
  ::SelectObject(dc, m_pFont->m_hObject);
  constexpr int kMaxShrink = 3;
  const int size = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  int height = 0;
  for (int shrink = 0; shrink <= kMaxShrink && size - shrink > 6; ++shrink) {
    if (shrink > 0) {
      ::SelectObject(dc, m_pFont->m_hObject);
      smaller.DeleteObject();
      lf.lfHeight = lf.lfHeight < 0 ? -(size - shrink) : size - shrink;
      if (!smaller.CreateFontIndirect(&lf)) break;
      ::SelectObject(dc, smaller.m_hObject);
    }
    RECT need = rc;
    ::DrawText(dc, text, -1, &need, flags);
    height = need.bottom - need.top;
    if (m_nWrapRoom <= 0 || height <= m_nWrapRoom) break;
  }
  return height;
}

int CTransparentStatic::WrappedHeight(int nWidth) {
  char text[1024] = {};
  ::GetWindowText(m_hWnd, text, sizeof text);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  CFont smaller;
  int height = FitWrapFont(dc, text, RECT{0, 0, nWidth, 0}, smaller);
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return height;
}

void CTransparentStatic::DrawWrapped(HDC dc, const char* text, RECT rc) {
  const UINT flags = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
  if (m_nWrapRoom <= 0) {
    ::DrawText(dc, text, -1, &rc, flags);
    return;
  }
  CFont smaller;
  FitWrapFont(dc, text, rc, smaller);
  ::DrawText(dc, text, -1, &rc, flags);
  if (m_pFont && m_pFont->m_hObject) ::SelectObject(dc, m_pFont->m_hObject);
}

LRESULT CTransparentStatic::OnSetText(WPARAM, LPARAM) {
  LRESULT r = Default();
  HWND parent = ::GetParent(m_hWnd);
  if (parent) {
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    ::ScreenToClient(parent, (POINT*)&rc.left);
    ::ScreenToClient(parent, (POINT*)&rc.right);
    ::InvalidateRect(parent, &rc, TRUE);
    ::UpdateWindow(parent);
  }
  return r;
}

HBRUSH CTransparentStatic::CtlColor(CDC* pDC, UINT) {
  pDC->SetBkMode(TRANSPARENT);
  return (HBRUSH)::GetStockObject(NULL_BRUSH);
}
