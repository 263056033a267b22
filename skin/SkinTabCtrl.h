// A tab control whose tabs carry page windows: each tab's item data is a
// page (a child dialog of the tab control) placed under the tab row at a
// fixed offset. Changing the tab hides the old page, shows the new one and
// sends message 0x6A to the device settings page, which re-arranges itself
// for the current index. The control paints nothing of its own.
// User-interface thread only.
#pragma once

#include "afxcmn.h"

#define WM_SKINTAB_PAGECHANGED 0x6A

// Finds the device settings page: installed by the main window, NULL when
// there is none (then nothing is sent). Tests install their own.
typedef HWND (*DevicePageLocator)();
void SetDevicePageLocator(DevicePageLocator locator);

class CSkinTabCtrl : public CTabCtrl {
 public:
  // Adds a tab carrying pPage, moves the page under the tab row and shows
  // it; the first page added becomes the current page.
  void AddPage(CWnd* pPage, LPCTSTR lpszText);
  int GetCurIndex() const { return m_nCurIndex; }
  CWnd* GetCurPage() const { return m_pCurPage; }
  int GetPageCount() const { return m_nPageCount; }

  POINT m_ptPageOffset = {4, 28};

 protected:
  afx_msg void OnSelChange(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()

 private:
  CWnd* PageOf(int nItem) const;

  int m_nPageCount = 0;
  CWnd* m_pCurPage = nullptr;
  int m_nCurIndex = 0;
};
