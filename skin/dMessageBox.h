// The system message box with button captions and an icon of the caller's
// choosing: while the box is being created a thread hook subclasses it, and
// once the box is initialised its buttons are relabelled and its icon
// replaced. One box at a time: the state is shared by the whole module.
// Use: construct, SetButtonText / SetIcon, DoModal, delete.
#pragma once

#include "afxwin.h"

class CdMessageBox : public CWnd {
  DECLARE_DYNAMIC(CdMessageBox)

 public:
  // Installs the hook: DoModal is expected next.
  CdMessageBox(CWnd* pParent, CString strText, CString strCaption, UINT nType);
  // Removes this object's hook when no box took it.
  ~CdMessageBox() override;

  // nID 1 (IDOK) to 7 (IDNO); other ids are ignored. An empty text keeps the
  // button's own caption. In an OK-only box the text of id 1 goes to its
  // single button (id 2).
  void SetButtonText(UINT nID, CString strText);
  // The language's OK, Cancel, Yes and No (the texts of CTRLS_POPOK,
  // CTRLS_POPCANCEL, CTRLS_POPYES and CTRLS_POPNO from the program's host).
  void SetLanguageButtonTexts();
  void SetIcon(HICON hIcon);
  // MessageBoxA's result: IDOK, IDCANCEL, IDYES, IDNO, ...
  int DoModal();

 protected:
  DECLARE_MESSAGE_MAP()
};
