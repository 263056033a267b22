// Owner-drawn popup menus as the room views use them: an empty popup,
// items with a caption and no icon, separators and submenu entries, all
// owner-drawn; captions changed, items checked, enabled, greyed and removed
// by command id (CMenu's own calls); measured and drawn in our look; tracked
// at a screen point. Each item's data is a BCMenuData holding its caption,
// so GetMenuItemInfo reads it back (MIIM_DATA).
//
//   BCMenu menu;
//   menu.CreatePopupMenu();
//   menu.AppendODMenu("Receive video", MF_ENABLED, 32774);
//   menu.AppendSeparator();
//   menu.TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
//
// The owner window's WM_MEASUREITEM and WM_DRAWITEM for menus (ODT_MENU)
// reach BCMenu::MeasureItem and BCMenu::DrawItem.
#pragma once

#include "afxwin.h"

#include <memory>
#include <vector>

struct BCMenuData {
  CString strText;  // empty for a separator
  UINT nID = 0;
  BOOL bSeparator = FALSE;
  BOOL bSubMenu = FALSE;
};

class BCMenu : public CMenu {
 public:
  BCMenu() = default;
  ~BCMenu() override;
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  // An owner-drawn item; nFlags may carry MF_GRAYED, MF_CHECKED.
  BOOL AppendODMenu(LPCTSTR lpszText, UINT nFlags, UINT nID);
  BOOL AppendSeparator();
  // An owner-drawn entry opening pSub (which stays owned by the caller).
  BOOL AppendODPopup(LPCTSTR lpszText, BCMenu* pSub);
  // The caption of the item with command nID; FALSE when there is none.
  BOOL SetMenuText(UINT nID, LPCTSTR lpszText);
  CString GetMenuText(UINT nID) const;
  // Removes the item with command nID.
  BOOL RemoveMenuByID(UINT nID) { return RemoveMenu(nID, MF_BYCOMMAND); }

  // Menu item size and face: 22 pixels high, a separator 7.
  static void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
  static void DrawItem(LPDRAWITEMSTRUCT lpDIS);

 private:
  BCMenuData* NewData();
  std::vector<std::unique_ptr<BCMenuData>> m_data;
};
