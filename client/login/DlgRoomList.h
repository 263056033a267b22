// The conference-room list: one row per room (name, most users, users
// online); Next or a double click takes the selected room, Back returns to
// the login dialog.
#pragma once

#include "IConfManager.h"
#include "ImageButton.h"
#include "SkinDialog.h"
#include "SkinListCtrl.h"
#include "TransparentStatic.h"

class CDlgRoomList : public CSkinDialog {
 public:
  enum { RESULT_CANCEL = 0, RESULT_BACK = 1, RESULT_NEXT = 2 };
  explicit CDlgRoomList(CWnd* pParent = NULL);
  ~CDlgRoomList() override;

  void FreeList();
  DWORD TakeSelection();

  CFont m_fontList;
  CImageButton m_btnBack;
  CImageButton m_btnNext;
  CImageButton m_btnCancel;
  CTransparentStatic m_stcTitle;
  int m_nResult;
  ST_CONF_LIST_ITEM* m_pList;
  int m_nCount;
  DWORD m_dwConfID;
  CImageButton m_btnClose;
  CSkinListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;

  afx_msg void OnBack();
  afx_msg void OnNext();
  afx_msg void OnDblClkList(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnCloseButton() { CDialog::OnCancel(); }
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()
};
