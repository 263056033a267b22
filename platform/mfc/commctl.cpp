// Out-of-line parts of the common-control wrappers.
#include <cstdlib>

#include "afxcmn.h"
#include "mfc_internal.h"

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  struct {
    int iLow, iHigh;
  } range = {0, 0};  // PBRANGE
  SendMessage(PBM_GETRANGE, FALSE, (LPARAM)&range);
  nLower = range.iLow;
  nUpper = range.iHigh;
}

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN column = {};
  column.mask = LVCF_TEXT | LVCF_FMT;
  column.pszText = (LPTSTR)lpszColumnHeading;
  column.fmt = nFormat;
  if (nWidth != -1) {
    column.mask |= LVCF_WIDTH;
    column.cx = nWidth;
  }
  if (nSubItem != -1) {
    column.mask |= LVCF_SUBITEM;
    column.iSubItem = nSubItem;
  }
  return (int)SendMessage(LVM_INSERTCOLUMN, (WPARAM)nCol, (LPARAM)&column);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
  LVITEM item = {};
  item.mask = nMask;
  item.iItem = nItem;
  item.state = nState;
  item.stateMask = nStateMask;
  item.pszText = (LPTSTR)lpszItem;
  item.iImage = nImage;
  item.lParam = lParam;
  return InsertItem(&item);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEM item = {};
  item.iSubItem = nSubItem;
  item.pszText = (LPTSTR)lpszText;
  return (BOOL)SendMessage(LVM_SETITEMTEXT, (WPARAM)nItem, (LPARAM)&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  CString text;
  LVITEM item = {};
  item.iSubItem = nSubItem;
  // The control copies at most cchTextMax - 1 characters: grow until it fits.
  for (int size = 256;; size *= 2) {
    item.cchTextMax = size;
    item.pszText = text.GetBuffer(size);
    int n = (int)SendMessage(LVM_GETITEMTEXT, (WPARAM)nItem, (LPARAM)&item);
    text.ReleaseBuffer(n);
    if (n < size - 1 || size >= (1 << 20)) break;
  }
  return text;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEM item = {};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  item.lParam = (LPARAM)dwData;
  return SetItem(&item);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEM item = {};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  GetItem(&item);
  return (DWORD_PTR)item.lParam;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEM item = {};
  item.state = nState;
  item.stateMask = nMask;
  return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)&item);
}

IMPLEMENT_DYNCREATE(CImageList, CObject)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

// Image lists this program did not wrap get a temporary wrapper, freed with
// the other temporaries at idle.
CImageList* PASCAL CImageList::FromHandle(HIMAGELIST hImageList) {
  if (!hImageList) return nullptr;
  CImageList*& temp = AfxGetThreadMaps().imageLists[hImageList];
  if (!temp) {
    temp = new CImageList;
    temp->m_hImageList = hImageList;
  }
  return temp;
}

// ---- tree view ----

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCT insert = {};
  insert.hParent = hParent;
  insert.hInsertAfter = hInsertAfter;
  insert.item.mask = nMask;
  insert.item.pszText = (LPTSTR)lpszItem;
  insert.item.iImage = nImage;
  insert.item.iSelectedImage = nSelectedImage;
  insert.item.state = nState;
  insert.item.stateMask = nStateMask;
  insert.item.lParam = lParam;
  return InsertItem(&insert);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  CString text;
  TVITEM item = {};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = hItem;
  // The control copies at most cchTextMax - 1 characters: grow until it fits.
  for (int size = 256;; size *= 2) {
    item.cchTextMax = size;
    item.pszText = text.GetBuffer(size);
    BOOL ok = GetItem(&item);
    text.ReleaseBuffer();
    if (!ok) return CString();
    if (text.GetLength() < size - 1 || size >= (1 << 20)) break;
  }
  return text;
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) {
  TVITEM item = {};
  item.mask = TVIF_TEXT | TVIF_HANDLE;
  item.hItem = hItem;
  item.pszText = (LPTSTR)lpszItem;
  return SetItem(&item);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEM item = {};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = hItem;
  return GetItem(&item) ? (DWORD_PTR)item.lParam : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
  TVITEM item = {};
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = hItem;
  item.lParam = (LPARAM)dwData;
  return SetItem(&item);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
  TVITEM item = {};
  item.mask = TVIF_STATE | TVIF_HANDLE;
  item.hItem = hItem;
  item.state = nState;
  item.stateMask = nStateMask;
  return SetItem(&item);
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO hit = {};
  hit.pt = pt;
  HTREEITEM h = (HTREEITEM)SendMessage(TVM_HITTEST, 0, (LPARAM)&hit);
  if (pFlags) *pFlags = hit.flags;
  return h;
}

// ---- tooltips ----

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
  return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, NULL, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, AfxGetSafeHwnd(pParentWnd), NULL);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* pWnd, UINT_PTR nIDTool) const {
  ti = {};
  ti.cbSize = sizeof ti;
  if (nIDTool == 0) {
    // The tool is the window itself, owned by its parent.
    ti.hwnd = ::GetParent(AfxGetSafeHwnd(pWnd));
    ti.uFlags = TTF_IDISHWND;
    ti.uId = (UINT_PTR)AfxGetSafeHwnd(pWnd);
  } else {
    ti.hwnd = AfxGetSafeHwnd(pWnd);
    ti.uId = nIDTool;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCTSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  if (lpRectTool)
    ti.rect = *lpRectTool;
  else if (nIDTool != 0)
    ::GetClientRect(AfxGetSafeHwnd(pWnd), &ti.rect);
  ti.uFlags |= TTF_SUBCLASS;
  ti.lpszText = (LPTSTR)lpszText;
  return (BOOL)SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
}

BOOL CToolTipCtrl::AddTool(CWnd* pWnd, UINT nIDText, LPCRECT lpRectTool, UINT_PTR nIDTool) {
  CString text;
  text.LoadString(nIDText);
  return AddTool(pWnd, text, lpRectTool, nIDTool);
}

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  SendMessage(TTM_DELTOOL, 0, (LPARAM)&ti);
}

