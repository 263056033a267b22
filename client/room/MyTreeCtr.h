// The participant tree: participants under their MCU nodes, sorted by role
// and order value, each row painted from "skins\ZelULSD\" pictures; a right
// click opens the chair's or the attendee's popup, a left click asks for a
// participant's video. Commands reach the conference through the owner
// sink (IConfControl) and the main window through IRoomHost. UI thread.
#pragma once

#include "RoomRecords.h"
#include "UserMenus.h"
#include "afxcmn.h"

#include <set>
#include <unordered_map>

class IConfControl;

#define IDI_NODE_EXPANDED 396
#define IDI_NODE_COLLAPSED 397

// Names one skin picture of a row: "skins\ZelULSD\<name>.bmp", or with "1"
// before ".bmp" in the received variant.
CString UserRowPicture(const char* name, BOOL bReceived);

class CMyTreeCtr : public CTreeCtrl, public CUserMenus {
 public:
  CMyTreeCtr();
  ~CMyTreeCtr() override;

  void SetLocalUser(WORD wUserID, IConfControl* pOwner);
  WORD GetLocalUserID() const { return m_wLocalUserID; }
  HTREEITEM InsertEntry(ST_TREE_ITEMDATA* pData, HTREEITEM hParent);
  int DeleteUser(WORD wUserID);
  ST_USER_ITEM* FindUser(WORD wUserID);
  HTREEITEM FindUserItem(WORD wUserID);
  WORD GetSelectedEntry(ST_USER_ITEM* pItem);
  void RedrawUser(WORD wUserID) override;
  void DeleteAll();
  void DeleteBranch(HTREEITEM hItem);
  void SortChildren(HTREEITEM hParent);
  WORD GetItemUserID(HTREEITEM hItem);
  int GetItemDepth(HTREEITEM hItem);
  BOOL IsItemVisible(HTREEITEM hItem);
  void ExpandAll();
  void ExpandItem(HTREEITEM hItem);
  // Frees an item's records (not the item).
  void FreeItemData(HTREEITEM hItem);

  static int CALLBACK CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

  // Prepares and shows the popup of a user item at a client point.
  void ShowItemMenu(HTREEITEM hItem, CPoint point);
  DWORD GetSelectedUserID() const { return m_dwSelectedUser; }
  void SetSelectedUserID(DWORD id) { m_dwSelectedUser = id; }
  // The left click's work for an item (NM_CLICK after the hit test).
  void VideoRecvOn(HTREEITEM hItem, CPoint screen);

 protected:
  ST_USER_ITEM* LookUp(WORD wUserID) override { return FindUser(wUserID); }
  void TrackMenu(BCMenu* pMenu, CPoint screen) override;
  void PaintRow(CDC* pDC, HTREEITEM hItem, const CRect& row);
  HTREEITEM FindUserItemIn(HTREEITEM hItem, WORD wUserID);
  ST_USER_ITEM* UserEntry(HTREEITEM hItem);

  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);
  afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnRClick(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnFocusNotify(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnItemExpanding(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnCommandRange(UINT nID) { OnMenuCommand(nID); }
  DECLARE_MESSAGE_MAP()

 public:
  HTREEITEM m_hLocalItem = nullptr;
  CRect m_rcClient;

 private:
  // Each participant's row by user id, so that a lookup does not walk the
  // tree (every join looks its id up first). Rows are only made by
  // InsertEntry; a row found here is checked against its item data. With two
  // rows of one id the walk decides, as it finds the first in tree order.
  std::unordered_map<WORD, HTREEITEM> m_userRows;
  bool m_bRowsUnique = true;
};
