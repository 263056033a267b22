// The class library's wrapper of the header control (a list view's column
// header), as far as the program uses it.
#pragma once

#include "afxwin.h"
#include "commctrl.h"

class CHeaderCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create(WC_HEADER, NULL, dwStyle, rect, pParentWnd, nID);
  }
  int GetItemCount() const { return (int)SendMessage(HDM_GETITEMCOUNT); }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return (BOOL)SendMessage(HDM_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
  }
  BOOL GetItem(int nPos, HDITEM* pHeaderItem) const {
    return (BOOL)SendMessage(HDM_GETITEM, (WPARAM)nPos, (LPARAM)pHeaderItem);
  }
  // Owner-drawn items draw here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
};
