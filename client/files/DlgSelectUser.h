// The first step of sending a file (dialog 388): the sender ticks the
// receivers, presses OK and chooses the file; the dialog makes the transfer
// id, sends the offers (one to everyone when every listed participant is
// ticked) and adds one send row per receiver to the file-transfer window
// that runs it.
#pragma once

#include <vector>

#include "ImageButton.h"
#include "TransparentStatic.h"
#include "afxcmn.h"
#include "afxwin.h"

class ISharingHost;

#define IDD_SELECT_USER 388
#define IDC_SU_SELECTALL 1107
#define IDC_SU_LIST 1116
#define IDC_SU_CANCEL 1154
#define IDC_SU_CLOSE 1118
#define IDC_SU_TITLE 2033

class CDlgSelectUser : public CDialog {
 public:
  struct Row {
    WORD wUserID;
    char szName[64];
  };

  CDlgSelectUser(ISharingHost* pHost, CWnd* pParent = nullptr);
  ~CDlgSelectUser() override;

  void FreeItems();
  // The rows as listed (tests).
  int GetRowCount() { return m_list.m_hWnd ? m_list.GetItemCount() : 0; }
  BOOL IsRowChecked(int nRow);
  void CheckRow(int nRow, BOOL bCheck);

  CListCtrl m_list;
  CImageButton m_btnOK, m_btnCancel, m_btnClose;
  CButton m_chkAll;
  BOOL m_bSelectAll = FALSE;
  CTransparentStatic m_stcTitle;
  BOOL m_bShown = FALSE;
  char m_szTransID[37] = {};

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnSelectAll();
  afx_msg void OnCloseBox();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()

 private:
  ISharingHost* m_pHost;
  HBITMAP m_hBackground = nullptr;
  std::vector<Row*> m_rows;
};