void CToolTipCtrl::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.lpszText = (LPTSTR)lpszText;
  SendMessage(TTM_UPDATETIPTEXT, 0, (LPARAM)&ti);
}

void CToolTipCtrl::GetText(CString& str, CWnd* pWnd, UINT_PTR nIDTool) const {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  char text[1024] = {};  // the control's texts are bounded well below this
  ti.lpszText = text;
  SendMessage(TTM_GETTEXT, sizeof text, (LPARAM)&ti);
  str = text;
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect) {
  TOOLINFO ti;
  FillInToolInfo(ti, pWnd, nIDTool);
  ti.rect = *lpRect;
  SendMessage(TTM_NEWTOOLRECT, 0, (LPARAM)&ti);
}

// ---- toolbar ----

BOOL CToolBarCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CWnd::Create(TOOLBARCLASSNAME, NULL, dwStyle, rect, pParentWnd, nID)) return FALSE;
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  return TRUE;
}

// ---- rich edit ----

CString CRichEditCtrl::GetSelText() const {
  CHARRANGE cr = {};
  GetSel(cr);
  CString text;
  if (cr.cpMax <= cr.cpMin) return text;
  // Room for the characters in the code page (up to 4 bytes each in UTF-8).
  int n = (int)SendMessage(EM_GETSELTEXT, 0, (LPARAM)text.GetBufferSetLength((cr.cpMax - cr.cpMin) * 4));
  text.ReleaseBuffer(n);
  return text;
}

long CRichEditCtrl::GetTextRange(int nFirst, int nLast, CString& refString) const {
  if (nLast < 0) nLast = GetTextLength();
  if (nFirst < 0 || nLast <= nFirst) {
    refString.Empty();
    return 0;
  }
  TEXTRANGE range = {};
  range.chrg.cpMin = nFirst;
  range.chrg.cpMax = nLast;
  range.lpstrText = refString.GetBufferSetLength((nLast - nFirst) * 4);  // room for each character in the code page
  long n = (long)SendMessage(EM_GETTEXTRANGE, 0, (LPARAM)&range);
  refString.ReleaseBuffer(n);
  return n;
}

// ---- tooltips of windows (EnableToolTips) ----

namespace {
// The thread's tooltip control and the tool it shows now.
struct ThreadToolTip {
  ~ThreadToolTip() { delete tip; }
  CToolTipCtrl* tip = nullptr;
  HWND toolWnd = nullptr;  // the window whose hit test made the tool
  INT_PTR hit = -1;
  TOOLINFO tool = {};
  void Drop() {
    if (hit != -1 && tip && tip->m_hWnd) tip->SendMessage(TTM_DELTOOL, 0, (LPARAM)&tool);
    hit = -1;
    toolWnd = nullptr;
  }
};
thread_local ThreadToolTip t_toolTip;
}  // namespace

BOOL CWnd::EnableToolTips(BOOL bEnable) {
  m_bToolTips = bEnable;
  if (!bEnable && t_toolTip.toolWnd == m_hWnd) t_toolTip.Drop();
  return TRUE;
}

void CWnd::FilterToolTipMessage(MSG* pMsg) {
  UINT m = pMsg->message;
  if (m != WM_MOUSEMOVE && m != WM_LBUTTONDOWN && m != WM_LBUTTONUP && m != WM_RBUTTONDOWN && m != WM_RBUTTONUP &&
      m != WM_MBUTTONDOWN && m != WM_MBUTTONUP)
    return;
  if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd)) return;
  ThreadToolTip& t = t_toolTip;
  if (!t.tip || !::IsWindow(t.tip->m_hWnd)) {
    delete t.tip;
    t.tip = new CToolTipCtrl;
    t.hit = -1;
    if (!t.tip->Create(nullptr, TTS_ALWAYSTIP)) {
      delete t.tip;
      t.tip = nullptr;
      return;
    }
  }
  CPoint pt(pMsg->pt);
  ::ScreenToClient(m_hWnd, &pt);
  TOOLINFO ti = {};
  ti.cbSize = sizeof ti;
  INT_PTR hit = OnToolHitTest(pt, &ti);
  if (hit != t.hit || m_hWnd != t.toolWnd) {
    t.Drop();
    if (hit != -1) {
      if (!ti.hwnd) ti.hwnd = m_hWnd;
      LPSTR text = ti.lpszText;
      t.tip->SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
      if (text && text != LPSTR_TEXTCALLBACK) std::free(text);  // the control keeps its own copy
      ti.lpszText = nullptr;
      t.tool = ti;
      t.hit = hit;
      t.toolWnd = m_hWnd;
    }
  } else if (hit != -1 && ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACK) {
    std::free(ti.lpszText);  // the same tool again: its text is already in the control
  }
  if (t.hit != -1 && !(t.tool.uFlags & TTF_SUBCLASS)) t.tip->RelayEvent(pMsg);
}
