// Control bars (the toolbar), the bitmap button and the common dialogs.
#include <algorithm>

#include "afxdlgs.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName) {
  HINSTANCE inst = AfxGetResourceHandle() ? AfxGetResourceHandle() : AfxGetInstanceHandle();
  HBITMAP h = ::LoadBitmap(inst, lpszResourceName);
  if (!h && inst) h = ::LoadBitmap(nullptr, lpszResourceName);
  return Attach(h);
}

// ---- control bars and the toolbar -------------------------------------------------

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
  ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!IsWindowVisible()) return 0;
  CFrameWnd* pTarget = GetParentFrame();
  if (pTarget) OnUpdateCmdUI(pTarget, (BOOL)wParam);
  return 0;
}

namespace {
// Updates one toolbar button by command id.
class CToolCmdUI : public CCmdUI {
 public:
  explicit CToolCmdUI(CToolBar* pBar) : m_pBar(pBar) {}
  void Enable(BOOL bOn) override {
    m_bEnableChanged = TRUE;
    m_pBar->SendMessage(TB_ENABLEBUTTON, m_nID, MAKELONG(bOn, 0));
  }
  void SetCheck(int nCheck) override { m_pBar->SendMessage(TB_CHECKBUTTON, m_nID, MAKELONG(nCheck != 0, 0)); }
  void SetText(LPCTSTR) override {}

 private:
  CToolBar* m_pBar;
};
}  // namespace

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  CToolCmdUI state(this);
  state.m_nIndexMax = (UINT)GetCount();
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    TBBUTTON b = {};
    if (!SendMessage(TB_GETBUTTON, state.m_nIndex, (LPARAM)&b) || (b.fsStyle & TBSTYLE_SEP)) continue;
    state.m_nID = (UINT)b.idCommand;
    state.DoUpdate(pTarget, bDisableIfNoHndler);
  }
}

CToolBar::~CToolBar() { DestroyWindow(); }

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  return CreateEx(pParentWnd, 0, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders, UINT nID) {
  m_dwStyle = dwStyle & CBRS_ALL;
  m_rcBorders = rcBorders;
  // The bar styles are the class library's own; the window gets the rest.
  DWORD style = (dwStyle & ~(DWORD)CBRS_ALL) | dwCtrlStyle | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
  if (!CWnd::Create(TOOLBARCLASSNAME, NULL, style | WS_CHILD, CRect(0, 0, 100, m_sizeImage.cy + 14), pParentWnd, nID))
    return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
  while (GetCount() > 0) SendMessage(TB_DELETEBUTTON, 0);
  int image = 0;
  for (int i = 0; i < nIDCount; ++i) {
    TBBUTTON b = {};
    UINT id = lpIDArray ? lpIDArray[i] : 0;
    b.idCommand = (int)id;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = id == ID_SEPARATOR ? TBSTYLE_SEP : TBSTYLE_BUTTON;
    b.iBitmap = id == ID_SEPARATOR ? 0 : image++;
    if (!SendMessage(TB_ADDBUTTONS, 1, (LPARAM)&b)) return FALSE;
  }
  return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  m_sizeImage = sizeImage;
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(sizeImage.cx, sizeImage.cy));
  SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(sizeButton.cx, sizeButton.cy));
}

BOOL CToolBar::SetBitmap(HBITMAP hbmImageWell) {
  BITMAP bm = {};
  if (!hbmImageWell || !::GetObject(hbmImageWell, sizeof bm, &bm)) return FALSE;
  m_images.DeleteImageList();
  int cells = std::max<int>(1, bm.bmWidth / std::max<LONG>(1, m_sizeImage.cx));
  if (!m_images.Create(m_sizeImage.cx, m_sizeImage.cy, ILC_COLOR24 | ILC_MASK, cells, 1)) return FALSE;
  // Light grey is the transparent colour of toolbar bitmaps.
  if (ImageList_AddMasked(m_images, hbmImageWell, RGB(192, 192, 192)) < 0) return FALSE;
  SendMessage(TB_SETIMAGELIST, 0, (LPARAM)m_images.m_hImageList);
  return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT nIDResource) {
  CBitmap bitmap;
  return bitmap.LoadBitmap(nIDResource) && SetBitmap(bitmap);
}

UINT CToolBar::GetItemID(int nIndex) const {
  TBBUTTON b = {};
  return SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b) ? (UINT)b.idCommand : 0;
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
  TBBUTTON b = {};
  if (!SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b)) return 0;
  return MAKELONG(b.fsStyle, b.fsState);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  TBBUTTON b = {};
  if (!SendMessage(TB_GETBUTTON, (WPARAM)nIndex, (LPARAM)&b)) return;
  b.fsStyle = (BYTE)LOWORD(nStyle);
  b.fsState = (BYTE)HIWORD(nStyle);
  // The control has no call to restyle a button: put a new one in its place.
  SendMessage(TB_DELETEBUTTON, (WPARAM)nIndex);
  SendMessage(TB_INSERTBUTTON, (WPARAM)nIndex, (LPARAM)&b);
}

// ---- bitmap button ------------------------------------------------------------------

