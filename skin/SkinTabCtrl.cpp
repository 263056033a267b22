#include "SkinTabCtrl.h"

namespace {
DevicePageLocator g_locator = nullptr;
}  // namespace

void SetDevicePageLocator(DevicePageLocator locator) { g_locator = locator; }

BEGIN_MESSAGE_MAP(CSkinTabCtrl, CTabCtrl)
ON_NOTIFY_REFLECT(TCN_SELCHANGE, OnSelChange)
ON_NOTIFY_REFLECT(TCN_SELCHANGING, OnSelChanging)
END_MESSAGE_MAP()

void CSkinTabCtrl::AddPage(CWnd* pPage, LPCTSTR lpszText) {
  if (!pPage) return;
  TCITEM item = {};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = (LPTSTR)lpszText;
  item.lParam = (LPARAM)pPage;
  InsertItem(m_nPageCount, &item);
  pPage->SetWindowPos(NULL, m_ptPageOffset.x, m_ptPageOffset.y, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOSIZE);
  pPage->ShowWindow(SW_SHOW);
  if (m_nPageCount == 0) m_pCurPage = pPage;
  ++m_nPageCount;
}

CWnd* CSkinTabCtrl::PageOf(int nItem) const {
  TCITEM item = {};
  item.mask = TCIF_PARAM;
  if (nItem < 0 || !GetItem(nItem, &item)) return nullptr;
  return (CWnd*)item.lParam;
}

void CSkinTabCtrl::OnSelChanging(NMHDR*, LRESULT* pResult) {
  if (CWnd* page = PageOf(GetCurSel())) page->ShowWindow(SW_HIDE);
  *pResult = 0;
}

void CSkinTabCtrl::OnSelChange(NMHDR*, LRESULT* pResult) {
  m_nCurIndex = GetCurSel();
  if (CWnd* page = PageOf(m_nCurIndex)) {
    page->ShowWindow(SW_SHOW);
    m_pCurPage = page;
  }
  HWND device = g_locator ? g_locator() : NULL;
  if (device && ::IsWindow(device)) ::SendMessage(device, WM_SKINTAB_PAGECHANGED, 0, 0);
  *pResult = 0;
}
