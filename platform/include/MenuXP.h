// Owner-drawn menus whose items carry a text and an icon: a menu bar and
// its popups built from them, each item's data a CMenuXPItem that callers
// read back (ItemOf) for the text and the icon. Measures and draws the
// items (the owner passes WM_MEASUREITEM and WM_DRAWITEM for menus on) and
// answers WM_MENUCHAR by the item's "&" mnemonic. An item appended with an
// accelerator shows the accelerator's text after a tab.
//
//   CMenuXP bar; bar.CreateMenu();
//   CMenuXP* file = new CMenuXP; file->CreatePopupMenu();
//   file->AppendODMenu("&Open", MF_ENABLED, 1003, hOpenIcon);
//   bar.AppendODPopup("&File", file);   // the bar owns file from here
#pragma once

#include "afxwin.h"

#include <memory>
#include <vector>

struct CMenuXPItem {
  CString strText;  // empty for a separator
  HICON hIcon = NULL;  // not owned
  UINT nID = 0;
  BOOL bSeparator = FALSE;
};

class CMenuXP : public CMenu {
 public:
  CMenuXP() = default;
  ~CMenuXP() override;
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL AppendODMenu(LPCTSTR lpszText, UINT nFlags, UINT nID, HICON hIcon = NULL, const ACCEL* pAccel = NULL);
  BOOL AppendSeparator();
  // pSub becomes owned by this menu.
  BOOL AppendODPopup(LPCTSTR lpszText, CMenuXP* pSub, HICON hIcon = NULL);
  CMenuXP* GetSubMenuXP(int nPos) const;

  // The kit's data of item nPos of hMenu; NULL when the item is not one of
  // a live CMenuXP's owner-drawn items.
  static const CMenuXPItem* ItemOf(HMENU hMenu, int nPos);
  static void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
  static void DrawItem(LPDRAWITEMSTRUCT lpDIS);
  // WM_MENUCHAR: MAKELRESULT(position, MNC_EXECUTE) of the item whose
  // mnemonic is nChar, else 0 (MNC_IGNORE).
  static LRESULT MenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);

 private:
  CMenuXPItem* NewItem();
  std::vector<std::unique_ptr<CMenuXPItem>> m_items;
  std::vector<std::unique_ptr<CMenuXP>> m_subs;
};

// The text of one accelerator: "Ctrl+", "Shift+", "Alt+" as its flags say,
// then the keyboard's name of a virtual key, or the character itself
// (nothing for Escape). Empty without an entry.
class CAccelText {
 public:
  explicit CAccelText(const ACCEL* pAccel) : m_pAccel(pAccel) {}
  CString Format() const;

 private:
  const ACCEL* m_pAccel;
};