BOOL CBitmapButton::LoadBitmaps(LPCTSTR lpszUp, LPCTSTR lpszSel, LPCTSTR lpszFocus, LPCTSTR lpszDisabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  if (!m_bitmap.LoadBitmap(lpszUp)) return FALSE;
  BOOL ok = TRUE;  // a named bitmap that does not load is an error; an unnamed one is simply absent
  if (lpszSel) ok &= m_bitmapSel.LoadBitmap(lpszSel);
  if (lpszFocus) ok &= m_bitmapFocus.LoadBitmap(lpszFocus);
  if (lpszDisabled) ok &= m_bitmapDisabled.LoadBitmap(lpszDisabled);
  return ok;
}

BOOL CBitmapButton::LoadBitmaps(UINT nUp, UINT nSel, UINT nFocus, UINT nDisabled) {
  return LoadBitmaps(MAKEINTRESOURCE(nUp), nSel ? MAKEINTRESOURCE(nSel) : nullptr,
                     nFocus ? MAKEINTRESOURCE(nFocus) : nullptr, nDisabled ? MAKEINTRESOURCE(nDisabled) : nullptr);
}

// The button's text names its bitmaps: text + "U", "D", "F" and "X".
BOOL CBitmapButton::AutoLoad(UINT nID, CWnd* pParent) {
  if (!SubclassDlgItem(nID, pParent)) return FALSE;
  CString name;
  GetWindowText(name);
  if (!LoadBitmaps(name + "U", name + "D")) return FALSE;
  m_bitmapFocus.LoadBitmap(name + "F");
  m_bitmapDisabled.LoadBitmap(name + "X");
  SizeToContent();
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP bm = {};
  if (!m_bitmap.m_hObject || !m_bitmap.GetBitmap(&bm)) return;
  SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT lpDIS) {
  CBitmap* pBitmap = &m_bitmap;
  UINT state = lpDIS->itemState;
  if ((state & ODS_SELECTED) && m_bitmapSel.m_hObject)
    pBitmap = &m_bitmapSel;
  else if ((state & ODS_FOCUS) && m_bitmapFocus.m_hObject)
    pBitmap = &m_bitmapFocus;
  else if ((state & ODS_DISABLED) && m_bitmapDisabled.m_hObject)
    pBitmap = &m_bitmapDisabled;
  if (!pBitmap->m_hObject) return;
  HDC mem = ::CreateCompatibleDC(lpDIS->hDC);
  HGDIOBJ old = ::SelectObject(mem, pBitmap->m_hObject);
  const RECT& r = lpDIS->rcItem;
  ::BitBlt(lpDIS->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

// ---- common dialogs ------------------------------------------------------------------

HWND CCommonDialog::OwnerWindow() const {
  HWND h = m_pParentWnd ? AfxGetSafeHwnd(m_pParentWnd) : AfxGetSafeHwnd(AfxGetMainWnd());
  return h ? ::GetAncestor(h, GA_ROOT) : nullptr;
}

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_ofn{}, m_bOpenFileDialog(bOpenFileDialog) {
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  m_ofn.lpstrFile = m_szFileName;
  m_ofn.nMaxFile = sizeof m_szFileName;
  m_ofn.lpstrFileTitle = m_szFileTitle;
  m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
  if (lpszDefExt) {
    m_strDefExt = lpszDefExt;
    m_ofn.lpstrDefExt = m_strDefExt;
  }
  if (lpszFileName) lstrcpyn(m_szFileName, lpszFileName, sizeof m_szFileName);
  if (lpszFilter) {
    // "a|b|c|d||": each '|' ends a part; the list ends with an empty part.
    m_strFilter = lpszFilter;
    int n = m_strFilter.GetLength();
    LPTSTR p = m_strFilter.GetBuffer(n + 2);
    for (int i = 0; i < n; ++i)
      if (p[i] == '|') p[i] = '\0';
    p[n] = p[n + 1] = '\0';
    m_strFilter.ReleaseBuffer(n);
    m_ofn.lpstrFilter = m_strFilter;
    m_ofn.nFilterIndex = 1;
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = OwnerWindow();
  BOOL ok = m_bOpenFileDialog ? ::GetOpenFileName(&m_ofn) : ::GetSaveFileName(&m_ofn);
  return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetFileName() const {
  CString path(m_szFileName);
  int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  CString path(m_szFileName);
  int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return slash < 0 ? CString() : path.Left(slash);
}

COLORREF* PASCAL CColorDialog::GetSavedCustomColors() {
  static COLORREF custom[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
  return custom;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_cc{} {
  m_cc.lStructSize = sizeof m_cc;
  m_cc.lpCustColors = GetSavedCustomColors();
  m_cc.Flags = dwFlags | CC_RGBINIT;
  m_cc.rgbResult = clrInit;
}

INT_PTR CColorDialog::DoModal() {
  m_cc.hwndOwner = OwnerWindow();
  return ::ChooseColor(&m_cc) ? IDOK : IDCANCEL;
}

CFontDialog::CFontDialog(LPLOGFONT lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_cf{}, m_lf{} {
  m_cf.lStructSize = sizeof m_cf;
  m_cf.lpLogFont = &m_lf;
  m_cf.Flags = dwFlags;
  if (pdcPrinter) m_cf.hDC = pdcPrinter->m_hDC;
  if (lplfInitial) {
    m_lf = *lplfInitial;
    m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
  }
}

INT_PTR CFontDialog::DoModal() {
  m_cf.hwndOwner = OwnerWindow();
  m_cf.lpLogFont = &m_lf;
  return ::ChooseFont(&m_cf) ? IDOK : IDCANCEL;
}
