// A flat, owner-drawn list of participant entries (lines 29 pixels high)
// with the tree's popups and commands, without MCU nodes. No window of the
// program creates it. UI thread only.
#pragma once

#include "RoomRecords.h"
#include "UserMenus.h"
#include "afxwin.h"

#include <vector>

class CUserListBox : public CListBox, public CUserMenus {
 public:
  CUserListBox() = default;
  ~CUserListBox() override;

  void SetLocalUser(WORD wUserID, IConfControl* pOwner);
  // Takes the entry over; its line index, -1 when it could not be added.
  int AddUser(ST_USER_ITEM* pEntry);
  void RemoveUser(WORD wUserID);
  ST_USER_ITEM* FindUser(WORD wUserID);
  void RedrawUser(WORD wUserID) override;
  WORD GetSelectedEntry(ST_USER_ITEM* pItem);
  void DeleteAll();
  WORD UserIdFromPoint(CPoint point);
  void ShowItemMenu(CPoint screen);
  // The selection rule for the line that became selected.
  void OnSelectLine(int nIndex);
  // The left button's rule at a client point.
  void OnButtonUpAt(CPoint point);
  ST_USER_ITEM* EntryAt(int nIndex);

 protected:
  ST_USER_ITEM* LookUp(WORD wUserID) override { return FindUser(wUserID); }
  void TrackMenu(BCMenu* pMenu, CPoint screen) override;
  int IndexOf(WORD wUserID);
  HBITMAP Picture(const CString& path);
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg void OnSelChange();
  afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMIS);
  afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS);
  afx_msg void OnCommandRange(UINT nID) { OnMenuCommand(nID); }
  DECLARE_MESSAGE_MAP()

 private:
  struct Cached {
    CString path;
    HBITMAP bmp;
  };
  std::vector<Cached> m_pictures;  // loaded when first needed, kept until destruction
};
